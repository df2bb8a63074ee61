#include "stage/movers.h"

#include "platform/time.h"
#include "stage/placing.h"
#include "state/state.h"

namespace stage {

// ------------------------------------------------------------------------------ posicionplauer

void posicionplauer::describe(dh::ComponentDef<posicionplauer>& d) { d.doc("Holds x on the survivor's published x."); }

void posicionplauer::tick() { set_world_x(object(), state::controlador.x); }

// ------------------------------------------------------------------------------ tarjetposicion

void tarjetposicion::describe(dh::ComponentDef<tarjetposicion>& d) { d.doc("Holds z on the survivor's published z."); }

void tarjetposicion::tick() { set_world_z(object(), state::controlador.z); }

// ------------------------------------------------------------------------------ muevepiso

void muevepiso::describe(dh::ComponentDef<muevepiso>& d) {
  d.doc("Slides the floor one unit toward -z every 0.1 s (at most one step a frame) until the survivor loses.");
}

void muevepiso::tick() {
  if (state::controlador.perdio) return;
  tiempomueve += dh::time::delta();
  // One step at most, and the leftover time is dropped: long frames slow the floor down
  // instead of making it jump.
  if (tiempomueve > 0.1f) {
    dh::Object& o = object();
    dh::Vec3 p = o.world_position();
    p.z -= 1;
    o.set_world_position(p);
    tiempomueve = 0;
  }
}

}  // namespace stage
