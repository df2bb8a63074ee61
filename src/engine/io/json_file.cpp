#include "engine/io/json_file.h"

#include <set>
#include <vector>

#include "engine/io/input_file.h"
#include "engine/io/load_error.h"

namespace dh::engine {

using json = nlohmann::json;

json parse_json_text(const std::string& text, const std::string& file) {
  // The parser itself keeps its own stack, but what is done with a document afterwards (copies,
  // dumps, the loader's passes) is not all so careful: bound the depth as it is read.
  // A key given twice in one object is refused too: JSON readers keep one of them silently,
  // so one of the two values the author wrote would be ignored.
  std::vector<std::set<std::string>> keys;  // of each object being read, innermost last
  const json::parser_callback_t guard = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth > kMaxJsonDepth)
      throw LoadError(file, "", "", "JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
      throw LoadError(file, "", parsed.get<std::string>(), "given twice in one object");
    return true;
  };
  try {
    return json::parse(text, guard);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for any type (1e999).
    throw LoadError(file, "", "", std::string("invalid JSON: ") + e.what());
  }
}

json read_json_file(const std::string& path) {
  std::string text, why;
  if (!read_input_file(path, kMaxTextFileBytes, &text, &why))
    throw LoadError(path, "", "", "cannot open the file: " + why);
  return parse_json_text(text, path);
}

}  // namespace dh::engine
