#pragma once
// Short-lived sound objects: a spawned sound removes itself a little after 2 seconds.

#include "platform/catalogue.h"

namespace stage {

/// Removes its own object at once on the first tick at which more than 2 s have gathered.
class DesAudio : public dh::Component {
 public:
  float tiempod = 0;  ///< seconds since the object appeared

  void tick() override;
  static void describe(dh::ComponentDef<DesAudio>& d);
};

}  // namespace stage
