// The offline house-ads SDK. Sections, in order:
//   creatives  the house creatives read from assets/ads/
//   the SDK    requests, fills and failures, showing and hiding, the overlay it draws
//   handles    the banner and interstitial handles game code holds

#include "engine/ads/ads_house.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/scene/scene_loader.h"

namespace dh::engine {

using nlohmann::json;

namespace {

// Events and timers compare game time with this slack, so 1/60 s frames add up to 0.3 s on
// the frame they should rather than one late.
constexpr double kSlack = 1e-9;

HouseAds* sdk() {
  World* w = World::current();
  return w ? w->system<HouseAds>() : nullptr;
}

void no_sdk(const char* what) {
  if (World* w = World::current())
    w->log().write(std::string("ads: this run has no ads SDK; ") + what + " goes nowhere");
}

Color read_color(const json& j, const std::string& file, const std::string& field) {
  if (!j.is_array() || j.size() < 3 || j.size() > 4)
    throw LoadError(file, "", field, "expected a colour [r, g, b] or [r, g, b, a]");
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number() || j[i].get<double>() < 0 || j[i].get<double>() > 1)
      throw LoadError(file, "", field, "colour parts are numbers from 0 to 1");
    v[i] = j[i].get<float>();
  }
  return {v[0], v[1], v[2], v[3]};
}

gui::DrawCmd cmd(gui::DrawKind kind, Rect r, Rect clip) {
  gui::DrawCmd c;
  c.kind = kind;
  c.rect = r;
  c.clip = clip;
  return c;
}

}  // namespace

// ------------------------------------------------------------------------------------ creatives

std::vector<HouseCreative> load_house_creatives(const std::string& path) {
  if (!std::filesystem::exists(path)) {
    HouseCreative c;
    c.headline = "Duel & Horde";
    c.subline = "Thanks for playing!";
    return {c};
  }
  const json doc = read_json_file(path);
  if (!doc.is_object() || !doc.contains("creatives"))
    throw LoadError(path, "", "creatives", "expected a list of creatives");
  const json& list = doc["creatives"];
  if (!list.is_array() || list.empty())
    throw LoadError(path, "", "creatives", "expected a list of at least one creative");
  std::vector<HouseCreative> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = "creatives[" + std::to_string(i) + "]";
    const json& c = list[i];
    if (!c.is_object()) throw LoadError(path, "", at, "expected an object");
    HouseCreative h;
    for (auto& [k, v] : c.items()) {
      const std::string f = at + "." + k;
      if (k == "headline" || k == "subline") {
        if (!v.is_string()) throw LoadError(path, "", f, "expected a text");
        (k == "headline" ? h.headline : h.subline) = v.get<std::string>();
      } else if (k == "background") {
        h.background = read_color(v, path, f);
      } else if (k == "text") {
        h.text = read_color(v, path, f);
      } else if (k == "accent") {
        h.accent = read_color(v, path, f);
      } else if (k != "$comment") {
        throw LoadError(path, "", f, "unknown creative field (known: headline, subline, background, text, accent)");
      }
    }
    if (h.headline.empty()) throw LoadError(path, "", at + ".headline", "every creative needs a headline");
    out.push_back(std::move(h));
  }
  return out;
}

float adaptive_banner_height(int screen_height) {
  // The common anchored-adaptive rule: 50 px on short screens (400 px and less), 90 px on tall
  // ones (720 px and more), an eighth of the screen height in between.
  return std::clamp(std::floor(float(screen_height) / 8.0f), 50.0f, 90.0f);
}

// ------------------------------------------------------------------------------------ the SDK

HouseAds::HouseAds(World& world) : world_(world) {
  const uint64_t seed = world.options().seed;
  // Our own stream, apart from the game's: an ad request never moves the game's draws.
  std::seed_seq seq{uint32_t(seed), uint32_t(seed >> 32), 0x41445321u};
  gen_.seed(seq);
  const std::string path = (std::filesystem::path(world.options().root) / "assets" / "ads" / "house.json").string();
  // A missing or broken creatives file costs the ads their looks, never the game: it is named
  // in the log and the built-in house ad shows instead.
  if (!std::filesystem::exists(path)) world.log().write("ads: " + path + " not found; showing the built-in house ad");
  try {
    creatives_ = load_house_creatives(path);
  } catch (const std::exception& e) {
    world.log().write(std::string("ads: ") + e.what() + "; showing the built-in house ad");
    creatives_ = load_house_creatives("");
  }
}

