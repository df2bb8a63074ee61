// Editing values as text: the shared state's and components' fields shown and set from what a
// designer types.

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/devtools/overlay.h"
#include "engine/devtools/overlay_text.h"
#include "engine/io/strict_values.h"

namespace dh::engine {

using overlay_text::floats_text;
using overlay_text::in_quotes;
using overlay_text::lower;
using overlay_text::trimmed;

namespace {

// A number typed into the overlay, read leniently: the spaces around it and one leading "+"
// a person may type are dropped, then it is read by the same strict readers as every file.
template <class T>
bool parse_lenient(std::string_view text, T* out) {
  std::string t = trimmed(text);
  // Only one sign goes: "+5" is read as "5", while "++5" reaches the strict reader as "+5".
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  std::optional<T> v;
  if constexpr (std::is_same_v<T, int>) {
    // The limits passed are those of int, so the narrowing cast cannot lose anything; 2147483648
    // lies just outside them.
    if (const auto n = parse_whole(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) v = int(*n);
  } else if constexpr (std::is_same_v<T, float>) {
    v = parse_float(t);
  } else {
    // Use with any other type stops the build here instead of always failing at run time.
    static_assert(std::is_same_v<T, double>);
    v = parse_real(t, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
  }
  // The caller's value is written only on success, so a failed read leaves it as it was.
  if (v) *out = *v;
  return v.has_value();
}

bool parse_bool(std::string_view text, bool* out) {
  // Case and outer spaces do not matter, so " TRUE " counts as true. Other words, such as "yes",
  // are refused and leave *out alone.
  const std::string t = lower(trimmed(text));
  if (t == "true" || t == "1")
    *out = true;
  else if (t == "false" || t == "0")
    *out = false;
  else
    return false;
  return true;
}

}  // namespace

std::string state_value_text(const state::Value& v) {
  // Text comes back as it is, without quotes, so that parse_state_value can take the same string
  // back unchanged.
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>)
          return x;
        else
          return shortest_text(x);
      },
      v);
}

bool parse_state_value(state::Type type, std::string_view text, state::Value* out, std::string* error) {
  // Returns false so that each case can report and leave in one statement. error may be null when
  // the caller does not want the reason; *out is not touched on this path.
  auto fail = [&](const char* what) {
    if (error) *error = in_quotes(text) + " is not " + what;
    return false;
  };
  switch (type) {
    case state::Type::Bool: {
      // The local's type matters: it picks which parser runs and which alternative the variant
      // then holds, which must match the field's type.
      bool b = false;
      if (!parse_bool(text, &b)) return fail("true or false");
      *out = b;
      return true;
    }
    case state::Type::Int: {
      int i = 0;
      if (!parse_lenient(text, &i)) return fail("a whole number");
      *out = i;
      return true;
    }
    case state::Type::Float: {
      float f = 0;
      if (!parse_lenient(text, &f)) return fail("a finite number");
      *out = f;
      return true;
    }
    case state::Type::Double: {
      double d = 0;
      if (!parse_lenient(text, &d)) return fail("a finite number");
      *out = d;
      return true;
    }
    // Any text is accepted, including empty text, and spaces are kept because they may be part of
    // the value.
    case state::Type::Text:
      *out = std::string(text);
      return true;
  }
  return fail("a value");
}

