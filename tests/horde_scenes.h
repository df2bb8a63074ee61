#pragma once
// Small horde scenes for the horde component tests: the survivor as the level carries it (a
// capsule body with controlador and playercollision, six weapon models, a muzzle), the stick,
// a floor named "Plane", and zombies with their slot components.

#include <nlohmann/json.hpp>
#include <string>

namespace horde_test {

using nlohmann::json;

inline json comp(const std::string& type, json fields = json::object()) {
  fields["type"] = type;
  return fields;
}

inline json object(const std::string& name, json position, json components = json::array(),
                   json extra = json::object()) {
  extra["name"] = name;
  extra["position"] = std::move(position);
  extra["components"] = std::move(components);
  return extra;
}

/// The six shot templates the tests' survivor fires, weapon k firing "TestShotk".
inline std::string shot_name(int k) { return "TestShot" + std::to_string(k); }

/// A projectile template whose contacts the physics reports: a kinematic sphere that flies.
inline json projectile(const std::string& name, float speed = 20) {
  return object(name, {0, 0, 0},
                {comp("RigidBody", {{"kinematic", true}}), comp("Collider", {{"shape", "sphere"}, {"radius", 0.2}}),
                 comp("ProjectileMover", {{"speed", speed}, {"lifetime", 3}})});
}

/// Puts the six shot templates into a world's template library, once.
template <class Library>
void add_shots(Library& lib) {
  for (int k = 0; k < 6; ++k)
    if (!lib.find(shot_name(k))) lib.add(projectile(shot_name(k)), "shot.json");
}

/// controlador's fields as a level sets them; `overrides` replaces or (with null) drops some.
inline json controlador_fields(json overrides = json::object()) {
  json f = {{"Joystick", "Pad"}, {"bala", "player/Muzzle"}, {"VFXs", json::array()}};
  for (int k = 0; k < 6; ++k) {
    f["weapon" + std::to_string(k)] = "player/Gun" + std::to_string(k);
    f["VFXs"].push_back(shot_name(k));
  }
  for (auto& [key, value] : overrides.items()) {
    if (value.is_null())
      f.erase(key);
    else
      f[key] = value;
  }
  return f;
}

/// The survivor standing on the floor at (x, 0, z) (its capsule's centre 1 above the floor's top).
inline json survivor(json position = {0, 1, 0}, json controlador = controlador_fields(), float yaw_degrees = 0) {
  json children = json::array();
  for (int k = 0; k < 6; ++k) children.push_back(object("Gun" + std::to_string(k), {0.4, 0, 0.3}));
  children.push_back(object("Muzzle", {0, 0, 0.6}));
  return object("player", std::move(position),
                {comp("RigidBody", {{"mass", 1}, {"freeze_rotation", true}}),
                 comp("Collider", {{"shape", "capsule"}, {"radius", 0.5}, {"height", 2}}),
                 comp("controlador", std::move(controlador)), comp("playercollision")},
                {{"rotation", {0, yaw_degrees, 0}}, {"children", children}});
}

inline json stick() { return object("Pad", {0, 0, 0}, {comp("Joystick")}); }

/// A floor named "Plane", top at y = 0; walkable so zombies can be given a navmesh.
inline json floor(float size = 60) {
  return object("Plane", {0, -0.5, 0}, {comp("Collider", {{"size", {size, 1, size}}, {"walkable", true}})});
}

/// A zombie of slot n with its four slot components, an agent, a collider and an animator.
inline json zombie(int n, json position) {
  const std::string k = std::to_string(n);
  return object(
      "Zombie", std::move(position),
      {comp("Z" + k), comp("C" + k), comp("EC" + k), comp("T" + k), comp("NavAgent"),
       comp("RigidBody", {{"kinematic", true}}),
       comp("Collider", {{"shape", "capsule"}, {"radius", 0.5}, {"height", 2}}), comp("Animator"), comp("TextLabel")});
}

inline json scene(json objects, bool navmesh = false) {
  json s = {{"objects", std::move(objects)}};
  if (navmesh) s["settings"] = {{"navmesh", json::object()}};
  return s;
}

}  // namespace horde_test
