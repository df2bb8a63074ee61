#pragma once
// The crosshair: a ray straight ahead from the aiming object on every physics step, with the
// marker put where it lands.

#include "platform/catalogue.h"
#include "platform/object.h"

namespace stage {

/// Casts a ray along its object's forward axis every physics step and moves the crosshair
/// marker to the hit point; logs "Did Hit" or "Did not Hit" each step.
class mira : public dh::Component {
 public:
  dh::Ref<dh::Object> mira1;  ///< see describe()

  void physics_step() override;
  static void describe(dh::ComponentDef<mira>& d);
};

}  // namespace stage
