/*
 * Reads numbers from text and from JSON values, giving an empty optional rather than a clamped or
 * partly read result. The text readers use std::from_chars and demand that it consume the whole
 * string, while the JSON readers look at the stored number type first. The float readers run the
 * double ones with float's limits and then narrow.
 */
#include "engine/io/strict_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace dh::engine {

namespace {

bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  // A lone "-" is refused here, while "-5" passes and from_chars reads its sign.
  const size_t from = s[0] == '-' ? 1 : 0;
  if (from == s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

std::optional<int64_t> parse_whole(std::string_view s, int64_t lo, int64_t hi) {
  if (!digits_only(s)) return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // Digits beyond int64_t set ec, so they are refused instead of wrapping.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<uint64_t> parse_unsigned(std::string_view s) {
  if (!digits_only(s) || s[0] == '-') return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_real(std::string_view s, double lo, double hi) {
  if (s.empty() || s[0] == '+' || s[0] == ' ') return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<float> parse_float(std::string_view s) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (auto d = parse_real(s, -kMax, kMax)) return float(*d);
  return std::nullopt;
}

std::optional<int64_t> json_whole(const nlohmann::json& v, int64_t lo, int64_t hi) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // Testing hi < 0 first keeps the cast from turning a negative bound into a huge one; once u <=
    // hi holds, the cast of u to int64_t is exact.
    if (hi < 0 || u > uint64_t(hi) || int64_t(u) < lo) return std::nullopt;
    return int64_t(u);
  }
  if (!v.is_number_integer()) return std::nullopt;
  const int64_t n = v.get<int64_t>();
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<double> json_real(const nlohmann::json& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

std::optional<float> json_float(const nlohmann::json& v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (auto d = json_real(v, -kMax, kMax)) return float(*d);
  return std::nullopt;
}

std::string whole_range_words(int64_t lo, int64_t hi) {
  return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace dh::engine
