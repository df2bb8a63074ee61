// The horde level's player. The survivor walks only along its own four axes (the joystick past
// 2 on one axis) and shoots only straight ahead, so the bot plans on a grid laid over the
// navmesh, where every route is made of straight runs along x and z, and it lines zombies up
// before it shoots them.
//
// With --handicap it plays as a new player does: it acts on what it saw a reaction time ago,
// aims a few degrees off, never leads a moving zombie, changes its inputs 20 times a second, and
// knows the level only as far ahead as the screen has shown it (ground it has not seen yet it
// takes for open until it sees otherwise).
//
// The plan, from what a person sees on the screen: the targets slide down the lane on the left
// and lose the level once one passes the red line, so first step into the lane and shoot them
// down; then walk up the road to the goal, picking up the weapons on the way, shooting the
// zombies lined up ahead and stepping away from those that come within reach.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>

#include "autopilot.h"
#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/scene/world.h"
#include "platform/animator.h"
#include "platform/model_view.h"
#include "platform/text_label.h"

namespace autopilot {

using dh::Object;
using dh::Vec3;

namespace {

constexpr float kCell = 1.0f;  // world units

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// A weapon pickup lying in the level ("Arma0" to "Arma5"; not the survivor's "ArmasModelos").
bool is_pickup(const Object* o) {
  const std::string& n = o->name();
  return n.size() == 5 && starts_with(n, "Arma") && std::isdigit(uint8_t(n[4]));
}

// A zombie in the scene. One that fell still drifts on for the moment before it goes, and
// touching it loses all the same, so it is kept away from like the others.
bool live_zombie(const Object* o) { return o->name() == "Zombie" && o->active(); }

// A zombie worth a shot: on its feet (a falling one shows the fall clip).
bool standing(const Object* o) {
  const auto* a = o->find<dh::Animator>();
  return !a || a->current_clip() != "fall";
}

// The bullets the HUD shows ("Balas: 42" or a bare number): the last number in its text.
int bullets_shown(dh::engine::World& w) {
  if (Object* o = w.find("Balas"))
    if (auto* l = o->find<dh::TextLabel>()) {
      const std::string& t = l->text;
      size_t end = t.find_last_of("0123456789");
      if (end == std::string::npos) return 0;
      size_t begin = t.find_last_not_of("0123456789", end);
      begin = begin == std::string::npos ? 0 : begin + 1;
      return std::stoi(t.substr(begin, end - begin + 1));
    }
  return 100;
}

}  // namespace

// Cells of kCell over the navmesh's extent; a cell is open when its centre lies on the mesh.
struct HordePlayer::Grid {
  float x0 = 0, z0 = 0;
  int nx = 0, nz = 0;
  std::vector<uint8_t> open;  // 1 on the mesh
  std::vector<uint8_t> edge;  // 1 next to a closed cell: walkable, but close to something

  // Ground beyond this z has not been seen: a handicapped player takes it for open.
  float horizon = 1e30f;

  int index(int i, int k) const { return k * nx + i; }
  bool inside(int i, int k) const { return i >= 0 && k >= 0 && i < nx && k < nz; }
  int col(float x) const { return int(std::floor((x - x0) / kCell)); }
  int row(float z) const { return int(std::floor((z - z0) / kCell)); }
  Vec3 centre(int i, int k) const { return {x0 + (float(i) + 0.5f) * kCell, 0, z0 + (float(k) + 0.5f) * kCell}; }
  bool open_at(int i, int k) const { return inside(i, k) && (open[size_t(index(i, k))] || centre(i, k).z > horizon); }

  // Closes the cells a box on the ground covers (centre, full size in x and z), with the
  // survivor's radius round it.
  void close_box(Vec3 c, Vec3 size) {
    const float hx = size.x / 2 + 0.5f, hz = size.z / 2 + 0.5f;
    for (int k = row(c.z - hz); k <= row(c.z + hz); ++k)
      for (int i = col(c.x - hx); i <= col(c.x + hx); ++i)
        if (inside(i, k)) open[size_t(index(i, k))] = 0;
  }

