#pragma once
// The one error bad input raises while it is read: it names the file, the object path and the
// field, so a designer finds the broken spot without reading code.

#include <stdexcept>
#include <string>

namespace dh::engine {

/// A load error naming the file, the object path and the field.
class LoadError : public std::runtime_error {
 public:
  LoadError(std::string file, std::string object, std::string field, const std::string& message);
  const std::string& file() const { return file_; }
  const std::string& object() const { return object_; }
  const std::string& field() const { return field_; }

 private:
  std::string file_, object_, field_;
};

}  // namespace dh::engine
