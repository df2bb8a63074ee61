#include "engine/scene/schema.h"

#include "engine/scene/scene_settings.h"

namespace dh::engine {

using nlohmann::json;

namespace {

json number_list(int n) {
  return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", n}, {"maxItems", n}};
}

json field_schema(const FieldInfo& f) {
  json s;
  switch (f.type) {
    case FieldType::Bool:
      s = {{"type", "boolean"}};
      break;
    case FieldType::Int:
      s = {{"type", "integer"}};
      break;
    case FieldType::Float:
      s = {{"type", "number"}};
      break;
    case FieldType::Text:
      s = {{"type", "string"}};
      break;
    case FieldType::Vector2:
      s = number_list(2);
      break;
    case FieldType::Vector3:
      s = number_list(3);
      break;
    case FieldType::Color:
      s = {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 4}};
      break;
    case FieldType::Object:
    case FieldType::Component:
      s = {{"type", {"string", "null"}}, {"description", "object path"}};
      break;
    case FieldType::Template:
      s = {{"type", {"string", "null"}}, {"description", "template name"}};
      break;
    case FieldType::TemplateList:
      s = {{"type", "array"}, {"items", {{"type", {"string", "null"}}}}, {"description", "template names"}};
      break;
    case FieldType::Layers:
      s = {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "collision layer names, or \"all\""}};
      break;
    case FieldType::Choice:
      s = {{"enum", f.choices}};
      break;
  }
  if (!f.doc.empty()) s["description"] = f.doc;
  if (f.texture)
    s["description"] = "texture: assets/textures/<name>.png, checked when the scene loads" +
                       (f.doc.empty() ? std::string() : "; " + f.doc);
  return s;
}

}  // namespace

json scene_schema(const Catalogue& c) {
  json components = json::array();
  for (const auto& e : c.entries()) {
    json props = {{"type", {{"const", e->name}}}};
    for (const auto& f : e->fields) props[f.name] = field_schema(f);
    json one = {{"type", "object"}, {"properties", props}, {"required", {"type"}}, {"additionalProperties", false}};
    if (!e->doc.empty()) one["description"] = e->doc;
    if (e->one_per_scene) one["description"] = e->doc + " At most one object of a scene may carry it.";
    components.push_back(one);
  }
  const json colour = {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 4}};
  json object = {{"type", "object"},
                 {"required", {"name"}},
                 {"additionalProperties", false},
                 {"properties",
                  {{"name", {{"type", "string"}, {"pattern", "^[^/]+$"}}},
                   {"tag", {{"type", "string"}}},
                   {"active", {{"type", "boolean"}}},
                   {"position", number_list(3)},
                   {"rotation", number_list(3)},
                   {"scale", number_list(3)},
                   {"components", {{"type", "array"}, {"items", {{"oneOf", components}}}}},
                   {"children", {{"type", "array"}, {"items", {{"$ref", "#/definitions/entry"}}}}}}}};
  // A copy of a template placed in the scene, with values for the template's parameters.
  json instance = {
      {"type", "object"},
      {"required", {"instance"}},
      {"additionalProperties", false},
      {"description",
       "a template (scenes/templates/NAME.json) placed here; \"${param}\" in the "
       "template takes the value given in params"},
      {"properties",
       {{"instance", {{"type", "string"}, {"description", "template name"}}},
        {"params", {{"type", "object"}, {"additionalProperties", {{"type", {"integer", "number", "string"}}}}}},
        {"name", {{"type", "string"}, {"pattern", "^[^/]+$"}}},
        {"tag", {{"type", "string"}}},
        {"active", {{"type", "boolean"}}},
        {"position", number_list(3)},
        {"rotation", number_list(3)},
        {"scale", number_list(3)}}}};
  json entry = {{"oneOf", {{{"$ref", "#/definitions/object"}}, {{"$ref", "#/definitions/instance"}}}}};
  json control = {{"type", "object"},
                  {"required", {"name"}},
                  {"additionalProperties", false},
                  {"properties",
                   {{"name", {{"type", "string"}}},
                    {"rect", number_list(4)},
                    {"anchor", {{"enum", kAnchorNames}}},
                    {"caption", {{"type", "string"}}},
                    {"key", {{"type", "string"}}},
                    {"press", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                    {"release", {{"type", "array"}, {"items", {{"type", "string"}}}}}}}};
  const json settings = scene_settings_schema();
  return {{"$schema", "http://json-schema.org/draft-07/schema#"},
          {"title", "Duel & Horde scene"},
          {"description", "Generated from the component catalogue; do not edit by hand."},
          {"type", "object"},
          {"additionalProperties", false},
          {"definitions", {{"object", object}, {"instance", instance}, {"entry", entry}, {"control", control}}},
          {"properties",
           {{"$schema", {{"type", "string"}}},
            {"name", {{"type", "string"}}},
            {"settings", settings},
            {"objects", {{"type", "array"}, {"items", {{"$ref", "#/definitions/entry"}}}}},
            {"controls", {{"type", "array"}, {"items", {{"$ref", "#/definitions/control"}}}}}}}};
}

}  // namespace dh::engine
