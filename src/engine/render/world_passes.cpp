// The world's passes, in the order draw_world runs them: solid meshes and sky (or the last
// frame's copy of them), figures, their shadows, grid, see-through meshes, particles, debug lines.

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_api.h"
#include "engine/render/meshes.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/shaders.h"

namespace dh::engine {

using shaders::set_fog_uniforms;
using shaders::uniform;

void Renderer::draw_world(const render::Frame& f, int width, int height) {
  stats_ = {};
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Nothing draws with the stencil, but it shares its words with the depth: clearing both
  // lets a software renderer fill the words whole instead of keeping the stencil's bits.
  glStencilMask(0xff);
  glClearStencil(0);
  constexpr GLbitfield kEverything = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  if (!f.has_camera) {
    glClearColor(f.clear.r, f.clear.g, f.clear.b, 1);
    glClear(kEverything);
    return;
  }
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const Mat4 view = view_matrix(f.camera);
  const Mat4 view_proj = projection_matrix(f.camera, aspect) * view;

  // Closed meshes don't need culling, and leaving it off keeps mirrored (negative-scale)
  // objects and planes seen from below on screen.
  glDisable(GL_CULL_FACE);
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  stats_.background_kept = background_.restore(f, width, height, GLuint(target));
  // Solid meshes first and the sky after them, depth-tested: a software renderer then shades
  // each sky pixel only where no mesh is, instead of the whole screen and the floor over it. The
  // sky waits for the figures too, so it skips their pixels, unless the background is about to
  // be kept: it fills only what nothing covers and writes no depth, so the figures drawn after
  // it hide it exactly as if it came last.
  bool sky_to_draw = !stats_.background_kept;
  if (!stats_.background_kept) {
    glClearColor(f.sky_bottom.r, f.sky_bottom.g, f.sky_bottom.b, 1);
    glClear(kEverything);
    draw_meshes(f, view_proj, false);
    if (background_.will_keep()) {
      draw_sky(f, view_proj);
      sky_to_draw = false;
    }
    background_.store(GLuint(target));
  }
  // A software renderer runs the vertex stage on this thread and shades pixels on its own
  // threads once a batch is flushed: the background (most of the picture) goes first, so its
  // pixels are shaded while the figures' vertices are worked out here, and the figures go
  // before the rest is set up. Each flush costs it a pass over its tiles, far less than its
  // threads waiting.
  glFlush();
  draw_models(f, view_proj);
  glFlush();
  draw_shadows(f, view_proj);
  if (sky_to_draw) draw_sky(f, view_proj);
  draw_grid(f, view_proj);
  draw_meshes(f, view_proj, true);
  draw_particles(f, view, view_proj);
  draw_lines(f, view_proj);

  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

int sky_corners(const Mat4& inverse, float out[18]) {
  // Below the horizon the sky is its bottom colour, which the screen was cleared to: only the
  // screen above it is drawn. The height of a pixel's view direction, before its divide, is
  // linear across the screen (and the divide is by the same positive number everywhere), so
  // the horizon is a straight line and one cut of the screen's rectangle keeps the part above.
  const auto height = [&](Vec2 p) { return (inverse * Vec4(p, 1, 1)).y; };
  const Vec2 screen[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  Vec2 kept[5];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = screen[i], b = screen[(i + 1) % 4];
    const float ha = height(a), hb = height(b);
    if (ha > 0) kept[n++] = a;
    if ((ha > 0) != (hb > 0)) kept[n++] = a + (b - a) * (ha / (ha - hb));
  }
  // A fan of triangles from the first corner.
  int count = 0;
  for (int i = 1; i + 1 < n; ++i)
    for (const Vec2& c : {kept[0], kept[i], kept[i + 1]}) {
      out[count * 2] = c.x;
      out[count * 2 + 1] = c.y;
      ++count;
    }
  return count;
}

void Renderer::draw_sky(const render::Frame& f, const Mat4& view_proj) {
  Mat4 rotation_only = view_proj * glm::translate(Mat4(1), f.camera.position);
  const Mat4 inverse = glm::inverse(rotation_only);
  float corners[18];
  const int count = sky_corners(inverse, corners);
  if (count == 0) return;  // looking down: no sky on screen
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glUseProgram(sky_program_);
  glUniformMatrix4fv(uniform(sky_program_, "u_inverse_view_proj"), 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3f(uniform(sky_program_, "u_top"), f.sky_top.r, f.sky_top.g, f.sky_top.b);
  glUniform3f(uniform(sky_program_, "u_bottom"), f.sky_bottom.r, f.sky_bottom.g, f.sky_bottom.b);
  glUniform2fv(uniform(sky_program_, "u_corners"), count, corners);
  glBindVertexArray(empty_vao_);
  glDrawArrays(GL_TRIANGLES, 0, count);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

void Renderer::use_mesh_program(MeshShading shading, const render::Frame& f, const Mat4& view_proj) {
  const unsigned program = mesh_programs_[static_cast<int>(shading)];
  const Vec3 to_light = glm::length(f.light_direction) > 1e-6f ? -glm::normalize(f.light_direction) : Vec3(0, 1, 0);
  glUseProgram(program);
  glUniformMatrix4fv(uniform(program, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3fv(uniform(program, "u_to_light"), 1, glm::value_ptr(to_light));
  glUniform3f(uniform(program, "u_ambient"), f.ambient.r, f.ambient.g, f.ambient.b);
  set_fog_uniforms(program, f);
  if (shading != MeshShading::Plain) glUniform1i(uniform(program, "u_surfaces"), 1);
}

void Renderer::draw_meshes(const render::Frame& f, const Mat4& view_proj, bool translucent_pass) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  const auto is_translucent = render::is_see_through;
  // Meshes wholly outside the view, or wholly past the end of the fog (where they would be
  // drawn in the fog colour exactly), are not sent at all.
  const Frustum frustum(view_proj);
  const bool fogged = f.fog_end > f.fog_start;
  const Vec3 forward = view_forward(f.camera);
  auto visible = [&](const render::MeshInstance& m) {
    const Vec3 centre(m.model[3]);
    // Every built-in mesh fits in a sphere of radius 1 around its origin (the capsule is 2 tall).
    const float r =
        std::max({glm::length(Vec3(m.model[0])), glm::length(Vec3(m.model[1])), glm::length(Vec3(m.model[2]))});
    if (fogged && glm::dot(centre - f.camera.position, forward) - r > f.fog_end) return false;
    return frustum.touches(centre, r);
  };
  if (!translucent_pass) {
    // Opaque meshes go in one instanced draw per program, mesh kind and way of reading the
    // surface, nearest first: a software renderer then skips shading what a nearer mesh
    // already hides. Each mesh is tested once, then the batches are runs of one sort.
    const Vec3 eye = f.camera.position;
    auto& order = mesh_order_;
    order.clear();
    for (const render::MeshInstance& m : f.meshes) {
      if (is_translucent(m) || !visible(m)) continue;
      const Vec3 d = Vec3(m.model[3]) - eye;
      order.push_back({glm::dot(d, d), &m});
    }
    constexpr int kKinds = static_cast<int>(render::Mesh::Cone) + 1;
    auto batch = [](const render::MeshInstance& m) {
      return (static_cast<int>(mesh_shading(m)) * kKinds + static_cast<int>(m.mesh)) * 2 +
             (reads_nearest_texel(m) ? 1 : 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      const int ba = batch(*a.second), bb = batch(*b.second);
      return ba != bb ? ba < bb : a.first < b.first;
    });
    int bound = -1;
    bool nearest = false;
    for (size_t i = 0; i < order.size();) {
      const render::MeshInstance& first = *order[i].second;
      const int key = batch(first);
      scratch_.clear();
      for (; i < order.size() && batch(*order[i].second) == key; ++i) append_instance(scratch_, *order[i].second);
      const int shading = static_cast<int>(mesh_shading(first));
      if (shading != bound) {
        use_mesh_program(static_cast<MeshShading>(shading), f, view_proj);
        bound = shading;
      }
      if (reads_nearest_texel(first) != nearest) {
        nearest = !nearest;
        glBindSampler(1, nearest ? grit_sampler_ : 0);
      }
      glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
                   GL_STREAM_DRAW);
      const MeshBuffers& mb = meshes_[static_cast<int>(first.mesh)];
      glBindVertexArray(mb.vao);
      glDrawElementsInstanced(GL_TRIANGLES, mb.index_count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(scratch_.size() / kInstanceFloats));
    }
    glBindSampler(1, 0);
    return;
  }

  auto& translucent = translucent_;
  translucent.clear();
  for (const render::MeshInstance& m : f.meshes)
    if (is_translucent(m) && visible(m)) translucent.push_back(&m);
  if (translucent.empty()) return;
  // See-through meshes after everything solid, farthest first, without writing depth.
  const Vec3 eye = f.camera.position;
  auto distance2 = [&](const render::MeshInstance* m) {
    const Vec3 d = Vec3(m->model[3]) - eye;
    return glm::dot(d, d);
  };
  std::stable_sort(translucent.begin(), translucent.end(),
                   [&](auto* a, auto* b) { return distance2(a) > distance2(b); });
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  int bound = -1;
  for (const render::MeshInstance* m : translucent) {
    const int shading = static_cast<int>(mesh_shading(*m));
    if (shading != bound) {
      use_mesh_program(static_cast<MeshShading>(shading), f, view_proj);
      bound = shading;
    }
    scratch_.clear();
    append_instance(scratch_, *m);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
                 GL_STREAM_DRAW);
    const MeshBuffers& mb = meshes_[static_cast<int>(m->mesh)];
    glBindVertexArray(mb.vao);
    glDrawElementsInstanced(GL_TRIANGLES, mb.index_count, GL_UNSIGNED_INT, nullptr, 1);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Renderer::draw_grid(const render::Frame& f, const Mat4& view_proj) {
  if (!f.grid) return;
  // A square around the camera reaching as far as anything can be seen through the fog.
  float extent = f.camera.far_plane;
  if (f.fog_end > f.fog_start) extent = std::min(extent, f.fog_end);
  extent = std::max(extent, 20.0f);
  const float cx = f.camera.position.x, cz = f.camera.position.z;
  const float quad[] = {cx - extent, 0, cz - extent, cx + extent, 0, cz - extent, cx + extent, 0, cz + extent,
                        cx - extent, 0, cz - extent, cx + extent, 0, cz + extent, cx - extent, 0, cz + extent};
  glUseProgram(grid_program_);
  glUniformMatrix4fv(uniform(grid_program_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3f(uniform(grid_program_, "u_line_color"), 0.1f, 0.12f, 0.15f);
  set_fog_uniforms(grid_program_, f);
  glBindVertexArray(grid_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, grid_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  // Pulled toward the camera so it wins over a floor mesh lying at y = 0.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// The sprite batch in scratch_ (particles, blob shadows: position, uv, colour) uploaded and the
// state set for drawing it: depth-tested, not depth-written, blended over what is there.
void Renderer::begin_sprites(const render::Frame& f, const Mat4& view_proj) {
  glUseProgram(particle_program_);
  glUniformMatrix4fv(uniform(particle_program_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  set_fog_uniforms(particle_program_, f);
  glBindVertexArray(particle_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
               GL_STREAM_DRAW);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Written alpha only steers the blend; the target keeps its own (opaque) alpha.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

void Renderer::draw_particles(const render::Frame& f, const Mat4& view, const Mat4& view_proj) {
  if (f.particles.empty()) return;
  // The view's first two rows are the camera's right and up in world space.
  const Vec3 right(view[0][0], view[1][0], view[2][0]);
  const Vec3 up(view[0][1], view[1][1], view[2][1]);
  scratch_.clear();
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (const render::ParticleEmitter& e : f.particles) {
    for (int i = 0; i < kSpritesPerEmitter; ++i) {
      const Sprite s = sprite_at(e, i);
      if (s.color.a <= 0.004f || s.half_size <= 0) continue;
      for (const auto& c : corners) {
        const Vec3 p = s.centre + (right * c[0] + up * c[1]) * s.half_size;
        scratch_.insert(scratch_.end(), {p.x, p.y, p.z, 0.5f * (c[0] + 1), 0.5f * (c[1] + 1), s.color.r, s.color.g,
                                         s.color.b, s.color.a});
      }
    }
  }
  if (scratch_.empty()) return;
  begin_sprites(f, view_proj);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(scratch_.size() / 9));
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void Renderer::draw_lines(const render::Frame& f, const Mat4& view_proj) {
  if (f.debug_lines.empty()) return;
  scratch_.clear();
  for (const render::Line& l : f.debug_lines) {
    for (const Vec3& p : {l.from, l.to})
      scratch_.insert(scratch_.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
  }
  glUseProgram(line_program_);
  glUniformMatrix4fv(uniform(line_program_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glBindVertexArray(line_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
               GL_STREAM_DRAW);
  // Debug drawing shows through everything: colliders and paths hide inside the meshes.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(scratch_.size() / 7));
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace dh::engine
