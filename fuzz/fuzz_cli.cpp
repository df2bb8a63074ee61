// The command line: the input is split at NUL bytes into arguments and read by the same
// helper duelhorde_main uses. Nothing runs and nothing is written: every argument list must
// come back either refused (status 2, with a message) or as options inside their ranges.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"duelhorde"};
  std::string cur;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += char(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  try {
    const cli::Parsed p = cli::parse_command_line(int(argv.size()), argv.data());
    if (!p.options) {
      if (p.status != cli::kOk && p.status != cli::kBadInput) fuzz::finding("an unknown status", nullptr);
      if (p.message.empty()) fuzz::finding("a refusal without a message", nullptr);
      return 0;
    }
    const cli::Options& o = *p.options;
    if (!(o.run.dt >= 1e-4 && o.run.dt <= 1.0)) fuzz::finding("a frame time out of range was accepted", nullptr);
    if (o.frames < -1 || o.scene < -1) fuzz::finding("a negative count was accepted", nullptr);
    if (o.run.width < 64 || o.run.height < 64 || o.run.width > 16384 || o.run.height > 16384)
      fuzz::finding("a screen size out of range was accepted", nullptr);
    if (!o.scene_file.empty() && o.scene >= 0) fuzz::finding("--scene and --scene-file together", nullptr);
  } catch (const std::exception& e) {
    fuzz::finding("an exception escaped the parser", &e);
  }
  return 0;
}
