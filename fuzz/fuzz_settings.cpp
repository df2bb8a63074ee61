// The settings file: checked as the runtime checks it. A bad one must be a LoadError, and
// every value it accepts must be one the game can use (the window size is read as an int).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/settings.h"
#include "engine/scene/scene_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const dh::engine::Settings s =
        dh::engine::parse_settings(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    const int w = s.values["window"]["width"].get<int>(), h = s.values["window"]["height"].get<int>();
    if (w < 64 || h < 64 || w > 16384 || h > 16384) fuzz::finding("a window size out of range was accepted", nullptr);
    if (s.values["ads"]["delay"].get<double>() > 3600) fuzz::finding("an ad delay out of range was accepted", nullptr);
  } catch (const dh::engine::LoadError&) {
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  return 0;
}
