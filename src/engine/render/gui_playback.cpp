// Labels and the GUI draw list: the frame's world and screen labels and the game's GUI commands,
// recorded onto a Dear ImGui draw list.

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/render/gui_cache.h"
#include "engine/render/renderer.h"

namespace dh::engine {

namespace {

ImU32 to_u32(const Color& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

// Calls line(begin, end) for each line of `text`.
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    line(text.data() + start, text.data() + nl);
    start = nl + 1;
  }
}

// Draws text centred on `centre`, each line centred on its own.
void centred_text(ImDrawList& dl, ImFont* font, float size, Vec2 centre, ImU32 col, std::string_view text,
                  bool shadow) {
  ImFont* measure = font ? font : ImGui::GetFont();
  const float line_height = size;
  const float lines = 1.0f + static_cast<float>(std::count(text.begin(), text.end(), '\n'));
  float y = centre.y - 0.5f * line_height * lines;
  for_each_line(text, [&](const char* b, const char* e) {
    const ImVec2 ext = measure->CalcTextSizeA(size, FLT_MAX, 0, b, e);
    // Whole pixels keep small text crisp.
    const ImVec2 pos(std::round(centre.x - 0.5f * ext.x), std::round(y));
    if (shadow) dl.AddText(font, size, ImVec2(pos.x + 1, pos.y + 1), IM_COL32(0, 0, 0, 150), b, e);
    dl.AddText(font, size, pos, col, b, e);
    y += line_height;
  });
}

// The size a centred label is drawn at: its own, or smaller where its widest line would run
// past the nearer side of the screen, as a long hint does on a narrow window.
float fitted_size(ImFont* font, float size, std::string_view text, float centre_x, float screen_width) {
  constexpr float kMargin = 8;  // pixels kept clear at each side
  const float room = 2 * (std::min(centre_x, screen_width - centre_x) - kMargin);
  ImFont* measure = font ? font : ImGui::GetFont();
  float widest = 0;
  for_each_line(text, [&](const char* b, const char* e) {
    widest = std::max(widest, measure->CalcTextSizeA(size, FLT_MAX, 0, b, e).x);
  });
  return room > 0 && widest > room ? size * room / widest : size;
}

ImU32 lerp_u32(const Color& a, const Color& b, float k) {
  return to_u32(Color{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k});
}

// A menu's shade: a left panel dark across to panel_end that eases out over panel_fade, and a
// floor band that eases in from floor_start to floor_solid. Each eases along a smoothstep in a
// few bands rather than stepping at a hard line. Where the two overlap they are laid as one, the
// darkness of both in one layer, so no pixel of the shade is blended twice.
void draw_shade(ImDrawList& dl, const render::MenuShade& s, float width, float height) {
  constexpr int kSteps = 6;
  struct Stop {
    float at, alpha;  // the darkness is linear between stops
  };
  auto ease = [](float x) { return x * x * (3 - 2 * x); };
  const float a = s.color.a;
  Stop across[kSteps + 2], down[kSteps + 2];
  int nx = 0, ny = 0;
  if (s.panel_end > 0) {
    across[nx++] = {0, a};
    across[nx++] = {s.panel_end, a};
    if (s.panel_fade > 0)
      for (int i = 1; i <= kSteps; ++i) {
        const float t = float(i) / kSteps;
        across[nx++] = {s.panel_end + s.panel_fade * t, a * (1 - ease(t))};
      }
  }
  if (s.floor_start < height) {
    if (s.floor_solid > s.floor_start) {
      down[ny++] = {s.floor_start, 0};
      for (int i = 1; i <= kSteps; ++i) {
        const float t = float(i) / kSteps;
        down[ny++] = {s.floor_start + (s.floor_solid - s.floor_start) * t, a * ease(t)};
      }
    } else {
      down[ny++] = {s.floor_start, a};
    }
    down[ny++] = {height, a};
  }
  auto col = [&](float alpha) { return to_u32(Color{s.color.r, s.color.g, s.color.b, alpha}); };
  // Both shades over one pixel darken it as one shade of 1 - (1 - panel)(1 - floor).
  auto both = [&](float p, float f) { return col(p + f - p * f); };
  const float panel_bottom = ny > 0 ? down[0].at : height;
  const float floor_left = nx > 0 ? across[nx - 1].at : 0;
  for (int i = 0; i + 1 < nx; ++i) {
    const Stop l = across[i], r = across[i + 1];
    if (panel_bottom > 0)
      dl.AddRectFilledMultiColor(ImVec2(l.at, 0), ImVec2(r.at, panel_bottom), col(l.alpha), col(r.alpha), col(r.alpha),
                                 col(l.alpha));
    for (int j = 0; j + 1 < ny; ++j) {
      const Stop t = down[j], b = down[j + 1];
      dl.AddRectFilledMultiColor(ImVec2(l.at, t.at), ImVec2(r.at, b.at), both(l.alpha, t.alpha), both(r.alpha, t.alpha),
                                 both(r.alpha, b.alpha), both(l.alpha, b.alpha));
    }
  }
  if (floor_left < width)
    for (int j = 0; j + 1 < ny; ++j) {
      const Stop t = down[j], b = down[j + 1];
      dl.AddRectFilledMultiColor(ImVec2(floor_left, t.at), ImVec2(width, b.at), col(t.alpha), col(t.alpha),
                                 col(b.alpha), col(b.alpha));
    }
}

// A screen title as a logo (full): a drop shadow, a dark outline all round, and the face shaded
// from a light top to a deeper bottom, with a blade of its colour underlining it; or only the
// shadow and outline, for a line that must read over a 3D picture. Either shrinks to half the
// screen's width, so on a narrow window it keeps clear of the menu's buttons.
template <class Pick>
void logo_text(ImDrawList& dl, Pick&& pick, float size, Vec2 centre, Color col, std::string_view text,
               float screen_width, bool full) {
  ImFont* measure = pick(size);
  if (!measure) measure = ImGui::GetFont();
  ImVec2 ext = measure->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  if (ext.x > 0.5f * screen_width && ext.x > 0) {
    size *= 0.5f * screen_width / ext.x;
    ext = measure->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  }
  ImFont* font = pick(size);
  const ImVec2 pos(std::round(centre.x - 0.5f * ext.x), std::round(centre.y - 0.5f * size));
  const char* b = text.data();
  const char* e = text.data() + text.size();
  const float drop = std::max(2.0f, std::round(size * 0.06f));
  dl.AddText(font, size, ImVec2(pos.x + drop, pos.y + drop * 1.4f), IM_COL32(0, 0, 0, 150), b, e);
  const float r = std::max(1.5f, size * 0.045f);
  const ImU32 outline = to_u32(Color{col.r * 0.12f, col.g * 0.1f, col.b * 0.1f, col.a});
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) * 0.5235988f;  // 30 degrees
    dl.AddText(font, size, ImVec2(pos.x + r * std::cos(a), pos.y + r * std::sin(a)), outline, b, e);
  }
  if (!full) {
    dl.AddText(font, size, pos, to_u32(col), b, e);
    return;
  }
  const int first = dl.VtxBuffer.Size;
  dl.AddText(font, size, pos, IM_COL32_WHITE, b, e);
  const Color top{col.r + (1 - col.r) * 0.55f, col.g + (1 - col.g) * 0.55f, col.b + (1 - col.b) * 0.55f, col.a};
  const Color bottom{col.r * 0.72f, col.g * 0.6f, col.b * 0.55f, col.a};
  // The glyphs fill roughly the middle of the line's height; shade across that.
  const float y0 = pos.y + 0.18f * size, y1 = pos.y + 0.95f * size;
  for (int i = first; i < dl.VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl.VtxBuffer[i];
    const float k = std::clamp((v.pos.y - y0) / (y1 - y0), 0.0f, 1.0f);
    const ImU32 c = lerp_u32(top, bottom, k);
    v.col = (c & ~IM_COL32_A_MASK) | (v.col & IM_COL32_A_MASK);
  }
  // The blade: thickest under the middle, gone at the ends.
  const float by = pos.y + 1.08f * size, half = 0.55f * ext.x, th = std::max(3.0f, std::round(size * 0.05f));
  Color clear = col;
  clear.a = 0;
  dl.AddRectFilled(ImVec2(centre.x - half + drop, by + drop), ImVec2(centre.x + half + drop, by + th + drop),
                   IM_COL32(0, 0, 0, 90));
  dl.AddRectFilledMultiColor(ImVec2(centre.x - half, by), ImVec2(centre.x, by + th), to_u32(clear), to_u32(col),
                             to_u32(col), to_u32(clear));
  dl.AddRectFilledMultiColor(ImVec2(centre.x, by), ImVec2(centre.x + half, by + th), to_u32(col), to_u32(clear),
                             to_u32(clear), to_u32(col));
}

}  // namespace

