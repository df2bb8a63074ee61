#include "ads/interistitial.h"

#include "platform/app.h"
#include "platform/log.h"
#include "state/state.h"

namespace ads {

namespace {

// Log lines only: a dropped interstitial still finishes its load and raises its events after
// this component may be gone.
void on_loaded(const dh::ads::AdEvent&) { dh::log::debug("HandleInterstitialLoaded event received."); }
void on_failed(const dh::ads::AdEvent& e) {
  dh::log::debug("HandleInterstitialFailedToLoad event received with message: " + e.message);
}
void on_opening(const dh::ads::AdEvent&) { dh::log::debug("HandleInterstitialOpened event received"); }
void on_closed(const dh::ads::AdEvent&) { dh::log::debug("HandleInterstitialClosed event received"); }
void on_left(const dh::ads::AdEvent&) { dh::log::debug("HandleInterstitialLeftApplication event received"); }

}  // namespace

void Interistitial::started() {
  state::game.anuncio = false;
  state::game.activado = false;
  RequestInterstitial();
}

void Interistitial::tick() {
  if (state::game.anuncio && !state::game.activado) {
    interstitial.show();
    state::game.activado = true;
  }
}

void Interistitial::RequestInterstitial() {
  interstitial = dh::ads::Interstitial(dh::app::setting("interstitial_unit"));
  interstitial.on_loaded(on_loaded);
  interstitial.on_failed_to_load(on_failed);
  interstitial.on_opening(on_opening);
  interstitial.on_closed(on_closed);
  interstitial.on_leaving_application(on_left);
  interstitial.load(dh::ads::AdRequestBuilder().build());
}

void Interistitial::ShowInterstitial() {
  if (interstitial.is_loaded())
    interstitial.show();
  else
    dh::log::debug("Interstitial is not ready yet.");
}

void Interistitial::describe(dh::ComponentDef<Interistitial>& d) {
  d.doc("Interstitial component: requests one at scene start, shows it when game.anuncio asks.");
  d.op("crear", &Interistitial::crear)
      .op("Mostrar", &Interistitial::Mostrar)
      .op("ShowInterstitial", &Interistitial::ShowInterstitial);
}

}  // namespace ads