  explicit Grid(const dh::engine::NavMesh& mesh) {
    const std::vector<Vec3> tris = mesh.debug_triangles();
    if (tris.empty()) return;
    float x1 = tris[0].x, z1 = tris[0].z;
    x0 = x1;
    z0 = z1;
    for (const Vec3& p : tris) {
      x0 = std::min(x0, p.x), z0 = std::min(z0, p.z);
      x1 = std::max(x1, p.x), z1 = std::max(z1, p.z);
    }
    nx = int(std::ceil((x1 - x0) / kCell));
    nz = int(std::ceil((z1 - z0) / kCell));
    open.assign(size_t(nx * nz), 0);
    for (int k = 0; k < nz; ++k)
      for (int i = 0; i < nx; ++i) {
        // Open when the whole cell is on the mesh: the mesh keeps the survivor's radius clear of
        // walls and obstacles, so anywhere in an open cell the survivor touches nothing.
        const Vec3 c = centre(i, k);
        bool on = true;
        const float h = 0.5f * kCell;
        for (const Vec3 d : {Vec3(0, 0, 0), Vec3(h, 0, h), Vec3(-h, 0, h), Vec3(h, 0, -h), Vec3(-h, 0, -h)}) {
          const Vec3 q = c + d;
          const auto p = mesh.nearest_point(q, Vec3(0.5f * kCell, 4, 0.5f * kCell));
          on = on && p && std::hypot(p->x - q.x, p->z - q.z) < 0.05f;
        }
        open[size_t(index(i, k))] = on;
      }
    edge.assign(open.size(), 0);
    for (int k = 0; k < nz; ++k)
      for (int i = 0; i < nx; ++i)
        for (int dk = -1; dk <= 1; ++dk)
          for (int di = -1; di <= 1; ++di)
            if (!open_at(i + di, k + dk)) edge[size_t(index(i, k))] = 1;
  }

  // The nearest open cell to a point (searching outwards), or -1.
  int nearest_open(Vec3 p) const {
    const int ci = col(p.x), ck = row(p.z);
    for (int r = 0; r < 12; ++r)
      for (int dk = -r; dk <= r; ++dk)
        for (int di = -r; di <= r; ++di)
          if (std::max(std::abs(di), std::abs(dk)) == r && open_at(ci + di, ck + dk)) return index(ci + di, ck + dk);
    return -1;
  }

