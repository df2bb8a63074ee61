// The overlay itself: frame times, where its panes dock, and its windows (frame, debug drawing,
// state, scenes, log). The object tree and inspector are in overlay_objects.cpp, editing values
// as text in overlay_values.cpp, debug lines in overlay_debug_lines.cpp, the log's model in
// overlay_log.cpp.

#include "engine/devtools/overlay.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/devtools/overlay_text.h"
#include "engine/devtools/overlay_widgets.h"
#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"
#include "platform/animator.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/text_label.h"

namespace dh::engine {

using namespace overlay_widgets;
using overlay_text::in_quotes;

// --------------------------------------------------------------------------- frame times

void FrameTimes::add(float seconds) {
  // next_ is the slot to write; once the ring is full it is also the oldest time, so the 241st
  // frame overwrites slot 0.
  values_[next_] = seconds;
  next_ = (next_ + 1) % kCapacity;
  count_ = std::min(count_ + 1, kCapacity);
}

std::vector<float> FrameTimes::milliseconds() const {
  std::vector<float> out;
  out.reserve(size_t(count_));
  // Until the ring is full the oldest time sits in slot 0, afterwards at next_. After 241 frames
  // next_ is 1, so the times are read from slots 1 to 239 and then 0.
  const int start = count_ < kCapacity ? 0 : next_;
  for (int i = 0; i < count_; ++i) out.push_back(values_[(start + i) % kCapacity] * 1000.0f);
  return out;
}

float FrameTimes::average_seconds() const {
  if (!count_) return 0;
  double sum = 0;
  // Order does not matter for a sum, so the filled slots are read straight from 0: they are the
  // first count_ ones, whether or not the ring has wrapped.
  for (int i = 0; i < count_; ++i) sum += values_[i];
  return float(sum / count_);
}

float FrameTimes::max_seconds() const {
  float m = 0;
  for (int i = 0; i < count_; ++i) m = std::max(m, values_[i]);
  return m;
}

// --------------------------------------------------------------------------- the overlay

DevOverlay::DevOverlay(FrameControls& runtime) : runtime_(runtime) {}
DevOverlay::~DevOverlay() = default;

void DevOverlay::select(const Object* o) {
  // Ids of objects start above 0 as far as the overlay is concerned: 0 stands for no selection, so
  // selecting null clears it.
  selected_ = o ? o->id() : 0;
  scroll_to_selected_ = true;
}

void DevOverlay::append_debug_lines(std::vector<render::Line>& out) const {
  if (!visible_) return;
  gather_debug_lines(runtime_.world(), toggles_, out);
}

std::array<Rect, kOverlayPanes> overlay_docking(float width, float height) {
  // Where each window docks (pixels): a column down each side, the middle left to the game.
  const float left = std::clamp(std::round(width * 0.25f), 280.0f, 400.0f);
  // A screen 1280 wide gives columns of 320 and 371 pixels. At 800 both fall to their lower
  // limits, 280 and 320, which leaves 200 for the game.
  const float right = std::clamp(std::round(width * 0.29f), 320.0f, 440.0f);
  const float x = width - right;
  const float objects = std::round(height * 0.6f);
  std::array<Rect, kOverlayPanes> r;
  // The first three panes have fixed heights, 164 + 100 + 116 = 380, and State takes what remains:
  // 340 pixels on a screen 720 high, where Objects gets 432 and Log 288. A change to one of these
  // heights has to move the panes below it as well.
  r[kFrame] = {0, 0, left, 164};
  r[kDebug] = {0, 164, left, 100};
  r[kScenes] = {0, 264, left, 116};
  r[kState] = {0, 380, left, std::max(160.0f, height - 380)};
  r[kObjects] = {x, 0, right, objects};
  r[kLog] = {x, objects, right, std::max(120.0f, height - objects)};
  return r;
}

bool DevOverlay::covers(Vec2 p, float screen_width, float screen_height) const {
  if (!visible_) return false;
  auto inside = [&](const Rect& r) { return r.contains(p.x, p.y); };
  // Until the windows have been drawn once, they are where they are about to dock.
  if (!drawn_) {
    const auto dock = overlay_docking(screen_width, screen_height);
    return std::any_of(dock.begin(), dock.end(), inside);
  }
  // These rectangles come from the last draw, so a window being dragged is tested where it was
  // last put on screen.
  return std::any_of(window_rects_.begin(), window_rects_.end(), inside);
}

bool DevOverlay::begin_window(const char* name, int pane, int flags) {
  // The position and size apply to the next window begun, so this has to come before ImGui::Begin.
  layout(pane);
  // False means the contents can be skipped, for instance when the window is collapsed. ImGui
  // still wants its End then, which is why the callers call ImGui::End before returning early.
  const bool open = ImGui::Begin(name, nullptr, flags);
  // Collapsed windows too: their title bar is still the overlay's.
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  window_rects_.push_back({at.x, at.y, size.x, size.y});
  return open;
}

void DevOverlay::layout(int pane) {
  const Rect r = overlay_docking(last_width_, last_height_)[size_t(pane)];
  // Always overrides where the developer put the window; FirstUseEver acts only when ImGui has no
  // place remembered for it, so in ordinary frames a moved window stays put.
  const ImGuiCond cond = relayout_ ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y), cond);
  ImGui::SetNextWindowSize(ImVec2(r.w, r.h), cond);
  ImGui::SetNextWindowBgAlpha(1.0f);  // opaque: the HUD underneath must not show through the text
}

