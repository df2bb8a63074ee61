#pragma once
// The banner holder: holds one banner view and knows how to request one. The banner component
// keeps its own instance as a plain object (no ticks, no GUI passes); placed on a scene object
// it also draws its example label and offers its operations to scene bindings.

#include "platform/ads.h"
#include "platform/catalogue.h"

namespace ads {

class banner : public dh::Component {
 public:
  dh::Ref<dh::Object> puntaje;  ///< see describe()

  void gui() override;

  /// Drops any banner held (destroying it), then creates, subscribes and loads a new one: a
  /// full-width anchored adaptive banner at the top, for the banner unit of the settings.
  void RequestBanner();
  void crear() { RequestBanner(); }
  void Destruir() { bannerView.destroy(); }
  void ShowBanner() { bannerView.show(); }
  void HideBanner() { bannerView.hide(); }
  /// Shows the held interstitial when it has loaded; nothing ever gives the holder one, so in
  /// practice this always logs that it is not ready.
  void ShowInterstitial();

  /// Holds a banner view (destroyed or not).
  bool holds_view() const { return bool(bannerView); }

  static void describe(dh::ComponentDef<banner>& d);

 private:
  dh::ads::BannerView bannerView;
  dh::ads::Interstitial interstitial;  // nothing creates it; stays empty
};

}  // namespace ads
