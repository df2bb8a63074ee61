#pragma once
// Cameras of the duel and horde levels: followers that hold one coordinate on a fighter or the
// survivor, one that looks the way the main camera looks, and one that keeps itself from
// passing through walls. None writes a global.

#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/catalogue.h"
#include "platform/object.h"

namespace stage {

/// What the two duel cameras share: after holding their x by the fighters, they may back away
/// along their view far enough that both fighters stay in the picture. A knockdown or a power
/// move pushes the AI fighter back tens of units, and a camera that only follows x then shows
/// an empty field. Off (x only) while max_pullback is 0.
class DuelCamera : public dh::Component {
 public:
  // Designer fields, documented once, in describe_framing().
  float max_pullback = 0;
  float margin = 1.5f;
  float fighters_y = 1;
  float fighters_z = 0;

  void started() override;
  dh::Problem validate() const override;

 protected:
  /// Holds world x and then backs away as far as framing both fighters needs.
  void place(float x);

 private:
  dh::Vec3 rest_{0};  ///< local position at scene start: where the camera stands before backing away
};

template <class C>
requires std::is_base_of_v<DuelCamera, C>
void describe_framing(dh::ComponentDef<C>& d) {
  d.field("max_pullback", &DuelCamera::max_pullback,
          "world units: farthest the camera backs away along its view, from where the scene put it (at its held x), to "
          "keep both fighters in the picture (0: never, 0 to 1000)");
  d.field("margin", &DuelCamera::margin, "world units kept in the picture round each fighter's middle (0 to 100)");
  d.field("fighters_y", &DuelCamera::fighters_y, "world y of the fighters' middle");
  d.field("fighters_z", &DuelCamera::fighters_z, "world z of the line the fighters stand on");
}

/// The power camera: stays 3 units to the player fighter's left (x), backing away as framing
/// asks.
class camara_poder : public DuelCamera {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<camara_poder>& d);
};

/// The duel camera: holds x at the midpoint of the two fighters, backing away as framing asks.
class movecamara : public DuelCamera {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<movecamara>& d);
};

/// How far a camera at `eye` looking along `forward` (`right`, `up` its other axes; `tan_v` and
/// `tan_h` the tangents of half its vertical and horizontal view) must back away along its view
/// for every point to lie in the picture with `margin` round it: 0 when they all do already.
float pullback_to_frame(dh::Vec3 eye, dh::Vec3 forward, dh::Vec3 right, dh::Vec3 up, float tan_v, float tan_h,
                        float margin, std::initializer_list<dh::Vec3> points);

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
  // Designer fields, documented once, in describe().
  dh::Ref<dh::Object> referenceTransform;
  float collisionOffset = 0.3f;
  float cameraSpeed = 15;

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
