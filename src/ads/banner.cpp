#include "ads/banner.h"

#include "ads/number_text.h"
#include "platform/app.h"
#include "platform/gui.h"
#include "platform/log.h"

namespace ads {

namespace {

// The handlers write log lines and nothing else: the SDK may raise an event after the holder
// that subscribed is gone, so they hold on to nothing of it.
void on_loaded(const dh::ads::AdEvent& e) {
  dh::log::debug("HandleAdLoaded event received.");
  dh::log::debug("Ad Height: " + float_text(e.height_pixels) + ", width: " + float_text(e.width_pixels));
}
void on_failed(const dh::ads::AdEvent& e) {
  dh::log::debug("HandleFailedToReceiveAd event received with message: " + e.message);
}
void on_opening(const dh::ads::AdEvent&) { dh::log::debug("HandleAdOpened event received"); }
void on_closed(const dh::ads::AdEvent&) { dh::log::debug("HandleAdClosed event received"); }
void on_left(const dh::ads::AdEvent&) { dh::log::debug("HandleAdLeftApplication event received"); }

}  // namespace

void banner::RequestBanner() {
  if (bannerView) bannerView.destroy();
  const auto size = dh::ads::AdSize::anchored_adaptive_current_orientation(dh::ads::AdSize::kFullWidth);
  bannerView = dh::ads::BannerView(dh::app::setting("banner_unit"), size, dh::ads::AdPosition::Top);
  bannerView.on_loaded(on_loaded);
  bannerView.on_failed_to_load(on_failed);
  bannerView.on_opening(on_opening);
  bannerView.on_closed(on_closed);
  bannerView.on_leaving_application(on_left);
  bannerView.load(dh::ads::AdRequestBuilder().build());
}

void banner::ShowInterstitial() {
  if (interstitial && interstitial.is_loaded())
    interstitial.show();
  else
    dh::log::debug("Interstitial is not ready yet.");
}

void banner::gui() {
  const float w = float(dh::gui::screen_width()), h = float(dh::gui::screen_height());
  dh::gui::set_label_font_size(60);
  dh::gui::label({0.15f * w, 0.25f * h, 0.7f * w, 0.3f * h}, "Adaptive Banner Example");
}

void banner::describe(dh::ComponentDef<banner>& d) {
  d.doc("Banner holder: requests, shows, hides and destroys one banner; draws an example label.");
  d.field("puntaje", &banner::puntaje, "an object of the scene; nothing uses it");
  d.op("crear", &banner::crear)
      .op("Destruir", &banner::Destruir)
      .op("ShowBanner", &banner::ShowBanner)
      .op("HideBanner", &banner::HideBanner)
      .op("ShowInterstitial", &banner::ShowInterstitial);
}

}  // namespace ads