void Renderer::draw_gui(const render::Frame& f, int width, int height, ImDrawList& out) {
  GuiCache& cache = *gui_cache_;
  cache.begin_frame(out);
  ImDrawList& dl = cache.direct();
  for (const render::MenuShade& s : f.shades) draw_shade(dl, s, float(width), float(height));
  if (f.has_camera) {
    for (const render::WorldLabel& l : f.world_labels) {
      Vec2 at;
      if (l.text.empty() || !project_to_screen(f.camera, width, height, l.position, &at)) continue;
      // Labels in the world shrink with distance like the figures they float over, and the
      // far ones fade out, so forty health texts down the road don't pile into one smear.
      const float size = world_label_pixels(l.size, glm::distance(l.position, f.camera.position));
      if (size <= 0) continue;
      Color c = l.color;
      c.a *= std::clamp((size - kSmallestLabel) / 4.0f, 0.0f, 1.0f);
      centred_text(cache.direct(), font_for(size), size, at, to_u32(c), l.text, true);
    }
  }
  for (const render::ScreenLabel& l : f.screen_labels) {
    if (l.text.empty()) continue;
    if (l.style != render::ScreenLabel::Plain) {
      cache.element([&](ImDrawList& to) {
        logo_text(
            to, [this](float px) { return font_for(px); }, l.size, l.position, l.color, l.text, float(width),
            l.style == render::ScreenLabel::Logo);
      });
    } else {
      const float size = fitted_size(font_for(l.size), l.size, l.text, l.position.x, float(width));
      centred_text(cache.direct(), font_for(size), size, l.position, to_u32(l.color), l.text, true);
    }
  }

  for (const gui::DrawCmd& cmd : f.gui) {
    if (cmd.clip.w <= 0 || cmd.clip.h <= 0) continue;  // clipped away entirely
    const ImVec2 a(cmd.rect.x, cmd.rect.y), b(cmd.rect.x + cmd.rect.w, cmd.rect.y + cmd.rect.h);
    // The clip rectangle is the frame list's, so a picture from the cache is clipped as its
    // layers would be.
    out.PushClipRect(ImVec2(cmd.clip.x, cmd.clip.y), ImVec2(cmd.clip.x + cmd.clip.w, cmd.clip.y + cmd.clip.h), true);
    // Buttons without a size of their own get text a thumb can read on a 200 x 100 button.
    const float size = cmd.font_size > 0                   ? static_cast<float>(cmd.font_size)
                       : cmd.kind == gui::DrawKind::Button ? 24.0f
                                                           : 16.0f;
    switch (cmd.kind) {
      case gui::DrawKind::Button:
        cache.element([&](ImDrawList& to) { draw_button(to, cmd, a, b, size); });
        break;
      case gui::DrawKind::Label: {
        ImDrawList& to = cache.direct();
        if (!cmd.text.empty() && cmd.style == "right") {
          // Right-aligned on one line (the interstitial's countdown beside its close button).
          const ImFont* font = font_for(size);
          const ImVec2 ext = (font ? font : ImGui::GetFont())
                                 ->CalcTextSizeA(size, FLT_MAX, 0, cmd.text.data(), cmd.text.data() + cmd.text.size());
          to.AddText(font_for(size), size, ImVec2(std::round(b.x - ext.x), a.y), to_u32(cmd.color), cmd.text.data(),
                     cmd.text.data() + cmd.text.size());
        } else if (!cmd.text.empty()) {
          to.AddText(font_for(size), size, a, to_u32(cmd.color), cmd.text.data(), cmd.text.data() + cmd.text.size(),
                     std::max(cmd.rect.w, 0.0f));
        }
        break;
      }
      case gui::DrawKind::Box:
        if (cmd.style == "solid") {
          // Filled with the command's own colour (ad creatives, overlays).
          cache.direct().AddRectFilled(a, b, to_u32(cmd.color));
        } else if (cmd.style == "circle" || cmd.style == "knob" || !cmd.texture.empty()) {
          cache.element([&](ImDrawList& to) { draw_picture(to, cmd, a, b); });
        } else {
          cache.direct().AddRectFilled(a, b, IM_COL32(0, 0, 0, 130),
                                       std::min({4.0f, 0.5f * cmd.rect.w, 0.5f * cmd.rect.h}));
        }
        break;
    }
    out.PopClipRect();
  }
  cache.end_frame();
}

