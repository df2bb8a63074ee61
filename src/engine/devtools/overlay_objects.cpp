// The overlay's object tree and inspector: each object's transform and its components' fields.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cstdio>

#include "engine/devtools/overlay.h"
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

// Draws the object browser: a tree, or a flat list while a filter is typed, above an inspector for
// the selected object. The selection is kept as an id and looked up again on each draw, so no
// object pointer is held between frames. draw_object_node walks the hierarchy and sets the
// selection; draw_inspector and draw_component show the chosen object and write edits straight
// into it. Typed text that cannot be read leaves the value alone and puts a message in
// object_error_, which the next accepted position or field text clears.
void DevOverlay::draw_objects_window() {
  if (!begin_window("Objects", kObjects)) {
    ImGui::End();
    return;
  }
  World& w = runtime_.world();
  const std::vector<Object*> objects = w.objects();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##object_filter", "filter by name", &object_filter_);
  // Stays null when no object has the selected id, and the lower pane then shows a hint. It is
  // resolved before the tree is drawn, so a click in the tree reaches the inspector on the next
  // frame.
  Object* selected = nullptr;
  for (Object* o : objects)
    if (o->id() == selected_) selected = o;
  // Rebuilt on each draw and filled only while a scroll is pending. Otherwise the ancestors would
  // be forced open every frame and the user could not close them.
  reveal_.clear();
  if (scroll_to_selected_ && selected)
    for (const Object* a = selected->parent(); a; a = a->parent()) reveal_.push_back(a->id());
  // The tree gets 42% of the height left, but at least 80: 500 gives 210, while 150 would give 63
  // and is raised to 80.
  const float tree_height = std::max(80.0f, ImGui::GetContentRegionAvail().y * 0.42f);
  if (ImGui::BeginChild("tree", ImVec2(0, tree_height), true)) {
    if (object_filter_.empty()) {
      for (Object* o : objects)
        if (!o->parent()) draw_object_node(*o);
    } else {
      // A flat list of matches with their paths: finds the one zombie among many quickly.
      for (Object* o : objects) {
        if (!contains_ignoring_case(o->name(), object_filter_)) continue;
        // Two objects may have the same path, which is also the widget's label; the id pushed here
        // keeps their rows apart for ImGui.
        ImGui::PushID(static_cast<int>(o->id()));
        if (ImGui::Selectable(o->path().c_str(), o->id() == selected_)) selected_ = o->id();
        ImGui::PopID();
      }
    }
  }
  // EndChild is called whatever BeginChild returned, as ImGui requires, so it stays outside the
  // if.
  ImGui::EndChild();
  if (ImGui::BeginChild("inspector", ImVec2(0, 0), false)) {
    if (selected)
      draw_inspector(*selected);
    else
      ImGui::TextDisabled("%zu objects; pick one above", objects.size());
  }
  ImGui::EndChild();
  ImGui::End();
}

void DevOverlay::draw_object_node(Object& o) {
  const bool leaf = o.children().empty();
  ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_SpanAvailWidth;
  // A leaf is told not to push onto the tree stack, which is why TreePop below runs only for an
  // open node that is not a leaf.
  if (leaf) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  if (o.id() == selected_) flags |= ImGuiTreeNodeFlags_Selected;
  // Opens the way down to an object selected from outside the tree.
  if (std::find(reveal_.begin(), reveal_.end(), o.id()) != reveal_.end()) ImGui::SetNextItemOpen(true);
  // Tests the effective state, not the object's own flag, so an object under an inactive parent is
  // dimmed too.
  const bool dim = !o.active();
  if (dim) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  const bool open =
      ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<intptr_t>(o.id())), flags, "%s", o.name().c_str());
  if (dim) ImGui::PopStyleColor();
  // A click that opens or closes the node does not also select it.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = o.id();
  if (o.id() == selected_ && scroll_to_selected_) {
    ImGui::SetScrollHereY(0.5f);
    // Cleared by the node that used it, so the tree scrolls once and the user can then move
    // freely. Until the selected node is drawn, the request stays pending.
    scroll_to_selected_ = false;
  }
  if (open && !leaf) {
    for (Object* c : o.children()) draw_object_node(*c);
    ImGui::TreePop();
  }
}

