#pragma once
// Scene parts that watch a shared-state field for a value (a sound when a round is lost, a pose
// while a fighter is knocked out): the value as a scene file writes it, checked at load, and
// compared with the field as the game writes it.

#include <string>

#include "platform/problem.h"

namespace dh::engine {

/// Whether the field named `field` now holds `value` (its text: "true", "2", "YOU WIN"); false
/// for a field that does not exist.
bool state_holds(const std::string& field, const std::string& value);
/// The field's value as text, "" for a field that does not exist.
std::string state_text(const std::string& field);
/// What is wrong with watching `field` for `value`, reported against the scene fields of those
/// names: no such field, or a value the field can never hold. An empty value is refused unless
/// `empty_ok`.
Problem state_watch_problem(const std::string& field, const std::string& value, bool empty_ok = false);

}  // namespace dh::engine
