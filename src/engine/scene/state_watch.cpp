/*
 * Compares shared-state fields with values written as text in scene files. state_watch_problem()
 * belongs at load, where it turns away values that could not match; state_holds() then answers
 * while the game runs, reading the field afresh on each call. Numbers with a fraction are compared
 * as numbers, everything else as the exact text state_text() gives.
 */
#include "engine/scene/state_watch.h"

#include <cstdint>
#include <cstdlib>
#include <variant>

#include "engine/io/strict_values.h"
#include "state/registry.h"

namespace dh::engine {

std::string state_text(const std::string& field) {
  if (!state::find(field)) return {};
  const state::Value v = state::get(field);
  // Texts compare without the quotes to_string puts round them.
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  return state::to_string(v);
}

bool state_holds(const std::string& field, const std::string& value) {
  if (!state::find(field)) return false;
  const state::Value v = state::get(field);
  // Compared as numbers so that spelling does not matter: "2.50" matches a field holding 2.5.
  if (std::holds_alternative<float>(v) || std::holds_alternative<double>(v)) {
    char* end = nullptr;
    const double want = std::strtod(value.c_str(), &end);
    const double have = std::holds_alternative<float>(v) ? double(std::get<float>(v)) : std::get<double>(v);
    // The whole text must be a number, so "2.5x" fails. Without the empty test, "" would read as 0
    // and match a field at zero.
    return end && *end == 0 && !value.empty() && want == have;
  }
  return state_text(field) == value;
}

Problem state_watch_problem(const std::string& field, const std::string& value, bool empty_ok) {
  const state::Field* f = state::find(field);
  if (!f) return {"field", "no shared field is called \"" + field + "\""};
  if (value.empty() && empty_ok) return {};
  // The value is compared with the field's as the field writes it: one the field can never
  // hold would never match.
  switch (f->type) {
    case state::Type::Bool:
      if (value != "true" && value != "false")
        return {"value", field + " is a bool: true or false, got \"" + value + "\""};
      break;
    case state::Type::Int: {
      // Ints are matched as text, so the value must survive the round trip: "07" comes back as
      // "7", differs, and is refused.
      const auto n = parse_whole(value, INT32_MIN, INT32_MAX);
      if (!n || std::to_string(*n) != value)
        return {"value", field + " is an int: a whole number as the game writes it (7, -2), got \"" + value + "\""};
      break;
    }
    case state::Type::Float:
    case state::Type::Double:
      if (!parse_float(value)) return {"value", field + " is a number: a finite one (2.5, -1), got \"" + value + "\""};
      break;
    case state::Type::Text:
      break;
  }
  return {};
}

}  // namespace dh::engine
