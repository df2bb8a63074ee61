// Recordings: parsed and checked whole as --replay does before anything runs. A bad one must be
// a FormatError naming the file and the line; every number is in its range.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const record::Recording r = record::parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.rec");
    if (r.frame_count < 0 || r.frame_count > 2147483647) fuzz::finding("a frame count out of range", nullptr);
    for (const auto& f : r.frames)
      if (f.frame < 0 || f.frame >= r.frame_count) fuzz::finding("input outside the run's frames", nullptr);
  } catch (const record::FormatError& e) {
    if (std::string(e.what()).rfind("fuzz.rec:", 0) != 0) fuzz::finding("a format error without the file", &e);
  } catch (const std::exception& e) {
    fuzz::finding("not a format error", &e);
  }
  return 0;
}
