#include "game/catalogue.h"

#include "platform/catalogue.h"

// Each game folder registers its own components, one table per component next to its class.
namespace flow {
void register_components(dh::Catalogue&);
}
namespace effects {
void register_components(dh::Catalogue&);
}
namespace duel {
void register_components(dh::Catalogue&);
}
namespace horde {
void register_components(dh::Catalogue&);
}
namespace ads {
void register_components(dh::Catalogue&);
}
namespace stage {
void register_components(dh::Catalogue&);
}

namespace game {

void register_all_components() {
  if (!dh::catalogue().find("Camera")) register_components_into(dh::catalogue());
}

void register_components_into(dh::Catalogue& c) {
  dh::register_engine_parts(c);
  flow::register_components(c);
  effects::register_components(c);
  duel::register_components(c);
  horde::register_components(c);
  ads::register_components(c);
  stage::register_components(c);
}

}  // namespace game
