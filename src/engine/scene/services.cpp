// The free functions of platform/: each forwards to the one live World.

#include <algorithm>
#include <cctype>

#include "engine/scene/world.h"
#include "platform/app.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace dh {

using namespace engine;

// Dereferences without a check, so a World must be live before anything that goes through here is
// called. setting() tests World::current() itself first.
static World& w() { return *World::current(); }

// ------------------------------------------------------------------------------------ time
float time::delta() { return w().delta(); }
// The configured step, whatever part of the frame is running. delta() takes this value during
// physics steps and returns to the frame's own time after them.
float time::fixed_delta() { return w().options().fixed_step; }
// Moves on once the frame's work is over, so all components see the same time within one frame.
// Entering another scene does not set it back.
double time::now() { return w().now(); }
int64_t time::frame() { return w().frame_count(); }

// ------------------------------------------------------------------------------------ random
float random::value() { return w().random().value(); }
// A generated value() can be exactly 0 or 1, so hi itself can come out; code that turns the result
// into an index must allow for that. With value() at 0.25, range(2, 6) gives 2 + 4 * 0.25 = 3.
float random::range(float lo, float hi) { return lo + (hi - lo) * value(); }

// ------------------------------------------------------------------------------------ log
void log::debug(std::string_view line) { w().log().write(line); }

// ------------------------------------------------------------------------------------ input
const std::vector<input::Touch>& input::touches() { return w().input().touches(); }
int input::touch_count() { return int(w().input().touches().size()); }
// at() throws for an index past the end; a negative one turns into a huge size_t and throws as
// well.
const input::Touch& input::touch(int i) { return w().input().touches().at(size_t(i)); }
Vec2 input::pointer_position() { return w().input().pointer_position(); }
bool input::pointer_pressed() { return w().input().pointer_pressed(); }
bool input::pointer_held() { return w().input().pointer_held(); }
bool input::back_pressed() { return w().input().back_pressed(); }
bool input::key_held(std::string_view k) { return w().input().key_held(k); }
bool input::key_pressed(std::string_view k) { return w().input().key_pressed(k); }
// Entering a scene clears this flag, so a scene that wants the cursor locked has to ask again.
void input::set_cursor_locked(bool locked) { w().cursor_locked = locked; }
bool input::cursor_locked() { return w().cursor_locked; }

// ------------------------------------------------------------------------------------ gui
bool gui::button(Rect r, std::string_view text) { return w().gui().button(r, text); }
void gui::label(Rect r, std::string_view text) { w().gui().label(r, text); }
void gui::box(Rect r, std::string_view texture, std::string_view style) { w().gui().box(r, texture, style); }
void gui::begin_group(Rect r) { w().gui().begin_group(r); }
void gui::end_group() { w().gui().end_group(); }
void gui::set_content_color(Color c) { w().gui().content_color = c; }
Color gui::content_color() { return w().gui().content_color; }
void gui::set_label_font_size(int px) { w().gui().label_font_size = px; }
int gui::label_font_size() { return w().gui().label_font_size; }
int gui::screen_width() { return w().screen_width(); }
int gui::screen_height() { return w().screen_height(); }
const std::vector<gui::DrawCmd>& gui::last_draw_list() { return w().gui().last_list(); }

// ------------------------------------------------------------------------------------ app
void app::quit() { w().quit(); }
bool app::quit_requested() { return w().quit_requested(); }

bool app::is_web_address(std::string_view url) {
  std::string lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  size_t rest = 0;
  if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else
    return false;
  if (url.size() <= rest) return false;
  // No spaces or control characters: the address goes to the browser as one argument, and a
  // browser must never see something that reads as a second one.
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// False means the address was refused. True means it was accepted and recorded, even when no
// url_opener is set and no page opens.
bool app::open_url(std::string_view url) {
  if (!is_web_address(url)) {
    log::debug("Refused to open a web page that is not an http or https address: " + std::string(url));
    return false;
  }
  w().opened_urls().emplace_back(url);
  if (w().url_opener) w().url_opener(std::string(url));
  return true;
}

// Can be called with no World, and then gives "". A missing key and a value that is not a string
// also give "", so a setting written as the number 3 reads as unset.
std::string app::setting(std::string_view key) {
  if (!World::current()) return {};
  const auto& s = w().settings();
  auto it = s.find(std::string(key));
  return it != s.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ------------------------------------------------------------------------------------ scene
Object* spawn(const Template& t) { return spawn(t, t.position(), t.rotation()); }

// Returns null once the World holds its limit of objects, so callers must check the result. The
// root's name gains a suffix: a template "Orc" is found later as "Orc(Clone)".
Object* spawn(const Template& t, Vec3 pos, Quat rot) {
  if (!w().may_spawn(t.name())) return nullptr;
  StagedTree tree = w().templates().instantiate(t);
  Object* root = tree.roots.front().get();
  root->set_name(t.name() + "(Clone)");
  // Placed before adopt(), which calls created() on the components; one that reads its position
  // there already sees the final place.
  root->set_local_position(pos);
  root->set_local_rotation(rot);
  return w().adopt(std::move(tree.all));
}

const Template* find_template(std::string_view name) { return w().templates().find(name); }
// Queued until the end of the frame, so the object keeps running until then. remove_now() calls
// removed() on the components before it returns, but holds the memory until the frame ends, so a
// component may remove its own object.
void remove(Object* o) { w().remove(o); }
void remove_now(Object* o) { w().remove_now(o); }
Object* create_object(std::string name) { return w().create(std::move(name)); }
// Gives the earliest created live object of that name, child or top-level, active or not; null
// when there is none.
Object* find_object(std::string_view name) { return w().find(name); }
// A new list on each call, so spawning or removing while looping over it does not disturb the
// loop.
std::vector<Object*> all_objects() { return w().objects(); }
void scene::load(int index) { w().request_load(index); }
int scene::current() { return w().scene_index(); }

}  // namespace dh
