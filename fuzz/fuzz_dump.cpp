// The dump with outside text in it: the bytes become a text field of the shared state, the
// name of an object and the scene file's name, and the dump is written as --dump writes it.
// Whatever the bytes, it must come out as JSON that reads back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/load_error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dh::engine::Runtime& rt = fuzz::runtime();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  state::set("game.mensaje", bytes);
  try {
    rt.world().load_scene_json({{"objects", {{{"name", bytes.empty() ? std::string("x") : bytes}}}}}, bytes);
  } catch (const dh::engine::LoadError&) {
    // A name with '/' is refused; the dump is still written.
  }
  try {
    const std::string text = rt.dump_text();
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) fuzz::finding("a dump that is not JSON", nullptr);
  } catch (const std::exception& e) {
    fuzz::finding("the dump threw", &e);
  }
  return 0;
}
