// Template files: read and checked as the template library reads scenes/templates/*.json, with
// their parameters (types, bounds, defaults) and the sample build of each. A bad template must
// be a LoadError naming the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/json_file.h"
#include "engine/io/load_error.h"
#include "engine/scene/scene_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runtime();  // the component catalogue templates are checked against
  try {
    const nlohmann::json doc =
        dh::engine::parse_json_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    dh::engine::TemplateLibrary library;
    library.add(doc, "fuzz.json");
  } catch (const dh::engine::LoadError& e) {
    if (e.file() != "fuzz.json") fuzz::finding("a load error naming another file", &e);
  } catch (const std::exception& e) {
    fuzz::finding("not a load error", &e);
  }
  return 0;
}
