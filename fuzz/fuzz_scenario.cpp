// Scenario files: parsed and checked as --script does before anything runs. A malformed line
// must be a ParseError naming the file and the line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runtime();  // the shared-state registry the parser types values against
  try {
    scenario::parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.scn");
  } catch (const scenario::ParseError& e) {
    if (std::string(e.what()).rfind("fuzz.scn:", 0) != 0) fuzz::finding("a parse error without the file", &e);
  } catch (const std::exception& e) {
    fuzz::finding("not a parse error", &e);
  }
  return 0;
}