HouseAds::Settings HouseAds::settings() const {
  Settings s;
  const json& all = world_.settings();
  if (!all.is_object()) return s;
  auto it = all.find("ads");
  if (it == all.end() || !it->is_object()) return s;
  const json& a = *it;
  auto num = [&](const char* k, double& out) {
    if (auto f = a.find(k); f != a.end() && f->is_number()) out = f->get<double>();
  };
  num("delay", s.delay);
  num("fill_rate", s.fill_rate);
  num("interstitial_seconds", s.interstitial_seconds);
  if (auto f = a.find("failure_text"); f != a.end() && f->is_string()) s.failure_text = f->get<std::string>();
  return s;
}

double HouseAds::draw() { return double(gen_() >> 8) / 16777216.0; }

void HouseAds::adopt(const std::shared_ptr<AdUnit>& u) {
  if (u->id) return;
  u->id = next_id_++;
  units_[u->id] = u;
  ++counts(*u).created;
}

void HouseAds::load(const std::shared_ptr<AdUnit>& u) {
  if (u->destroyed) return;
  if (!u->id) adopt(u);
  ++counts(*u).requested;
  // An interstitial on screen keeps its ad; a new one is loaded into a new interstitial.
  if (u->kind == AdUnit::Kind::Interstitial && u->visible) return;
  const Settings s = settings();
  u->loading = true;
  u->load_left = s.delay;
  // Always one draw per request, so the outcome of one request does not shift the next.
  const double fill = draw();
  if (u->unit_id.empty()) {
    u->will_fill = false;
    u->failure = "No ad unit identifier.";
  } else {
    u->will_fill = fill < s.fill_rate;
    u->failure = s.failure_text;
  }
  if (u->will_fill) u->next_creative = int(gen_() % creatives_.size());
}

void HouseAds::show(const std::shared_ptr<AdUnit>& u) {
  ++counts(*u).show_calls;
  if (u->destroyed) return;
  if (u->kind == AdUnit::Kind::Banner) {
    u->show_wanted = true;
    sync_banner(*u);
    return;
  }
  // Not loaded, shown already, or another one on screen: the request is ignored, as the real
  // SDKs do.
  if (!u->has_ad || u->used || shown_interstitial()) return;
  u->visible = true;
  u->used = true;
  u->shown_for = 0;
  u->show_seconds = settings().interstitial_seconds;
  ++interstitials_.shown;
  // The ad opens over the game: fingers already down are cancelled for the game, as a phone
  // does when a new screen covers it, so no on-screen control stays held underneath.
  InputState& in = world_.input();
  const std::vector<input::Touch> down = in.touches();
  for (const auto& t : down)
    if (t.phase != input::Phase::Ended && t.phase != input::Phase::Cancelled)
      in.touch(t.id, input::Phase::Cancelled, t.position);
  raise(u, AdEventKind::Opening);
}

void HouseAds::hide(AdUnit& u) {
  if (u.destroyed || u.kind != AdUnit::Kind::Banner) return;
  if (u.show_wanted) ++banners_.hidden;
  u.show_wanted = false;
  sync_banner(u);
}

void HouseAds::destroy(AdUnit& u) {
  if (u.destroyed) return;
  u.destroyed = true;
  u.visible = false;
  u.loading = false;
  u.show_wanted = false;
  ++counts(u).destroyed;
}

void HouseAds::sync_banner(AdUnit& u) {
  const bool vis = !u.destroyed && u.has_ad && u.show_wanted;
  if (vis && !u.visible) ++banners_.shown;
  u.visible = vis;
}

void HouseAds::close(const std::shared_ptr<AdUnit>& u) {
  if (!u->visible) return;
  u->visible = false;
  ++interstitials_.closed;
  raise(u, AdEventKind::Closed);
}

void HouseAds::raise(const std::shared_ptr<AdUnit>& u, AdEventKind kind, std::string message) {
  queue_.push_back({u, kind, std::move(message)});
}

std::shared_ptr<AdUnit> HouseAds::shown_interstitial() const {
  for (auto& [id, u] : units_)
    if (u->kind == AdUnit::Kind::Interstitial && u->visible) return u;
  return nullptr;
}

bool HouseAds::dropped(const std::shared_ptr<AdUnit>& u) const {
  // Only the SDK's own map still holds it: every handle is gone.
  return u.use_count() <= 1;
}

