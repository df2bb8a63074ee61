#pragma once
// Stage movers of the horde level: markers that line up with the survivor's published
// coordinates, and the floor that slides toward -z while the survivor is still in the run.

#include "platform/catalogue.h"

namespace stage {

/// Holds its object's x on the survivor's published x.
class posicionplauer : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<posicionplauer>& d);
};

/// Holds its object's z on the survivor's published z.
class tarjetposicion : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<tarjetposicion>& d);
};

/// Slides the floor one unit toward -z each time more than 0.1 s has gathered; stops for good
/// while the survivor has lost.
class muevepiso : public dh::Component {
 public:
  float tiempomueve = 0;  ///< seconds gathered toward the next step

  void tick() override;
  static void describe(dh::ComponentDef<muevepiso>& d);
};

}  // namespace stage
