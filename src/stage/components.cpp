#include "platform/catalogue.h"

namespace stage {

void register_components(dh::Catalogue&) {}

}  // namespace stage
