/*
 * Starts the game in the browser, then runs it one animation frame at a time. main writes the
 * address's settings to a file, builds the Runtime from it, opens the window and hands one_frame
 * to the browser's loop. one_frame advances the Runtime and stores how long that took in a ring,
 * which frame_times copies out. Exceptions caught on the way become a message on the page.
 */
#include <emscripten/emscripten.h>

#include <exception>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/settings.h"
#include "engine/runtime.h"
#include "game/catalogue.h"
#include "page.h"

namespace {

std::unique_ptr<dh::engine::Runtime> g_runtime;
double g_times[page::kFrameTimes];
// g_time_next is the slot written next; g_time_count grows to kFrameTimes and stays there, after
// which each new time replaces the oldest.
size_t g_time_count = 0, g_time_next = 0;

// Shows a message over the canvas (index.html's dhPage.fail): the page never stays blank.
void fail(const std::string& title, const std::string& detail) {
  EM_ASM({ dhPage.fail(UTF8ToString($0), UTF8ToString($1)); }, title.c_str(), detail.c_str());
}

EM_JS(char*, page_setting_pairs, (), { return allocateUTF8(JSON.stringify(dhPage.settingPairs())); });

// The settings the page's address carries (?ads.delay=0.5&url1=...), as the page read them.
std::vector<std::pair<std::string, std::string>> address_settings() {
  char* text = page_setting_pairs();
  std::vector<std::pair<std::string, std::string>> pairs;
  // With exceptions off, bad JSON gives a discarded value that is not an array, so the result is
  // an empty list.
  const nlohmann::json j = nlohmann::json::parse(text ? text : "[]", nullptr, false);
  free(text);
  if (j.is_array())
    for (const auto& p : j)
      if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
        pairs.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
  return pairs;
}

void one_frame() {
  bool go_on = false;
  try {
    const double start = emscripten_get_now();
    go_on = g_runtime->frame();
    g_times[g_time_next] = emscripten_get_now() - start;
    g_time_next = (g_time_next + 1) % page::kFrameTimes;
    if (g_time_count < page::kFrameTimes) ++g_time_count;
    // The count is 1 after the first completed frame only, so the page hears this once.
    if (g_time_count == 1) EM_ASM({ dhPage.firstFrame(); });
  } catch (const std::exception& e) {
    emscripten_cancel_main_loop();
    fail("The game stopped", e.what());
    return;
  }
  if (!go_on) {
    // "Salir": a page cannot close its own tab, so it says goodbye and offers a way back.
    emscripten_cancel_main_loop();
    EM_ASM({ dhPage.goodbye(); });
  }
}

}  // namespace

namespace page {

dh::engine::Runtime* runtime() { return g_runtime.get(); }

size_t frame_times(double* out, size_t max) {
  const size_t n = std::min(max, g_time_count);
  // Oldest entry: with 3 stored and next 3 it is slot 0; once full, it is g_time_next itself. A
  // smaller max drops the oldest, so max 2 copies slots 1 and 2.
  const size_t first = (g_time_next + page::kFrameTimes - g_time_count) % page::kFrameTimes;
  for (size_t i = 0; i < n; ++i) out[i] = g_times[(first + g_time_count - n + i) % page::kFrameTimes];
  return n;
}

}  // namespace page

int main() {
  dh::engine::RunOptions o;
  o.root = "/game";
  // The desktop reads config/settings.json; the page reads its address, checked by the same table.
  const std::string settings_file = "/tmp/page-settings.json";
  try {
    const dh::engine::Settings s = dh::engine::settings_from_pairs(address_settings(), "the page address");
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // Runtime is built.
    std::ofstream(settings_file) << s.values.dump();
  } catch (const std::exception& e) {
    fail("These settings cannot be used", e.what());
    return 2;
  }
  o.settings_file = settings_file;
  game::register_all_components();
  std::string why;
  try {
    g_runtime = std::make_unique<dh::engine::Runtime>(o);
    if (!g_runtime->open_window(&why)) {
      fail("The game cannot draw here", why);
      return 3;
    }
    g_runtime->start();
  } catch (const std::exception& e) {
    fail("The game's files cannot be read", e.what());
    return 2;
  }
  EM_ASM({ dhPage.started(); });
  // 0 means the browser's own frame rate; 1 makes this call not return, so g_runtime has to be a
  // global rather than a local.
  emscripten_set_main_loop(one_frame, 0, 1);
  return 0;
}
