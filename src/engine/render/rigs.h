#pragma once
// Box-figure rigs: fighters, zombies and the survivor as articulated boxes (torso, head, two
// arms, two legs, hands and eyes), posed in code from an animation clip and its time. A
// ModelView whose shape is "rig:fighter", "rig:zombie" or "rig:survivor" is drawn this way.
//
// Figure space: the figure faces +z with +y up and stands 2 units tall centred on its origin
// (feet at y = -1, top of the head at y = +1), like the capsule shape it replaces, so a rig
// fits the capsule collider of the same object. The model matrix scales it (ModelView.size).

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/render_frame.h"

namespace dh::engine {

enum class Rig { Fighter, Zombie, Survivor };

/// Every clip name the rigs pose; animation sets may name only these.
const std::vector<std::string>& rig_clips();

/// Appends the boxes of a rig posed in `clip` at `time` seconds into the clip. An unknown or
/// empty clip poses the rig's idle.
void pose_rig(Rig rig, const Mat4& model, Color color, std::string_view clip, float time,
              std::vector<render::MeshInstance>& out);

}  // namespace dh::engine