void HouseAds::sweep() {
  for (auto it = units_.begin(); it != units_.end();) {
    AdUnit& u = *it->second;
    bool gone = u.destroyed;
    if (!gone && dropped(it->second)) {
      if (u.kind == AdUnit::Kind::Banner) {
        // A banner view owns its banner: dropping the view destroys it.
        destroy(u);
        gone = true;
      } else {
        // A dropped interstitial lives on until its load and its showing are over.
        gone = !u.loading && !u.visible;
      }
    }
    it = gone ? units_.erase(it) : std::next(it);
  }
}

void HouseAds::input(InputState& in) {
  const auto shown = shown_interstitial();
  if (shown && in.back_pressed()) {
    // As on a phone: Back closes a full-screen ad and goes no further.
    in.take_back();
    close(shown);
    return;
  }
  if (shown) {
    // Nor do the menu keys reach the screen under it: Enter must not press a hidden button.
    in.take_menu_keys();
    const Rect x = close_rect();
    const float h = float(world_.screen_height());
    for (const auto& t : in.touches()) {
      const float gx = t.position.x, gy = h - t.position.y;
      if (t.phase == input::Phase::Began) {
        if (x.contains(gx, gy)) close_press_ = t.id;
      } else if (close_press_ && *close_press_ == t.id &&
                 (t.phase == input::Phase::Ended || t.phase == input::Phase::Cancelled)) {
        // A click, as a GUI button sees one: down inside and up inside.
        if (t.phase == input::Phase::Ended && x.contains(gx, gy)) close(shown);
        close_press_.reset();
      }
    }
  } else {
    close_press_.reset();
  }
  if (!shown && claimed_.empty()) return;
  // While the ad is up every touch is ours; after it goes, fingers that were down on it stay
  // ours until they lift, so none reaches the game half-way through a gesture.
  std::set<int> still_down;
  for (const auto& t : in.touches())
    if (t.phase != input::Phase::Ended && t.phase != input::Phase::Cancelled) still_down.insert(t.id);
  in.take_touches();
  claimed_ = std::move(still_down);
}

void HouseAds::update(float dt) {
  // Loads in creation order, so events of one frame come in a fixed order.
  for (auto& [id, u] : units_) {
    if (!u->loading || u->destroyed) continue;
    u->load_left -= dt;
    if (u->load_left > kSlack) continue;
    u->loading = false;
    if (u->will_fill) {
      u->has_ad = true;
      u->used = false;
      u->creative = u->next_creative;
      ++counts(*u).loaded;
      if (u->kind == AdUnit::Kind::Banner) sync_banner(*u);
      raise(u, AdEventKind::Loaded);
    } else {
      ++counts(*u).failed;
      raise(u, AdEventKind::FailedToLoad, u->failure);
    }
  }
  // An interstitial stays up for its seconds of game time counted from the frame it opened.
  for (auto& [id, u] : units_) {
    if (u->kind != AdUnit::Kind::Interstitial || !u->visible) continue;
    if (u->shown_for + kSlack >= u->show_seconds)
      close(u);
    else
      u->shown_for += dt;
  }
  // Handlers may call the SDK; whatever they raise comes next frame.
  auto batch = std::move(queue_);
  queue_.clear();
  for (auto& p : batch) {
    auto u = p.unit.lock();
    if (!u || u->destroyed) continue;
    ads::AdEvent e;
    e.message = p.message;
    e.height_pixels = u->size.height;
    e.width_pixels = u->kind == AdUnit::Kind::Banner ? banner_rect(*u).w : float(world_.screen_width());
    if (u->kind == AdUnit::Kind::Interstitial) e.height_pixels = float(world_.screen_height());
    const auto handlers = u->handlers[size_t(p.kind)];
    for (const auto& h : handlers) h(e);
  }
  sweep();
}

Rect HouseAds::banner_rect(const AdUnit& u) const {
  const float w = u.size.full ? float(world_.screen_width()) : u.size.width;
  const float x = std::max(0.0f, 0.5f * (float(world_.screen_width()) - w));
  const float y = u.position == ads::AdPosition::Top ? 0.0f : float(world_.screen_height()) - u.size.height;
  return {x, y, w, u.size.height};
}

Rect HouseAds::close_rect() const {
  const float w = float(world_.screen_width()), h = float(world_.screen_height());
  const float side = std::clamp(std::floor(std::min(w, h) / 8.0f), 48.0f, 96.0f);
  const float margin = 16;
  return {w - side - margin, margin, side, side};
}

std::optional<Rect> HouseAds::close_button() const {
  if (!shown_interstitial()) return std::nullopt;
  return close_rect();
}

