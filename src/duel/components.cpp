#include "platform/catalogue.h"

namespace duel {

void register_components(dh::Catalogue&) {}

}  // namespace duel
