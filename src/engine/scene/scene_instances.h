#pragma once
// Template instances in scene files, and templates with parameters.
//
// A level holds many objects that differ in a number or two (44 zombies that differ only in
// their slot number and where they stand). Rather than 44 copies of one block, a scene names a
// template and gives it values:
//
//   { "instance": "Zombie", "position": [4, 1, 120], "params": { "slot": 17 } }
//
// and the template (scenes/templates/Zombie.json) declares what it takes and where it goes:
//
//   { "name": "Zombie", "params": { "slot": { "type": "int", "min": 2, "max": 45 } },
//     "components": [ { "type": "Z${slot}" }, ... ] }
//
// "${slot}" is replaced in every text of the template. A text that is nothing but "${slot}"
// becomes the value itself (an int field can take it); inside a longer text the value is
// written out. Expansion happens on the JSON, before the object is built, so an expanded
// instance is checked exactly like an object written out by hand.
//
// A template may also hold several objects instead of one (the two duel levels share their
// whole arena and differ in a colour): { "name": "DuelArena", "params": {...}, "objects": [...] }.
// An instance of it in a scene's "objects" list places those objects there, in their order, as
// if written out at that spot: no object stands for the group, so paths and creation order are
// those of the written-out scene, and their references resolve like the scene's own.

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace dh::engine {

/// One declared parameter of a template.
struct TemplateParam {
  std::string type = "int";  ///< "int", "number" or "text"
  bool has_min = false, has_max = false;
  double min = 0, max = 0;  ///< inclusive bounds for int and number
  nlohmann::json fallback;  ///< the value when an instance gives none (null: required)
};

/// A template's parameter declarations, by name.
using TemplateParams = std::map<std::string, TemplateParam, std::less<>>;

/// Reads a template's "params" block (throws LoadError naming file, template and field).
TemplateParams read_template_params(const nlohmann::json& params, const std::string& file,
                                    const std::string& template_name);

/// Checks that every "${name}" in the template's document is declared (throws LoadError).
void check_param_uses(const nlohmann::json& doc, const TemplateParams& params, const std::string& file,
                      const std::string& template_name);

/// A value for each parameter that lets the template be built once and checked at start-up:
/// its fallback, else its lower bound, else 0 or "".
std::map<std::string, nlohmann::json, std::less<>> sample_values(const TemplateParams& params);

/// The template's document with every "${name}" replaced by its value.
nlohmann::json substitute(const nlohmann::json& doc, const std::map<std::string, nlohmann::json, std::less<>>& values);

/// True for a scene entry that instantiates a template rather than describing an object.
bool is_instance(const nlohmann::json& j);

/// True for a template document that holds several objects in an "objects" list.
bool is_group_template(const nlohmann::json& doc);

/// Checks a group template's own fields: only name, params and a list of objects (throws LoadError).
void check_group_template(const nlohmann::json& doc, const std::string& file, const std::string& template_name);

/// The object description an instance stands for: the template's document with its parameters
/// filled in and the instance's own name, tag, active flag and transform laid over the
/// template's. `where` is how errors name the entry ("objects[12]"). For a group template the
/// result is {"objects": [...]} and the instance may give nothing but its params. Throws LoadError.
nlohmann::json expand_instance(const nlohmann::json& instance, const nlohmann::json& template_doc,
                               const TemplateParams& params, const std::string& file, const std::string& where);

}  // namespace dh::engine
