// glTF models drawn skinned on the GPU, and the soft shadows that put figures on the ground.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>
#include <iterator>

#include "engine/render/gl_api.h"
#include "engine/render/meshes.h"
#include "engine/render/model.h"
#include "engine/render/model_culling.h"
#include "engine/render/model_lod.h"
#include "engine/render/renderer.h"
#include "engine/render/shaders.h"

namespace dh::engine {

using shaders::set_fog_uniforms;
using shaders::uniform;

// Uploads each glTF model to the GPU once and then draws the frame's posed figures and their
// ground shadows. gpu_model() builds the buffers on a model's first use and keeps them in
// gpu_models_; draw_models() sorts the figures, puts each one's placement into its joint matrices,
// picks a level of detail and issues the draw calls. The level indexes both stats_.figures and
// GpuModel::levels, so the two must have the same length, which the assertion enforces.
// draw_shadows() is separate and shares the sprite buffers and scratch_ instead.
static_assert(std::size(render::DrawStats{}.figures) == 1 + kModelLods, "a count for each level of detail");

// Entries are keyed by the model's address. The shared_ptr stored in each entry keeps that address
// from being reused by another model while the entry exists. References into a std::map survive
// later insertions, so a caller may hold the result while other models are added.
const Renderer::GpuModel& Renderer::gpu_model(const std::shared_ptr<const Model>& m) {
  auto it = gpu_models_.find(m.get());
  if (it != gpu_models_.end()) return it->second;
  GpuModel g;
  g.model = m;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(ModelVertex)), m->vertices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = sizeof(ModelVertex);
  auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribIPointer(3, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(ModelVertex, joints)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, weights)));
  // Every level's closed-surface run, then its other run, one level after another.
  const ModelLods lods = build_model_lods(*m);
  const std::vector<Vec3> placed = rest_positions(*m);
  const std::vector<uint32_t> corners = corners_by_place(placed);
  std::vector<uint32_t> indices, both_sides;
  for (int level = 0; level <= kModelLods; ++level) {
    const std::vector<ModelPart>& parts = level == 0 ? m->parts : lods.levels[level - 1].parts;
    const uint32_t* source = level == 0 ? m->indices.data() : lods.indices.data();
    // Suppose indices already holds 300 entries and a level has two parts, with 12 and 6 closed
    // indices and 3 and 9 others. The culled run starts at 300 with count 18 and its parts start
    // at 300 and 312. The other run starts at 318 with count 12 and its parts start at 318 and
    // 321.
    GpuModel::Run& culled = g.levels[level][0];
    GpuModel::Run& whole = g.levels[level][1];
    culled.first = uint32_t(indices.size());
    both_sides.clear();
    for (const ModelPart& p : parts) {
      const uint32_t* tri = source + p.first_index;
      const std::vector<uint8_t> closed = closed_surface_triangles(placed, corners, tri, p.index_count);
      ModelPart c = p, o = p;
      c.first_index = uint32_t(indices.size());
      o.first_index = uint32_t(both_sides.size());
      for (size_t t = 0; t < closed.size(); ++t) {
        std::vector<uint32_t>& to = closed[t] ? indices : both_sides;
        to.insert(to.end(), tri + t * 3, tri + t * 3 + 3);
      }
      // A part with no triangles in one of the runs is still added there with a count of 0, so
      // position i means the same part in both runs and matches bit i of SkinnedInstance::hidden.
      c.index_count = uint32_t(indices.size()) - c.first_index;
      o.index_count = uint32_t(both_sides.size()) - o.first_index;
      culled.parts.push_back(std::move(c));
      whole.parts.push_back(std::move(o));
    }
    culled.count = uint32_t(indices.size()) - culled.first;
    whole.first = uint32_t(indices.size());
    whole.count = uint32_t(both_sides.size());
    // These offsets were relative to both_sides, because the start of the second run is known only
    // once the level's culled run is complete.
    for (ModelPart& o : whole.parts) o.first_index += whole.first;
    indices.insert(indices.end(), both_sides.begin(), both_sides.end());
  }
  // The vertex array records this binding, so it must happen while g.vao is bound. Drawing then
  // needs only the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
  if (const std::vector<unsigned char> rgba = decode_texture(*m); !rgba.empty()) {
    glGenTextures(1, &g.texture);
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m->texture_width, m->texture_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    // The characters' textures are palettes: each face takes its colour from one cell of flat
    // or gently graded colour, so the nearest texel looks the same as a filtered one and costs
    // a software renderer a quarter of the texel reads. The nearest mip level keeps a far
    // figure's reads close together.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return gpu_models_.emplace(m.get(), std::move(g)).first->second;
}

