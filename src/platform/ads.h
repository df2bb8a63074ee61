#pragma once
/// The ads SDK: banner views, interstitials and ad requests.
///
/// Every call returns at once. A load runs in the background and ends in a "loaded" or a
/// "failed to load" event; events are always delivered later on the game thread (during the
/// frame), never from inside the call that caused them, so a handler may call the SDK again.
/// Handlers outlive the components that subscribed them: capture nothing that may be removed.
/// Calls on an empty handle do nothing.

#include <functional>
#include <memory>
#include <string>

namespace dh::engine {
struct AdUnit;  // the SDK's own record of one banner view or interstitial
}  // namespace dh::engine

namespace dh::ads {

/// An ad request; the default one asks for nothing special.
struct AdRequest {};

/// Builds ad requests (no options yet: targeting, keywords and the like would go here).
class AdRequestBuilder {
 public:
  /// The request built so far.
  AdRequest build() const { return {}; }
};

/// A banner's size in pixels.
struct AdSize {
  /// Width value meaning "as wide as the screen" (the SDK's full-width setting).
  static constexpr float kFullWidth = -1.0f;

  float width = 320;  ///< pixels; follows the screen width when full
  float height = 50;  ///< pixels
  bool full = false;  ///< made with kFullWidth: always as wide as the screen

  /// The anchored adaptive banner size for the current orientation at a width in pixels (or
  /// kFullWidth): that width, and a height picked from the screen height (see ads_house).
  static AdSize anchored_adaptive_current_orientation(float width);
};

/// Where a banner sits on the screen.
enum class AdPosition { Top, Bottom };

/// What an event tells its handler.
struct AdEvent {
  std::string message;     ///< "failed to load": why; "" for the other events
  float width_pixels = 0;  ///< the ad's size when the event was raised, pixels
  float height_pixels = 0;
};

/// An event handler. Runs on the game thread.
using AdHandler = std::function<void(const AdEvent&)>;

/// The five events of a banner view or an interstitial; each takes any number of handlers.
class AdEvents {
 public:
  /// The ad has loaded and can be shown.
  void on_loaded(AdHandler h);
  /// The ad could not load; the event's message says why.
  void on_failed_to_load(AdHandler h);
  /// The ad opened over the game (a shown interstitial, a tapped banner).
  void on_opening(AdHandler h);
  /// What the ad opened has closed again.
  void on_closed(AdHandler h);
  /// The ad sent the player out of the game (to a store or a browser).
  void on_leaving_application(AdHandler h);

 protected:
  std::shared_ptr<engine::AdUnit> unit_;
};

/// A banner view. Owns its banner: moving it passes the banner on, and dropping the handle
/// destroys the banner as destroy() does.
class BannerView : public AdEvents {
 public:
  /// An empty handle: holds no banner.
  BannerView() = default;
  /// A new banner view for an ad unit identifier, of that size, at that position; hidden and
  /// not loaded.
  BannerView(std::string unit_id, AdSize size, AdPosition position);
  /// Moves the banner to this handle (one owner only: no copies).
  BannerView(BannerView&&) noexcept = default;
  BannerView& operator=(BannerView&&) noexcept = default;
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;
  ~BannerView() = default;

  /// Holds a banner view (destroyed or not).
  explicit operator bool() const { return unit_ != nullptr; }
  /// Starts loading an ad into the view.
  void load(const AdRequest& request);
  /// Makes the banner visible (once it has loaded, if it has not yet).
  void show();
  /// Hides the banner; show() brings it back.
  void hide();
  /// Removes the banner for good; later calls on it do nothing.
  void destroy();
  /// The banner's height and width in pixels.
  float height_in_pixels() const;
  float width_in_pixels() const;
};

/// A full-screen interstitial. Handles are references: copies share one interstitial, and a
/// dropped one still finishes its load and its showing (it is dropped, not destroyed).
class Interstitial : public AdEvents {
 public:
  /// An empty handle: holds no interstitial.
  Interstitial() = default;
  /// A new interstitial for an ad unit identifier, not yet loaded.
  explicit Interstitial(std::string unit_id);

  /// Holds an interstitial.
  explicit operator bool() const { return unit_ != nullptr; }
  /// Starts loading an ad.
  void load(const AdRequest& request);
  /// Loaded and not shown yet: show() would show it.
  bool is_loaded() const;
  /// Shows the ad full screen over the game until the player closes it. Does nothing when it
  /// is not loaded (an interstitial shows once).
  void show();
};

}  // namespace dh::ads
