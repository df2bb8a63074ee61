#include "ads/anuncio_banner.h"
#include "ads/banner.h"
#include "ads/interistitial.h"
#include "platform/catalogue.h"

namespace ads {

void register_components(dh::Catalogue& c) {
  c.add<AnuncioBanner>("AnuncioBanner");
  c.add<banner>("banner");
  c.add<Interistitial>("Interistitial");
}

}  // namespace ads
