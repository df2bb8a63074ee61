#include "stage/spinner.h"

#include "platform/time.h"

namespace stage {

void Spinner::describe(dh::ComponentDef<Spinner>& d) {
  d.doc("Turns its object about its own vertical axis (pickups, markers).");
  d.field("speed", &Spinner::speed, "degrees per second; negative turns the other way");
}

void Spinner::tick() { object().rotate_y(speed * dh::time::delta()); }

}  // namespace stage
