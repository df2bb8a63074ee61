#pragma once
// Level dressing: pickups and markers that turn on the spot so a player spots them from afar.

#include "platform/catalogue.h"

namespace stage {

/// Turns its object about its own vertical axis at a steady rate.
class Spinner : public dh::Component {
 public:
  float speed = 90;  ///< see describe()

  void tick() override;
  static void describe(dh::ComponentDef<Spinner>& d);
};

}  // namespace stage
