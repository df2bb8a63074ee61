#pragma once
// Text from outside (file names, object names, scenario texts, control names) on its way to
// JSON, to a terminal or to a log. Such text may hold any bytes: bytes that are not UTF-8 make
// a JSON writer throw, and control characters in a terminal move the cursor, clear the screen
// or retitle the window. Both are made harmless here, so a hostile file can neither crash an
// output nor take over the user's terminal.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace dh::engine {

/// The text as valid UTF-8: every byte that is not part of a well-formed sequence (a stray
/// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short) becomes U+FFFD.
std::string valid_utf8(std::string_view text);

/// The text as one harmless line: valid_utf8, and every control character (C0 but the tab, DEL,
/// C1) written as a visible escape ("\x1b", "\n", "\u009b"), so it neither drives a terminal
/// nor starts a line of its own. Text that needs no change comes back as it was.
std::string printable(std::string_view text);

/// While alive, everything written to the given stream goes out as printable() text, line by
/// line, with its line ends kept. For the game's standard output and error, where messages
/// quote names and texts from the files a user was handed.
class PrintableStream {
 public:
  explicit PrintableStream(std::ostream& stream);
  ~PrintableStream();
  PrintableStream(const PrintableStream&) = delete;
  PrintableStream& operator=(const PrintableStream&) = delete;

 private:
  class Filter;
  std::ostream& stream_;
  std::unique_ptr<Filter> filter_;
};

}  // namespace dh::engine
