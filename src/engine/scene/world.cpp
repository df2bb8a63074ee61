#include "engine/scene/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/io/outside_text.h"
#include "engine/scene/scene_loader.h"
#include "platform/catalogue.h"

namespace dh::engine {

namespace {
World* g_world = nullptr;

// The list holds objects in creation order, so ids increase along it; entries of objects
// removed this frame are null until it ends. Finds x's entry by id in O(log n), plus the null
// entries stepped over.
std::shared_ptr<Object>* entry_of(std::vector<std::shared_ptr<Object>>& list, const Object* x) {
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    size_t at = mid;
    while (at < hi && !list[at]) ++at;
    if (at == hi) {
      hi = mid;
    } else if (list[at]->id() < x->id()) {
      lo = at + 1;
    } else if (list[at]->id() > x->id()) {
      hi = mid;
    } else {
      return list[at].get() == x ? &list[at] : nullptr;
    }
  }
  return nullptr;
}
}  // namespace

// ------------------------------------------------------------------------------------ log

void LogStore::write(std::string_view text) {
  // Lines quote names and texts from scene and scenario files; kept and echoed as printable
  // text, so a name can neither break the dump nor drive the terminal the log goes to.
  const std::string line = printable(text);
  ++total_;
  lines_.emplace_back(line);
  if (lines_.size() > kMaxKept) lines_.pop_front();
  if (!watched_.empty())
    if (auto it = watched_.find(line); it != watched_.end()) ++it->second;
  if (echo_) echo_(line);
}

uint64_t LogStore::count_kept(std::string_view text) const {
  uint64_t n = 0;
  for (const auto& l : lines_) n += l == text;
  return n;
}

void LogStore::watch(std::string_view raw) {
  const std::string text = printable(raw);
  if (!watched_.count(text)) watched_.emplace(std::string(text), count_kept(text));
}

uint64_t LogStore::count(std::string_view raw) const {
  const std::string text = printable(raw);
  auto it = watched_.find(text);
  return it == watched_.end() ? count_kept(text) : it->second;
}

float GameRandom::value() {
  if (!queued_.empty()) {
    const float v = queued_.front();
    queued_.pop_front();
    return v;
  }
  // 24 bits spread over [0, 1], both ends included.
  return float(gen_() >> 8) / float(0xFFFFFF);
}

// ------------------------------------------------------------------------------------ world

World::World(WorldOptions o) : options_(std::move(o)), templates_(std::make_unique<TemplateLibrary>(options_.root)) {
  if (g_world) {
    // A programming error (a test making a second World): the free functions of platform/
    // would silently reach the wrong one.
    std::fprintf(stderr, "only one World at a time\n");
    std::abort();
  }
  g_world = this;
  // A step's contacts: room for a crowd's burst before play (704 chasers pressing round the
  // survivor begin over 256 in one step), not the first time one comes.
  step_contacts_.reserve(1024);
  random_.seed(options_.seed);
}

World::~World() {
  unload_scene();
  purge_dead();
  graveyard_.clear();
  systems_.clear();
  g_world = nullptr;
}

World* World::current() { return g_world; }

void World::add_system(std::unique_ptr<System> s) { systems_.push_back(std::move(s)); }

Object* World::create(std::string name, Object* parent) {
  auto o = std::make_shared<Object>(std::move(name));
  Object* raw = o.get();
  if (parent) raw->set_parent(parent);
  return adopt({o});
}

Object* World::adopt(std::vector<std::shared_ptr<Object>> tree) {
  if (tree.empty()) return nullptr;
  for (auto& o : tree) {
    o->id_ = next_id_++;
    o->in_world_ = true;
    objects_.push_back(o);
  }
  running_stale_ = 0xff;
  for (auto& o : tree)
    for (auto& c : o->components_) pending_start_.emplace_back(o, c.get());
  for (auto& o : tree)
    for (size_t i = 0; i < o->components_.size(); ++i)
      if (o->alive_) o->components_[i]->created();
  return tree.front().get();
}

