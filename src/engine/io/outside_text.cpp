#include "engine/io/outside_text.h"

#include <ostream>
#include <streambuf>

#include "platform/utf8.h"

namespace dh::engine {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// "\n", "\x1b" for C0 and DEL, "\u009b" for C1.
void escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (code == '\n') {
    out += "\\n";
    return;
  }
  if (code == '\r') {
    out += "\\r";
    return;
  }
  out += code < 0x80 ? "\\x" : "\\u00";
  out += kHex[(code >> 4) & 15];
  out += kHex[code & 15];
}

// Appends text made valid UTF-8 and, with controls set, with its control characters escaped
// (line ends kept when keep_newlines is set).
void clean(std::string& out, std::string_view text, bool controls, bool keep_newlines) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (controls && len == 1 && (c < 0x20 || c == 0x7F) && c != '\t' && !(keep_newlines && c == '\n')) {
      escape(out, c);
    } else if (controls && len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      escape(out, static_cast<unsigned char>(text[i + 1]));  // C1: U+0080 to U+009F
    } else {
      out.append(text, i, len);
    }
    i += len;
  }
}

bool plain(std::string_view text, bool controls) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || (controls && (c < 0x20 || c == 0x7F) && c != '\t')) return false;
  }
  return true;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  if (plain(text, false)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  clean(out, text, false, false);
  return out;
}

std::string printable(std::string_view text) {
  if (plain(text, true)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  clean(out, text, true, false);
  return out;
}

// Collects what is written and passes it on cleaned, a line at a time (or at a flush). A
// sequence cut by the end of a chunk waits for the rest, unless the chunk ends with a flush.
class PrintableStream::Filter : public std::streambuf {
 public:
  explicit Filter(std::streambuf* target) : target_(target) {}
  std::streambuf* target() const { return target_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' || pending_.size() >= 4096) emit(false);
    return failed_ ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, size_t(n));
    if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) emit(false);
    return failed_ ? 0 : n;
  }
  int sync() override {
    emit(true);
    return target_->pubsync() != 0 || failed_ ? -1 : 0;
  }

 private:
  void emit(bool all) {
    size_t upto = pending_.size();
    if (!all) {
      // Hold back the last few bytes when they may begin a sequence still being written.
      size_t back = 0;
      while (back < 3 && back < upto && (static_cast<unsigned char>(pending_[upto - 1 - back]) & 0xC0) == 0x80) ++back;
      if (back < upto && static_cast<unsigned char>(pending_[upto - 1 - back]) >= 0xC0 &&
          utf8_sequence_length(std::string_view(pending_).substr(upto - 1 - back), 0) == 0)
        upto -= back + 1;
    }
    std::string out;
    clean(out, std::string_view(pending_).substr(0, upto), true, true);
    if (target_->sputn(out.data(), std::streamsize(out.size())) != std::streamsize(out.size())) failed_ = true;
    pending_.erase(0, upto);
  }

  std::streambuf* target_;
  std::string pending_;
  bool failed_ = false;  // the target refused bytes: a full disk reads as a failed write
};

PrintableStream::PrintableStream(std::ostream& stream)
    : stream_(stream), filter_(std::make_unique<Filter>(stream.rdbuf())) {
  // Swapping the buffer clears the stream's state; a stream that had already failed stays failed.
  const std::ios_base::iostate state = stream_.rdstate();
  stream_.rdbuf(filter_.get());
  stream_.setstate(state);
}

PrintableStream::~PrintableStream() {
  stream_.flush();
  const std::ios_base::iostate state = stream_.rdstate();
  stream_.rdbuf(filter_->target());
  stream_.setstate(state);
}

}  // namespace dh::engine