// Looks the field up first, since its type decides how the text is read, and stores the value only
// after it has been read. Each failure returns false with a message, if error is given.
bool set_state_from_text(std::string_view name, std::string_view text, std::string* error) {
  const state::Field* f = state::find(name);
  if (!f) {
    if (error) *error = "no shared field is called " + std::string(name);
    return false;
  }
  state::Value v;
  std::string why;
  if (!parse_state_value(f->type, text, &v, &why)) {
    // Puts the field's name and type before the parser's reason, which quotes the text that was
    // typed.
    if (error) *error = f->name + " is " + std::string(state::type_name(f->type)) + ": " + why;
    return false;
  }
  // The registry reports a refused value by throwing; it is turned into the same false and message
  // as the other failures, so that exception does not reach the drawing code.
  try {
    state::set(name, v);
  } catch (const state::RegistryError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool parse_floats(std::string_view text, int n, float* out) {
  std::string t(text);
  // Commas become spaces, so "1,2,3" and "1 2 3" split alike. Repeated separators count as one:
  // "1,,2" is two numbers.
  std::replace(t.begin(), t.end(), ',', ' ');
  std::vector<float> values;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    // Spaces at the end of the text lead here; without this check an empty piece would be parsed
    // and the whole text refused.
    if (i >= t.size()) break;
    size_t j = i;
    while (j < t.size() && !std::isspace(static_cast<unsigned char>(t[j]))) ++j;
    float v = 0;
    if (!parse_lenient(std::string_view(t).substr(i, j - i), &v)) return false;
    values.push_back(v);
    i = j;
  }
  // The count must match exactly. Values are gathered in a vector first, so out, which needs room
  // for n floats, is written only when everything was read.
  if (int(values.size()) != n) return false;
  std::copy(values.begin(), values.end(), out);
  return true;
}

// Decides whether draw_component offers an input or plain text, and whether set_field_from_text
// goes on. A type added here also needs a case in that function, or its edits end in "not
// editable".
bool field_editable(FieldType t) {
  switch (t) {
    case FieldType::Bool:
    case FieldType::Int:
    case FieldType::Float:
    case FieldType::Text:
    case FieldType::Vector2:
    case FieldType::Vector3:
    case FieldType::Color:
    case FieldType::Choice:
      return true;
    default:
      return false;
  }
}

std::string field_value_text(Component& c, const FieldInfo& f) {
  // Null for a field without an address. The object, component and choice cases do not use p; the
  // others read through it and so need an address.
  void* p = f.address ? f.address(c) : nullptr;
  switch (f.type) {
    case FieldType::Bool:
      return *static_cast<bool*>(p) ? "true" : "false";
    case FieldType::Int:
      return std::to_string(*static_cast<int*>(p));
    case FieldType::Float:
      return shortest_text(*static_cast<float*>(p));
    case FieldType::Text:
      return *static_cast<std::string*>(p);
    case FieldType::Vector2:
      // Reads the members as an array starting at x, which relies on them being floats laid out in
      // order. The vector and colour cases below do the same.
      return floats_text(&static_cast<Vec2*>(p)->x, 2);
    case FieldType::Vector3:
      return floats_text(&static_cast<Vec3*>(p)->x, 3);
    case FieldType::Color:
      return floats_text(&static_cast<Color*>(p)->r, 4);
    case FieldType::Object:
    case FieldType::Component: {
      Object* o = f.target ? f.target(c) : nullptr;
      return o ? o->path() : "(none)";
    }
    case FieldType::Template: {
      // The field itself is a pointer, so p points to a pointer, and that inner one may be null.
      const Template* t = *static_cast<const Template**>(p);
      return t ? t->name() : "(none)";
    }
    case FieldType::TemplateList: {
      std::string s;
      for (const Template* t : *static_cast<std::vector<const Template*>*>(p)) {
        if (!s.empty()) s += ", ";
        // A null entry keeps its place in the list: one named A followed by a null shows as "A,
        // (none)".
        s += t ? t->name() : "(none)";
      }
      return s.empty() ? "(none)" : s;
    }
    case FieldType::Layers: {
      std::string s;
      for (const std::string& t : static_cast<LayerMask*>(p)->names) s += (s.empty() ? "" : ", ") + t;
      return s.empty() ? "(none)" : s;
    }
    case FieldType::Choice:
      return std::string(f.choice_name(c));
  }
  return "?";
}

bool set_field_from_text(Component& c, const FieldInfo& f, std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = f.name + ": " + why;
    return false;
  };
  // Must come before the address is taken below, since calling an empty f.address would fail. It
  // also turns away types that can only be shown.
  if (!field_editable(f.type) || !f.address)
    return fail(std::string("a ") + std::string(field_type_name(f.type)) + " is set in the scene file, not here");
  void* p = f.address(c);
  switch (f.type) {
    case FieldType::Bool: {
      bool b = false;
      if (!parse_bool(text, &b)) return fail(in_quotes(text) + " is not true or false");
      *static_cast<bool*>(p) = b;
      return true;
    }
    case FieldType::Int: {
      int i = 0;
      if (!parse_lenient(text, &i)) return fail(in_quotes(text) + " is not a whole number");
      *static_cast<int*>(p) = i;
      return true;
    }
    case FieldType::Float: {
      float v = 0;
      if (!parse_lenient(text, &v)) return fail(in_quotes(text) + " is not a finite number");
      *static_cast<float*>(p) = v;
      return true;
    }
    case FieldType::Text:
      *static_cast<std::string*>(p) = std::string(text);
      return true;
    case FieldType::Vector2: {
      float v[2];
      if (!parse_floats(text, 2, v)) return fail(in_quotes(text) + " is not two numbers (x y)");
      *static_cast<Vec2*>(p) = Vec2(v[0], v[1]);
      return true;
    }
    case FieldType::Vector3: {
      float v[3];
      if (!parse_floats(text, 3, v)) return fail(in_quotes(text) + " is not three numbers (x y z)");
      *static_cast<Vec3*>(p) = Vec3(v[0], v[1], v[2]);
      return true;
    }
    case FieldType::Color: {
      float v[4];
      Color& col = *static_cast<Color*>(p);
      // Four numbers are tried first, then three, which keep the present alpha: "1 0 0" on a
      // colour with alpha 0.5 leaves 0.5. Two numbers fail both tries and change nothing.
      if (parse_floats(text, 4, v))
        col = Color{v[0], v[1], v[2], v[3]};
      else if (parse_floats(text, 3, v))
        col = Color{v[0], v[1], v[2], col.a};
      else
        return fail(in_quotes(text) + " is not a colour (r g b or r g b a, 0 to 1)");
      return true;
    }
    case FieldType::Choice: {
      // A negative index means that no choice matches, and the message then lists the words that
      // do.
      const int i = f.choice_index(text);
      if (i < 0) return fail(in_quotes(text) + " is not one of " + f.choice_words());
      f.set_choice(c, i);
      return true;
    }
    default:
      break;
  }
  // Reached only by a type that field_editable lets through but that has no case above.
  return fail("not editable");
}

}  // namespace dh::engine