void Renderer::draw_models(const render::Frame& f, const Mat4& view_proj) {
  if (f.skinned.empty()) return;
  // Nearest first, so a software renderer skips shading what a nearer figure hides.
  model_order_.clear();
  const Vec3 eye = f.camera.position;
  for (const render::SkinnedInstance& s : f.skinned) {
    if (!s.model) continue;
    const Vec3 d = Vec3(s.world[3]) - eye;
    // The squared distance gives the same order without a square root. The pointers refer into
    // f.skinned, so they are good only during this call.
    model_order_.push_back({glm::dot(d, d), &s});
  }
  // Figures at equal distance keep their order in the frame.
  std::stable_sort(model_order_.begin(), model_order_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The light direction is the way the light travels, so it is negated. A near-zero vector can't
  // be normalized and becomes light from straight above.
  const Vec3 to_light = glm::length(f.light_direction) > 1e-6f ? -glm::normalize(f.light_direction) : Vec3(0, 1, 0);
  glUseProgram(skinned_program_);
  glUniformMatrix4fv(uniform(skinned_program_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3fv(uniform(skinned_program_, "u_to_light"), 1, glm::value_ptr(to_light));
  glUniform3f(uniform(skinned_program_, "u_ambient"), f.ambient.r, f.ambient.g, f.ambient.b);
  glUniform1i(uniform(skinned_program_, "u_texture"), 0);
  set_fog_uniforms(skinned_program_, f);
  const int u_joints = uniform(skinned_program_, "u_joints");
  const int u_tint = uniform(skinned_program_, "u_tint"), u_flash = uniform(skinned_program_, "u_flash");
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  // Pixels a world unit spans at one unit from the camera, to tell how tall a figure stands
  // on screen.
  const float pixels_per_unit =
      0.5f * float(f.height) / std::tan(glm::radians(std::clamp(f.camera.fov_degrees, 1.0f, 179.0f)) * 0.5f);
  const Model* bound = nullptr;
  const GpuModel* g = nullptr;
  GLenum culling = GL_NONE;  // the front face while back faces are culled
  for (const auto& [distance2, s] : model_order_) {
    const Model& m = *s->model;
    const size_t joints = m.palette_nodes.size();
    // A figure whose joint range runs past the end of f.joints is skipped before anything is read
    // from it.
    if (s->first_joint + joints > f.joints.size()) continue;
    if (bound != &m) {
      g = &gpu_model(s->model);
      glBindVertexArray(g->vao);
      glBindTexture(GL_TEXTURE_2D, g->texture ? g->texture : white_texture_);
      bound = &m;
    }
    // The placement goes into the joints here, once a joint, instead of once a vertex.
    joints_.resize(joints);
    // The joint matrix applies first and the placement second, so the order of this product
    // matters.
    for (size_t j = 0; j < joints; ++j) joints_[j] = s->world * f.joints[s->first_joint + j];
    glUniformMatrix4fv(u_joints, static_cast<GLsizei>(joints), GL_FALSE, glm::value_ptr(joints_[0]));
    glUniform4f(u_tint, s->tint.r, s->tint.g, s->tint.b, s->tint.a);
    glUniform1f(u_flash, s->flash);
    // The longest axis stands for the whole scale, so an unevenly scaled figure may be judged
    // larger than it is, but not smaller.
    const float scale =
        std::max({glm::length(Vec3(s->world[0])), glm::length(Vec3(s->world[1])), glm::length(Vec3(s->world[2]))});
    Vec3 lo, hi;
    m.shown_bounds(s->hidden, &lo, &hi);
    const Vec3 centre = Vec3(s->world * Vec4((lo + hi) * 0.5f, 1));
    const Vec3 size = (hi - lo) * scale;
    const float reach = std::max({size.x, size.y, size.z});
    const float distance = std::max(glm::distance(centre, eye), 1e-3f);
    // With a height of 720 and a 60 degree view, pixels_per_unit is 360 / tan(30°), about 624. A
    // figure reaching 2 units at distance 10 then counts as about 125 pixels.
    const int level = model_lod_for(reach * pixels_per_unit / distance);
    ++stats_.figures[level];
    // The engine's view turns a model's counter-clockwise faces clockwise on screen, and a
    // mirrored placement turns them back.
    const GLenum front = glm::determinant(glm::mat3(s->world)) > 0 ? GL_CW : GL_CCW;
    for (int side = 0; side < 2; ++side) {
      const GpuModel::Run& run = g->levels[level][side];
      if (run.count == 0) continue;
      const GLenum cull = side == 0 ? front : GL_NONE;
      // culling mirrors the GL state, so consecutive runs with the same need make no state calls.
      // It starts at GL_NONE, which relies on face culling being off on entry.
      if (cull != culling) {
        if (cull == GL_NONE) {
          glDisable(GL_CULL_FACE);
        } else {
          if (culling == GL_NONE) glEnable(GL_CULL_FACE);
          glFrontFace(cull);
        }
        culling = cull;
      }
      if (s->hidden == 0) {
        stats_.model_triangles += run.count / 3;
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(run.first) * sizeof(uint32_t)));
        continue;
      }
      // Runs of shown parts go in one call each.
      const std::vector<ModelPart>& parts = run.parts;
      // With five parts and only bit 2 set in hidden, parts 0 and 1 go in one call and parts 3 and
      // 4 in another. Merging works because neighbouring parts are contiguous in the index buffer.
      // Parts from 64 on have no bit and are always shown; the check also avoids an undefined
      // shift.
      size_t i = 0;
      while (i < parts.size()) {
        if (i < 64 && (s->hidden >> i & 1)) {
          ++i;
          continue;
        }
        const uint32_t first = parts[i].first_index;
        uint32_t count = 0;
        while (i < parts.size() && !(i < 64 && (s->hidden >> i & 1))) count += parts[i++].index_count;
        // The count is 0 when the shown parts have all their triangles in the other run.
        if (count)
          glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
        stats_.model_triangles += count / 3;
      }
    }
  }
  // Leaves culling off and the winding at GL's default for the passes that follow.
  if (culling != GL_NONE) glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
}

void Renderer::draw_shadows(const render::Frame& f, const Mat4& view_proj) {
  if (f.shadows.empty()) return;
  // Flat sprites on the ground in the particle format, dark and fading out to their rim.
  scratch_.clear();
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  // Each corner is nine floats: position, texture coordinates, then black with the strength as
  // alpha, matching the layout init() gives particle_vao_. A shadow at (2, 0, 3) with radius 0.5
  // spans x 1.5 to 2.5 and z 2.5 to 3.5, and adds 54 floats for six vertices.
  for (const render::BlobShadow& b : f.shadows)
    for (const auto& c : corners)
      scratch_.insert(scratch_.end(), {b.position.x + c[0] * b.radius, b.position.y, b.position.z + c[1] * b.radius,
                                       0.5f * (c[0] + 1), 0.5f * (c[1] + 1), 0, 0, 0, b.strength});
  begin_sprites(f, view_proj);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The negative offset pulls only the depth values towards the viewer, so a shadow level with the
  // ground doesn't flicker against it.
  glPolygonOffset(-2, -2);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(scratch_.size() / 9));
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

}  // namespace dh::engine
