// What the browser test reads of the running game. Linked into the test page only: the page a
// player gets has no such functions.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "page.h"
#include "state/registry.h"

namespace {

std::string g_out;  // the last answer; valid until the next call

const char* answer(const nlohmann::json& j) {
  g_out = j.dump();
  return g_out.c_str();
}

}  // namespace

extern "C" {

/// A shared field by its registry name ("controlador.balas"): {"value": ...} or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* dh_debug_field(const char* name) {
  try {
    return answer({{"value", state::to_string(state::get(name ? name : ""))}});
  } catch (const std::exception& e) {
    return answer({{"error", e.what()}});
  }
}

/// The scene, the frame and the screen, and what the last GUI pass drew (buttons and labels
/// with their rectangles in canvas pixels), so the test knows where to tap.
EMSCRIPTEN_KEEPALIVE const char* dh_debug_screen() {
  dh::engine::Runtime* rt = page::runtime();
  if (!rt) return answer({{"error", "not running"}});
  dh::engine::World& w = rt->world();
  nlohmann::json gui = nlohmann::json::array();
  for (const auto& c : w.gui().last_list()) {
    if (c.kind == dh::gui::DrawKind::Box && c.text.empty()) continue;
    gui.push_back({{"kind", c.kind == dh::gui::DrawKind::Button ? "button" : "label"},
                   {"text", c.text},
                   {"rect", {c.rect.x, c.rect.y, c.rect.w, c.rect.h}}});
  }
  return answer({{"scene", w.scene_index()},
                 {"scene_file", w.scene_file()},
                 {"frame", w.frame_count()},
                 {"width", w.screen_width()},
                 {"height", w.screen_height()},
                 {"gui", gui}});
}

/// The frame times kept so far (milliseconds each, oldest first), and clears nothing.
EMSCRIPTEN_KEEPALIVE const char* dh_debug_frame_times() {
  std::vector<double> t(page::kFrameTimes);
  t.resize(page::frame_times(t.data(), t.size()));
  return answer(t);
}

/// The log lines so far.
EMSCRIPTEN_KEEPALIVE const char* dh_debug_log() {
  dh::engine::Runtime* rt = page::runtime();
  if (!rt) return answer(nlohmann::json::array());
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : rt->world().log().lines()) lines.push_back(l);
  return answer(lines);
}
}

extern "C" {

/// Asks for scene N of the table, as the game's own scene changes do (the test reaches a duel
/// without winning the horde level first). 0 when the table has it, else -1.
EMSCRIPTEN_KEEPALIVE int dh_debug_load_scene(int index) {
  dh::engine::Runtime* rt = page::runtime();
  if (!rt || !rt->world().scene_files().count(index)) return -1;
  rt->world().request_load(index);
  return 0;
}
}
