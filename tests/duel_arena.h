#pragma once
// A small duel arena for the fighters' tests: a real headless World with effect templates in
// its library, an AI fighter (and optionally a player fighter) on a scene built in the test,
// and the AI fighter's draws injected.

#include <string>
#include <vector>

#include "duel/enemy.h"
#include "duel/player.h"
#include "platform/scene.h"
#include "state/state.h"
#include "support.h"

namespace test {

inline nlohmann::json comp(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
  fields["type"] = type;
  return fields;
}

struct Arena {
  Bare bare;
  dh::engine::World& world = *bare.world;

  Arena() {
    // Effects that stay where they appear (speed 0), so tests can count them.
    for (const char* name : {"Purple", "Red", "Green", "Fire"})
      world.templates().add(
          {{"name", name}, {"components", {comp("ProjectileMover", {{"speed", 0}, {"lifetime", 100}})}}},
          std::string(name) + ".json");
    world.templates().add({{"name", "Dust"}, {"components", nlohmann::json::array()}}, "dust.json");
  }

  /// The AI fighter at world x, with the spawner and template fields given (merged over ours).
  nlohmann::json enemy_object(float x, nlohmann::json fields = nlohmann::json::object()) {
    nlohmann::json f = {{"scaido", "Dust"},
                        {"eas", "Purple"},
                        {"eat", "Red"},
                        {"eat2", "Green"},
                        {"VFXs", {"Fire"}},
                        {"cameras", "Rig"},
                        {"main_camara", "Rig/Main"},
                        {"camara_poder", "Rig/Power"}};
    f.update(fields);
    return {{"name", "Enemy"},
            {"position", {x, 1, 0}},
            {"rotation", {0, -90, 0}},
            {"components", {comp("Animator"), comp("enemy", f), comp("enemycontroller")}}};
  }
  static nlohmann::json rig() {
    return {{"name", "Rig"},
            {"children",
             {{{"name", "Power"}, {"components", {comp("Camera", {{"depth", 1}})}}},
              {{"name", "Main"}, {"components", {comp("Camera", {{"main", true}})}}}}}};
  }

  /// An arena with the AI fighter at x and player.x as given (no player fighter publishes it).
  void load(float enemy_x, float player_x = 0, nlohmann::json fields = nlohmann::json::object(),
            nlohmann::json others = nlohmann::json::array()) {
    others.push_back(rig());
    others.push_back(enemy_object(enemy_x, std::move(fields)));
    bare.load({{"objects", others}});
    state::player.x = player_x;
  }

  duel::enemy& enemy() const { return *world.resolve("Enemy")->find<duel::enemy>(); }
  float x() const { return world.resolve("Enemy")->world_position().x; }
  /// The next draws are v, and after them only draws on a bound (no band: no power move, no
  /// attack, no cooldown length) until the next call, whatever was queued before.
  void draws(std::vector<float> v) {
    world.random().clear_draws();
    v.resize(v.size() + 20000, 0.0f);
    world.random().push_draws(v);
  }
  /// Only draws on a bound from now on.
  void quiet() { draws({}); }
  void step(int frames = 1, float dt = 1.0f / 60.0f) { bare.step(frames, dt); }
  int count(const std::string& name) const {
    int n = 0;
    for (dh::Object* o : world.objects())
      if (o->name() == name) ++n;
    return n;
  }
  uint64_t logged(const std::string& line) const { return world.log().count(line); }
};

}  // namespace test
