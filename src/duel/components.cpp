// The duel components, and the horde target handler that shares the duel's hit rules,
// registered under the names the scenes use.

#include "duel/barravida.h"
#include "duel/drivers.h"
#include "duel/enemy.h"
#include "duel/enemycolision.h"
#include "duel/game.h"
#include "duel/hits.h"
#include "duel/labels.h"
#include "duel/player.h"
#include "platform/catalogue.h"

namespace duel {

void register_components(dh::Catalogue& c) {
  c.add<enemycolision>("enemycolision");
  c.add<player>("player");
  c.add<playercontroller>("playercontroller");
  c.add<flechas>("flechas");
  c.add<lefswipe>("lefswipe");
  c.add<rightsweep>("rightsweep");
  c.add<enemy>("enemy");
  c.add<enemycontroller>("enemycontroller");
  c.add<PlayerArmasCol>("PlayerArmasCol");
  c.add<EnemyArmaCol>("EnemyArmaCol");
  c.add<barravida>("barravida");
  c.add<game>("game");
}

}  // namespace duel