bool World::may_spawn(std::string_view what) {
  // Objects removed this frame still count until its end.
  if (objects_.size() < kMaxLiveObjects) return true;
  if (!spawn_refusal_said_)
    log_.write("spawn of " + std::string(what) + " refused: " + std::to_string(objects_.size()) +
               " objects are live, and a run keeps at most " + std::to_string(kMaxLiveObjects) +
               "; spawns past the limit make nothing (this is said once a run)");
  spawn_refusal_said_ = true;
  return false;
}

void World::component_attached(Component& c) {
  pending_start_.emplace_back(c.object().weak_from_this(), &c);
  c.created();
}

void World::remove(Object* o) {
  if (o && o->alive_) pending_remove_.push_back(o);
}

void World::remove_now(Object* o) {
  if (!o || !o->alive_) return;
  // Depth first, the object before its children, as a scene unload does.
  std::vector<Object*> order{o};
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& kids = order[i]->children_;
    order.insert(order.begin() + std::ptrdiff_t(i) + 1, kids.begin(), kids.end());
  }
  for (Object* x : order) x->alive_ = false;
  running_stale_ = 0xff;
  for (Object* x : order) {
    for (auto& c : x->components_) c->removed();
    for (auto& cb : on_object_removed) cb(*x);
  }
  if (o->parent_) {
    auto& sib = o->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
    o->parent_ = nullptr;
  }
  // Keep the memory until the frame ends: the caller may be one of its components.
  for (Object* x : order)
    if (std::shared_ptr<Object>* sp = entry_of(objects_, x)) {
      graveyard_.push_back(std::move(*sp));
      sp->reset();
    }
}

Object* World::find(std::string_view name) const {
  for (auto& o : objects_)
    if (o && o->alive_ && o->name_ == name) return o.get();
  return nullptr;
}

Object* World::resolve(std::string_view path) const {
  if (path.empty()) return nullptr;
  if (path[0] == '@') {
    const std::string_view comp = path.substr(1);
    for (auto& o : objects_)
      if (o && o->alive_ && o->find_component(comp)) return o.get();
    return nullptr;
  }
  const size_t slash = path.find('/');
  if (slash != std::string_view::npos) {
    if (slash + 1 == path.size()) return nullptr;  // "Cam/": a trailing slash names no object
    const std::string_view head = path.substr(0, slash);
    for (auto& o : objects_)
      if (o && o->alive_ && !o->parent_ && o->name_ == head)
        if (Object* c = o->find_child(path.substr(slash + 1))) return c;
    return nullptr;
  }
  // A top-level object of that name first, then any object with that name when it is unique.
  for (auto& o : objects_)
    if (o && o->alive_ && !o->parent_ && o->name_ == path) return o.get();
  Object* found = nullptr;
  for (auto& o : objects_)
    if (o && o->alive_ && o->name_ == path) {
      if (found) return nullptr;
      found = o.get();
    }
  return found;
}

std::vector<Object*> World::objects() const {
  std::vector<Object*> v;
  v.reserve(objects_.size());
  for (auto& o : objects_)
    if (o && o->alive_) v.push_back(o.get());
  return v;
}

