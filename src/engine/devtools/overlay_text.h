#pragma once
// Small text helpers the overlay's files share: trimming, case, quoting and a row of numbers.
// Engine-internal to devtools/.

#include <cctype>
#include <string>
#include <string_view>

#include "platform/shortest_text.h"

namespace dh::engine::overlay_text {

inline std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline std::string floats_text(const float* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += shortest_text(v[i]);
  }
  return s;
}

inline std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace dh::engine::overlay_text
