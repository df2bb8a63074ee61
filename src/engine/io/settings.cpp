#include "engine/io/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/io/input_file.h"
#include "engine/io/json_file.h"
#include "engine/io/load_error.h"
#include "engine/io/strict_values.h"
#include "platform/app.h"

namespace dh::engine {

using nlohmann::json;

namespace {

enum class Kind {
  Text,        ///< any text
  WebAddress,  ///< an http or https address (what app::open_url will open)
  Real,        ///< a number from lo to hi
  Whole,       ///< a whole number from lo to hi
  Samples,     ///< multisampling: 0, 2, 4 or 8 samples per pixel
};

struct Row {
  const char* key;  ///< "url1", or "group.key" inside a group object
  Kind kind;
  json fallback;  ///< the default (null: left out, the reader decides)
  double lo = 0, hi = 0;
  const char* unit = "";  ///< how a refusal names the value: "seconds", "pixels"
};

// Every setting. Ranges are what the game handles: an ad delay of a day or a window wider
// than any GL texture is refused here, not discovered at run time.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"url1", Kind::WebAddress, "https://example.com/privacy-policy"},
      // Test identifiers of the offline house-ads SDK. A release build puts the publisher's
      // own unit identifiers here.
      {"banner_unit", Kind::Text, "test-banner-unit"},
      {"interstitial_unit", Kind::Text, "test-interstitial-unit"},
      {"ads.delay", Kind::Real, 0.3, 0, 3600, "seconds"},
      {"ads.fill_rate", Kind::Real, 1.0, 0, 1, "a fraction"},
      {"ads.failure_text", Kind::Text, "No fill."},
      {"ads.interstitial_seconds", Kind::Real, 5.0, 0, 3600, "seconds"},
      {"window.width", Kind::Whole, 1280, 64, 16384, "pixels"},
      {"window.height", Kind::Whole, 720, 64, 16384, "pixels"},
      // Frames a second when the display gives no vsync; 0 draws as fast as it can.
      {"window.max_fps", Kind::Real, 60, 0, 1000, "frames per second"},
      // Left out, the window picks: none on a software renderer, where it costs most.
      {"window.msaa", Kind::Samples, nullptr},
      {"audio.volume", Kind::Real, 0.8, 0, 1, "a volume"},
      // Threads the simulation may use: replays come out the same with any number.
      {"sim.threads", Kind::Whole, 1, 1, 64, "threads"},
  };
  return table;
}

std::string group_of(const Row& r) {
  const std::string k = r.key;
  const size_t dot = k.find('.');
  return dot == std::string::npos ? std::string() : k.substr(0, dot);
}
std::string name_of(const Row& r) {
  const std::string k = r.key;
  const size_t dot = k.find('.');
  return dot == std::string::npos ? k : k.substr(dot + 1);
}

// "known: a, b, c" for a group ("" for the top level, which also lists the groups).
std::string known(const std::string& group) {
  std::vector<std::string> names;
  for (const Row& r : rows()) {
    const std::string g = group_of(r);
    const std::string n = group.empty() ? (g.empty() ? name_of(r) : g) : (g == group ? name_of(r) : "");
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  std::string out = "known: ";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

std::string number_words(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

void check_value(const Row& r, const json& v, const std::string& file) {
  const auto fail = [&](const std::string& msg) { throw LoadError(file, "", r.key, msg); };
  switch (r.kind) {
    case Kind::Text:
      if (!v.is_string()) fail("expected a text");
      break;
    case Kind::WebAddress:
      if (!v.is_string()) fail("expected a text");
      if (!app::is_web_address(v.get<std::string>()))
        fail("expected an http:// or https:// web address without spaces");
      break;
    case Kind::Real:
      if (!json_real(v, r.lo, r.hi))
        fail(std::string("expected ") + r.unit + " from " + number_words(r.lo) + " to " + number_words(r.hi));
      break;
    case Kind::Whole:
      if (!json_whole(v, int64_t(r.lo), int64_t(r.hi)))
        fail(std::string("expected ") + r.unit + " from " + number_words(r.lo) + " to " + number_words(r.hi) +
             " (a whole number)");
      break;
    case Kind::Samples:
      if (!v.is_number_integer() || (v != 0 && v != 2 && v != 4 && v != 8))
        fail("expected samples per pixel: 0, 2, 4 or 8");
      break;
  }
}

const Row* find_row(const std::string& key) {
  for (const Row& r : rows())
    if (key == r.key) return &r;
  return nullptr;
}

}  // namespace

json default_settings() {
  json out = json::object();
  for (const Row& r : rows()) {
    if (r.fallback.is_null()) continue;
    const std::string g = group_of(r);
    if (g.empty())
      out[r.key] = r.fallback;
    else
      out[g][name_of(r)] = r.fallback;
  }
  return out;
}

Settings parse_settings(const std::string& text, const std::string& file) {
  Settings s;
  s.values = default_settings();
  const json j = parse_json_text(text, file);
  s.from_file = true;
  if (!j.is_object()) throw LoadError(file, "", "", "settings are a JSON object");
  for (auto& [key, v] : j.items()) {
    if (key == "$comment") continue;
    if (const Row* r = find_row(key)) {
      check_value(*r, v, file);
      s.values[key] = v;
      continue;
    }
    const std::string& name = key;  // a lambda may not capture a structured binding (clang 14)
    const bool group = std::any_of(rows().begin(), rows().end(), [&](const Row& r) { return group_of(r) == name; });
    if (!group) throw LoadError(file, "", key, "unknown setting (" + known("") + ")");
    if (!v.is_object()) throw LoadError(file, "", key, "expected an object");
    for (auto& [k, x] : v.items()) {
      const std::string f = key + "." + k;
      const Row* r = find_row(f);
      if (!r) throw LoadError(file, "", f, "unknown " + key + " setting (" + known(key) + ")");
      check_value(*r, x, file);
      s.values[key][k] = x;
    }
  }
  return s;
}

Settings settings_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& source) {
  json j = json::object();
  for (const auto& [key, text] : pairs) {
    const Row* r = find_row(key);
    if (!r) {
      const size_t dot = key.find('.');
      const std::string group = dot == std::string::npos ? std::string() : key.substr(0, dot);
      const std::string words = known(group) == "known: " ? known("") : known(group);
      throw LoadError(source, "", key, "unknown setting (" + words + ")");
    }
    json v = text;
    if (r->kind == Kind::Real) {
      if (const auto x = parse_real(text, r->lo, r->hi)) v = *x;
    } else if (r->kind == Kind::Whole || r->kind == Kind::Samples) {
      if (const auto x = parse_whole(text, 0, 16384)) v = *x;
    }
    // A number that did not read stays text, and the file check below refuses it by name.
    const std::string g = group_of(*r);
    if (g.empty())
      j[r->key] = v;
    else
      j[g][name_of(*r)] = v;
  }
  return parse_settings(j.dump(), source);
}

Settings load_settings(const std::string& path, bool required) {
  struct stat st {};
  if (!required && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    Settings s;
    s.values = default_settings();
    return s;
  }
  std::string text, why;
  if (!read_input_file(path, kMaxTextFileBytes, &text, &why))
    throw LoadError(path, "", "", "cannot read the settings file: " + why);
  return parse_settings(text, path);
}

}  // namespace dh::engine
