#include "platform/catalogue.h"

namespace effects {

void register_components(dh::Catalogue&) {}

}  // namespace effects