void Renderer::draw_button(ImDrawList& dl, const gui::DrawCmd& cmd, ImVec2 a, ImVec2 b, float size) {
  const float rounding = std::min({8.0f, 0.5f * cmd.rect.w, 0.5f * cmd.rect.h});
  // Pressed sinks dark, hovered lifts, the keyboard's focus wears a ring in the text
  // colour: a button answers before it is clicked. The rectangle itself never moves.
  const ImU32 fill = cmd.held      ? IM_COL32(6, 7, 9, 240)
                     : cmd.hovered ? IM_COL32(40, 48, 64, 230)
                                   : IM_COL32(16, 19, 28, 215);
  // Over a 3D backdrop a button stands off it: a soft shadow below and to the right, a
  // sheen over its upper half, and a bar of its text colour along its foot.
  if (!cmd.held) dl.AddRectFilled(ImVec2(a.x + 3, a.y + 4), ImVec2(b.x + 3, b.y + 4), IM_COL32(0, 0, 0, 80), rounding);
  dl.AddRectFilled(a, b, fill, rounding);
  const ImU32 sheen = cmd.held ? IM_COL32(255, 255, 255, 4) : IM_COL32(255, 255, 255, cmd.hovered ? 24 : 14);
  dl.AddRectFilled(a, ImVec2(b.x, a.y + 0.5f * cmd.rect.h), sheen, rounding, ImDrawFlags_RoundCornersTop);
  if (cmd.rect.h >= 24 && cmd.rect.w >= 40) {
    const Color c = cmd.color;
    const float inset = std::min(12.0f, 0.1f * cmd.rect.w);
    dl.AddRectFilled(ImVec2(a.x + inset, b.y - 6), ImVec2(b.x - inset, b.y - 3),
                     to_u32(Color{c.r, c.g, c.b, (cmd.hovered ? 0.8f : 0.45f) * c.a}));
  }
  const ImU32 border = cmd.held      ? IM_COL32(150, 156, 168, 220)
                       : cmd.hovered ? IM_COL32(255, 255, 255, 245)
                                     : IM_COL32(225, 230, 240, 200);
  // Inset so the 2-pixel border stays inside the rectangle.
  dl.AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), border, std::max(0.0f, rounding - 1), 0, 2.0f);
  if (cmd.focused) {
    const Color c = cmd.color;
    dl.AddRect(ImVec2(a.x + 5, a.y + 5), ImVec2(b.x - 5, b.y - 5), to_u32(Color{c.r, c.g, c.b, 0.9f}),
               std::max(0.0f, rounding - 4), 0, 3.0f);
  }
  const Vec2 middle(cmd.rect.x + 0.5f * cmd.rect.w, cmd.rect.y + 0.5f * cmd.rect.h);
  if (cmd.hint.empty() || cmd.rect.h < 36) {
    centred_text(dl, font_for(size), size, middle, to_u32(cmd.color), cmd.text, false);
  } else {
    // The caption a little above the middle, the key below it, smaller and dimmer; both
    // shrink to fit a small button.
    const float caption = std::min(size, std::round(cmd.rect.h * 0.36f));
    const float small = std::max(11.0f, std::round(caption * 0.7f));
    centred_text(dl, font_for(caption), caption, Vec2(middle.x, middle.y - 0.4f * small), to_u32(cmd.color), cmd.text,
                 false);
    const Color c = cmd.color;
    centred_text(dl, font_for(small), small, Vec2(middle.x, middle.y + 0.45f * caption + 0.2f * small),
                 to_u32(Color{c.r, c.g, c.b, 0.6f * c.a}), "[" + cmd.hint + "]", false);
  }
}

