// A scene's on-screen controls: read from its "controls" list, placed by their anchor corner.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/scene/scene_builder.h"

namespace dh::engine {

// The rect's x and y count inward from the anchored corner, so a right anchor mirrors x and a
// bottom anchor mirrors y, while the size stays as it is. With rect [20, 30, 100, 50] at
// bottom-right of a 1280 by 720 screen, x becomes 1280 - 20 - 100 = 1160 and y becomes 720 - 30 -
// 50 = 640. A top-left control keeps its numbers.
Rect ScreenControl::placed(int w, int h) const {
  Rect r = rect;
  if (anchor == Anchor::TopRight || anchor == Anchor::BottomRight) r.x = float(w) - rect.x - rect.w;
  if (anchor == Anchor::BottomLeft || anchor == Anchor::BottomRight) r.y = float(h) - rect.y - rect.h;
  return r;
}

// Resolves every target to its object and component while the scene loads, so a misspelt path or
// operation stops the load instead of failing at a press. A null value gives an empty list; the
// first bad entry throws, and no partial list gets out. Order and repeats are kept.
static std::vector<ScreenControl::Target> parse_targets(const json& v, const std::string& file,
                                                        const std::string& where,
                                                        const std::function<Object*(const std::string&)>& lookup) {
  std::vector<ScreenControl::Target> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw LoadError(file, "", where, "expected a list of \"path/Component.operation\"");
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    if (!v[i].is_string()) throw LoadError(file, "", at, "expected \"path/Component.operation\"");
    const std::string s = v[i].get<std::string>();
    // Both searches run from the end, so the path may hold slashes and dots of its own:
    // "Arena/Boss.v2/Gun.fire" splits into "Arena/Boss.v2", "Gun" and "fire". The last dot has to
    // come after the last slash, which refuses "Boss.v2/Gun", and a bare "Gun.fire" is refused for
    // having no path.
    const size_t slash = s.rfind('/');
    const size_t dot = s.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
      throw LoadError(file, "", at, "expected \"path/Component.operation\", got \"" + s + "\"");
    const std::string path = s.substr(0, slash), comp = s.substr(slash + 1, dot - slash - 1), op = s.substr(dot + 1);
    Object* o = lookup(path);
    if (!o) throw LoadError(file, path, at, "no object at '" + path + "'");
    Component* c = o->find_component(comp);
    if (!c) throw LoadError(file, path, at, "object has no " + comp + " component");
    if (!c->info()->operation(op)) throw LoadError(file, path, at, comp + " has no operation '" + op + "'");
    out.push_back({Ref<Object>(o), c, op, s});
  }
  return out;
}

// Keeps the controls in file order and throws at the first fault, naming the control and field, as
// in "controls[2].rect". The lookup is called during this read, so the objects that the controls
// target must already be findable through it.
std::vector<ScreenControl> read_screen_controls(const json& cs, const std::string& file, const SceneBuilder& b,
                                                const std::function<Object*(const std::string&)>& lookup) {
  std::vector<ScreenControl> controls;
  if (!cs.is_array()) throw LoadError(file, "", "controls", "expected a list");
  for (size_t i = 0; i < cs.size(); ++i) {
    const json& c = cs[i];
    const std::string at = "controls[" + std::to_string(i) + "]";
    if (!c.is_object()) throw LoadError(file, "", at, "expected an object");
    ScreenControl sc;
    for (auto& [key, v] : c.items()) {
      const std::string f = at + "." + key;
      // Checking the type here lets the branches below take the string directly; the json
      // library's own exception would not name the file and field.
      if (key == "name" || key == "caption" || key == "key" || key == "anchor") {
        if (!v.is_string()) throw LoadError(file, "", f, "expected a text");
      }
      if (key == "name")
        sc.name = v.get<std::string>();
      else if (key == "caption")
        sc.caption = v.get<std::string>();
      else if (key == "key")
        sc.key = v.get<std::string>();
      else if (key == "anchor") {
        // The position found in kAnchorNames is cast straight to Anchor, so the names and the enum
        // must stay in the same order. Changing one alone would put controls in the wrong corner
        // without any error.
        const auto& names = kAnchorNames;
        const auto at_name = std::find(std::begin(names), std::end(names), v.get_ref<const std::string&>());
        if (at_name == std::end(names))
          throw LoadError(file, "", f, "anchor is one of top-left, top-right, bottom-left, bottom-right");
        sc.anchor = static_cast<Anchor>(at_name - std::begin(names));
      } else if (key == "rect") {
        const auto n = b.numbers(v, 4, 4, "", f, "[x, y, width, height] in pixels");
        sc.rect = {n[0], n[1], n[2], n[3]};
        constexpr float kMaxPixels = 100000;  // far beyond any screen
        // Written as "not greater than zero" so that a NaN size is refused along with zero and
        // negative ones. The x and y may be negative, within the pixel limit below.
        if (!(sc.rect.w > 0) || !(sc.rect.h > 0)) throw LoadError(file, "", f, "width and height must be positive");
        for (float x : n)
          if (std::abs(x) > kMaxPixels) throw LoadError(file, "", f, "pixels must be from -100000 to 100000");
      } else if (key == "press") {
        sc.on_press = parse_targets(v, file, f, lookup);
      } else if (key == "release") {
        sc.on_release = parse_targets(v, file, f, lookup);
      } else {
        throw LoadError(file, "", f, "unknown control field (known: name, rect, anchor, caption, key, press, release)");
      }
    }
    // Tested after all the keys are read, so a missing name and an empty one end in the same
    // error.
    if (sc.name.empty()) throw LoadError(file, "", at + ".name", "every control needs a name");
    // Controls are pressed by name (scenarios, recordings, keys): a second of the same name
    // could never be.
    for (size_t k = 0; k < controls.size(); ++k)
      if (controls[k].name == sc.name)
        throw LoadError(file, "", at + ".name",
                        "the name \"" + sc.name + "\" is taken by controls[" + std::to_string(k) + "]");
    controls.push_back(std::move(sc));
  }
  return controls;
}

}  // namespace dh::engine