void DevOverlay::draw() {
  if (!visible_) {
    drawn_ = false;
    // With the rectangles and drawn_ reset, covers() goes by the docking places when the overlay
    // is shown again, until draw() has run once.
    window_rects_.clear();
    return;
  }
  window_rects_.clear();
  const ImGuiIO& io = ImGui::GetIO();
  // The last size starts at 0 x 0, so the first draw with a real display size docks the windows
  // too. The new size must be stored before any window begins, since layout() computes the docking
  // from it.
  if (io.DisplaySize.x != last_width_ || io.DisplaySize.y != last_height_) {
    // Dock to the sides again when the window changes size; otherwise windows stay where the
    // developer moved them.
    relayout_ = true;
    last_width_ = io.DisplaySize.x;
    last_height_ = io.DisplaySize.y;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 3.0f);
  draw_frame_window();
  draw_debug_window();
  draw_state_window();
  draw_objects_window();
  draw_scenes_window();
  draw_log_window();
  // The count must match the four style variables pushed above, or the style stack is left
  // unbalanced.
  ImGui::PopStyleVar(4);
  // Cleared after the windows are drawn, because each begin_window() reads it through layout();
  // clearing it earlier would leave the later windows undocked after a resize.
  relayout_ = false;
  drawn_ = true;
}

void DevOverlay::draw_frame_window() {
  if (!begin_window("Frame", kFrame)) {
    ImGui::End();
    return;
  }
  const std::vector<float> ms = times_.milliseconds();
  const float avg = times_.average_seconds();
  char caption[64];
  // The average is 0 before the first frame is recorded, and the test keeps 1 / avg from dividing
  // by it. An average of 0.02 s reads "20.0 ms avg" and "50 fps".
  if (avg > 0)
    std::snprintf(caption, sizeof caption, "%.1f ms avg   %.0f fps", avg * 1000.0f, 1.0f / avg);
  else
    std::snprintf(caption, sizeof caption, "no frames yet");
  // The graph's top leaves a tenth of room above the slowest frame but never drops below 34: a
  // worst frame of 20 ms gives 22 and stays at 34, one of 50 ms gives 55. Quick frames therefore
  // do not rescale the graph.
  const float top = std::max(34.0f, times_.max_seconds() * 1000.0f * 1.1f);  // milliseconds
  // PlotLines takes no "fill the row" width, unlike other widgets: give it the width.
  ImGui::PlotLines("##frame_times", ms.empty() ? nullptr : ms.data(), int(ms.size()), 0, caption, 0.0f, top,
                   ImVec2(ImGui::GetContentRegionAvail().x, 48));
  ImGui::TextDisabled("last %d frames, max %.1f ms", times_.size(), times_.max_seconds() * 1000.0f);
  const World& w = runtime_.world();
  ImGui::Text("frame %" PRId64 "   game time %.2f s   dt %.4f s", w.frame_count(), w.now(), double(w.delta()));

  // Read once, so the button's label, its action and the state of Step agree within this frame; a
  // click on Resume disables Step from the next draw.
  const bool paused = runtime_.paused();
  if (ImGui::Button(paused ? "Resume" : "Pause", ImVec2(70, 0))) runtime_.set_paused(!paused);
  ImGui::SameLine();
  ImGui::BeginDisabled(!paused);
  if (ImGui::Button("Step", ImVec2(50, 0))) runtime_.step_once();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("1x")) runtime_.set_time_scale(1.0f);
  ImGui::SameLine();
  // The slider edits a copy, and the runtime is told only when ImGui reports a change.
  float scale = runtime_.time_scale();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::SliderFloat("##time_scale", &scale, 0.1f, 4.0f, "time x %.2f", ImGuiSliderFlags_Logarithmic))
    runtime_.set_time_scale(scale);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("game time per real second (ctrl+click to type)");
  ImGui::End();
}

