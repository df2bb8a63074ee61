// Scene files: read as the loader reads a file, loaded into the running world, then two
// frames run. A broken scene must be a LoadError; a good one must run.

#include <cstddef>
#include <cstdint>

#include "engine/scene_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dh::Runtime& rt = fuzz::runtime();
  state::reset_all();
  try {
    const auto doc = dh::parse_json_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    rt.world().load_scene_json(doc, "fuzz.json");
    for (int i = 0; i < 2; ++i) rt.frame();
  } catch (const dh::LoadError&) {
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  return 0;
}
