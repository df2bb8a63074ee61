#pragma once
// Helpers of the hostile-input tests: files in a folder of this test process, and the command
// line run in this process with what it printed.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace hostile {

inline std::filesystem::path temp_dir() {
  const auto d = std::filesystem::temp_directory_path() / ("dh_hostile2_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d;
}

inline std::string write_temp(const std::string& name, const std::string& text) {
  const auto p = temp_dir() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// What one run of the command line did.
struct Run {
  int status = 0;
  std::string out, err;
};

inline Run run(const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Run r;
  r.status = test::run_cli(args);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

}  // namespace hostile