  // A* over the four axis moves; turning costs extra, so routes are few long straight runs.
  // extra: added cost per cell (zombies, activators); 255 closes the cell.
  std::vector<Vec3> route(Vec3 from, Vec3 to, const std::vector<uint8_t>& extra) const {
    const int start = nearest_open(from), goal = nearest_open(to);
    if (start < 0 || goal < 0) return {};
    const int di[4] = {1, -1, 0, 0}, dk[4] = {0, 0, 1, -1};
    const size_t n = open.size();
    std::vector<float> cost(n * 4, 1e30f);
    std::vector<int> came(n * 4, -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    const int gi = goal % nx, gk = goal / nx;
    auto h = [&](int c) { return float(std::abs(c % nx - gi) + std::abs(c / nx - gk)); };
    for (int d = 0; d < 4; ++d) {
      cost[size_t(start * 4 + d)] = 0;
      q.push({h(start), start * 4 + d});
    }
    int found = -1;
    while (!q.empty()) {
      const auto [f, s] = q.top();
      q.pop();
      const int c = s / 4, d = s % 4;
      if (c == goal) {
        found = s;
        break;
      }
      if (f - h(c) > cost[size_t(s)] + 1e-3f) continue;
      for (int nd = 0; nd < 4; ++nd) {
        const int i = c % nx + di[nd], k = c / nx + dk[nd];
        if (!open_at(i, k)) continue;
        const int nc = index(i, k);
        const int e = extra.empty() ? 0 : extra[size_t(nc)];
        if (e >= 255 && nc != goal) continue;
        const float step =
            1.0f + (edge[size_t(nc)] && centre(i, k).z <= horizon ? 4.0f : 0.0f) + float(e) + (nd != d ? 3.0f : 0.0f);
        const int ns = nc * 4 + nd;
        if (cost[size_t(s)] + step < cost[size_t(ns)]) {
          cost[size_t(ns)] = cost[size_t(s)] + step;
          came[size_t(ns)] = s;
          q.push({cost[size_t(ns)] + h(nc), ns});
        }
      }
    }
    if (found < 0) return {};
    std::vector<int> cells;
    for (int s = found; s >= 0; s = came[size_t(s)]) {
      if (cells.empty() || cells.back() != s / 4) cells.push_back(s / 4);
    }
    std::reverse(cells.begin(), cells.end());
    // Keep the corners: the cells where the run turns, and the last.
    std::vector<Vec3> corners;
    for (size_t j = 1; j < cells.size(); ++j) {
      const bool last = j + 1 == cells.size();
      if (last) {
        corners.push_back(centre(cells[j] % nx, cells[j] / nx));
        break;
      }
      const int a = cells[j - 1], b = cells[j], c = cells[j + 1];
      const bool straight = (b - a) == (c - b);
      if (!straight) corners.push_back(centre(b % nx, b / nx));
    }
    return corners;
  }
};

HordePlayer::HordePlayer(dh::engine::World& w, Hands& hands, Handicap handicap, uint64_t seed)
    : w_(w), hands_(hands), handicap_(handicap), gen_(seed) {
  aim_off();
}
HordePlayer::~HordePlayer() = default;

Object* HordePlayer::survivor() const { return w_.find("player"); }

// What is on the screen now: zombies, pickups, targets, shots and the gate. Handicapped, only
// what the camera shows: from a little behind the survivor to as far ahead as it can make out
// (the glowing gate from further).
HordePlayer::Sight HordePlayer::look() const {
  Sight s;
  s.time = w_.now();
  const Object* me = survivor();
  const float z0 = me ? me->world_position().z : 0;
  for (Object* o : w_.objects()) {
    const std::string& n = o->name();
    const bool zombie = live_zombie(o), projectile = starts_with(n, "vfx_Projectile_");
    const bool target = starts_with(n, "Diana") && n.size() > 5 && std::isdigit(uint8_t(n[5]));
    if (!zombie && !projectile && !target && !is_pickup(o) && n != "Meta" && n != "Cinta") continue;
    const Vec3 at = o->world_position();
    if (handicap_.on && n != "Cinta") {
      const float far = n == "Meta" ? 4 * handicap_.sight : handicap_.sight;
      if (at.z > z0 + far || at.z < z0 - handicap_.behind) continue;
    }
    Seen t;
    t.id = o->id();
    t.name = n;
    t.at = at;
    if (zombie) {
      t.standing = standing(o);
      if (Object* label = o->find_child("Vida"))
        if (auto* l = label->find<dh::TextLabel>()) {
          const size_t p = l->text.find_first_of("-0123456789");
          if (p != std::string::npos) t.health = std::atoi(l->text.c_str() + p);
        }
    }
    s.things.push_back(std::move(t));
  }
  return s;
}

const HordePlayer::Sight& HordePlayer::sight() const {
  if (!handicap_.on) return looks_.back();
  // The newest look that is at least a reaction time old: what the player has taken in by now.
  const double seen_by = w_.now() - handicap_.reaction;
  for (size_t i = looks_.size(); i-- > 0;)
    if (looks_[i].time <= seen_by + 1e-9) return looks_[i];
  return looks_.front();
}

std::vector<const HordePlayer::Seen*> HordePlayer::seen(const char* name) const {
  std::vector<const Seen*> out;
  for (const Seen& t : sight().things)
    if (t.name == name) out.push_back(&t);
  return out;
}

std::vector<const HordePlayer::Seen*> HordePlayer::zombies() const { return seen("Zombie"); }

std::vector<const HordePlayer::Seen*> HordePlayer::pickups() const {
  std::vector<const Seen*> out;
  for (const Seen& t : sight().things)
    if (t.name.size() == 5 && starts_with(t.name, "Arma")) out.push_back(&t);
  return out;
}

float HordePlayer::aim_off() {
  if (!handicap_.on) return aim_ = 0;
  std::uniform_real_distribution<float> d(-handicap_.aim_error, handicap_.aim_error);
  return aim_ = std::tan(glm::radians(d(gen_)));
}

// What one shot of the gun in hand takes off a zombie, from the weapon model the survivor
// carries (a player learns it soon enough). The lane's gun counts as none: at thirty shots a
// zombie it does not stop one that is coming.
int HordePlayer::gun() const {
  Object* me = survivor();
  Object* guns = me ? me->find_child("ArmasModelos") : nullptr;
  if (!guns) return -1;
  for (size_t i = 0; i < guns->children().size() && i < 6; ++i)
    if (guns->children()[i]->active()) return int(i);
  return -1;
}

int HordePlayer::gun_damage() const {
  static const int damage[6] = {0, 10, 5, 3, 2, 15};
  const int g = gun();
  return g < 0 ? 0 : damage[g];
}

// The muzzle's sideways offset from the survivor: shots fly straight ahead from there.
float HordePlayer::muzzle_dx() const {
  Object* me = survivor();
  Object* boca = me ? me->find_child("Boca") : nullptr;
  return me && boca ? boca->world_position().x - me->world_position().x : 0.0f;
}

bool HordePlayer::open_ahead(Vec3 me, int di, int dk) const {
  const int i = grid_->col(me.x), k = grid_->row(me.z);
  return grid_->open_at(i + di, k + dk) && grid_->open_at(i + 2 * di, k + 2 * dk);
}

// Fires at the zombie lined up ahead (where it will be when the shot arrives), no more shots
// than its health needs.
void HordePlayer::shoot_on_the_run(Vec3 me) {
  if (bullets_shown(w_) * gun_damage() <= 0 || frames_ < next_fire_) return;
  static const float shot_speed[6] = {45, 32, 36, 50, 34, 30};
  const int g = gun();
  for (const Seen* o : zombies()) {
    if (!o->standing) continue;
    const Vec3 z = o->at;
    const float dz = z.z - me.z;
    if (dz <= 0.5f || dz > 18) continue;
    // Where it will be when the shot arrives; a new player shoots where it stands.
    Vec3 v{0};
    if (auto it = seen_.find(o->id); !handicap_.on && it != seen_.end() && w_.delta() > 0)
      v = (z - it->second) / w_.delta();
    const float closing = (g < 0 ? 30.0f : shot_speed[g]) - v.z;
    const float lead = closing > 1 ? dz / closing : 0;
    const float dx = z.x + v.x * lead + aim_ * dz - (me.x + muzzle_dx());
    if (std::abs(dx) > 0.4f) continue;
    int on_the_way = 0;
    for (const Seen& b : sight().things)
      if (starts_with(b.name, "vfx_Projectile_"))
        on_the_way += std::abs(b.at.x - z.x) < 1.2f && b.at.z > me.z && b.at.z < z.z;
    if (on_the_way * gun_damage() >= o->health) continue;
    if (hands_.press_control("Shoot", 2)) {
      next_fire_ = frames_ + 3;
      aim_off();
    }
    return;
  }
}

// A pickup within a step or two that way (taking one swaps the gun and its bullets).
bool HordePlayer::pickup_ahead(Vec3 me, int di, int dk) const {
  for (const Seen* o : pickups()) {
    const Vec3 p = o->at;
    const float along = (p.x - me.x) * float(di) + (p.z - me.z) * float(dk);
    const float across = std::abs((p.x - me.x) * float(dk) - (p.z - me.z) * float(di));
    if (along > -0.5f && along < 3.0f && across < 1.6f) return true;
  }
  return false;
}

// A zombie within reach and nothing to do about it: step the way that leaves the nearest
// zombies furthest. True while fleeing.
bool HordePlayer::flee(Vec3 me) {
  std::vector<Vec3> close;
  float nearest = 1e9f;
  for (const Seen* o : zombies()) {
    const Vec3 p = o->at;
    const float d = std::hypot(p.x - me.x, p.z - me.z);
    if (d < 8) close.push_back(p);
    nearest = std::min(nearest, d);
  }
  // Once away it keeps going until there is room, or it would stop at arm's length and be
  // caught again.
  if (nearest > (fleeing_ ? 6.5f : 3.5f)) {
    fleeing_ = false;
    return false;
  }
  fleeing_ = true;
  struct Way {
    float h, v;
    int di, dk;
  } ways[4] = {{0, 5, 0, 1}, {5, 0, 1, 0}, {-5, 0, -1, 0}, {0, -5, 0, -1}};
  const Way* pick = nullptr;
  float far = -1;
  for (const Way& w : ways) {
    if (!open_ahead(me, w.di, w.dk) || pickup_ahead(me, w.di, w.dk)) continue;
    float m = 1e9f;
    for (const Vec3& p : close)
      m = std::min(m, std::hypot(p.x - (me.x + 1.5f * float(w.di)), p.z - (me.z + 1.5f * float(w.dk))));
    if (m > far) far = m, pick = &w;
  }
  if (!pick) return false;
  hands_.stick(pick->h, pick->v);
  return true;
}

// Every move goes through here: never a step toward a zombie within reach, fallen or not.
void HordePlayer::go(float h, float v) {
  Object* me_o = survivor();
  if (me_o && (h != 0 || v != 0)) {
    const Vec3 me = me_o->world_position();
    const float ux = h > 2 ? 1.0f : h < -2 ? -1.0f : 0.0f, uz = v > 2 ? 1.0f : v < -2 ? -1.0f : 0.0f;
    for (const Seen* o : zombies()) {
      const Vec3 p = o->at;
      const float along = (p.x - me.x) * ux + (p.z - me.z) * uz;
      const float across = std::abs((p.x - me.x) * uz - (p.z - me.z) * ux);
      if (along > 0 && along < 2.2f && across < 1.3f) {
        h = 0;
        v = 0;
        break;
      }
    }
  }
  hands_.stick(h, v);
}

// A wall touched while walking blocks that way until the stick is let go: let go for a frame
// when the survivor has stopped moving.
bool HordePlayer::unstick(Vec3 me) {
  if (std::hypot(me.x - last_.x, me.z - last_.z) > 0.02f) {
    last_ = me;
    still_ = 0;
    return false;
  }
  if (++still_ < 8) return false;
  still_ = 0;
  go(0, 0);
  return true;
}

void HordePlayer::steer(Vec3 me, Vec3 to) {
  const float dx = to.x - me.x, dz = to.z - me.z;
  if (std::abs(dx) >= std::abs(dz))
    go(dx > 0 ? 5.0f : -5.0f, 0);
  else
    go(0, dz > 0 ? 5.0f : -5.0f);
}

void HordePlayer::walk_to(Vec3 goal, const std::string& wanted) {
  Object* me_o = survivor();
  if (!me_o) return;
  const Vec3 me = me_o->world_position();
  // Zombies close the cells round them; activators (the plates across the road) cost extra, as
  // they wake the pens.
  // Plans again when the goal changes, the route is walked, a zombie comes near, or now and
  // then; not every frame, or a run would keep its turn a cell further on each time.
  bool zombie_near = false;
  for (const Seen* o : zombies())
    if (std::hypot(o->at.x - me.x, o->at.z - me.z) < 8) zombie_near = true;
  if ((zombie_near && frames_ >= replan_at_) || frames_ >= replan_at_ + 40 || planned_to_ != goal ||
      leg_ >= route_.size()) {
    std::vector<uint8_t> extra(grid_->open.size(), 0);
    auto mark = [&](Vec3 p, float radius, uint8_t v) {
      const int r = int(std::ceil(radius / kCell));
      for (int dk = -r; dk <= r; ++dk)
        for (int di = -r; di <= r; ++di) {
          const int i = grid_->col(p.x) + di, k = grid_->row(p.z) + dk;
          if (!grid_->inside(i, k)) continue;
          const Vec3 c = grid_->centre(i, k);
          if (std::hypot(c.x - p.x, c.z - p.z) <= radius) {
            uint8_t& e = extra[size_t(grid_->index(i, k))];
            e = std::max(e, v);
          }
        }
    };
    for (const Seen* o : zombies()) {
      // A fallen zombie still lies there for a moment, and touching it loses all the same.
      // Near ones close their cells; far ones only cost, or one in a passage far ahead would
      // leave no way at all.
      const bool near = std::hypot(o->at.x - me.x, o->at.z - me.z) < 15;
      mark(o->at, 5.0f, 30);
      mark(o->at, 2.5f, near ? 255 : 60);
    }
    // Taking a pickup swaps the gun and its bullets: only the one it goes for.
    for (const Seen* o : pickups())
      if (o->name != wanted) mark(o->at, 1.8f, 255);
    route_ = grid_->route(me, goal, extra);
    if (route_.empty()) route_ = grid_->route(me, goal, {});
    leg_ = 0;
    planned_to_ = goal;
    replan_at_ = frames_ + 5;
  }
  if (flee(me)) return;
  if (unstick(me)) return;
  while (leg_ < route_.size() && std::hypot(route_[leg_].x - me.x, route_[leg_].z - me.z) < 0.25f) ++leg_;
  if (leg_ >= route_.size()) {
    // At the goal, or no way there: wait rather than walk blind.
    go(0, 0);
    return;
  }
  // Finish the run along one axis before turning: the cell centres line up on the other.
  const Vec3 to = route_[leg_];
  const float dx = to.x - me.x, dz = to.z - me.z;
  if (std::abs(dx) > 0.2f && std::abs(dz) > 0.2f) {
    // Off the grid's lines (a dodge, a push): straighten up on the nearer axis first.
    if (std::abs(dx) < std::abs(dz))
      go(dx > 0 ? 5.0f : -5.0f, 0);
    else
      go(0, dz > 0 ? 5.0f : -5.0f);
    return;
  }
  steer(me, to);
}

void HordePlayer::frame() {
  Object* me_o = survivor();
  if (!me_o) return;
  // The eyes take in every frame; the hands move only at their own pace.
  looks_.push_back(look());
  while (looks_.size() > 2 && looks_[1].time <= w_.now() - handicap_.reaction - 0.1) looks_.erase(looks_.begin());
  if (handicap_.on) {
    if (w_.now() + 1e-9 < next_input_) return;
    while (next_input_ <= w_.now() + 1e-9) next_input_ += handicap_.input_period;
  }
  ++frames_;
  if (!grid_) {
    auto* nav = w_.system<dh::engine::NavSystem>();
    if (!nav || !nav->has_mesh()) return;
    grid_ = std::make_unique<Grid>(*nav->mesh());
    // The lane's fence is low enough for the navmesh to step over, but the survivor cannot.
    if (Object* fence = w_.find("Valla"))
      if (auto* mv = fence->find<dh::ModelView>()) grid_->close_box(fence->world_position(), mv->size);
    for (int k = 0; k < grid_->nz; ++k)
      for (int i = 0; i < grid_->nx; ++i) {
        uint8_t& e = grid_->edge[size_t(grid_->index(i, k))];
        for (int dk = -1; dk <= 1; ++dk)
          for (int di = -1; di <= 1; ++di)
            if (!grid_->open_at(i + di, k + dk)) e = 1;
      }
  }
  const Vec3 me = me_o->world_position();
  if (handicap_.on) {
    furthest_ = std::max(furthest_, me.z + handicap_.sight);
    grid_->horizon = furthest_;
  }
  struct Remember {
    HordePlayer& p;
    ~Remember() {
      p.seen_.clear();
      for (const Seen* o : p.zombies()) p.seen_[o->id] = o->at;
    }
  } remember{*this};
  if (frames_ % (handicap_.on ? 20 : 60) == 0) {
    // Once a second in the debug log (--log -): what the bot is doing and where.
    char line[160];
    std::snprintf(line, sizeof line, "autopilot: %s at x %.1f z %.1f, %d bullets", phase_.c_str(), me.x, me.z,
                  bullets_shown(w_));
    w_.log().write(line);
  }
  std::vector<const Seen*> targets, orange;
  for (const Seen& t : sight().things) {
    if (starts_with(t.name, "Diana")) targets.push_back(&t);
    if (t.name == "vfx_Projectile_BulletSkill01_Orange(Clone)") orange.push_back(&t);
  }
  if (!start_) start_ = me;
  if (contador_shown() < 6 && !left_lane_) {
    // The lane is the dark belt the targets come down; the survivor waits in it level with
    // where it began, short of the red line.
    float lane_x = targets.empty() ? 0 : targets.front()->at.x;
    for (const Seen* c : seen("Cinta")) lane_x = c->at.x;
    const Vec3 lane{lane_x, 0, start_->z};
    // The lane first: stand in it and shoot each target as it comes down.
    if (std::abs(me.x - lane.x) > (handicap_.on ? 3.0f : 1.0f) || std::abs(me.z - lane.z) > 2.0f) {
      phase_ = "to the lane";
      walk_to(lane, "");
      return;
    }
    phase_ = "shooting the targets";
    float nearest = 1e9f, tx = lane.x;  // the next target's x
    for (const Seen* t : targets)
      if (t->at.z - me.z < nearest) nearest = t->at.z - me.z, tx = t->at.x;
    // The shots leave from the muzzle, a little right of the survivor: line it up with the lane.
    // A hand that moves 20 times a second cannot stop the survivor closer than half a unit; the
    // targets are wide enough for that.
    const float off = tx + aim_ * std::max(nearest, 0.0f) * (nearest < 1e8f) - (me.x + muzzle_dx());
    if (std::abs(off) > (handicap_.on ? 0.5f : 0.2f)) {
      go(off > 0 ? 5.0f : -5.0f, 0);
      return;
    }
    go(0, 0);
    // A new player does not wait to see whether a shot hits before firing the next.
    bool in_flight = false;
    for (const Seen* b : orange) in_flight |= !handicap_.on && b->at.z > me.z && b->at.z < me.z + nearest;
    if (nearest < (handicap_.on ? 35 : 60) && !in_flight && frames_ >= next_fire_ && hands_.press_control("Shoot", 2)) {
      next_fire_ = frames_ + (handicap_.on ? 4 : 10);
      aim_off();
    }
    return;
  }
  left_lane_ = true;
  // Then the road, at a run: the fastest zombies of the pens are as fast as the survivor, so
  // stopping to fight would bring the whole horde; it keeps going, takes the weapons that lie
  // on the way, shoots what stands lined up ahead as it runs, and steps round the rest (the
  // route closes the ground round every zombie near it).
  shoot_on_the_run(me);
  // It grabs a weapon it sees close ahead when its own is weak or nearly empty (taking one
  // replaces the bullets left, so a full gun is kept), never the lane's weak gun.
  const Seen* pickup = nullptr;
  const bool want = gun() <= 0 || bullets_shown(w_) < 12;
  for (const Seen* a : pickups())
    if (want && a->name != "Arma0" && a->at.z > me.z - 1 && a->at.z < me.z + 30 && std::abs(a->at.x - me.x) < 14 &&
        (!pickup || a->at.z < pickup->at.z))
      pickup = a;
  if (pickup) {
    phase_ = "to " + pickup->name;
    walk_to(pickup->at, pickup->name);
    return;
  }
  const std::vector<const Seen*> gate = seen("Meta");
  if (!gate.empty()) {
    phase_ = "to the goal";
    const Vec3 g = gate.front()->at;
    if (std::abs(me.x - g.x) < 3 && g.z - me.z < 3.5f)
      go(0, 5);  // the last step onto it
    else
      walk_to({g.x, 0, g.z - 2.5f}, "");
    return;
  }
  // No gate in sight yet: up the middle of the road, as far as it can see.
  phase_ = "up the road";
  walk_to({0, 0, me.z + handicap_.sight}, "");
}

int HordePlayer::contador_shown() const {
  // "Zombies N/6" on the HUD: the targets shot so far.
  if (Object* o = w_.find("Dianas"))
    if (auto* l = o->find<dh::TextLabel>()) {
      const size_t at = l->text.find_first_of("0123456789");
      if (at != std::string::npos) return std::atoi(l->text.c_str() + at);
    }
  return 6;
}

}  // namespace autopilot
