#include "engine/io/load_error.h"

#include <utility>

#include "engine/io/outside_text.h"

namespace dh::engine {

LoadError::LoadError(std::string file, std::string object, std::string field, const std::string& message)
    : std::runtime_error([&] {
        std::string s = file;
        if (!object.empty()) s += ": object '" + object + "'";
        if (!field.empty()) s += ": field '" + field + "'";
        // Names and paths come from the file itself: printed, they may not drive a terminal.
        return printable(s + ": " + message);
      }()),
      file_(std::move(file)),
      object_(std::move(object)),
      field_(std::move(field)) {}

}  // namespace dh::engine
