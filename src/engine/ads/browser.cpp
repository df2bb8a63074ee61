#include "engine/ads/browser.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "engine/scene/world.h"

namespace dh::engine {

std::string find_on_path(const std::string& name, const std::string& path_list) {
  size_t start = 0;
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    const std::string folder = path_list.substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = (std::filesystem::path(folder) / name).string();
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

void open_in_browser(const std::string& url, LogStore& log) {
#ifdef __EMSCRIPTEN__
  // In the browser the page opens in a new tab, the game's tab stays. The address goes over as
  // a string argument, never as code; noopener keeps the new page from reaching back into ours.
  // (With noopener the browser tells nothing back, not even a blocked pop-up.)
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer'); }, url.c_str());
  (void)log;
  return;
#endif
#if defined(__linux__) && !defined(__ANDROID__)
  // SDL hands the address to xdg-open from a child process and reports success whether or not
  // xdg-open exists, so a desktop without it would meet a button that silently does nothing.
  const char* path = std::getenv("PATH");
  if (find_on_path("xdg-open", path ? path : "").empty()) {
    log.write("Could not open the web page " + url + ": this desktop has no program to open it (xdg-open not found)");
    return;
  }
#endif
  if (SDL_OpenURL(url.c_str()) != 0) log.write("Could not open the web page " + url + ": " + SDL_GetError());
}

}  // namespace dh::engine
