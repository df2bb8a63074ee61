#include "duel/enemycolision.h"

#include "platform/log.h"
#include "state/state.h"

namespace duel {

void enemycolision::describe(dh::ComponentDef<enemycolision>& d) {
  d.doc("Horde target: an orange bullet destroys it; getting past the survivor's z loses the level.");
  d.field("posicion", &enemycolision::posicion, "the explosion appears at its world position");
  d.field("sexplo", &enemycolision::sexplo, "explosion effect template");
  d.field("z", &enemycolision::z, "world units; declared by the game, takes part in nothing");
}

void enemycolision::tick() {
  // Strictly below: a target standing exactly on the line has not got past it yet. The flag is
  // written again on every later tick, which is harmless.
  if (object().world_position().z < state::controlador.z) state::controlador.perdio = true;
}

void enemycolision::contact_began(const dh::Contact& c) {
  if (c.other_name != kBullet) return;
  ++state::controlador.contador;
  if (sexplo) {
    // No `posicion` set: the explosion goes where the target stands.
    const dh::Vec3 at = posicion ? posicion->world_position() : object().world_position();
    psexplo = dh::Ref<dh::Object>(dh::spawn(*sexplo, at, sexplo->rotation()));
  } else {
    dh::log::debug("enemycolision: no explosion template (sexplo) on " + object().path());
  }
  dh::remove(&object());
}

}  // namespace duel
