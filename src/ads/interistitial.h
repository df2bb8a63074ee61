#pragma once
// The interstitial component: requests an interstitial when its scene starts and shows it once
// when the shared state asks (game.anuncio true, game.activado false). It does not wait for the
// load: the request is answered once either way, and a show before the load is the SDK's to
// ignore.

#include "platform/ads.h"
#include "platform/catalogue.h"

namespace ads {

class Interistitial : public dh::Component {
 public:
  void started() override;
  void tick() override;

  /// Creates, subscribes and loads a new interstitial for the interstitial unit of the
  /// settings; one held before is dropped, not destroyed.
  void RequestInterstitial();
  void crear() { RequestInterstitial(); }
  /// Asks the SDK to show the interstitial, loaded or not.
  void Mostrar() { interstitial.show(); }
  /// Shows the interstitial if it has loaded, else logs that it is not ready.
  void ShowInterstitial();

  static void describe(dh::ComponentDef<Interistitial>& d);

 private:
  dh::ads::BannerView bannerView;  // no operation uses it
  dh::ads::Interstitial interstitial;
};

}  // namespace ads
