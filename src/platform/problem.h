#pragma once
// What a check found wrong, as data: the field it is about and what is wrong with it. Component
// checks at scene load and the physics backend's body checks answer with one, so the loader names
// the field without reading it out of the message.

#include <string>

namespace dh {

/// No message: nothing is wrong.
struct Problem {
  std::string field;    ///< the field it is about; "" for the thing checked as a whole
  std::string message;  ///< "" when nothing is wrong
  bool ok() const { return message.empty(); }
};

}  // namespace dh
