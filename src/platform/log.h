#pragma once
/// The debug log: what components report ("No target assigned.", ad events, "Did Hit"). Kept
/// for the state dump, scenario expectations and --log.

#include <string>
#include <string_view>

namespace dh::log {

/// Writes one debug log line.
void debug(std::string_view line);

}  // namespace dh::log
