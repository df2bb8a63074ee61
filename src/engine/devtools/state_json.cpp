#include "engine/devtools/state_json.h"

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

#include "platform/shortest_text.h"

namespace dh::engine {

nlohmann::json to_json(const state::Value& v) {
  return std::visit(
      [](const auto& x) -> nlohmann::json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, float>) {
          // Widening a float to double prints its binary noise; go through its shortest decimal
          // form instead, which reads back as the same float.
          if (!std::isfinite(x)) return static_cast<double>(x);
          const std::string text = shortest_text(x);
          double d = 0.0;
          std::from_chars(text.data(), text.data() + text.size(), d);
          return d;
        } else {
          return x;
        }
      },
      v);
}

}  // namespace dh::engine
