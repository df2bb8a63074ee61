#pragma once
// Numbers in log lines, written the way the C# runtime prints a float ("50", "320.5",
// "1E-05"), so the ad lines read the same here as on the phone builds' consoles.

#include <string>

namespace ads {

/// The shortest text that reads back as the same float, in C#'s general format: plain digits,
/// switching to "1E+09" / "1E-05" style outside the range C# prints plainly.
std::string float_text(float v);

}  // namespace ads
