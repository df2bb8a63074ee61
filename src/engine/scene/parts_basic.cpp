// The engine's own components, registered in the catalogue scenes are checked against. Each is
// implemented beside its kind: camera.cpp, text_label.cpp, model_view.cpp, animator.cpp here;
// physics, navigation, audio, controls and effects in theirs.

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/joystick.h"
#include "platform/model_view.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/screen_shade.h"
#include "platform/text_label.h"

namespace dh {

void register_engine_parts(Catalogue& c) {
  c.add<Camera>("Camera").one_per_object = true;
  c.add<RigidBody>("RigidBody").one_per_object = true;
  c.add<Collider>("Collider").one_per_object = true;
  c.add<Collider2D>("Collider2D");
  c.add<NavAgent>("NavAgent").one_per_object = true;
  c.add<Animator>("Animator").one_per_object = true;
  c.add<TextLabel>("TextLabel");
  c.add<ScreenShade>("ScreenShade");
  c.add<ModelView>("ModelView");
  c.add<Joystick>("Joystick");
  c.add<AudioSource>("AudioSource");
  c.add<StateSound>("StateSound");
  c.add<StateClip>("StateClip");
  c.add<AimHelper>("AimHelper");
  c.add<CameraShaker>("CameraShaker");
  c.add<ProjectileMover>("ProjectileMover");
  c.add<Lifetime>("Lifetime");
}

}  // namespace dh
