#pragma once
// The JSON Schema of scene files, generated from the component catalogue so editors can
// complete and check what designers type. scenes/schema.json is this, written out.

#include <nlohmann/json.hpp>

#include "platform/catalogue.h"

namespace dh::engine {

nlohmann::json scene_schema(const Catalogue& c);

}  // namespace dh::engine
