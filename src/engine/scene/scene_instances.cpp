/*
 * Turns a template document and an instance's values into one plain JSON description, working on
 * the JSON alone. A template's parameter block is first parsed into typed declarations, and the
 * rest of its document is searched for placeholders that are undeclared or unclosed. Expanding an
 * instance then tests its values against those declarations, with the same test the defaults went
 * through, fills gaps from the defaults, substitutes, and lays the instance's own fields on top.
 * Substitution itself reports nothing, so it relies on the earlier check to have caught misspelt
 * names. No state is kept between calls.
 */
#include "engine/scene/scene_instances.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "engine/io/strict_values.h"
#include "engine/scene/scene_loader.h"

namespace dh::engine {

using nlohmann::json;
using Values = std::map<std::string, json, std::less<>>;

namespace {

// Writes whole values without a decimal point, so 2.0 gives "2" and 0.25 gives "0.25". The 1e15
// limit keeps the cast within long long; larger values, infinities and NaN go through the stream,
// which rounds to six significant digits.
std::string number_text(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::ostringstream s;
  s << v;
  return s.str();
}

// A string goes in without the quotes dump() would add. Booleans, null, lists and objects are
// written as compact JSON, with invalid UTF-8 replaced rather than thrown on.
std::string value_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return number_text(v.get<double>());
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Calls f(name) for each "${name}" in the text; returns false on an unclosed "${".
template <class F>
bool each_use(const std::string& s, F&& f) {
  size_t at = 0;
  while ((at = s.find("${", at)) != std::string::npos) {
    const size_t end = s.find('}', at + 2);
    if (end == std::string::npos) return false;
    f(s.substr(at + 2, end - at - 2));
    // Continues after the brace, so "${a}${b}" yields "a" and then "b".
    at = end + 1;
  }
  return true;
}

// Visits string values at any depth but not object keys. The path grows on the way down, giving f
// places such as "components[0].type".
template <class F>
void each_text(const json& j, const std::string& where, F&& f) {
  if (j.is_string()) {
    f(j.get<std::string>(), where);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) each_text(j[i], where + "[" + std::to_string(i) + "]", f);
  } else if (j.is_object()) {
    for (auto& [k, v] : j.items()) each_text(v, where.empty() ? k : where + "." + k, f);
  }
}

// Whether a given value fits the declaration; "" when it does, else why not.
std::string misfit(const TemplateParam& p, const json& v) {
  // Returns early because a text has no numeric value for the range test below. In the integer
  // test further down, unsigned values are compared as uint64_t, since one above INT64_MAX would
  // turn negative if read as int64_t.
  if (p.type == "text") return v.is_string() ? "" : "expected a text";
  if (p.type == "int" && !v.is_number_integer()) return "expected an integer";
  // Ints go into 32-bit fields and component names; a wider one would wrap on the way.
  if (p.type == "int" && (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT32_MAX)
                                                 : v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))
    return "integer out of range";
  // Whole JSON numbers pass here too, so 3 is a valid "number".
  if (p.type == "number" && !v.is_number()) return "expected a number";
  const double x = v.get<double>();
  if ((p.has_min && x < p.min) || (p.has_max && x > p.max)) {
    // At least one bound exists once this is reached, so the last case can rely on max. With min 2
    // and max 45, a value of 46 gives "46 is outside 2 to 45".
    std::string range = p.has_min && p.has_max ? number_text(p.min) + " to " + number_text(p.max)
                        : p.has_min            ? "at least " + number_text(p.min)
                                               : "at most " + number_text(p.max);
    return number_text(x) + " is outside " + range;
  }
  return "";
}

}  // namespace

