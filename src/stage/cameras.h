#pragma once
// Cameras of the duel and horde levels: followers that hold one coordinate on a fighter or the
// survivor, one that looks the way the main camera looks, and one that keeps itself from
// passing through walls. None writes a global.

#include "platform/catalogue.h"
#include "platform/object.h"

namespace stage {

/// The power camera: stays 3 units to the player fighter's left (x only).
class camara_poder : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<camara_poder>& d);
};

/// The duel camera: holds x at the midpoint of the two fighters (x only).
class movecamara : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<movecamara>& d);
};

/// Turns its object so that its forward axis points the way the main camera looks.
class miracamara : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<miracamara>& d);
};

/// A camera under a pivot that slides in toward the pivot when something stands between them,
/// and glides back to its resting place once the way is clear.
class camaraesquiva : public dh::Component {
 public:
  dh::Ref<dh::Object> referenceTransform;  ///< where the obstacle test starts (pivot or look-at point)
  float collisionOffset = 0.3f;  ///< world units: radius of the tested sphere, and the gap kept to an obstacle
  float cameraSpeed = 15;        ///< per second: how fast the camera returns to rest

  // Recorded once at scene start; later changes to the camera's parent or place leave them be.
  dh::Vec3 defaultPos{0};               ///< world units, in the parent's frame: the resting place
  dh::Vec3 directionNormalized{0};      ///< defaultPos at length 1; zero when defaultPos is (almost) zero
  dh::Ref<dh::Object> parentTransform;  ///< the pivot the resting place is measured in
  float defaultDistance = 0;            ///< world units: length of defaultPos

  void started() override;
  void late_tick() override;
  static void describe(dh::ComponentDef<camaraesquiva>& d);

 private:
  bool warned_ = false;
};

/// The horde camera: holds x on the survivor's published x.
class muevecamera : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<muevecamera>& d);
};

}  // namespace stage
