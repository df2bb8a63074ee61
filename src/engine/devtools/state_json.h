#pragma once
// The shared state as JSON, for the dump: the state folder itself knows no JSON.

#include <nlohmann/json.hpp>

#include "state/registry.h"

namespace dh::engine {

/// A JSON number, bool or string. Floats come out with their shortest decimal form (0.1f is
/// 0.1, not 0.10000000149011612).
nlohmann::json to_json(const state::Value& v);

}  // namespace dh::engine
