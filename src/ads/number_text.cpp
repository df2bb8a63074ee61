#include "ads/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ads {

std::string float_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // Shortest round-trip digits, then laid out by hand: to_chars' own choice between plain and
  // exponent form is not the one our lines use.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string s(buf, r.ptr);
  const size_t e = s.find('e');
  std::string digits;
  bool negative = false;
  for (size_t i = 0; i < e; ++i) {
    if (s[i] == '-')
      negative = true;
    else if (s[i] != '.')
      digits += s[i];
  }
  const int exponent = std::atoi(s.c_str() + e + 1);
  const int n = int(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  // Plain digits up to 9 before the point (more if the value has more digits) and down to
  // 0.0001; exponent form beyond.
  if (point > std::max(n, 9) || point < -3) {
    out += digits[0];
    if (n > 1) out += "." + digits.substr(1);
    const int x = point - 1;
    out += x < 0 ? "E-" : "E+";
    const std::string xs = std::to_string(std::abs(x));
    out += (xs.size() < 2 ? "0" : "") + xs;
  } else if (point <= 0) {
    out += "0." + std::string(size_t(-point), '0') + digits;
  } else if (point >= n) {
    out += digits + std::string(size_t(point - n), '0');
  } else {
    out += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
  }
  return out;
}

}  // namespace ads
