#include "platform/catalogue.h"

namespace horde {

void register_components(dh::Catalogue&) {}

}  // namespace horde
