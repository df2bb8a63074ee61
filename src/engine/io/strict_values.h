#pragma once
// The one place numbers from outside (command line, scene, settings and scenario files) are
// read. Strict: a whole number is decimal digits only (no octal "010", no "0x", no "+", no
// spaces), every value must fit the type it goes to instead of wrapping or saturating, and a
// real number must be finite in the precision it is kept in (1e39 is refused for a float
// rather than becoming infinity).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dh::engine {

/// A decimal whole number from lo to hi, or nothing.
std::optional<int64_t> parse_whole(std::string_view text, int64_t lo, int64_t hi);
/// A decimal whole number that fits 64 unsigned bits (seeds), or nothing.
std::optional<uint64_t> parse_unsigned(std::string_view text);
/// A finite real number from lo to hi (decimal or exponent form; no nan, inf or hex), or nothing.
std::optional<double> parse_real(std::string_view text, double lo, double hi);
/// parse_real for a value kept as a float: its magnitude must fit a float.
std::optional<float> parse_float(std::string_view text);

/// A JSON integer from lo to hi (a JSON 5.0 is not an integer), or nothing.
std::optional<int64_t> json_whole(const nlohmann::json& v, int64_t lo, int64_t hi);
/// A JSON number that is finite as a float, or nothing.
std::optional<float> json_float(const nlohmann::json& v);
/// A JSON number from lo to hi, or nothing.
std::optional<double> json_real(const nlohmann::json& v, double lo, double hi);

/// "a whole number from 0 to 2147483647": the words a refusal uses.
std::string whole_range_words(int64_t lo, int64_t hi);

}  // namespace dh::engine
