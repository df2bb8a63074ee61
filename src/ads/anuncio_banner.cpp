#include "ads/anuncio_banner.h"

#include "platform/time.h"
#include "state/state.h"

namespace ads {

void AnuncioBanner::started() {
  banner1 = std::make_unique<banner>();
  banner1->RequestBanner();
}

void AnuncioBanner::tick() {
  tiempoanuncio += dh::time::delta();
  if (tiempoanuncio > 1.0f && !state::AnuncioBanner.activado) {
    banner1->ShowBanner();
    state::AnuncioBanner.activado = true;
  }
}

void AnuncioBanner::removed() {
  // A component that never started holds no banner: nothing to destroy, the flag goes anyway.
  if (banner1) banner1->Destruir();
  state::AnuncioBanner.activado = false;
  tiempoanuncio = 0;
}

void AnuncioBanner::describe(dh::ComponentDef<AnuncioBanner>& d) {
  d.doc("Banner component: requests a banner at scene start, shows it after 1 s, destroys it on removal.");
}

}  // namespace ads