TemplateParams read_template_params(const json& params, const std::string& file, const std::string& name) {
  if (!params.is_object()) throw LoadError(file, name, "params", "expected {\"name\": {\"type\": ...}, ...}");
  TemplateParams out;
  for (auto& [pname, decl] : params.items()) {
    const std::string f = "params." + pname;
    // These characters would confuse the placeholder scan, which ends a name at the first "}".
    if (pname.empty() || pname.find_first_of("${}") != std::string::npos)
      throw LoadError(file, name, f, "a parameter name must be non-empty and have no $, { or }");
    if (!decl.is_object()) throw LoadError(file, name, f, "expected {\"type\": \"int\"|\"number\"|\"text\", ...}");
    // A declaration that leaves out "type" stays an "int", the struct's initial value.
    TemplateParam p;
    for (auto& [k, v] : decl.items()) {
      const std::string fk = f + "." + k;
      if (k == "type") {
        if (!v.is_string() || (v != "int" && v != "number" && v != "text"))
          throw LoadError(file, name, fk, "the type is \"int\", \"number\" or \"text\"");
        p.type = v.get<std::string>();
      } else if (k == "min" || k == "max") {
        if (!v.is_number()) throw LoadError(file, name, fk, "expected a number");
        (k == "min" ? p.has_min : p.has_max) = true;
        (k == "min" ? p.min : p.max) = v.get<double>();
      } else if (k == "default") {
        // Only stored for now: the object's keys come in sorted order, so "default" is met before
        // "max", "min" and "type", and can't be tested until the loop ends.
        p.fallback = v;
      } else if (k != "doc") {
        throw LoadError(file, name, fk, "unknown parameter setting (known: type, min, max, default, doc)");
      }
    }
    if (p.type == "text" && (p.has_min || p.has_max))
      throw LoadError(file, name, f, "a text parameter has no min or max");
    // Bounds fit the values they bound: an int's are whole numbers an int holds, a number's are
    // finite as the float fields it is written into.
    for (const char* k : {"min", "max"}) {
      if (!decl.contains(k)) continue;
      const json& v = decl[k];
      if (p.type == "int" && !json_whole(v, INT32_MIN, INT32_MAX))
        throw LoadError(file, name, f + "." + k,
                        "an int parameter's " + std::string(k) + " is a whole number from " +
                            std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX));
      if (p.type != "int" && !json_float(v))
        throw LoadError(
            file, name, f + "." + k,
            "a number parameter's " + std::string(k) + " is finite and within a float's range (about 3.4e38)");
    }
    // Equal bounds are allowed and leave a single valid value.
    if (p.has_min && p.has_max && p.min > p.max) throw LoadError(file, name, f, "min is above max");
    // A "default" written as null counts as none, which makes the parameter required.
    if (!p.fallback.is_null()) {
      const std::string why = misfit(p, p.fallback);
      if (!why.empty()) throw LoadError(file, name, f + ".default", why);
    }
    out.emplace(pname, std::move(p));
  }
  return out;
}

void check_param_uses(const json& doc, const TemplateParams& params, const std::string& file, const std::string& name) {
  // Names are tested as they are found, so an undeclared one is reported before an unclosed "${"
  // later in the same text.
  each_text(doc, "", [&](const std::string& s, const std::string& where) {
    const bool closed = each_use(s, [&](const std::string& use) {
      if (!params.count(use)) throw LoadError(file, name, where, "\"${" + use + "}\" is not a parameter of " + name);
    });
    if (!closed) throw LoadError(file, name, where, "\"${\" without a closing \"}\"");
  });
}

Values sample_values(const TemplateParams& params) {
  Values v;
  // Whole numbers are kept as JSON integers for "int", so a field that is just "${slot}" still
  // receives an integer. With min 2 and no default, slot becomes 2 and "Z${slot}" becomes "Z2".
  for (auto& [n, p] : params) {
    if (!p.fallback.is_null())
      v[n] = p.fallback;
    else if (p.type == "text")
      v[n] = "";
    else if (p.has_min)
      v[n] = p.type == "int" ? json(static_cast<long long>(p.min)) : json(p.min);
    else
      v[n] = p.type == "int" ? json(0) : json(0.0);
  }
  return v;
}

