#include "engine/render/background_cache.h"

#include <cstdio>

#include "engine/render/gl_api.h"

namespace dh::engine {

namespace {

// The depth format a blit to or from the framebuffer bound for drawing must match; 0 where the
// background can't be kept for it (multisampled, or a depth of another kind).
GLenum depth_format_of_draw_framebuffer(GLuint target) {
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  if (samples > 0) return 0;
  GLint depth = 0, stencil = 0, type = 0;
  const GLenum depth_at = target ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
  const GLenum stencil_at = target ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth_at, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE) return 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth_at, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil_at, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_NONE)
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil_at, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil);
  if (depth == 24 && stencil == 8) return GL_DEPTH24_STENCIL8;
  if (depth == 24 && stencil == 0) return GL_DEPTH_COMPONENT24;
  return 0;
}

// Copies colour, depth and stencil between two framebuffers of one size. With `check`, false
// when the GL refused it (asking makes a browser's GL wait for its GPU, so it is asked only
// until a copy has been seen to work).
bool copy(GLuint from, GLuint to, int width, int height, bool with_stencil, bool check) {
  if (check)
    while (glGetError() != GL_NO_ERROR) {
    }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  const GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (with_stencil ? GL_STENCIL_BUFFER_BIT : 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
  return !check || glGetError() == GL_NO_ERROR;
}

}  // namespace

void BackgroundCache::set_enabled(bool on) {
  enabled_ = on;
  if (!on) valid_ = false;
}

void BackgroundCache::fill(Key& k, const render::Frame& f, int width, int height) {
  k.width = width;
  k.height = height;
  k.camera = f.camera;
  k.sky_top = f.sky_top;
  k.sky_bottom = f.sky_bottom;
  k.fog = f.fog;
  k.ambient = f.ambient;
  k.light_direction = f.light_direction;
  k.fog_start = f.fog_start;
  k.fog_end = f.fog_end;
  k.solid.clear();
  for (const render::MeshInstance& m : f.meshes)
    if (!render::is_see_through(m)) k.solid.push_back(m);
}

bool BackgroundCache::copy_checked(unsigned from, unsigned to, unsigned target) {
  const bool check = checked_target_ != target;
  if (copy(from, to, key_.width, key_.height, depth_format_ == GL_DEPTH24_STENCIL8, check)) {
    checked_target_ = target;
    return true;
  }
  std::fprintf(stderr, "[render] the GL refused to copy the kept background; it is drawn every frame\n");
  broken_ = true;
  forget();
  return false;
}

bool BackgroundCache::restore(const render::Frame& f, int width, int height, unsigned target) {
  keep_ = false;
  probed_ = enabled_ && !broken_ && f.has_camera;
  if (!probed_) return false;
  fill(probe_, f, width, height);
  if (!valid_ || probe_ != key_) {
    // Copying the background out costs as much as copying it back, so it is kept only once it
    // has stayed the same for a frame: a camera that moves every frame (the horde's) never pays.
    keep_ = !valid_ && probe_ == key_;
    return false;
  }
  // A window may switch between drawing onto the screen and into its own target (see kept()):
  // the copy needs the same depth in both.
  if (target != stored_target_ && depth_format_of_draw_framebuffer(target) != depth_format_) return false;
  const bool ok = copy_checked(fbo_, target, target);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  return ok;
}

void BackgroundCache::store(unsigned target) {
  if (!probed_) return;
  probed_ = false;
  // restore() described this frame in probe_; it becomes the one the next frame is compared with.
  std::swap(key_, probe_);
  valid_ = false;
  if (!keep_ || !make(key_, target)) return;
  valid_ = copy_checked(target, fbo_, target);
  stored_target_ = target;
  glBindFramebuffer(GL_FRAMEBUFFER, target);
}

bool BackgroundCache::make(const Key& k, unsigned target) {
  const GLenum format = depth_format_of_draw_framebuffer(target);
  if (format == 0) return false;
  if (fbo_ && fb_width_ == k.width && fb_height_ == k.height && depth_format_ == format) return true;
  forget();
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, k.width, k.height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, format, k.width, k.height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                            format == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            GL_RENDERBUFFER, depth_);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  if (!ok) {
    forget();
    return false;
  }
  fb_width_ = k.width;
  fb_height_ = k.height;
  depth_format_ = format;
  return true;
}

void BackgroundCache::forget() {
  valid_ = false;
  checked_target_ = kNoTarget;
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  const GLuint rbs[] = {color_, depth_};
  glDeleteRenderbuffers(2, rbs);
  fbo_ = color_ = depth_ = 0;
  fb_width_ = fb_height_ = 0;
  depth_format_ = 0;
}

void BackgroundCache::release() { forget(); }

}  // namespace dh::engine
