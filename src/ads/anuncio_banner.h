#pragma once
// The banner component: requests a banner when its scene starts, shows it once a second has
// passed (unless another banner component already shows one) and destroys it when its object
// goes. The flag AnuncioBanner.activado is shared by every banner component.

#include <memory>

#include "ads/banner.h"
#include "platform/catalogue.h"

namespace ads {

class AnuncioBanner : public dh::Component {
 public:
  void started() override;
  void tick() override;
  void removed() override;

  /// The banner holder made at scene start; null before.
  const banner* holder() const { return banner1.get(); }

  static void describe(dh::ComponentDef<AnuncioBanner>& d);

 private:
  std::unique_ptr<banner> banner1;  // a plain object: it gets no ticks and no GUI passes
  float tiempoanuncio = 0;          // seconds since the scene started
};

}  // namespace ads