int HouseAds::visible_banners() const {
  int n = 0;
  for (auto& [id, u] : units_)
    if (u->kind == AdUnit::Kind::Banner && u->visible && !dropped(u)) ++n;
  return n;
}

bool HouseAds::interstitial_visible() const { return shown_interstitial() != nullptr; }

void HouseAds::draw_banner(const AdUnit& u) {
  const HouseCreative& c = creatives_[size_t(u.creative) % creatives_.size()];
  const Rect r = banner_rect(u);
  const Rect clip = r;
  GuiState& g = world_.gui();
  auto box = cmd(gui::DrawKind::Box, r, clip);
  box.style = "solid";
  box.color = c.background;
  g.push(box);
  // The "Ad" badge, then the headline beside it, both centred on the banner's height.
  const Rect badge{r.x + 10, r.y + std::floor(0.5f * (r.h - 24)), 36, 24};
  auto b = cmd(gui::DrawKind::Box, badge, clip);
  b.style = "solid";
  b.color = c.accent;
  g.push(b);
  auto bl = cmd(gui::DrawKind::Label, {badge.x + 7, badge.y + 3, badge.w - 7, 18}, clip);
  bl.text = "Ad";
  bl.font_size = 16;
  bl.color = c.background;
  g.push(bl);
  const int size = int(std::round(r.h * 0.36f));
  auto head = cmd(gui::DrawKind::Label,
                  {r.x + 60, r.y + std::floor(0.5f * (r.h - float(size) * 1.2f)), r.w - 70, float(size) * 1.3f}, clip);
  head.text = c.headline;
  head.font_size = size;
  head.color = c.text;
  g.push(head);
}

void HouseAds::draw_interstitial(const AdUnit& u) {
  const HouseCreative& c = creatives_[size_t(u.creative) % creatives_.size()];
  const float w = float(world_.screen_width()), h = float(world_.screen_height());
  const Rect screen{0, 0, w, h};
  GuiState& g = world_.gui();
  auto back = cmd(gui::DrawKind::Box, screen, screen);
  back.style = "solid";
  back.color = c.background;
  g.push(back);
  auto stripe = cmd(gui::DrawKind::Box, {0, 0, w, 8}, screen);
  stripe.style = "solid";
  stripe.color = c.accent;
  g.push(stripe);
  auto tag = cmd(gui::DrawKind::Label, {24, 28, std::max(0.0f, w * 0.5f), 26}, screen);
  tag.text = "Advertisement";
  tag.font_size = 20;
  tag.color = c.text;
  g.push(tag);
  const float big = std::clamp(std::floor(h / 9), 28.0f, 110.0f);
  auto head = cmd(gui::DrawKind::Label, {w * 0.1f, h * 0.36f, w * 0.8f, big * 2.6f}, screen);
  head.text = c.headline;
  head.font_size = int(big);
  head.color = c.text;
  g.push(head);
  if (!c.subline.empty()) {
    const float small = std::max(16.0f, std::floor(big / 2));
    auto sub = cmd(gui::DrawKind::Label, {w * 0.1f, h * 0.36f + big * 2.8f, w * 0.8f, small * 2.6f}, screen);
    sub.text = c.subline;
    sub.font_size = int(small);
    sub.color = c.accent;
    g.push(sub);
  }
  // How long until it closes by itself: counted down beside the close button, and the top
  // stripe runs out with it.
  const float left = std::max(0.0f, float(u.show_seconds - u.shown_for));
  if (u.show_seconds > 0) {
    auto rest = cmd(gui::DrawKind::Box, {0, 0, w * std::clamp(left / float(u.show_seconds), 0.0f, 1.0f), 8}, screen);
    rest.style = "solid";
    rest.color = c.text;
    g.push(rest);
  }
  const Rect xr = close_rect();
  auto count = cmd(gui::DrawKind::Label, {std::max(0.0f, xr.x - 230), xr.y + 0.5f * xr.h - 14, 214, 30}, screen);
  count.text = "Closes in " + std::to_string(std::max(1, int(std::ceil(double(left) - 1e-6)))) + " s";
  count.font_size = 24;
  count.color = c.text;
  count.style = "right";
  g.push(count);
  auto x = cmd(gui::DrawKind::Button, xr, screen);
  x.text = "X";
  x.font_size = 36;
  x.color = c.text;
  x.held = close_press_.has_value();
  g.push(x);
}

void HouseAds::gui() {
  for (auto& [id, u] : units_)
    if (u->kind == AdUnit::Kind::Banner && u->visible && !dropped(u)) draw_banner(*u);
  if (auto s = shown_interstitial()) draw_interstitial(*s);
}

