/*
 * Passes each new line to the output and counts repeats of recently sent lines, which go out later
 * as one note. write() compares against a short window, and flush() sends the counts and resets
 * them.
 */
#include "engine/scene/log_fold.h"

#include <algorithm>

namespace dh::engine {

LogFold::LogFold(std::function<void(std::string_view)> out, size_t window, uint64_t note_every)
    : out_(std::move(out)), window_(std::max<size_t>(1, window)), note_every_(std::max<uint64_t>(1, note_every)) {}

std::string LogFold::note(const std::vector<std::pair<std::string, uint64_t>>& repeats) {
  std::string s = "  (again: ";
  bool first = true;
  for (const auto& [text, n] : repeats) {
    if (n == 0) continue;
    if (!first) s += ", ";
    first = false;
    s += text + " x" + std::to_string(n);
  }
  return s + ")";
}

void LogFold::flush() {
  if (pending_ == 0) return;
  if (out_) out_(note(recent_));
  for (auto& r : recent_) r.second = 0;
  pending_ = 0;
}

void LogFold::write(std::string_view line) {
  for (auto& r : recent_) {
    if (r.first != line) continue;
    ++r.second;
    if (++pending_ >= note_every_) flush();
    return;
  }
  // The note must go before the new line, and before the trimming below, which could otherwise
  // drop an entry whose count was not yet told.
  flush();
  if (out_) out_(line);
  recent_.emplace_back(std::string(line), 0);
  if (recent_.size() > window_) recent_.erase(recent_.begin());
}

}  // namespace dh::engine