void Renderer::draw_picture(ImDrawList& dl, const gui::DrawCmd& cmd, ImVec2 a, ImVec2 b) {
  if (cmd.style == "circle" || cmd.style == "knob") {
    // The joystick's base and knob: discs filling the rectangle, in the command's colour.
    const float r = 0.5f * std::min(cmd.rect.w, cmd.rect.h);
    const ImVec2 c(cmd.rect.x + 0.5f * cmd.rect.w, cmd.rect.y + 0.5f * cmd.rect.h);
    dl.AddCircleFilled(c, r, to_u32(cmd.color), 48);
    dl.AddCircle(c, r - 1, cmd.style == "knob" ? IM_COL32(40, 44, 52, 200) : IM_COL32(255, 255, 255, 150), 48, 2.0f);
  } else if (const Texture& tex = texture(cmd.texture); tex.id) {
    dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)), a, b);
  } else {
    // The texture is missing or broken: a magenta checkerboard that nobody mistakes for the
    // real picture (its file is named in the log).
    dl.PushClipRect(a, b, true);
    dl.AddRectFilled(a, b, IM_COL32(20, 20, 24, 240));
    const float cell = std::clamp(std::round(std::min(cmd.rect.w, cmd.rect.h) / 6.0f), 8.0f, 32.0f);
    for (float y = a.y; y < b.y; y += cell)
      for (float x = a.x + (int(std::round((y - a.y) / cell)) % 2 ? cell : 0.0f); x < b.x; x += 2 * cell)
        dl.AddRectFilled(ImVec2(x, y), ImVec2(x + cell, y + cell), IM_COL32(230, 0, 200, 240));
    dl.PopClipRect();
  }
}

}  // namespace dh::engine
