#pragma once
// Draws a render::Frame with OpenGL 3.3 core and Dear ImGui: the lit low-poly world, its
// particles and labels, then the GUI draw list. Engine-internal; it knows nothing of objects or
// components, only the plain data in render_frame.h. A GL context must be current for every call.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/background_cache.h"
#include "engine/render/meshes.h"
#include "engine/render/model_lod.h"
#include "engine/render/render_frame.h"

struct ImDrawList;
struct ImFont;
struct ImFontAtlas;
struct ImVec2;

namespace dh::engine {

class GuiCache;
struct Model;

/// Pixels: world labels that would be drawn smaller are not drawn, and fade out as they near it.
inline constexpr float kSmallestLabel = 8.0f;
/// The pixel size a world label of `size` pixels is drawn at `distance` world units from the
/// camera: its own size within 10 units, shrinking with distance beyond, 0 (not drawn) once
/// under 8 pixels.
float world_label_pixels(float size, float distance);
/// View matrix of a camera: world -> OpenGL eye space (the camera looks along its +z).
Mat4 view_matrix(const render::CameraView& camera);
/// The direction a camera looks, in the world. The fog grows with a point's depth along it.
inline Vec3 view_forward(const render::CameraView& camera) { return glm::normalize(camera.rotation) * Vec3(0, 0, 1); }
/// Perspective projection of a camera for a picture of the given aspect ratio (width / height).
Mat4 projection_matrix(const render::CameraView& camera, float aspect);
/// Why a font file can't be used ("" when it can): unreadable, not TrueType, no Latin letters.
std::string check_font_file(const std::string& path);
/// The part of the screen above the horizon, where the sky is drawn, as triangles in normalized
/// device coordinates (x, y pairs) written to `out`; returns the number of corners (0 to 9, a
/// multiple of 3). `inverse` undoes the camera's projection and rotation, not its position.
int sky_corners(const Mat4& inverse, float out[18]);
/// Where a world point lands on a width x height picture, in pixels from the top left; false when
/// it is behind the camera.
bool project_to_screen(const render::CameraView& camera, int width, int height, Vec3 world, Vec2* pixels);

class Renderer {
 public:
  /// Compiles the shaders and builds the meshes; nullptr and a reason when the GL context can't.
  /// asset_root is the folder holding textures/ (GUI box textures) and fonts/.
  /// log receives one line per asset that could not be used (font, texture), naming its file.
  static std::unique_ptr<Renderer> create(std::string asset_root, std::string* error,
                                          std::function<void(const std::string&)> log = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Adds the GUI fonts to an ImGui font atlas; call before the atlas is first built.
  void add_fonts(ImFontAtlas& atlas);

  /// Draws the world (or just the clear colour when there is no camera) into the bound
  /// framebuffer, which is width x height pixels.
  void draw_world(const render::Frame& f, int width, int height);

  /// Records the world and screen labels, then the GUI draw list, onto an ImGui draw list.
  /// Must run inside an ImGui frame; the pixels appear when ImGui's draw data is rendered. The
  /// elements drawn in many layers (buttons, logos, pictures, the joystick) are composed once
  /// into an atlas and drawn from it while they stay the same.
  void draw_gui(const render::Frame& f, int width, int height, ImDrawList& out);
  /// Off: every GUI element is drawn layer by layer each frame (the picture is the same).
  void set_gui_cache(bool on);
  /// Off: every frame draws its solid meshes and sky, even when they are the last frame's (the
  /// picture is the same).
  void set_background_cache(bool on);
  /// The last frame's solid meshes and sky are kept for the next frame to start from.
  bool keeps_background() const { return background_.kept(); }

  /// What the last draw_world sent.
  const render::DrawStats& stats() const { return stats_; }

 private:
  struct MeshBuffers {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int index_count = 0;
  };
  struct Texture {
    unsigned id = 0;  // 0: missing, draw the fallback box
  };

  Renderer() = default;
  bool init(std::string* error);
  void draw_sky(const render::Frame& f, const Mat4& view_proj);
  /// The solid meshes, or (translucent_pass) the see-through ones, farthest first.
  void draw_meshes(const render::Frame& f, const Mat4& view_proj, bool translucent_pass);
  void draw_grid(const render::Frame& f, const Mat4& view_proj);
  /// The glTF models, nearest first, each in its pose.
  void draw_models(const render::Frame& f, const Mat4& view_proj);
  /// Soft round shadows on the ground, over the floor and under the figures standing on it.
  void draw_shadows(const render::Frame& f, const Mat4& view_proj);
  struct GpuModel {
    std::shared_ptr<const Model> model;  // kept while its buffers live
    unsigned vao = 0, vbo = 0, ibo = 0, texture = 0;
    // A run of the index buffer holding every part of a level, in the model's order.
    struct Run {
      std::vector<ModelPart> parts;  // each with its range in the buffer
      uint32_t first = 0, count = 0;
    };
    // Each level (0 the model's own, then the lighter ones for figures drawn small) in two
    // runs: the triangles on closed surfaces, drawn with their back faces culled, then the
    // rest, drawn from both sides.
    Run levels[1 + kModelLods][2];
  };
  const GpuModel& gpu_model(const std::shared_ptr<const Model>& m);
  /// The surfaces' textures (asphalt, arena floor, wall), one layer each, with mipmaps.
  void make_surfaces();
  void begin_sprites(const render::Frame& f, const Mat4& view_proj);
  void draw_particles(const render::Frame& f, const Mat4& view, const Mat4& view_proj);
  void draw_lines(const render::Frame& f, const Mat4& view_proj);
  void use_mesh_program(MeshShading shading, const render::Frame& f, const Mat4& view_proj);
  void draw_button(ImDrawList& dl, const gui::DrawCmd& cmd, ImVec2 a, ImVec2 b, float size);
  /// A box's disc (joystick) or texture, or the placeholder of a texture that is missing.
  void draw_picture(ImDrawList& dl, const gui::DrawCmd& cmd, ImVec2 a, ImVec2 b);
  ImFont* font_for(float pixels) const;
  const Texture& texture(const std::string& name);
  void report(const std::string& line) const;

  std::string asset_root_;
  render::DrawStats stats_;
  std::function<void(const std::string&)> log_;
  unsigned skinned_program_ = 0, surfaces_ = 0, white_texture_ = 0;
  unsigned grit_sampler_ = 0;  // reads the surfaces at their nearest texel (see reads_nearest_texel)
  std::map<const Model*, GpuModel> gpu_models_;
  std::vector<std::pair<float, const render::SkinnedInstance*>> model_order_;
  std::vector<Mat4> joints_;  // a figure's joint matrices with its placement taken in
  std::vector<std::pair<float, const render::MeshInstance*>> mesh_order_;  // reused each frame
  std::vector<const render::MeshInstance*> translucent_;                   // reused each frame
  unsigned mesh_programs_[kMeshShadings] = {};                             // by MeshShading
  unsigned sky_program_ = 0, grid_program_ = 0, particle_program_ = 0, line_program_ = 0;
  MeshBuffers meshes_[6];
  unsigned instance_vbo_ = 0;
  unsigned empty_vao_ = 0;  // the sky's full-screen triangle comes from gl_VertexID
  unsigned grid_vao_ = 0, grid_vbo_ = 0;
  unsigned particle_vao_ = 0, particle_vbo_ = 0;
  unsigned line_vao_ = 0, line_vbo_ = 0;
  std::vector<float> scratch_;                    // reused upload buffer
  std::vector<std::pair<float, ImFont*>> fonts_;  // baked size in pixels, sorted by size
  std::map<std::string, Texture> textures_;
  std::unique_ptr<GuiCache> gui_cache_;
  BackgroundCache background_;
  std::string hint_;  // a button's key line, reused each frame
};

}  // namespace dh::engine