template <class F>
void World::each_running(uint8_t pass, F&& f) {
  // pass is one bit of four: its list.
  std::vector<Running>& list = running_[pass == Component::kIdleTick          ? 0
                                        : pass == Component::kIdlePhysicsStep ? 1
                                        : pass == Component::kIdleLateTick    ? 2
                                                                              : 3];
  if (running_stale_ & pass) {
    list.clear();
    for (const auto& sp : objects_) {
      Object* o = sp.get();
      if (!o || !o->alive_) continue;
      for (const auto& c : o->components_)
        if (c->started_ && !(c->idle_ & pass)) list.push_back({o, c.get()});
    }
    running_stale_ &= uint8_t(~pass);
  }
  // Objects made during the pass are not visited: they start next frame. Index loop over the
  // length at the start; an object removed during the pass stays in memory (the graveyard)
  // until the frame ends, and its components are passed over from then on.
  // Whether an object runs is asked once, at its first component, as a walk of the objects
  // would: a component that switches its own object off still lets the others have their turn.
  const size_t n = list.size();
  Object* current = nullptr;
  bool runs = false;
  for (size_t i = 0; i < n; ++i) {
    const Running r = list[i];
    if (r.object != current) {
      current = r.object;
      runs = current->alive_ && current->active();
    }
    if (!runs || !current->alive_ || (r.component->idle_ & pass)) continue;
    f(*r.component);
    if (r.component->idle_ & pass) running_stale_ |= pass;
  }
}

void World::run_starts() {
  // Starting one component may activate others (the spawner switches camera objects on), so
  // keep going until a pass starts nothing new.
  bool progress = true;
  while (progress && !pending_start_.empty()) {
    progress = false;
    std::vector<std::pair<std::weak_ptr<Object>, Component*>> waiting;
    auto batch = std::move(pending_start_);
    pending_start_.clear();
    for (auto& [wo, c] : batch) {
      auto o = wo.lock();
      if (!o || !o->alive_) continue;
      if (!o->active()) {
        waiting.push_back({wo, c});
        continue;
      }
      c->started_ = true;
      running_stale_ = 0xff;
      c->started();
      progress = true;
    }
    // Components attached while starting were queued behind; keep creation order.
    waiting.insert(waiting.end(), pending_start_.begin(), pending_start_.end());
    pending_start_ = std::move(waiting);
  }
}

void World::deliver(const ContactEvent& e) {
  if (e.b->alive_) deliver_contact(*e.a, *e.b, e.point);
  if (e.a->alive_) deliver_contact(*e.b, *e.a, e.point);
}

void World::deliver_contact(Object& self, Object& other, Vec3 point) {
  if (!self.alive_ || !self.active()) return;
  Contact own;
  Contact& c = deliveries_ == 0 ? delivered_ : own;
  struct Depth {
    int& n;
    ~Depth() { --n; }
  } depth{++deliveries_};
  c.other = &other;
  c.other_name.assign(other.name_);
  c.point = point;
  for (size_t k = 0; k < self.components_.size() && self.alive_; ++k)
    if (self.components_[k]->started_) self.components_[k]->contact_began(c);
}

void World::run_physics(float dt) {
  const double step = options_.fixed_step;
  accumulator_ += dt;
  std::vector<ContactEvent>& contacts = step_contacts_;
  // A tiny tolerance so 1/60 s frames against 0.02 s steps don't drift a step late.
  while (accumulator_ + 1e-9 >= step) {
    accumulator_ -= step;
    delta_ = float(step);
    each_running(Component::kIdlePhysicsStep, [](Component& c) { c.physics_step(); });
    contacts.clear();
    for (auto& s : systems_) s->simulate(float(step), contacts);
    for (auto& e : contacts) deliver(e);
  }
  delta_ = dt;
}

