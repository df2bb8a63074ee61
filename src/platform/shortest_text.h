#pragma once
// The one way a number is printed for a person or a file to read back: the shortest decimal
// text that reads back as the same value (0.1f is "0.1", not "0.100000001"; 2.5 is "2.5").

#include <charconv>
#include <string>
#include <type_traits>

namespace dh {

/// The shortest text that reads back as v exactly (whole numbers as plain digits).
template <class T>
std::string shortest_text(T v) {
  static_assert(std::is_arithmetic_v<T>, "numbers only");
  char buf[64];  // more than the longest double (24 characters) or 64-bit integer
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace dh
