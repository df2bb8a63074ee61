#pragma once
// Dear ImGui pieces the overlay's panes share: their colours and the label-then-value row.
// Engine-internal to devtools/.

#include <imgui.h>

#include <cfloat>

#include "platform/math.h"

namespace dh::engine::overlay_widgets {

inline const ImVec4 kErrorColor(1.0f, 0.45f, 0.4f, 1.0f);
inline const ImVec4 kCountColor(1.0f, 0.85f, 0.3f, 1.0f);

inline ImVec4 to_im(Color c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A label, then the value widget filling the rest of the row.
inline void row_label(const char* name, const char* tooltip) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(name);
  if (tooltip && *tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-FLT_MIN);
}

}  // namespace dh::engine::overlay_widgets