json HouseAds::report() const {
  int pending = 0;
  for (auto& [id, u] : units_)
    if (u->loading) ++pending;
  const Counts& b = banners_;
  const Counts& i = interstitials_;
  return {
      {"banners",
       {{"created", b.created},
        {"requested", b.requested},
        {"loaded", b.loaded},
        {"failed", b.failed},
        {"show_calls", b.show_calls},
        {"shown", b.shown},
        {"hidden", b.hidden},
        {"destroyed", b.destroyed},
        {"visible", visible_banners() > 0},
        {"visible_count", visible_banners()}}},
      {"interstitials",
       {{"created", i.created},
        {"requested", i.requested},
        {"loaded", i.loaded},
        {"failed", i.failed},
        {"show_calls", i.show_calls},
        {"shown", i.shown},
        {"closed", i.closed},
        {"visible", interstitial_visible()}}},
      {"pending_loads", pending},
      {"creatives", creatives_.size()},
  };
}

}  // namespace dh::engine

// ------------------------------------------------------------------------------------ handles

namespace dh::ads {

using namespace engine;

AdSize AdSize::anchored_adaptive_current_orientation(float width) {
  AdSize s;
  World* w = World::current();
  if (!w) return s;
  s.height = adaptive_banner_height(w->screen_height());
  s.full = width == kFullWidth || width < 0;
  s.width = s.full ? float(w->screen_width()) : width;
  return s;
}

void AdEvents::on_loaded(AdHandler h) {
  if (unit_ && h) unit_->handlers[size_t(AdEventKind::Loaded)].push_back(std::move(h));
}
void AdEvents::on_failed_to_load(AdHandler h) {
  if (unit_ && h) unit_->handlers[size_t(AdEventKind::FailedToLoad)].push_back(std::move(h));
}
void AdEvents::on_opening(AdHandler h) {
  if (unit_ && h) unit_->handlers[size_t(AdEventKind::Opening)].push_back(std::move(h));
}
void AdEvents::on_closed(AdHandler h) {
  if (unit_ && h) unit_->handlers[size_t(AdEventKind::Closed)].push_back(std::move(h));
}
void AdEvents::on_leaving_application(AdHandler h) {
  if (unit_ && h) unit_->handlers[size_t(AdEventKind::LeavingApplication)].push_back(std::move(h));
}

BannerView::BannerView(std::string unit_id, AdSize size, AdPosition position) {
  unit_ = std::make_shared<AdUnit>();
  unit_->kind = AdUnit::Kind::Banner;
  unit_->unit_id = std::move(unit_id);
  unit_->size = size;
  unit_->position = position;
  if (HouseAds* s = sdk()) s->adopt(unit_);
}

void BannerView::load(const AdRequest&) {
  if (!unit_) return;
  if (HouseAds* s = sdk())
    s->load(unit_);
  else
    no_sdk("a banner request");
}

void BannerView::show() {
  if (!unit_) return;
  if (HouseAds* s = sdk())
    s->show(unit_);
  else
    unit_->show_wanted = true;
}

void BannerView::hide() {
  if (!unit_) return;
  if (HouseAds* s = sdk())
    s->hide(*unit_);
  else
    unit_->show_wanted = false;
}

void BannerView::destroy() {
  if (!unit_) return;
  if (HouseAds* s = sdk())
    s->destroy(*unit_);
  else
    unit_->destroyed = true;
}

float BannerView::height_in_pixels() const { return unit_ ? unit_->size.height : 0.0f; }

float BannerView::width_in_pixels() const {
  if (!unit_) return 0.0f;
  if (unit_->size.full)
    if (World* w = World::current()) return float(w->screen_width());
  return unit_->size.width;
}

Interstitial::Interstitial(std::string unit_id) {
  unit_ = std::make_shared<AdUnit>();
  unit_->kind = AdUnit::Kind::Interstitial;
  unit_->unit_id = std::move(unit_id);
  if (HouseAds* s = sdk()) s->adopt(unit_);
}

void Interstitial::load(const AdRequest&) {
  if (!unit_) return;
  if (HouseAds* s = sdk())
    s->load(unit_);
  else
    no_sdk("an interstitial request");
}

bool Interstitial::is_loaded() const { return unit_ && !unit_->destroyed && unit_->has_ad && !unit_->used; }

void Interstitial::show() {
  if (!unit_) return;
  if (HouseAds* s = sdk()) s->show(unit_);
}

}  // namespace dh::ads
