// The renderer's set-up and camera maths. The rest of it lives beside this file, one concern each:
//   shaders.cpp        the GLSL programs and the shared fog
//   meshes.cpp         the built-in meshes, instance attributes, frustum culling
//   particles.cpp      the sprites of a particle emitter
//   renderer_assets.cpp  fonts and GUI textures read from files
//   world_passes.cpp   draw_world and its passes (meshes, sky, grid, particles, lines)
//   model_pass.cpp     glTF models skinned on the GPU, and the blob shadows under them
//   surfaces.cpp       the procedural surface textures (asphalt, arena floor, wall)
//   gui_playback.cpp   draw_gui: labels and the GUI draw list onto Dear ImGui

#include "engine/render/renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_api.h"
#include "engine/render/gui_cache.h"
#include "engine/render/meshes.h"
#include "engine/render/shaders.h"

namespace dh::engine {

namespace {

constexpr float kLabelFullSizeDistance = 10.0f;  // world units: nearer labels keep their size

}  // namespace

float world_label_pixels(float size, float distance) {
  const float scaled = size * std::clamp(kLabelFullSizeDistance / std::max(distance, 1e-3f), 0.0f, 1.0f);
  return scaled < kSmallestLabel ? 0.0f : scaled;
}

Mat4 view_matrix(const render::CameraView& camera) {
  // The world is left-handed like most game engines (+x right, +y up, +z forward) and a camera
  // looks along its own +z with +y up, while OpenGL's eye space looks down -z. So the view is
  // the inverse of the camera's rigid transform followed by a flip of z: camera-right stays
  // screen-right and camera-forward becomes GL's -z.
  const Mat4 inverse_rotation = glm::mat4_cast(glm::conjugate(glm::normalize(camera.rotation)));
  const Mat4 inverse_translation = glm::translate(Mat4(1), -camera.position);
  return glm::scale(Mat4(1), Vec3(1, 1, -1)) * inverse_rotation * inverse_translation;
}

Mat4 projection_matrix(const render::CameraView& camera, float aspect) {
  const float fov = std::clamp(camera.fov_degrees, 1.0f, 179.0f);
  const float near_plane = std::max(camera.near_plane, 1e-4f);
  const float far_plane = std::max(camera.far_plane, near_plane * 2);
  return glm::perspectiveRH_NO(glm::radians(fov), aspect > 0 ? aspect : 1.0f, near_plane, far_plane);
}

bool project_to_screen(const render::CameraView& camera, int width, int height, Vec3 world, Vec2* pixels) {
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  const Vec4 clip = projection_matrix(camera, aspect) * view_matrix(camera) * Vec4(world, 1);
  if (clip.w <= 1e-6f) return false;
  const Vec2 ndc = Vec2(clip) / clip.w;
  *pixels = Vec2((ndc.x * 0.5f + 0.5f) * static_cast<float>(width), (0.5f - ndc.y * 0.5f) * static_cast<float>(height));
  return true;
}

std::unique_ptr<Renderer> Renderer::create(std::string asset_root, std::string* error,
                                           std::function<void(const std::string&)> log) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->asset_root_ = std::move(asset_root);
  r->log_ = std::move(log);
  if (!r->init(error)) return nullptr;
  return r;
}

bool Renderer::init(std::string* error) {
  const char* shading_defines[kMeshShadings] = {"#define SURFACE 0\n#define LANE 0\n",
                                                "#define SURFACE 1\n#define LANE 0\n",
                                                "#define SURFACE 1\n#define LANE 1\n"};
  for (int i = 0; i < kMeshShadings; ++i) {
    mesh_programs_[i] = shaders::link_program(shaders::kMesh, error, shading_defines[i]);
    if (!mesh_programs_[i]) return false;
  }
  sky_program_ = shaders::link_program(shaders::kSky, error);
  grid_program_ = shaders::link_program(shaders::kGrid, error);
  particle_program_ = shaders::link_program(shaders::kParticle, error);
  line_program_ = shaders::link_program(shaders::kLine, error);
  skinned_program_ = shaders::link_program(shaders::kSkinned, error);
  if (!skinned_program_ || !sky_program_ || !grid_program_ || !particle_program_ || !line_program_) return false;

  glGenBuffers(1, &instance_vbo_);
  for (int i = 0; i < 6; ++i) {
    const MeshData data = make_mesh(static_cast<render::Mesh>(i));
    MeshBuffers& mb = meshes_[i];
    glGenVertexArrays(1, &mb.vao);
    glGenBuffers(1, &mb.vbo);
    glGenBuffers(1, &mb.ibo);
    glBindVertexArray(mb.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mb.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mb.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    mb.index_count = static_cast<int>(data.indices.size());

    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    // location: first float of the attribute within an instance, component count
    const int layout[][3] = {{2, 0, 4},  {3, 4, 4},  {4, 8, 4},  {5, 12, 4},  {6, 16, 3},
                             {7, 19, 3}, {8, 22, 3}, {9, 25, 4}, {10, 29, 1}, {11, 30, 1}};
    for (const auto& [loc, offset, count] : layout) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, count, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(offset) * sizeof(float)));
      glVertexAttribDivisor(loc, 1);
    }
  }

  glGenVertexArrays(1, &empty_vao_);

  glGenVertexArrays(1, &grid_vao_);
  glGenBuffers(1, &grid_vbo_);
  glBindVertexArray(grid_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, grid_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);

  glGenVertexArrays(1, &particle_vao_);
  glGenBuffers(1, &particle_vbo_);
  glBindVertexArray(particle_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(5 * sizeof(float)));

  glGenVertexArrays(1, &line_vao_);
  glGenBuffers(1, &line_vbo_);
  glBindVertexArray(line_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));

  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  make_surfaces();
  gui_cache_ = std::make_unique<GuiCache>();
  if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
    if (error) *error = "OpenGL error " + std::to_string(err) + " while setting up the renderer";
    return false;
  }
  return true;
}

void Renderer::set_gui_cache(bool on) { gui_cache_->set_enabled(on); }
void Renderer::set_background_cache(bool on) { background_.set_enabled(on); }

Renderer::~Renderer() {
  gui_cache_.reset();
  background_.release();
  for (auto& [key, g] : gpu_models_) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
    if (g.texture) glDeleteTextures(1, &g.texture);
  }
  for (GLuint t : {surfaces_, white_texture_})
    if (t) glDeleteTextures(1, &t);
  if (grit_sampler_) glDeleteSamplers(1, &grit_sampler_);
  for (GLuint p : {skinned_program_, sky_program_, grid_program_, particle_program_, line_program_})
    if (p) glDeleteProgram(p);
  for (GLuint p : mesh_programs_)
    if (p) glDeleteProgram(p);
  for (MeshBuffers& mb : meshes_) {
    glDeleteVertexArrays(1, &mb.vao);
    glDeleteBuffers(1, &mb.vbo);
    glDeleteBuffers(1, &mb.ibo);
  }
  const GLuint vaos[] = {empty_vao_, grid_vao_, particle_vao_, line_vao_};
  glDeleteVertexArrays(4, vaos);
  const GLuint buffers[] = {instance_vbo_, grid_vbo_, particle_vbo_, line_vbo_};
  glDeleteBuffers(4, buffers);
  for (auto& [name, tex] : textures_)
    if (tex.id) glDeleteTextures(1, &tex.id);
}

void Renderer::report(const std::string& line) const {
  std::fprintf(stderr, "[renderer] %s\n", line.c_str());
  if (log_) log_(line);
}

}  // namespace dh::engine
