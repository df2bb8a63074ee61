#pragma once
// What the renderer draws for one frame, gathered by the engine from the scene after the GUI
// pass. Plain data: the renderer knows nothing of objects or components, and the engine knows
// nothing of OpenGL.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/math.h"

namespace dh::engine {

struct Model;

namespace render {

/// Built-in low-poly meshes. Models are built from these (fighter rigs are boxes per limb).
/// All are centred on the origin: Cube 1 x 1 x 1; Sphere diameter 1; Capsule diameter 1 and 2
/// tall (hemisphere centres at y = +-0.5); Cylinder diameter 1 and 1 tall; Plane 1 x 1 in xz
/// facing +y; Cone base diameter 1 at y = -0.5, tip at y = +0.5 (world units before scaling).
enum class Mesh { Cube, Sphere, Capsule, Cylinder, Plane, Cone };

struct MeshInstance {
  Mesh mesh = Mesh::Cube;
  Mat4 model{1.0f};       ///< world transform including scale; the unit mesh is 1 world unit across
  Color color;            ///< alpha below 1 draws see-through, after the solid meshes
  bool emissive = false;  ///< drawn unlit (glowing goal, projectiles)
  int material = 0;       ///< a surface laid on in world units: 0 none, 1 asphalt, 2 lane, 3 arena, 4 wall
  friend bool operator==(const MeshInstance&, const MeshInstance&) = default;
};

/// Drawn after the solid meshes, blended over them.
inline bool is_see_through(const MeshInstance& m) { return m.color.a < 0.999f; }

/// A glTF model in one pose: its joint matrices are Frame::joints[first_joint ...], one per
/// palette entry of the model.
struct SkinnedInstance {
  std::shared_ptr<const engine::Model> model;
  Mat4 world{1.0f};
  Color tint{1, 1, 1, 0};  ///< mixed over the texture by its alpha
  float flash = 0;         ///< 0..1: how white a hit has lit it
  uint64_t hidden = 0;     ///< bit i: part i is not drawn
  uint32_t first_joint = 0;
};

/// A soft round shadow lying on the ground.
struct BlobShadow {
  Vec3 position{0};     ///< its centre, on the ground
  float radius = 0.5f;  ///< world units
  float strength = 0.55f;
};

/// A particle emitter the renderer animates by itself (projectile trails, explosions).
struct ParticleEmitter {
  Vec3 position{0};
  Color color;
  float radius = 0.3f;  ///< world units
  float age = 0;        ///< seconds since the effect started
  int seed = 0;         ///< so each effect looks different yet stays stable frame to frame
};

struct WorldLabel {
  Vec3 position{0};  ///< world position of the text's centre
  std::string text;
  float size = 24;  ///< pixels
  Color color;
};

struct ScreenLabel {
  Vec2 position{0};  ///< pixels, top-left origin, centre of the text
  std::string text;
  float size = 24;  ///< pixels
  Color color;
  enum Style : uint8_t { Plain, Outline, Logo };
  Style style = Plain;  ///< Logo: outlined, shaded, underlined; Outline: outlined only
};

/// A menu's shade over the 3D picture, in pixels of this frame.
struct MenuShade {
  Color color;
  float panel_end = 0, panel_fade = 0;     ///< the left panel: solid to panel_end, clear at + fade
  float floor_start = 0, floor_solid = 0;  ///< the bottom band: clear above start, solid below solid
};

struct Line {
  Vec3 from{0}, to{0};
  Color color;
};

struct CameraView {
  Vec3 position{0, 1, -10};
  Quat rotation{1, 0, 0, 0};  ///< looks along +z (forward) with +y up
  float fov_degrees = 60;     ///< vertical
  float near_plane = 0.1f, far_plane = 1000.0f;
  friend bool operator==(const CameraView&, const CameraView&) = default;
};

/// What the renderer sent for the last frame drawn (for benchmarks and the overlay).
struct DrawStats {
  int figures[4] = {0, 0, 0, 0};  ///< models drawn at each level of detail, the full mesh first
  uint64_t model_triangles = 0;
  bool background_kept = false;  ///< the solid meshes and sky were the last frame's, copied back
};

struct Frame {
  int width = 1280, height = 720;  ///< pixels
  bool has_camera = false;
  CameraView camera;
  Color sky_top{0.35f, 0.55f, 0.85f, 1}, sky_bottom{0.8f, 0.85f, 0.9f, 1};
  Color clear{0.08f, 0.09f, 0.12f, 1};  ///< used when there is no camera (menu screens)
  Vec3 light_direction{-0.4f, -1.0f, 0.3f};
  Color ambient{0.35f, 0.35f, 0.4f, 1};
  Color fog{0.8f, 0.85f, 0.9f, 1};
  float fog_start = 60, fog_end = 220;  ///< world units from the camera; end <= start: no fog
  bool grid = false;                    ///< ground grid at y = 0
  std::vector<MeshInstance> meshes;
  std::vector<SkinnedInstance> skinned;
  std::vector<Mat4> joints;
  std::vector<BlobShadow> shadows;
  std::vector<ParticleEmitter> particles;
  std::vector<WorldLabel> world_labels;
  std::vector<ScreenLabel> screen_labels;
  std::vector<MenuShade> shades;  ///< drawn over the 3D picture, under every label and the GUI
  std::vector<Line> debug_lines;  ///< drawn only when the overlay asks for debug drawing
  std::vector<gui::DrawCmd> gui;  ///< the GUI pass, then on-screen controls and overlays
};

}  // namespace render

}  // namespace dh::engine
