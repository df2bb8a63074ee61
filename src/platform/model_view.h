#pragma once
/// What the renderer draws for an object: a built-in low-poly shape, a named model rig, or a
/// glTF character or prop posed by the object's Animator.

#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

class ModelView : public Component {
 public:
  /// A built-in shape, or an articulated box figure posed by the object's Animator (the rigs).
  enum class Shape { Cube, Sphere, Capsule, Cylinder, Plane, Cone, RigFighter, RigZombie, RigSurvivor };
  Shape shape = Shape::Cube;
  Color color{0.8f, 0.8f, 0.8f, 1};
  Vec3 size{1};           ///< world units, on top of the object's scale
  Vec3 offset{0};         ///< from the object's position, in its own axes
  bool emissive = false;  ///< unlit: glowing goal, projectiles
  /// A particle effect drawn with it (false: none), in the model's colour.
  bool particles = false;

  /// A glTF file under assets/ ("models/Knight.glb"); when set it is drawn instead of the shape,
  /// skinned, in the pose of the Animator's clip (its set's model_clips), or its rest pose.
  std::string model;
  /// A node of the model of the nearest object above this one that draws a model, which this
  /// model follows ("handslot.r": a weapon in the hand). Its object's own position and
  /// rotation are then not used, only offset and size. "" for none.
  std::string attach;
  /// The model's mesh nodes not drawn, by name, separated by commas ("Round_Shield,1H_Sword").
  std::string hide;
  /// Mixed over a model's texture: rgb the colour, alpha how much of it (0 keeps the texture).
  Color tint{1, 1, 1, 0};
  /// A surface laid on a built-in shape in world units, lit like its colour; None: the flat
  /// colour. Lane is asphalt with a painted line.
  enum class Material { None, Asphalt, Lane, Arena, Wall };
  Material material = Material::None;
  /// World units: the radius of a soft round shadow on the ground under the object. Below 0:
  /// models cast one sized to their figure and shapes none; 0: none.
  float shadow = -1;

  /// Lights the model up white for a moment (a hit landing on it), fading out over `seconds`.
  void flash(float seconds = 0.15f);
  /// How much of the flash is left now: 1 just after flash(), 0 when none (game time).
  float flash_amount() const;

  /// The names in `hide`, one each.
  std::vector<std::string> hidden_names() const;
  Problem validate() const override;
  static void describe(ComponentDef<ModelView>& d);

 private:
  double flash_start_ = -1;  // game seconds
  float flash_seconds_ = 0;
};

}  // namespace dh
