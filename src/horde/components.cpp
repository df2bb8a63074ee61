// The horde components, registered under the names the scenes use. The families are one class
// each with a number or a table row: the 44 zombie slots ZN, CN, ECN and TN (2..45), the six
// weapon pickups and the three zombie activators.

#include <string>

#include "horde/contacts.h"
#include "horde/outcome.h"
#include "horde/roster.h"
#include "horde/survivor.h"
#include "horde/texts.h"
#include "platform/catalogue.h"
#include "state/state.h"

namespace horde {

void register_components(dh::Catalogue& c) {
  c.add<controlador>("controlador");
  c.add<playercollision>("playercollision");
  for (const PickupRow& row : pickup_table()) c.add<WeaponPickup>(row.name, row);
  for (const ActivatorRow& row : activator_table()) c.add<ZombieActivator>(row.name, row);
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    const std::string k = std::to_string(n);
    // A slot's globals serve one zombie: a second object with the same role is refused at load.
    c.add<SlotChaser>("Z" + k, n).one_per_scene = true;
    c.add<SlotHits>("C" + k, n).one_per_scene = true;
    c.add<SlotAnimation>("EC" + k, n).one_per_scene = true;
    c.add<SlotHealthText>("T" + k, n).one_per_scene = true;
  }
  c.add<Zombie>("Zombie");
  c.add<Zombiecolision>("Zombiecolision");
  c.add<RC41>("RC41");
  c.add<txtbaalas>("txtbaalas");
  c.add<textzombies>("textzombies");
  c.add<textzombies>("txtdebug");  // the same text on a second label
  c.add<textxombievida>("textxombievida");
  c.add<txtarma>("txtarma");
  c.add<txtderrota>("txtderrota");
  c.add<Derrota>("Derrota");
}

}  // namespace horde
