// Scene files: read as the loader reads a file, checked as --validate checks it, loaded into
// the running world, then two frames run. A broken scene must be a LoadError, and a scene
// that --validate accepts must load.

#include <cstddef>
#include <cstdint>

#include "engine/navigation/nav_system.h"
#include "engine/scene/scene_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dh::engine::Runtime& rt = fuzz::runtime();
  state::reset_all();
  nlohmann::json doc;
  try {
    doc = dh::engine::parse_json_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const dh::engine::LoadError&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  bool valid = false;
  try {
    const dh::engine::LoadedScene s = dh::engine::load_scene_json(doc, "fuzz.json", rt.world().templates());
    dh::engine::NavSystem::check(s, "fuzz.json");
    valid = true;
  } catch (const dh::engine::LoadError&) {
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  try {
    rt.world().load_scene_json(doc, "fuzz.json");
    for (int i = 0; i < 2; ++i) rt.frame();
  } catch (const dh::engine::LoadError& e) {
    if (valid) fuzz::finding("--validate accepts a scene that does not load", &e);
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  return 0;
}
