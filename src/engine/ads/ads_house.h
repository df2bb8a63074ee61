#pragma once
// The offline house-ads SDK behind platform/ads.h. It never touches the network: a load ends
// after `ads.delay` seconds of game time, filled with probability `ads.fill_rate` (drawn from
// the SDK's own generator, so the game's random draws are never consumed), else failed with
// `ads.failure_text`. A filled ad shows one of our own creatives (assets/ads/house.json),
// drawn into the GUI draw list: banners across their edge of the screen, interstitials over
// the whole screen with an "X" button, closing by themselves after `ads.interstitial_seconds`.
// Events are queued and raised from update(), on the game thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "platform/ads.h"
#include "platform/math.h"

namespace dh::engine {

enum class AdEventKind { Loaded, FailedToLoad, Opening, Closed, LeavingApplication };

/// The SDK's record of one banner view or interstitial. Shared by the handles and the SDK, so
/// a load still in flight can finish after the last handle is gone.
struct AdUnit {
  enum class Kind { Banner, Interstitial };
  Kind kind = Kind::Banner;
  uint64_t id = 0;  ///< 0 until an SDK knows it; increasing in creation order
  std::string unit_id;
  ads::AdSize size;
  ads::AdPosition position = ads::AdPosition::Top;

  bool loading = false;
  double load_left = 0;  ///< seconds of game time until the load ends
  bool will_fill = false;
  std::string failure;  ///< the message of a load that will fail
  int next_creative = 0;

  bool has_ad = false;       ///< a load has filled it
  int creative = 0;          ///< index into the SDK's creatives
  bool show_wanted = false;  ///< banner: show() called and not hidden since
  bool visible = false;      ///< on screen now
  bool used = false;         ///< interstitial: shown already (it shows once per load)
  double shown_for = 0;      ///< interstitial: seconds on screen
  double show_seconds = 5;
  bool destroyed = false;

  std::array<std::vector<ads::AdHandler>, 5> handlers;
};

/// One house creative: our own promotion of the game, no image files needed.
struct HouseCreative {
  std::string headline;
  std::string subline;
  Color background{0.1f, 0.1f, 0.15f, 1};
  Color text{1, 1, 1, 1};
  Color accent{1, 0.8f, 0.2f, 1};
};

/// Reads the creatives file ({"creatives": [{headline, subline, background, text, accent}]};
/// colours are [r, g, b] or [r, g, b, a] in 0..1). Throws LoadError naming the field; a
/// missing file gives one built-in creative.
std::vector<HouseCreative> load_house_creatives(const std::string& path);

/// The adaptive banner height for a screen height: clamp(floor(height / 8), 50, 90) pixels.
float adaptive_banner_height(int screen_height);

class HouseAds : public System {
 public:
  /// The SDK of this world: its generator is seeded from the run seed; creatives come from
  /// <root>/assets/ads/house.json.
  explicit HouseAds(World& world);

  void input(InputState& in) override;
  void update(float dt) override;
  void gui() override;
  nlohmann::json report() const override;
  const char* name() const override { return "ads"; }

  // --- what the handles of platform/ads.h call
  void adopt(const std::shared_ptr<AdUnit>& u);
  void load(const std::shared_ptr<AdUnit>& u);
  void show(const std::shared_ptr<AdUnit>& u);
  void hide(AdUnit& u);
  void destroy(AdUnit& u);

  // --- for tests, tools and the overlay
  /// Banners on screen now, in creation order.
  int visible_banners() const;
  bool interstitial_visible() const;
  /// The close button of the interstitial on screen (screen pixels, top-left origin).
  std::optional<Rect> close_button() const;
  /// Where a banner of that size and position sits on the screen now.
  Rect banner_rect(const AdUnit& u) const;
  const std::vector<HouseCreative>& creatives() const { return creatives_; }

 private:
  struct Settings {
    double delay = 0.3;
    double fill_rate = 1.0;
    std::string failure_text = "No fill.";
    double interstitial_seconds = 5.0;
  };
  struct Pending {
    std::weak_ptr<AdUnit> unit;  // weak: a pending event keeps no dropped banner alive
    AdEventKind kind;
    std::string message;
  };
  struct Counts {
    int created = 0, requested = 0, loaded = 0, failed = 0, show_calls = 0, shown = 0, hidden = 0, closed = 0,
        destroyed = 0;
  };

  Settings settings() const;
  double draw();  // [0, 1) from the SDK's own generator
  Counts& counts(const AdUnit& u) { return u.kind == AdUnit::Kind::Banner ? banners_ : interstitials_; }
  bool dropped(const std::shared_ptr<AdUnit>& u) const;
  void sync_banner(AdUnit& u);
  void close(const std::shared_ptr<AdUnit>& u);
  void raise(const std::shared_ptr<AdUnit>& u, AdEventKind kind, std::string message = {});
  void sweep();
  std::shared_ptr<AdUnit> shown_interstitial() const;
  Rect close_rect() const;
  void draw_banner(const AdUnit& u);
  void draw_interstitial(const AdUnit& u);

  World& world_;
  std::mt19937 gen_;
  std::vector<HouseCreative> creatives_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::shared_ptr<AdUnit>> units_;  // id order keeps runs deterministic
  std::vector<Pending> queue_;
  Counts banners_, interstitials_;

  // Fingers the SDK holds: every touch while an interstitial is up, and after it goes, those
  // that were down on it until they lift (so none reaches the game half-way).
  std::set<int> claimed_;
  std::optional<int> close_press_;  // the touch that went down on the X
};

}  // namespace dh::engine
