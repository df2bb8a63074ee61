#pragma once
// The debug log as a person reads it (standard error with --log -, the overlay's console).
// Components log on every tick ("RP5", "Vertical0 Horizontal:0", "Did Hit"), often two or three
// of them taking turns, so a minute of play is thousands of lines that say nothing new. The log
// itself (LogStore, --log FILE, the dump) keeps every line; a reader gets each line once, and a
// short note of how often the lines just shown came again.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dh::engine {

class LogFold {
 public:
  /// out: where the folded lines go. A line equal to one of the last `window` different lines
  /// sent out is a repeat: it is counted, not sent. The count goes out as one note when a new
  /// line comes, at flush(), or once `note_every` repeats have gathered (so a quiet stretch of
  /// repeats still shows signs of life).
  explicit LogFold(std::function<void(std::string_view)> out, size_t window = 4, uint64_t note_every = 1000);
  void write(std::string_view line);
  /// Sends the note of the repeats gathered so far, if any.
  void flush();

  /// The note for repeats, in the order the lines were first sent: "  (again: RP1 x120, Did Hit x119)".
  static std::string note(const std::vector<std::pair<std::string, uint64_t>>& repeats);

 private:
  std::function<void(std::string_view)> out_;
  size_t window_;
  uint64_t note_every_;
  std::vector<std::pair<std::string, uint64_t>> recent_;  ///< the last different lines sent, with repeats since
  uint64_t pending_ = 0;                                  ///< repeats not told yet
};

}  // namespace dh::engine