void World::frame(float dt) {
  in_frame_ = true;
  delta_ = dt;
  for (auto& s : systems_) s->input(input_);
  run_starts();
  run_physics(dt);
  each_running(Component::kIdleTick, [](Component& c) { c.tick(); });
  for (auto& s : systems_) s->update(dt);
  each_running(Component::kIdleLateTick, [](Component& c) { c.late_tick(); });
  for (auto& s : systems_) s->late_update(dt);

  // GUI pass: components, then the engine's own overlays (controls, joystick, ads).
  std::optional<std::pair<input::Phase, Vec2>> t0;
  if (const auto* t = input_.find_touch(0))
    t0 = {{t->phase, Vec2{t->position.x, float(options_.height) - t->position.y}}};
  // Arrow keys, Tab, Enter and Space drive the menus, not a scene with controls of its own.
  GuiKeys keys;
  keys.hover = input_.hover();
  if (controls_.empty() && !input_.menu_keys_taken()) {
    const bool shift = input_.key_held("left_shift") || input_.key_held("right_shift");
    keys.next = input_.key_pressed("down") || (input_.key_pressed("tab") && !shift);
    keys.previous = input_.key_pressed("up") || (input_.key_pressed("tab") && shift);
    keys.press = input_.key_pressed("return") || input_.key_pressed("space") || input_.key_pressed("keypad_enter");
  }
  gui_.begin_pass(options_.width, options_.height, t0, keys);
  each_running(Component::kIdleGui, [this](Component& c) {
    c.gui();
    // A component that leaves a group open would offset and clip every component after it;
    // its groups are closed here, and it is named once.
    if (!gui_.settle_groups() && gui_unbalanced_.insert(std::string(c.type_name())).second)
      log_.write("gui: " + std::string(c.type_name().empty() ? "a component" : c.type_name()) + " on '" +
                 c.object().path() + "' does not end every group it begins (begin_group / end_group); " +
                 "its groups are closed after its gui() from now on");
  });
  for (auto& s : systems_) s->gui();
  gui_.end_pass();

  end_of_frame();
  now_ += dt;
  ++frame_count_;
  in_frame_ = false;
}

void World::purge_dead() {
  std::erase_if(objects_, [](const std::shared_ptr<Object>& o) { return !o; });
}

void World::end_of_frame() {
  // Removals asked for during the frame, then any scene load.
  while (!pending_remove_.empty()) {
    auto batch = std::move(pending_remove_);
    pending_remove_.clear();
    // Objects that went with remove_now meanwhile are still held by the graveyard until the
    // end of this function, so asking whether each is alive is safe.
    for (Object* o : batch)
      if (o->alive_) remove_now(o);
  }
  purge_dead();
  graveyard_.clear();
  if (pending_load_) {
    const int index = *pending_load_;
    pending_load_.reset();
    try {
      load_scene(index);
    } catch (const std::exception& e) {
      // The old scene goes on rather than a half-made new one.
      log_.write(std::string("scene ") + std::to_string(index) + " failed to load: " + e.what());
    }
  }
}

void World::unload_scene() {
  for (auto& s : systems_) s->scene_unloading();
  pending_remove_.clear();
  for (auto& o : objects_)
    if (o && o->alive_ && !o->parent_) remove_now(o.get());
  for (auto& o : objects_)
    if (o && o->alive_) remove_now(o.get());
  purge_dead();
  pending_start_.clear();
}

void World::load_scene(int index) {
  auto it = scene_files_.find(index);
  if (it == scene_files_.end())
    throw LoadError("scenes/index.json", "", "", "no scene at index " + std::to_string(index));
  load_scene_file((std::filesystem::path(options_.root) / "scenes" / it->second).string(), index);
}

void World::load_scene_file(const std::string& path, int index) {
  // Everything is read and checked before the old scene goes.
  enter(engine::load_scene_file(path, *templates_), path, index);
}

void World::load_scene_json(const nlohmann::json& doc, const std::string& file, int index) {
  enter(engine::load_scene_json(doc, file, *templates_), file, index);
}

void World::enter(LoadedScene s, const std::string& file, int index) {
  for (auto& sys : systems_) sys->prepare_scene(s, file);
  unload_scene();
  graveyard_.clear();
  scene_index_ = index;
  scene_file_ = file;
  scene_settings_ = s.settings;
  scene_values_ = s.values;
  controls_ = std::move(s.controls);
  gui_.reset_for_scene();
  cursor_locked = false;
  ++scene_loads_;
  // Ids, creation order and created() all follow the file: each object, then its children.
  adopt(std::move(s.tree.all));
  for (auto& sys : systems_) sys->scene_loaded(scene_settings_, file);
}

}  // namespace dh::engine