void DevOverlay::draw_inspector(Object& o) {
  ImGui::TextUnformatted(o.path().c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("id %" PRIu64, o.id());
  if (!object_error_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
    ImGui::TextWrapped("%s", object_error_.c_str());
    ImGui::PopStyleColor();
  }
  if (ImGui::BeginTable("object", 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 92);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    row_label("active", "its own flag; it only runs when every parent is active too");
    bool active = o.active_self();
    if (ImGui::Checkbox("##active", &active)) o.set_active(active);
    // Here active already holds the result of the checkbox, so the note appears when the object's
    // own flag is on but something above it is off.
    if (active && !o.active()) {
      ImGui::SameLine();
      ImGui::TextDisabled("(a parent is inactive)");
    }
    row_label("tag", nullptr);
    std::string tag = o.tag();
    // The local copy is read afresh on each draw, and set_tag is called only when Enter is
    // pressed, not on each key.
    if (ImGui::InputText("##tag", &tag, ImGuiInputTextFlags_EnterReturnsTrue)) o.set_tag(tag);
    row_label("position", "world position, world units (x y z)");
    const Vec3 p = o.world_position();
    char pos_text[96];
    std::snprintf(pos_text, sizeof pos_text, "%.3f %.3f %.3f", double(p.x), double(p.y), double(p.z));
    std::string pos = pos_text;
    if (ImGui::InputText("##position", &pos, ImGuiInputTextFlags_EnterReturnsTrue)) {
      float v[3];
      // All three numbers must be readable before the object moves. Commas work as well as spaces,
      // so "1, 2, 3" is accepted.
      if (parse_floats(pos, 3, v)) {
        o.set_world_position(Vec3(v[0], v[1], v[2]));
        object_error_.clear();
      } else {
        object_error_ = "position: " + in_quotes(pos) + " is not three numbers (x y z)";
      }
    }
    ImGui::EndTable();
  }
  int index = 0;
  for (auto& c : o.components()) draw_component(*c, index++);
}

void DevOverlay::draw_component(Component& c, int index) {
  // Two components of the same type have the same header text and field names; the index keeps
  // their widgets apart.
  ImGui::PushID(index);
  const std::string name = c.type_name().empty() ? std::string("(made in code)") : std::string(c.type_name());
  if (ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    const ComponentInfo* info = c.info();
    if (info && !info->doc.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", info->doc.c_str());
    auto* animator = dynamic_cast<Animator*>(&c);
    auto* label = dynamic_cast<TextLabel*>(&c);
    // Avoids opening a table with no rows. A text label counts by itself only when it has no field
    // info, matching the branch below that draws its text row.
    const bool any = (info && !info->fields.empty()) || animator || (label && !info);
    if (any && ImGui::BeginTable("fields", 2, ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 92);
      ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
      std::string error;
      if (info) {
        for (const FieldInfo& f : info->fields) {
          const std::string tip = std::string(field_kind_name(f)) + (f.doc.empty() ? "" : ": " + f.doc);
          row_label(f.name.c_str(), tip.c_str());
          // Every field's widget is labelled "##f", so the field's name has to supply the unique
          // part of its id.
          ImGui::PushID(f.name.c_str());
          if (f.type == FieldType::Bool) {
            bool b = *static_cast<bool*>(f.address(c));
            if (ImGui::Checkbox("##f", &b)) *static_cast<bool*>(f.address(c)) = b;
          } else if (f.type == FieldType::Choice) {
            // Shown by name; an empty name is written as scene files write it.
            const auto shown = [](std::string_view n) { return n.empty() ? std::string("\"\"") : std::string(n); };
            const int now = f.choice(c);
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (ImGui::BeginCombo("##f", shown(f.choice_name(c)).c_str())) {
              for (size_t i = 0; i < f.choices.size(); ++i)
                if (ImGui::Selectable(shown(f.choices[i]).c_str(), int(i) == now)) f.set_choice(c, int(i));
              ImGui::EndCombo();
            }
          } else if (field_editable(f.type)) {
            // The swatch only shows the colour; editing goes through the text box beside it.
            if (f.type == FieldType::Color) {
              const Color col = *static_cast<Color*>(f.address(c));
              ImGui::ColorButton("##swatch", to_im(col), ImGuiColorEditFlags_NoTooltip, ImVec2(14, 14));
              ImGui::SameLine();
              ImGui::SetNextItemWidth(-FLT_MIN);
            }
            // Made again from the live field on each draw, so a change made by the running game
            // shows up here.
            std::string text = field_value_text(c, f);
            if (ImGui::InputText("##f", &text,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
              if (set_field_from_text(c, f, text, &error))
                object_error_.clear();
              else
                object_error_ = error;
            }
          } else {
            ImGui::TextDisabled("%s", field_value_text(c, f).c_str());
          }
          ImGui::PopID();
        }
      } else if (label) {
        row_label("text", nullptr);
        ImGui::InputText("##label_text", &label->text, ImGuiInputTextFlags_EnterReturnsTrue);
      }
      if (animator) {
        row_label("clip", "the clip playing now, seconds into it");
        ImGui::Text("%s  %.2f s", animator->current_clip().empty() ? "(none)" : animator->current_clip().c_str(),
                    double(animator->clip_time()));
        // A copy: setting a parameter may start a clip, which must not disturb the loop.
        const std::map<std::string, int> params = animator->parameters();
        if (params.empty()) {
          row_label("parameters", nullptr);
          ImGui::TextDisabled("(none set yet)");
        }
        for (const auto& [key, value] : params) {
          row_label(key.c_str(), "animator parameter");
          // The map's value is const, and ImGui needs an int it can write to; the animator changes
          // only through set_int.
          int v = value;
          ImGui::PushID(key.c_str());
          if (ImGui::InputInt("##param", &v, 1, 1, ImGuiInputTextFlags_EnterReturnsTrue)) animator->set_int(key, v);
          ImGui::PopID();
        }
      }
      ImGui::EndTable();
    }
  }
  // Matches the PushID at the top and must run even when the header is closed.
  ImGui::PopID();
}

}  // namespace dh::engine