json substitute(const json& doc, const Values& values) {
  if (doc.is_string()) {
    const std::string s = doc.get<std::string>();
    // Detects a text that is one placeholder and nothing else; more than 3 characters means the
    // name isn't empty. "${a}}" also gets this far, but looks up "a}", which can't be a declared
    // name, and so falls through to the piecewise path.
    if (s.size() > 3 && s.rfind("${", 0) == 0 && s.back() == '}' && s.find("${", 2) == std::string::npos) {
      auto it = values.find(std::string_view(s).substr(2, s.size() - 3));
      // Returns the JSON value itself, so a number stays a number instead of becoming text.
      if (it != values.end()) return it->second;
    }
    std::string out;
    // `from` marks where uncopied text begins. For "Z${slot}" with slot 17, at is 1 and end is 7:
    // "Z" and "17" are appended, from becomes 8, and the empty rest completes "Z17".
    size_t at = 0, from = 0;
    while ((at = s.find("${", from)) != std::string::npos) {
      const size_t end = s.find('}', at + 2);
      if (end == std::string::npos) break;
      auto it = values.find(std::string_view(s).substr(at + 2, end - at - 2));
      out += s.substr(from, at - from);
      // A name without a value is copied through as written. Inserted text isn't scanned again, so
      // a "${" inside a value stays literal.
      out += it != values.end() ? value_text(it->second) : s.substr(at, end - at + 1);
      from = end + 1;
    }
    return out + s.substr(from);
  }
  if (doc.is_array()) {
    json a = json::array();
    for (auto& e : doc) a.push_back(substitute(e, values));
    return a;
  }
  if (doc.is_object()) {
    json o = json::object();
    // Only values are substituted; a placeholder in a key stays as it is.
    for (auto& [k, v] : doc.items()) o[k] = substitute(v, values);
    return o;
  }
  return doc;
}

// Tests only that the key is there. expand_instance reads its value as a string, so it has to be a
// text by then.
bool is_instance(const json& j) { return j.is_object() && j.contains("instance"); }

bool is_group_template(const json& doc) { return doc.is_object() && doc.contains("objects"); }

// Needs a document that passed is_group_template, because "objects" is read without testing that
// it exists.
void check_group_template(const json& doc, const std::string& file, const std::string& name) {
  for (auto& [k, v] : doc.items())
    if (k != "name" && k != "params" && k != "objects")
      throw LoadError(file, name, k, "a template of several objects has only name, params and objects");
  const json& objs = doc["objects"];
  // The list can't be empty because the template library takes its stored position and rotation
  // from the first root built.
  if (!objs.is_array() || objs.empty())
    throw LoadError(file, name, "objects", "expected a list of one or more object descriptions");
}

// Values are settled before substitution, and the instance's own fields are applied after it, so a
// "${slot}" written in an instance's name isn't replaced.
json expand_instance(const json& inst, const json& doc, const TemplateParams& params, const std::string& file,
                     const std::string& where) {
  const std::string tname = inst["instance"].get<std::string>();
  Values values;
  if (inst.contains("params")) {
    const json& given = inst["params"];
    if (!given.is_object()) throw LoadError(file, where, "params", "expected {\"name\": value, ...}");
    for (auto& [k, v] : given.items()) {
      auto it = params.find(k);
      if (it == params.end())
        throw LoadError(file, where, "params." + k,
                        params.empty() ? "template '" + tname + "' takes no parameters"
                                       : "'" + k + "' is not a parameter of template '" + tname + "'");
      // A null given here is tested like any other value and refused; leaving the parameter out is
      // how an instance asks for the default.
      const std::string why = misfit(it->second, v);
      if (!why.empty()) throw LoadError(file, where, "params." + k, why);
      values[k] = v;
    }
  }
  for (auto& [n, p] : params)
    if (!values.count(n)) {
      if (p.fallback.is_null())
        throw LoadError(file, where, "params." + n, "template '" + tname + "' needs a value for '" + n + "'");
      // Needs no test here, as read_template_params already ran misfit on it.
      values[n] = p.fallback;
    }
  json out = substitute(doc, values);
  // Does nothing when the block was already removed, as read_entry does before it stores the
  // document.
  out.erase("params");
  const bool group = is_group_template(doc);
  for (auto& [k, v] : inst.items()) {
    if (k == "instance" || k == "params") continue;
    // The group has no object of its own to name, tag or move; its objects say where they are.
    if (group)
      throw LoadError(file, where, k,
                      "template '" + tname + "' places several objects; its instance takes only instance and params");
    // Each field replaces the template's whole value: a given position overrides all its
    // coordinates, while a field left out keeps what the template says.
    if (k == "name" || k == "tag" || k == "active" || k == "position" || k == "rotation" || k == "scale")
      out[k] = v;  // checked by the object builder like any written-out field
    else
      throw LoadError(file, where, k,
                      "unknown instance field (known: instance, params, name, tag, active, position, rotation, "
                      "scale)");
  }
  return out;
}

}  // namespace dh::engine