void DevOverlay::draw_debug_window() {
  if (!begin_window("Debug draw", kDebug)) {
    ImGui::End();
    return;
  }
  const World& w = runtime_.world();
  // Either system can be absent from the world; the counts below then show 0.
  const NavSystem* nav = w.system<NavSystem>();
  const PhysicsSystem* physics = w.system<PhysicsSystem>();
  // Ends with SameLine, so whatever is drawn next stands beside the colour square.
  auto swatch = [](const char* id, Color c) {
    ImGui::ColorButton(id, to_im(c), ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(10, 10));
    ImGui::SameLine();
  };
  if (ImGui::BeginTable("toggles", 2)) {
    ImGui::TableNextColumn();
    swatch("##c", debug_colors::kStaticCollider);
    ImGui::Checkbox("colliders", &toggles_.colliders);
    ImGui::TableNextColumn();
    swatch("##n", debug_colors::kNavmesh);
    // ImGui takes the widget's id from the part after ###, so the checkbox keeps its identity
    // while the polygon count in its label changes. The ray count below works the same way.
    char nav_label[48];
    std::snprintf(nav_label, sizeof nav_label, "navmesh (%d)###navmesh",
                  nav && nav->has_mesh() ? nav->mesh()->polygon_count() : 0);
    ImGui::Checkbox(nav_label, &toggles_.navmesh);
    ImGui::TableNextColumn();
    swatch("##p", debug_colors::kAgentPath);
    ImGui::Checkbox("agent paths", &toggles_.agent_paths);
    ImGui::TableNextColumn();
    char ray_label[48];
    std::snprintf(ray_label, sizeof ray_label, "debug rays (%zu)###rays", physics ? physics->rays().size() : size_t(0));
    ImGui::Checkbox(ray_label, &toggles_.rays);
    ImGui::EndTable();
  }
  ImGui::TextDisabled("static, dynamic, kinematic:");
  ImGui::SameLine();
  swatch("##s", debug_colors::kStaticCollider);
  swatch("##d", debug_colors::kDynamicCollider);
  // The last square of the row is drawn without swatch(), as nothing follows it on the line.
  ImGui::ColorButton("##k", to_im(debug_colors::kKinematicCollider),
                     ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(10, 10));
  ImGui::End();
}

