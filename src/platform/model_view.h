#pragma once
/// What the renderer draws for an object: a built-in low-poly shape or a named model rig.

#include <string>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

class ModelView : public Component {
 public:
  /// "cube", "sphere", "capsule", "cylinder", "plane", "cone", or an articulated box figure
  /// posed by the object's Animator: "rig:fighter", "rig:zombie", "rig:survivor".
  std::string shape = "cube";
  Color color{0.8f, 0.8f, 0.8f, 1};
  Vec3 size{1};           ///< world units, on top of the object's scale
  Vec3 offset{0};         ///< from the object's position, in its own axes
  bool emissive = false;  ///< unlit: glowing goal, projectiles
  /// A particle effect drawn with it (false: none), in the model's colour.
  bool particles = false;

  /// Lights the model up white for a moment (a hit landing on it), fading out over `seconds`.
  void flash(float seconds = 0.15f);
  /// How much of the flash is left now: 1 just after flash(), 0 when none (game time).
  float flash_amount() const;

  static void describe(ComponentDef<ModelView>& d);

 private:
  double flash_start_ = -1;  // game seconds
  float flash_seconds_ = 0;
};

}  // namespace dh
