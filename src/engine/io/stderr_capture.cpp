/*
 * Points standard error at a temporary file until finish() restores the saved descriptor and reads
 * the file back; a null sink_ marks both a capture that never began and one already finished.
 */
#include "engine/io/stderr_capture.h"

#include <unistd.h>

namespace dh::engine {

StderrCapture::StderrCapture() {
  // Text still buffered must reach the old target before the descriptor moves.
  std::fflush(stderr);
  sink_ = std::tmpfile();
  if (!sink_) return;
  saved_ = ::dup(STDERR_FILENO);
  if (saved_ < 0 || ::dup2(::fileno(sink_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::fclose(sink_);
    sink_ = nullptr;
  }
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
  std::string out;
  if (!sink_) return out;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
  std::rewind(sink_);
  char buf[4096];
  // Enough to say what went wrong; a library that printed more is cut short.
  for (size_t n; out.size() < (1u << 16) && (n = std::fread(buf, 1, sizeof buf, sink_)) > 0;) out.append(buf, n);
  std::fclose(sink_);
  sink_ = nullptr;
  return out;
}

}  // namespace dh::engine
