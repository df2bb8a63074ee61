#include "platform/catalogue.h"

namespace ads {

void register_components(dh::Catalogue&) {}

}  // namespace ads
