// The duel components, and the horde target handler that shares the duel's hit rules,
// registered under the names the scenes use.

#include "duel/enemycolision.h"
#include "platform/catalogue.h"

namespace duel {

void register_components(dh::Catalogue& c) { c.add<enemycolision>("enemycolision"); }

}  // namespace duel
