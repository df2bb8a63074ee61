#pragma once
// std::to_chars and std::from_chars for float and double, which the C++ library of the
// browser build's compiler declares but does not provide. Every source of the browser build
// sees this header first (-include), so the game's own number formatting (shortest round-trip
// digits, recordings, the state dump) reads and writes the same text as on the desktop.
// Built on the C library's correctly rounded printf and strtod.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace dh_charconv {

// The fewest significant digits that read back to exactly v.
template <class T>
int shortest_digits(T v) {
  constexpr int kMax = sizeof(T) == 4 ? 9 : 17;
  char buf[64];
  for (int p = 1; p < kMax; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, double(v));
    const T back = sizeof(T) == 4 ? T(std::strtof(buf, nullptr)) : T(std::strtod(buf, nullptr));
    if (back == v) return p;
  }
  return kMax;
}

inline std::to_chars_result put(char* first, char* last, const char* text) {
  const size_t n = std::strlen(text);
  if (size_t(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

// Shortest round-trip text: scientific, or fixed when that is no longer (as std::to_chars).
template <class T>
std::to_chars_result shortest(char* first, char* last, T v, bool scientific_only) {
  char sci[64], fix[400];
  if (v != v) return put(first, last, std::signbit(v) ? "-nan" : "nan");
  if (v == T(1) / T(0)) return put(first, last, "inf");
  if (v == -T(1) / T(0)) return put(first, last, "-inf");
  const int p = v == 0 ? 1 : shortest_digits(v);
  std::snprintf(sci, sizeof sci, "%.*e", p - 1, double(v));
  if (scientific_only) return put(first, last, sci);
  const char* e = std::strchr(sci, 'e');
  const int exp10 = e ? std::atoi(e + 1) : 0;
  const int decimals = p - 1 - exp10 > 0 ? p - 1 - exp10 : 0;
  std::snprintf(fix, sizeof fix, "%.*f", decimals, double(v));
  return put(first, last, std::strlen(fix) <= std::strlen(sci) ? fix : sci);
}

template <class T>
std::from_chars_result read(const char* first, const char* last, T& value, std::chars_format fmt) {
  // No leading space or '+', no "0x" unless asked for hex: what std::from_chars accepts.
  if (first == last || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n')
    return {first, std::errc::invalid_argument};
  std::string s(first, last);
  const char* digits = s.c_str() + (s[0] == '-' ? 1 : 0);
  if (fmt != std::chars_format::hex && (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
    s.resize(size_t(digits - s.c_str()) + 1);  // "0x12" reads as the 0 before the x
  if (fmt == std::chars_format::hex) s.insert(size_t(digits - s.c_str()), "0x");
  errno = 0;
  char* end = nullptr;
  const T v = sizeof(T) == 4 ? T(std::strtof(s.c_str(), &end)) : T(std::strtod(s.c_str(), &end));
  if (end == s.c_str()) return {first, std::errc::invalid_argument};
  size_t used = size_t(end - s.c_str());
  if (fmt == std::chars_format::hex) used -= 2;
  if (errno == ERANGE) return {first + used, std::errc::result_out_of_range};
  value = v;
  return {first + used, std::errc()};
}

}  // namespace dh_charconv

namespace std {

inline to_chars_result to_chars(char* first, char* last, float v) {
  return dh_charconv::shortest(first, last, v, false);
}
inline to_chars_result to_chars(char* first, char* last, double v) {
  return dh_charconv::shortest(first, last, v, false);
}
inline to_chars_result to_chars(char* first, char* last, float v, chars_format f) {
  return dh_charconv::shortest(first, last, v, f == chars_format::scientific);
}
inline to_chars_result to_chars(char* first, char* last, double v, chars_format f) {
  return dh_charconv::shortest(first, last, v, f == chars_format::scientific);
}
inline from_chars_result from_chars(const char* first, const char* last, float& v,
                                    chars_format f = chars_format::general) {
  return dh_charconv::read(first, last, v, f);
}
inline from_chars_result from_chars(const char* first, const char* last, double& v,
                                    chars_format f = chars_format::general) {
  return dh_charconv::read(first, last, v, f);
}

}  // namespace std
