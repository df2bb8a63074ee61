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
  }
  return "?";
}

std::string_view field_kind_name(const FieldInfo& f) { return f.texture ? "texture" : field_type_name(f.type); }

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
  if (find(info.name)) throw std::logic_error("component registered twice: " + info.name);
  entries_.push_back(std::make_unique<ComponentInfo>(std::move(info)));
  return *entries_.back();
}

const ComponentInfo* Catalogue::find(std::string_view name) const {
  for (auto& e : entries_)
    if (e->name == name) return e.get();
  return nullptr;
}

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

}  // namespace dh
