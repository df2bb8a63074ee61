#pragma once
// Numbers in the ad log lines, in the game's own number format: the shortest digits that read
// back as the same float ("50", "320.5"), and exponent form ("1E-05", "1E+10") outside a range,
// so every ad line reads the same on every build.

#include <string>

namespace ads {

/// The shortest text that reads back as the same float: plain digits from 0.0001 up to nine
/// digits before the point (more when the value itself has more digits), else "1E-05" /
/// "1E+10" style with at least two exponent digits.
std::string float_text(float v);

}  // namespace ads