void DevOverlay::draw_state_window() {
  if (!begin_window("State", kState)) {
    ImGui::End();
    return;
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  // A reason shown for an edit belongs to that edit: looking for another field clears it.
  if (ImGui::InputTextWithHint("##state_filter", "filter: game., Z17, vida...", &state_filter_)) state_error_.clear();
  if (!state_error_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
    ImGui::TextWrapped("%s", state_error_.c_str());
    ImGui::PopStyleColor();
  }
  const auto& fields = state::fields();
  // Holds the indices of the fields that pass the filter. The clipper needs an unbroken range of
  // rows, so the filtering is done before it starts.
  std::vector<int> rows;
  rows.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    if (contains_ignoring_case(fields[i].name, state_filter_)) rows.push_back(int(i));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("state_fields", 2, flags)) {
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch, 0.55f);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()));
    // Only the rows in view are built, so a long list of fields costs little; their values are
    // read and formatted here, not for the whole list.
    while (clipper.Step()) {
      for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        const state::Field& f = fields[size_t(rows[size_t(r)])];
        const std::string tip = std::string(state::type_name(f.type)) + ", starts at " + state::to_string(f.initial);
        row_label(f.name.c_str(), tip.c_str());
        // Every value widget is called ##v, so the id pushed here tells them apart. It is the
        // field's index rather than the row's, so a field keeps its widget when the filter moves
        // it to another row.
        ImGui::PushID(rows[size_t(r)]);
        const state::Value v = state::read(f);
        std::string error;
        if (f.type == state::Type::Bool) {
          bool b = std::get<bool>(v);
          // ImGui has already flipped b when Checkbox returns true, so b is the wanted value. It
          // goes through the same text route as typed values.
          if (ImGui::Checkbox("##v", &b) && !set_state_from_text(f.name, b ? "true" : "false", &error))
            state_error_ = error;
        } else {
          // Made anew from the live value each frame. While the box is being edited ImGui keeps
          // the typed text in its own buffer, so a changing value does not overwrite it; Enter
          // hands the text over.
          std::string text = state_value_text(v);
          if (ImGui::InputText("##v", &text,
                               ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
            if (set_state_from_text(f.name, text, &error))
              state_error_.clear();
            else
              state_error_ = error;
          }
          if (ImGui::IsItemHovered() && !ImGui::IsItemActive()) ImGui::SetTooltip("type a value, Enter to set");
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::End();
}

void DevOverlay::draw_scenes_window() {
  // No scroll bar: the buttons wrap to the window's width, and a bar that came and went would
  // change that width, so after a resize the rows could settle differently (the wheel still
  // scrolls a window too short for them).
  if (!begin_window("Scenes", kScenes, ImGuiWindowFlags_NoScrollbar)) {
    ImGui::End();
    return;
  }
  World& w = runtime_.world();
  const int current = w.scene_index();
  ImGui::TextDisabled("now: %d  %s", current, std::filesystem::path(w.scene_file()).filename().string().c_str());
  const ImGuiStyle& style = ImGui::GetStyle();
  // In screen coordinates, like the item rectangles it is compared with below.
  const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool first = true;
  for (const auto& [index, file] : w.scene_files()) {
    const std::string label = std::to_string(index) + " " + std::filesystem::path(file).stem().string();
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * style.FramePadding.x;
    // The button stays on the row if it fits after the previous one: with that one ending at 200,
    // a spacing of 6 and a width of 90, it needs 296 to be left of the edge. The first button
    // skips the test because the item before it is the line of text.
    if (!first && ImGui::GetItemRectMax().x + style.ItemSpacing.x + width < right_edge) ImGui::SameLine();
    first = false;
    const bool here = index == current;
    if (here) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::Button(label.c_str())) {
      w.request_load(index);
      // The load happens at the end of a frame; while paused, run that one frame now.
      if (runtime_.paused()) runtime_.step_once();
    }
    if (here) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("load scene %d (%s) at the end of this frame", index, file.c_str());
  }
  ImGui::End();
}

void DevOverlay::draw_log_window() {
  if (!begin_window("Log", kLog)) {
    ImGui::End();
    return;
  }
  const LogStore& log = runtime_.world().log();
  ImGui::Checkbox("collapse", &log_collapse_);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("fold a line that repeats, alone or in turn with up to three others, into one with a count");
  ImGui::SameLine();
  ImGui::Checkbox("follow", &log_autoscroll_);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("keep the newest line in view");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##log_filter", "filter", &log_filter_);
  // Runs after the switches and the filter box, so a change to them shows in the same frame.
  log_view_.update(log.lines(), log.first_kept(), log_filter_, log_collapse_);
  const auto& runs = log_view_.runs();
  if (ImGui::BeginChild("lines", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGuiListClipper clipper;
    clipper.Begin(int(runs.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const LogRun& r = runs[size_t(i)];
        if (r.count > 1) {
          ImGui::TextColored(kCountColor, "%" PRIu64 "x", r.count);
          ImGui::SameLine();
        }
        // Drawn unformatted, so a percent sign in a logged line is shown as it is.
        ImGui::TextUnformatted(r.text.c_str());
      }
    }
    // total() separates a log with nothing in it from one whose lines the filter hides.
    if (runs.empty()) ImGui::TextDisabled(log.total() ? "no line matches" : "nothing logged yet");
    // Follows only when the view is already at the bottom, so scrolling up to read holds the place
    // even with the switch on; scrolling back down resumes it.
    if (log_autoscroll_ && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
  }
  // Called whatever BeginChild returned, as ImGui requires for child windows.
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace dh::engine
