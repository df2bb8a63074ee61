/*
 * Holds the registered component descriptions and turns their fields' types and choices into
 * words. Entries come in through insert() on the one shared catalogue() and are looked up by name
 * with a linear search. A lookup that finds nothing returns null, or -1 for a choice, so callers
 * must check.
 */
#include "platform/catalogue.h"

#include <stdexcept>

namespace dh {

std::string_view field_type_name(FieldType t) {
  switch (t) {
    case FieldType::Bool:
      return "bool";
    case FieldType::Int:
      return "int";
    case FieldType::Float:
      return "float";
    case FieldType::Text:
      return "text";
    case FieldType::Vector2:
      return "2D vector";
    case FieldType::Vector3:
      return "vector";
    case FieldType::Color:
      return "colour";
    case FieldType::Object:
      return "object reference";
    case FieldType::Component:
      return "component reference";
    case FieldType::Template:
      return "template";
    case FieldType::TemplateList:
      return "template list";
    case FieldType::Layers:
      return "layer list";
    case FieldType::Choice:
      return "choice";
  }
  return "?";
}

std::string_view field_kind_name(const FieldInfo& f) { return f.texture ? "texture" : field_type_name(f.type); }

int FieldInfo::choice_index(std::string_view n) const {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == n) return int(i);
  return -1;
}

std::string_view FieldInfo::choice_name(Component& c) const {
  const int i = choice ? choice(c) : -1;
  return i >= 0 && size_t(i) < choices.size() ? std::string_view(choices[size_t(i)]) : std::string_view("?");
}

std::string FieldInfo::choice_words() const {
  std::string out;
  // Three choices give "a", "b" or "c"; two give "a" or "b", since the test for the last one comes
  // before the comma.
  for (size_t i = 0; i < choices.size(); ++i)
    out += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + ("\"" + choices[i] + "\"");
  return out;
}

const FieldInfo* ComponentInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* ComponentInfo::operation(std::string_view n) const {
  for (auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

ComponentInfo& Catalogue::insert(ComponentInfo info) {
  // Refused before anything is stored, so a duplicate leaves the first entry as it was.
  if (find(info.name)) throw std::logic_error("component registered twice: " + info.name);
  // Each entry sits in its own allocation, so references handed out stay valid while the vector
  // grows.
  entries_.push_back(std::make_unique<ComponentInfo>(std::move(info)));
  return *entries_.back();
}

const ComponentInfo* Catalogue::find(std::string_view name) const {
  for (auto& e : entries_)
    if (e->name == name) return e.get();
  return nullptr;
}

Catalogue& catalogue() {
  // Built on the first call, so code that registers during static initialization finds it ready.
  static Catalogue c;
  return c;
}

}  // namespace dh
