#include "engine/window/gl_window.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb/stb_image_write.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/io/output_file.h"
#include "engine/io/stderr_capture.h"
#include "engine/render/gl_api.h"
#include "engine/render/renderer.h"

namespace dh::engine {

#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;  // the page sizes the canvas: follow_browser_window()
// WebGL names itself "WebKit WebGL"; the driver underneath is behind an extension.
EM_JS(char*, unmasked_gl_renderer, (), {
  var ext = GLctx ? GLctx.getExtension("WEBGL_debug_renderer_info") : null;
  return allocateUTF8(ext ? String(GLctx.getParameter(ext.UNMASKED_RENDERER_WEBGL)) : "");
});
#else
constexpr bool kBrowser = false;
#endif

std::pair<int, int> fit_window_size(int want_w, int want_h, int min_w, int min_h, int usable_w, int usable_h) {
  int w = std::max(want_w, min_w), h = std::max(want_h, min_h);
  if (usable_w > 0) w = std::min(w, usable_w);
  if (usable_h > 0) h = std::min(h, usable_h);
  return {std::max(w, 1), std::max(h, 1)};
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool video_started = false;
  ImGuiContext* imgui = nullptr;
  bool imgui_sdl = false, imgui_gl = false;
  std::unique_ptr<Renderer> renderer;
  bool hidden = false;
  bool keep_frame = true;
  std::function<void()> overlay;

  // Input kept between polls.
  EventTranslator events;
  bool vsync = false;
  bool pointer_locked = false;

  // The offscreen picture: drawn multisampled, resolved into a plain RGBA8 target that is
  // read back for screenshots and blitted to the window.
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  GLuint target_fbo = 0, target_color = 0, target_depth = 0;
  int fb_width = 0, fb_height = 0, samples = 0;
  int wanted_samples = 4;             // multisampling asked for (0: none)
  int min_width = 0, min_height = 0;  // window points
  bool presented = false;

  ~Impl() {
    if (gl) SDL_GL_MakeCurrent(window, gl);
    if (imgui) {
      ImGui::SetCurrentContext(imgui);
      if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
      if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext(imgui);
    }
    renderer.reset();
    if (gl) {
      delete_framebuffers();
      SDL_GL_DeleteContext(gl);
    }
    if (window) SDL_DestroyWindow(window);
    if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void drawable_size(int* w, int* h) const { SDL_GL_GetDrawableSize(window, w, h); }

#ifdef __EMSCRIPTEN__
  // The canvas fills the browser window and draws at the screen's own resolution
  // (devicePixelRatio), but never at fewer pixels than the menus are laid out for: a small
  // window draws more pixels than it shows instead of cutting the lowest button off.
  void follow_browser_window() {
    const double css_w = std::max(1.0, EM_ASM_DOUBLE({ return window.innerWidth; }));
    const double css_h = std::max(1.0, EM_ASM_DOUBLE({ return window.innerHeight; }));
    const double ratio =
        std::max({emscripten_get_device_pixel_ratio(), double(min_width) / css_w, double(min_height) / css_h});
    const int points_w = int(css_w), points_h = int(css_h);
    const int pixels_w = int(css_w * ratio + 0.5), pixels_h = int(css_h * ratio + 0.5);
    int ww = 0, wh = 0, cw = 0, ch = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww != points_w || wh != points_h) SDL_SetWindowSize(window, points_w, points_h);
    emscripten_get_canvas_element_size("#canvas", &cw, &ch);
    if (cw != pixels_w || ch != pixels_h) emscripten_set_canvas_element_size("#canvas", pixels_w, pixels_h);
    emscripten_set_element_css_size("#canvas", css_w, css_h);
  }
#endif

  // Window points to drawable pixels (they differ on high-DPI screens).
  Vec2 pixel_scale() const {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    drawable_size(&dw, &dh);
    if (ww <= 0 || wh <= 0) return Vec2(1);
    return Vec2(static_cast<float>(dw) / static_cast<float>(ww), static_cast<float>(dh) / static_cast<float>(wh));
  }

  void delete_framebuffers() {
    const GLuint fbos[] = {msaa_fbo, target_fbo};
    const GLuint rbs[] = {msaa_color, msaa_depth, target_color, target_depth};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(4, rbs);
    msaa_fbo = msaa_color = msaa_depth = target_fbo = target_color = target_depth = 0;
    fb_width = fb_height = 0;
  }

  static GLuint renderbuffer(int samples, GLenum format, int w, int h) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 0)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    return rb;
  }

  bool ensure_framebuffers(int w, int h) {
    if (w == fb_width && h == fb_height && target_fbo) return true;
    delete_framebuffers();
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    samples = std::min(wanted_samples, static_cast<int>(max_samples));
    if (samples > 1) {
      glGenFramebuffers(1, &msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
      msaa_color = renderbuffer(samples, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
      msaa_depth = renderbuffer(samples, GL_DEPTH24_STENCIL8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "[window] multisampled framebuffer unavailable; drawing without it\n");
        const GLuint rbs[] = {msaa_color, msaa_depth};
        glDeleteFramebuffers(1, &msaa_fbo);
        glDeleteRenderbuffers(2, rbs);
        msaa_fbo = msaa_color = msaa_depth = 0;
      }
    }
    if (!msaa_fbo) samples = 0;
    glGenFramebuffers(1, &target_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
    target_color = renderbuffer(0, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_color);
    if (!msaa_fbo) {
      target_depth = renderbuffer(0, GL_DEPTH24_STENCIL8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target_depth);
    }
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!ok) {
      std::fprintf(stderr, "[window] could not make a %dx%d framebuffer\n", w, h);
      delete_framebuffers();
      return false;
    }
    fb_width = w;
    fb_height = h;
    return true;
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

// The display a window was asked of, as the environment names it.
static std::string display_name() {
  const auto env = [](const char* n) {
    const char* v = std::getenv(n);
    return std::string(v ? v : "");
  };
  const std::string driver = env("SDL_VIDEODRIVER"), x = env("DISPLAY"), wayland = env("WAYLAND_DISPLAY");
  std::string s;
  if (!wayland.empty()) s = "Wayland display '" + wayland + "'";
  if (!x.empty()) s += (s.empty() ? "" : " or ") + std::string("X display '") + x + "'";
  if (s.empty()) s = "a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  if (!driver.empty()) s += " with SDL_VIDEODRIVER=" + driver;
  return s;
}

std::unique_ptr<Window> Window::create(const WindowOptions& o, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
#ifndef __EMSCRIPTEN__
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!o.hidden && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
    return fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
#endif
  auto impl = std::make_unique<Impl>();
  impl->hidden = o.hidden;
  impl->keep_frame = o.keep_frame;
  // While SDL probes for a display, the display libraries print their own complaints; our
  // one line says which display failed instead.
  StderrCapture quiet;
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const std::string said = quiet.finish();
  if (!started) return fail("could not open " + display_name() + " (" + SDL_GetError() + ")");
  impl->video_started = true;
  if (!o.hidden) {
    // SDL falls back to drivers that draw nowhere a person can see; a visible window there
    // would run the game for no one.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev")
      return fail("could not open " + display_name() + " (SDL found only its '" + driver + "' video driver)");
  }
  if (!said.empty()) std::fputs(said.c_str(), stderr);  // a display that works: its messages may matter

#ifdef __EMSCRIPTEN__
  // WebGL2. The page's own canvas stays single-sampled: the picture is multisampled offscreen
  // and blitted onto it, which WebGL allows only onto a single-sampled canvas.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // A window drawn into straight needs the depth the offscreen targets have, and the same
  // depth and stencil let a kept background be copied out of it as it is.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  int width = std::max(o.width, 1), height = std::max(o.height, 1);
  if (!o.hidden && !kBrowser) {
    // A shown window is never smaller than the menus need, and never larger than the screen
    // (its title bar and close button would be out of reach). Hidden windows draw exactly the
    // asked size: screenshots and tests want those pixels.
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const auto [w, h] = fit_window_size(width, height, o.min_width, o.min_height, usable.w, usable.h);
    if ((w != width || h != height) && o.log) {
      o.log("window: " + std::to_string(width) + "x" + std::to_string(height) + " does not fit (smallest " +
            std::to_string(o.min_width) + "x" + std::to_string(o.min_height) + ", display " + std::to_string(usable.w) +
            "x" + std::to_string(usable.h) + "); opening " + std::to_string(w) + "x" + std::to_string(h));
    }
    width = w;
    height = h;
  }
  impl->window =
      SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!impl->window) {
    // A display without a stencil for its windows still draws the game.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    impl->window =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  }
  if (!impl->window) return fail(std::string("could not open a window: ") + SDL_GetError());
  // The page's canvas follows the browser window; its pixels keep to the minimum instead.
  if (!o.hidden && !kBrowser) SDL_SetWindowMinimumSize(impl->window, o.min_width, o.min_height);
  impl->min_width = o.min_width;
  impl->min_height = o.min_height;
  impl->gl = SDL_GL_CreateContext(impl->window);
  if (!impl->gl) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
  if (SDL_GL_MakeCurrent(impl->window, impl->gl) != 0)
    return fail(std::string("could not use the OpenGL context: ") + SDL_GetError());
#ifdef __EMSCRIPTEN__
  // The browser draws a frame each time the page's animation callback returns: that is the
  // vsync, and the main loop runs from that callback.
  impl->vsync = true;
#else
  if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0)
    return fail("no OpenGL 3.3 core context (got version " + std::to_string(epoxy_gl_version()) + ")");
#endif
  // A hidden window never swaps, so it must not wait for the display either.
  if (!o.hidden && !impl->vsync) {
    if (SDL_GL_SetSwapInterval(1) != 0) {
      if (o.log) o.log(std::string("window: no vsync (") + SDL_GetError() + "); frames are paced by window.max_fps");
    } else {
      impl->vsync = SDL_GL_GetSwapInterval() != 0;
    }
  }

  // Multisampling on a software renderer costs more than everything else in the picture (a
  // 1280x720 frame of the horde level: 27 ms with 4 samples, 10 ms without, on two cores of
  // llvmpipe), so there it is off unless the settings ask for it.
#ifdef __EMSCRIPTEN__
  char* unmasked = unmasked_gl_renderer();
  const std::string renderer_name = unmasked ? unmasked : "";
  free(unmasked);
#else
  const char* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string renderer_name = gl_renderer ? gl_renderer : "";
#endif
  const bool software = renderer_name.find("llvmpipe") != std::string::npos ||
                        renderer_name.find("softpipe") != std::string::npos ||
                        renderer_name.find("SwiftShader") != std::string::npos;
  impl->wanted_samples = o.msaa >= 0 ? o.msaa : software ? 0 : 4;
  impl->renderer = Renderer::create(o.asset_root, error, o.log);
  if (!impl->renderer) return nullptr;
  impl->renderer->set_gui_cache(o.gui_cache);
  impl->renderer->set_background_cache(o.background_cache);

  impl->imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(impl->imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The game hides and locks the cursor itself; ImGui must not keep showing it.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsDark();
  impl->renderer->add_fonts(*io.Fonts);
  impl->imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->gl);
  if (!impl->imgui_sdl) return fail("Dear ImGui's SDL backend did not start");
#ifdef __EMSCRIPTEN__
  impl->imgui_gl = ImGui_ImplOpenGL3_Init("#version 300 es");
#else
  impl->imgui_gl = ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
  if (!impl->imgui_gl) return fail("Dear ImGui's OpenGL backend did not start");

#ifdef __EMSCRIPTEN__
  impl->follow_browser_window();
#endif
  int w = 0, h = 0;
  impl->drawable_size(&w, &h);
  if (!impl->ensure_framebuffers(std::max(w, 1), std::max(h, 1)))
    return fail("could not make an offscreen framebuffer");
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

void Window::poll(WindowInput& in) {
  Impl& m = *impl_;
  ImGui::SetCurrentContext(m.imgui);
#ifdef __EMSCRIPTEN__
  m.follow_browser_window();
#endif
  PollTarget t;
  t.window_id = SDL_GetWindowID(m.window);
  m.drawable_size(&t.width, &t.height);
  t.point_to_pixel = m.pixel_scale();
  t.pointer_locked = m.pointer_locked;
  m.events.poll(t, in, [](const SDL_Event& e) { ImGui_ImplSDL2_ProcessEvent(&e); });
  if (!m.hidden && !kBrowser) {
    // Window managers keep a window above its minimum size; without one (a bare X server, some
    // tiling setups) nothing does, so the window grows back itself.
    int w = 0, h = 0;
    SDL_GetWindowSize(m.window, &w, &h);
    if (w > 0 && h > 0 && (w < m.min_width || h < m.min_height))
      SDL_SetWindowSize(m.window, std::max(w, m.min_width), std::max(h, m.min_height));
  }
}

bool Window::vsync() const { return impl_->vsync; }

void Window::set_pointer_locked(bool locked) {
  Impl& m = *impl_;
  if (locked == m.pointer_locked) return;
  // On a desktop a lock keeps the pointer inside the window, visible and where the mouse puts
  // it: the mouse is the player's finger, and a finger hidden or pinned to the middle could not
  // press the on-screen controls. Hidden windows (tests, screenshots) only keep the flag.
  if (!m.hidden) SDL_SetWindowGrab(m.window, locked ? SDL_TRUE : SDL_FALSE);
  m.pointer_locked = locked;
}

bool Window::pointer_locked() const { return impl_->pointer_locked; }

std::pair<int, int> Window::size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return {w, h};
}

bool Window::overlay_wants_mouse() const {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(impl_->imgui);
  const bool wants = ImGui::GetIO().WantCaptureMouse;
  ImGui::SetCurrentContext(previous);
  return wants;
}

bool Window::overlay_wants_keyboard() const {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(impl_->imgui);
  const bool wants = ImGui::GetIO().WantCaptureKeyboard;
  ImGui::SetCurrentContext(previous);
  return wants;
}

void Window::set_overlay(std::function<void()> draw) { impl_->overlay = std::move(draw); }

void Window::present(const render::Frame& f) {
  Impl& m = *impl_;
  SDL_GL_MakeCurrent(m.window, m.gl);
  int w = 0, h = 0;
  m.drawable_size(&w, &h);
  if (w <= 0 || h <= 0) return;  // minimised
  // Multisampled pictures are drawn offscreen and resolved; single-sampled ones go straight
  // to a shown window unless a screenshot may want them, or the last frame's background is kept
  // to start from: copied back into a target of its own format it is a plain copy, onto the
  // screen a conversion that costs a software renderer more than the copy to the screen after.
  const bool direct = !m.hidden && !m.keep_frame && m.wanted_samples == 0 && !m.renderer->keeps_background();
  if (direct) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    if (!m.ensure_framebuffers(w, h)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, m.msaa_fbo ? m.msaa_fbo : m.target_fbo);
  }
  m.renderer->draw_world(f, w, h);
  // The world goes to the GL now, so a software renderer's threads draw it while this one
  // lays out the GUI, instead of both waiting for the end of the frame.
  glFlush();

  ImGui::SetCurrentContext(m.imgui);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // The GUI is laid out in drawable pixels, not window points.
  const Vec2 scale = m.pixel_scale();
  if (io.MousePos.x > -FLT_MAX / 2) io.MousePos = ImVec2(io.MousePos.x * scale.x, io.MousePos.y * scale.y);
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = std::max(io.DeltaTime, 1e-4f);  // two presents within one timer tick
  ImGui::NewFrame();
  // The background list sits under every ImGui window, so the overlay stays on top of the HUD.
  m.renderer->draw_gui(f, w, h, *ImGui::GetBackgroundDrawList());
  if (m.overlay) m.overlay();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  if (!direct && m.msaa_fbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.target_fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  m.presented = true;
  if (!m.hidden) {
    if (!direct) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m.target_fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    SDL_GL_SwapWindow(m.window);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

render::DrawStats Window::draw_stats() const {
  return impl_->renderer ? impl_->renderer->stats() : render::DrawStats{};
}

void Window::finish() {
  SDL_GL_MakeCurrent(impl_->window, impl_->gl);
  glFinish();
}

bool Window::screenshot(const std::string& png_path, std::string* error) {
  Impl& m = *impl_;
  if (!m.keep_frame && !m.hidden) {
    if (error) *error = "this window draws straight onto the screen and keeps no frame to read";
    return false;
  }
  if (!m.presented || !m.target_fbo) {
    if (error) *error = "no frame has been presented yet";
    return false;
  }
  SDL_GL_MakeCurrent(m.window, m.gl);
  const int w = m.fb_width, h = m.fb_height;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.target_fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows run bottom-up; PNG's top-down. Alpha is dropped: a screenshot is opaque.
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = &rgba[static_cast<size_t>(h - 1 - y) * w * 4];
    unsigned char* dst = &rgb[static_cast<size_t>(y) * w * 3];
    for (int x = 0; x < w; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  // Encoded in memory and written by us: stb's own file writer does not check its writes.
  std::vector<unsigned char> png;
  const auto append = [](void* to, void* bytes, int n) {
    auto* v = static_cast<std::vector<unsigned char>*>(to);
    v->insert(v->end(), static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + n);
  };
  std::string why;
  if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3) ||
      !write_output_file(png_path, png.data(), png.size(), &why)) {
    if (error) *error = "could not write " + png_path + (why.empty() ? "" : ": " + why);
    return false;
  }
  return true;
}

}  // namespace dh::engine
