#pragma once
// Keeps what libraries print straight to standard error (ALSA's "ALSA lib ..." lines, a
// Wayland client's complaints while SDL probes for a display) off the terminal while a call
// into them runs. What they said is handed back, for the debug log.

#include <cstdio>
#include <string>

namespace dh::engine {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  /// Puts standard error back and returns what was written to it meanwhile.
  std::string finish();

 private:
  int saved_ = -1;
  std::FILE* sink_ = nullptr;
};

}  // namespace dh::engine
