#include "engine/render/gui_cache.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/io/fnv.h"
#include "engine/render/gl_api.h"

namespace dh::engine {

namespace {

// 8 MB of RGBA: a menu's buttons, its logo and a HUD's pictures several times over, in all the
// states a pointer or a press puts them in.
constexpr int kAtlasWidth = 2048, kAtlasHeight = 1024;
constexpr int kLargest = 512;  // pixels: a taller element is drawn directly
constexpr int kMargin = 1;     // pixels of clear border round each picture

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

GuiCache::GuiCache() = default;

GuiCache::~GuiCache() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (texture_) glDeleteTextures(1, &texture_);
}

void GuiCache::begin_frame(ImDrawList& out) {
  out_ = &out;
  premultiplied_ = false;
  if (overflowed_) {
    clear_atlas();
    overflowed_ = false;
  }
}

ImDrawList& GuiCache::direct() {
  if (premultiplied_) {
    out_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    premultiplied_ = false;
  }
  return *out_;
}

ImDrawList& GuiCache::begin_element() {
  if (!scratch_) scratch_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  ImDrawList& s = *scratch_;
  s._ResetForNewFrame();
  s.PushTextureID(ImGui::GetIO().Fonts->TexID);
  s.PushClipRect(ImVec2(-8192, -8192), ImVec2(8192, 8192));
  return s;
}

void GuiCache::clear_atlas() {
  entries_.clear();
  shelves_.clear();
  next_shelf_y_ = 0;
}

bool GuiCache::ensure_atlas() {
  if (texture_) return true;
  if (broken_) return false;
  GLint previous_texture = 0, previous_fbo = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_fbo);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasWidth, kAtlasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Drawn back pixel for pixel: nearest keeps every edge exactly where it was composed.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_fbo));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
  if (!ok) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    broken_ = true;
  }
  return ok;
}

bool GuiCache::allocate(int w, int h, Region* r) {
  // Shelves: rows of pictures of about one height, filled left to right.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_)
    if (h <= s.h && s.x + w <= kAtlasWidth && (!best || s.h < best->h)) best = &s;
  if (!best) {
    const int shelf_h = (h + 7) / 8 * 8;
    if (next_shelf_y_ + shelf_h > kAtlasHeight) return false;
    shelves_.push_back({next_shelf_y_, shelf_h, 0});
    next_shelf_y_ += shelf_h;
    best = &shelves_.back();
  }
  *r = {best->x, best->y, w, h};
  best->x += w;
  return true;
}

bool GuiCache::end_element() {
  ImDrawList& s = *scratch_;
  if (s.VtxBuffer.Size == 0) return true;  // nothing to draw
  float x0 = s.VtxBuffer[0].pos.x, y0 = s.VtxBuffer[0].pos.y, x1 = x0, y1 = y0;
  for (const ImDrawVert& v : s.VtxBuffer) {
    x0 = std::min(x0, v.pos.x);
    y0 = std::min(y0, v.pos.y);
    x1 = std::max(x1, v.pos.x);
    y1 = std::max(y1, v.pos.y);
  }
  // The picture starts on a whole pixel, so it is drawn back exactly where its layers would be.
  const float ox = std::floor(x0) - kMargin, oy = std::floor(y0) - kMargin;
  const int w = int(std::ceil(x1) - ox) + kMargin, h = int(std::ceil(y1) - oy) + kMargin;
  if (w > kAtlasWidth || h > kLargest || !ensure_atlas()) return false;

  // What the element drew, relative to its first pixel: the same bytes, the same picture.
  Fnv key;
  for (const ImDrawVert& v : s.VtxBuffer) {
    const float rel[2] = {v.pos.x - ox, v.pos.y - oy};
    key.value(rel);
    key.value(v.uv);
    key.value(v.col);
  }
  key.bytes(s.IdxBuffer.Data, size_t(s.IdxBuffer.Size) * sizeof(ImDrawIdx));
  for (ImDrawCmd& c : s.CmdBuffer) {
    // Each layer is kept to the picture's own rectangle in the atlas.
    c.ClipRect = ImVec4(std::max(c.ClipRect.x, ox), std::max(c.ClipRect.y, oy), std::min(c.ClipRect.z, ox + float(w)),
                        std::min(c.ClipRect.w, oy + float(h)));
    const float rel[4] = {c.ClipRect.x - ox, c.ClipRect.y - oy, c.ClipRect.z - ox, c.ClipRect.w - oy};
    key.value(rel);
    key.value(c.TextureId);
    key.value(c.ElemCount);
  }

  auto it = entries_.find(key.h);
  if (it == entries_.end()) {
    Region r;
    if (!allocate(w, h, &r)) {
      overflowed_ = true;
      return false;
    }
    compose(r, ox, oy);
    it = entries_.emplace(key.h, r).first;
  }
  const Region& r = it->second;
  if (!premultiplied_) {
    out_->AddCallback(premultiplied_blend, nullptr);
    premultiplied_ = true;
  }
  // The atlas is drawn into upside down (GL's rows run bottom-up); its quad's v runs back.
  const ImVec2 uv0(float(r.x) / kAtlasWidth, float(kAtlasHeight - r.y) / kAtlasHeight);
  const ImVec2 uv1(float(r.x + r.w) / kAtlasWidth, float(kAtlasHeight - r.y - r.h) / kAtlasHeight);
  out_->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_)), ImVec2(ox, oy),
                 ImVec2(ox + float(r.w), oy + float(r.h)), uv0, uv1);
  return true;
}

void GuiCache::compose(const Region& r, float origin_x, float origin_y) {
  GLint previous_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_fbo);
  GLfloat previous_clear[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previous_clear);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x, kAtlasHeight - r.y - r.h, r.w, r.h);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  // Dear ImGui blends colour by source alpha and alpha by one: onto clear pixels that sums the
  // layers premultiplied, with their joint coverage in alpha. The projection puts the element's
  // first pixel at the region's corner.
  ImDrawList* lists[] = {scratch_.get()};
  ImDrawData data;
  data.Valid = true;
  data.CmdListsCount = 1;
  data.CmdLists = lists;
  data.TotalVtxCount = scratch_->VtxBuffer.Size;
  data.TotalIdxCount = scratch_->IdxBuffer.Size;
  data.DisplayPos = ImVec2(origin_x - float(r.x), origin_y - float(r.y));
  data.DisplaySize = ImVec2(float(kAtlasWidth), float(kAtlasHeight));
  data.FramebufferScale = ImVec2(1, 1);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_fbo));
  glClearColor(previous_clear[0], previous_clear[1], previous_clear[2], previous_clear[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace dh::engine
