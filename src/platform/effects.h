#pragma once
/// The effects package: an aim helper that follows the pointer through a camera, a camera
/// shaker, a projectile mover for spawned effect copies, and a lifetime part that removes
/// short-lived objects (hit effects, explosions).

#include <string>

#include "platform/camera.h"
#include "platform/catalogue.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace dh {

/// Sits on a fire point and keeps an aim rotation toward whatever the pointer is over: the
/// first collider on the camera's screen ray through the pointer, or else the point
/// max_length along that ray.
class AimHelper : public Component {
 public:
  Ref<Camera> camera;      ///< the camera the aim is taken through
  bool use_2d = false;     ///< aim in the x-y plane only (the direction's z is dropped)
  float max_length = 100;  ///< world units: how far the ray reaches when it hits nothing

  /// Takes the aim through this camera from now on (nullptr: no camera, the aim stays put).
  void set_camera(Camera* c) { camera = Ref<Camera>(c); }
  /// Switches 2D aiming on or off.
  void set_2d(bool on) { use_2d = on; }
  /// Aims once now and then again on every tick, until the object goes.
  void start_updating_ray();
  /// Whether start_updating_ray() has been called.
  bool updating() const { return updating_; }
  /// The current aim: the rotation that turns +z from this object toward the aimed point.
  Quat rotation() const { return rotation_; }
  /// The point the aim last went through (world units).
  Vec3 aim_point() const { return aim_point_; }
  /// Turns obj so its forward axis faces a world point (2D mode: within the x-y plane).
  void rotate_to_destination(Object& obj, Vec3 destination) const;

  void tick() override;
  Problem validate() const override;
  static void describe(ComponentDef<AimHelper>& d);

 private:
  void update_ray();
  bool updating_ = false;
  Quat rotation_{1, 0, 0, 0};
  Vec3 aim_point_{0};
};

/// Gives its object (a camera, or a camera rig) one short decaying shake of its local
/// position. The pattern is fixed, so runs with the same inputs shake the same way.
class CameraShaker : public Component {
 public:
  float strength = 0.2f;  ///< world units: the largest offset, at the start of a shake
  float duration = 0.3f;  ///< seconds until the object is back at rest

  /// Starts a shake; during one, starts it over from full strength (the rest position stays).
  void shake();
  /// A shake is under way.
  bool shaking() const { return shaking_; }

  void late_tick() override;
  Problem validate() const override;
  static void describe(ComponentDef<CameraShaker>& d);

 private:
  bool shaking_ = false;
  float elapsed_ = 0;  // seconds into the shake
  Vec3 rest_{0};       // local position without the shake
  Vec3 offset_{0};     // what the shake added last
  Vec3 applied_{0};    // the local position the shake last wrote
};

/// Flies its object along its forward axis; with a target, turns toward it as it goes. On its
/// first contact it spawns its hit effect at the contact point, sounds its hit sound, flashes
/// the model it hit and removes itself; it also
/// removes itself when its lifetime runs out. Its object needs a kinematic RigidBody and a
/// Collider for the physics to report contacts.
class ProjectileMover : public Component {
 public:
  float speed = 15;                      ///< world units per second
  float lifetime = 3;                    ///< seconds before the copy removes itself
  const Template* hit_effect = nullptr;  ///< spawned where it hits (optional)
  float homing = 720;                    ///< degrees per second it may turn toward a target
  std::string hit_sound = "hit";         ///< built-in sound played where it hits ("" for none)
  std::string target_name;               ///< when no target is handed over: home on the first object of this name

  /// Homes on target from now on (nullptr: flies straight); once the target is gone it flies
  /// straight on. aim, the helper that sent it, is not needed: the mover steers by itself.
  void set_target(Object* target, AimHelper* aim);
  /// The object it homes on, or nullptr.
  Object* target() const { return target_.get(); }
  /// Seconds flown so far.
  float age() const { return age_; }

  void started() override;
  void tick() override;
  void contact_began(const Contact& c) override;
  Problem validate() const override;
  static void describe(ComponentDef<ProjectileMover>& d);

 private:
  void finish();
  Ref<Object> target_;
  bool handed_ = false;  // set_target() was called: target_name is not looked up
  float age_ = 0;
  bool done_ = false;  // removal asked for: later contacts and ticks do nothing
};

/// Removes its object once it has existed for `seconds` (hit effects, explosions).
class Lifetime : public Component {
 public:
  float seconds = 1;  ///< seconds, counted from the object's first tick

  void tick() override;
  Problem validate() const override;
  static void describe(ComponentDef<Lifetime>& d);

 private:
  float age_ = 0;
  bool done_ = false;
};

}  // namespace dh
