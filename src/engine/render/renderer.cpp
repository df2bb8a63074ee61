#include "engine/render/renderer.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <stb/stb_image.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <iterator>
#include <numbers>
#include <string_view>

#include "engine/render/textures.h"

namespace dh::engine {

namespace {

using render::Mesh;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLabelFullSizeDistance = 10.0f;  // world units: nearer labels keep their size
constexpr float kSmallestLabel = 8.0f;           // pixels: smaller ones are not drawn

// ---------------------------------------------------------------------------------------------
// Shaders. Fog is linear in the distance from the camera; fog_end <= fog_start turns it off.

constexpr const char* kFogGlsl = R"(
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;  // start, end (world units)
float fog_visibility(vec3 world) {
  if (u_fog_range.y <= u_fog_range.x) return 1.0;
  float d = distance(world, u_camera);
  return clamp((u_fog_range.y - d) / (u_fog_range.y - u_fog_range.x), 0.0, 1.0);
}
)";

constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in mat4 i_model;
layout(location = 6) in mat3 i_normal_matrix;
layout(location = 9) in vec4 i_color;
layout(location = 10) in float i_emissive;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out float v_emissive;
void main() {
  vec4 world = i_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = i_normal_matrix * a_normal;
  v_color = i_color;
  v_emissive = i_emissive;
  gl_Position = u_view_proj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in float v_emissive;
uniform vec3 u_to_light;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  float diffuse = max(dot(n, u_to_light), 0.0);
  // Ambient fills what the sun misses and the sun tops it up to full colour, so faces turned
  // to the light show the designer's colour and no face goes black. A little more ambient
  // from above than below keeps boxes' sides apart from their tops and bottoms.
  float hemisphere = 0.85 + 0.15 * n.y;
  vec3 lit = v_color.rgb * (u_ambient * hemisphere + (vec3(1.0) - u_ambient) * diffuse);
  vec3 c = mix(lit, v_color.rgb, v_emissive);
  o_color = vec4(mix(u_fog_color, c, fog_visibility(v_world)), v_color.a);
}
)";

constexpr const char* kSkyVs = R"(
out vec2 v_ndc;
void main() {
  // One triangle that covers the whole screen.
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_ndc = p;
  // On the far plane: drawn after the solid meshes, it only colours pixels nothing covers.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in vec2 v_ndc;
uniform mat4 u_inverse_view_proj;  // of the camera's rotation only
uniform vec3 u_top;
uniform vec3 u_bottom;
out vec4 o_color;
void main() {
  vec4 p = u_inverse_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w);
  // The horizon and everything below it take the bottom colour, so far geometry fogs into it.
  float t = clamp(dir.y / 0.6, 0.0, 1.0);
  o_color = vec4(mix(u_bottom, u_top, sqrt(t)), 1.0);
}
)";

constexpr const char* kGridVs = R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_view_proj;
out vec3 v_world;
void main() {
  v_world = a_position;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

constexpr const char* kGridFs = R"(
in vec3 v_world;
uniform vec3 u_line_color;
out vec4 o_color;
float lines(vec2 c, float width_pixels) {
  vec2 w = max(fwidth(c), vec2(1e-5));
  vec2 g = abs(fract(c - 0.5) - 0.5) / (w * width_pixels);
  return 1.0 - min(min(g.x, g.y), 1.0);
}
void main() {
  vec2 c = v_world.xz;
  vec2 w = fwidth(c);
  // Thin 1-unit lines fade out where they would shimmer; every 10th line stays.
  float minor = lines(c, 1.0) * (1.0 - smoothstep(0.15, 0.5, max(w.x, w.y)));
  float major = lines(c / 10.0, 1.5);
  float a = max(minor * 0.3, major * 0.55) * fog_visibility(v_world);
  o_color = vec4(u_line_color, a);
}
)";

constexpr const char* kParticleVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_world = a_position;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

constexpr const char* kParticleFs = R"(
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  float d = length(v_uv * 2.0 - 1.0);
  float a = clamp(1.0 - d, 0.0, 1.0);
  // Premultiplied: the sprite adds its light and hides part of what is behind it (alpha),
  // so a fireball still reads red against a bright sky instead of washing out to white.
  float k = v_color.a * a * a * fog_visibility(v_world);
  o_color = vec4(v_color.rgb * k, k * 0.75);
}
)";

constexpr const char* kLineVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

constexpr const char* kLineFs = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

GLuint compile_shader(GLenum type, const std::string& source, std::string* error) {
  GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader compile failed: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link_program(const char* vs, const char* fs, bool with_fog, std::string* error) {
  const std::string header = "#version 330 core\n";
  const std::string fog = with_fog ? kFogGlsl : "";
  GLuint v = compile_shader(GL_VERTEX_SHADER, header + vs, error);
  if (!v) return 0;
  GLuint f = compile_shader(GL_FRAGMENT_SHADER, header + fog + fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("shader link failed: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

GLint uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

void set_fog_uniforms(GLuint program, const render::Frame& f) {
  glUniform3fv(uniform(program, "u_camera"), 1, glm::value_ptr(f.camera.position));
  glUniform3f(uniform(program, "u_fog_color"), f.fog.r, f.fog.g, f.fog.b);
  glUniform2f(uniform(program, "u_fog_range"), f.fog_start, f.fog_end);
}

// ---------------------------------------------------------------------------------------------
// Built-in meshes: position and normal per vertex, centred on the origin, one unit across.

struct MeshData {
  std::vector<float> vertices;  // x y z nx ny nz
  std::vector<uint32_t> indices;

  uint32_t add(Vec3 p, Vec3 n) {
    const uint32_t i = static_cast<uint32_t>(vertices.size() / 6);
    vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    return i;
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { indices.insert(indices.end(), {a, b, c, a, c, d}); }
};

constexpr int kSegments = 16;  // around the y axis: low-poly, still round enough to read

MeshData make_cube() {
  MeshData m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    const Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const Vec3 v = glm::cross(n, u);
    const Vec3 c = n * 0.5f;
    const uint32_t a = m.add(c - u * 0.5f - v * 0.5f, n);
    const uint32_t b = m.add(c + u * 0.5f - v * 0.5f, n);
    const uint32_t d = m.add(c + u * 0.5f + v * 0.5f, n);
    const uint32_t e = m.add(c - u * 0.5f + v * 0.5f, n);
    m.quad(a, b, d, e);
  }
  return m;
}

// Rings of latitude from the top pole to the bottom one; the upper half is lifted by `stretch`
// and the lower half lowered by it, which turns a sphere into a capsule.
MeshData make_round(int rings, float stretch) {
  MeshData m;
  std::vector<std::pair<float, float>> ring_list;  // polar angle, y offset
  for (int r = 0; r <= rings / 2; ++r) ring_list.push_back({kPi * r / rings, stretch});
  for (int r = rings / 2; r <= rings; ++r) ring_list.push_back({kPi * r / rings, -stretch});
  if (stretch == 0) ring_list.erase(ring_list.begin() + rings / 2);  // no duplicate equator
  const uint32_t per_ring = kSegments + 1;
  for (const auto& [theta, offset] : ring_list) {
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2 * kPi * s / kSegments;
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      m.add(n * 0.5f + Vec3(0, offset, 0), n);
    }
  }
  for (uint32_t r = 0; r + 1 < ring_list.size(); ++r) {
    for (uint32_t s = 0; s < kSegments; ++s) {
      const uint32_t a = r * per_ring + s, b = a + 1, c = a + per_ring + 1, d = a + per_ring;
      m.quad(a, b, c, d);
    }
  }
  return m;
}

void add_cap(MeshData& m, float y, Vec3 n) {
  const uint32_t centre = m.add({0, y, 0}, n);
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * s / kSegments, a1 = 2 * kPi * (s + 1) / kSegments;
    const uint32_t p0 = m.add({0.5f * std::cos(a0), y, 0.5f * std::sin(a0)}, n);
    const uint32_t p1 = m.add({0.5f * std::cos(a1), y, 0.5f * std::sin(a1)}, n);
    m.indices.insert(m.indices.end(), {centre, p0, p1});
  }
}

MeshData make_cylinder() {
  MeshData m;
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * s / kSegments, a1 = 2 * kPi * (s + 1) / kSegments;
    const Vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
    const uint32_t a = m.add(n0 * 0.5f + Vec3(0, -0.5f, 0), n0);
    const uint32_t b = m.add(n1 * 0.5f + Vec3(0, -0.5f, 0), n1);
    const uint32_t c = m.add(n1 * 0.5f + Vec3(0, 0.5f, 0), n1);
    const uint32_t d = m.add(n0 * 0.5f + Vec3(0, 0.5f, 0), n0);
    m.quad(a, b, c, d);
  }
  add_cap(m, 0.5f, {0, 1, 0});
  add_cap(m, -0.5f, {0, -1, 0});
  return m;
}

MeshData make_cone() {
  MeshData m;
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * s / kSegments, a1 = 2 * kPi * (s + 1) / kSegments;
    const float mid = 0.5f * (a0 + a1);
    // Radius 0.5 over height 1: the side leans so its normal is (cos, 0.5, sin), normalised.
    auto side = [](float a) { return glm::normalize(Vec3(std::cos(a), 0.5f, std::sin(a))); };
    const uint32_t p0 = m.add({0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)}, side(a0));
    const uint32_t p1 = m.add({0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)}, side(a1));
    const uint32_t apex = m.add({0, 0.5f, 0}, side(mid));
    m.indices.insert(m.indices.end(), {p0, p1, apex});
  }
  add_cap(m, -0.5f, {0, -1, 0});
  return m;
}

MeshData make_plane() {
  MeshData m;
  const Vec3 n(0, 1, 0);
  m.quad(m.add({-0.5f, 0, -0.5f}, n), m.add({0.5f, 0, -0.5f}, n), m.add({0.5f, 0, 0.5f}, n),
         m.add({-0.5f, 0, 0.5f}, n));
  return m;
}

MeshData make_mesh(Mesh mesh) {
  switch (mesh) {
    case Mesh::Cube:
      return make_cube();
    case Mesh::Sphere:
      return make_round(10, 0);
    case Mesh::Capsule:
      return make_round(10, 0.5f);
    case Mesh::Cylinder:
      return make_cylinder();
    case Mesh::Plane:
      return make_plane();
    case Mesh::Cone:
      return make_cone();
  }
  return make_cube();
}

// Per-instance attributes: model matrix, normal matrix, colour, emissive flag.
constexpr int kInstanceFloats = 16 + 9 + 4 + 1;

// The six planes of a view-projection (Gribb and Hartmann), for culling bounding spheres.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    const Mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (Vec4& p : planes) p /= std::max(glm::length(Vec3(p)), 1e-12f);
  }
  /// Whether a sphere (world units) is at least partly inside.
  bool touches(Vec3 c, float r) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

void append_instance(std::vector<float>& out, const render::MeshInstance& m) {
  const glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(m.model));
  const float* model = glm::value_ptr(m.model);
  const float* nm = glm::value_ptr(normal_matrix);
  out.insert(out.end(), model, model + 16);
  out.insert(out.end(), nm, nm + 9);
  out.insert(out.end(), {m.color.r, m.color.g, m.color.b, m.color.a, m.emissive ? 1.0f : 0.0f});
}

// ---------------------------------------------------------------------------------------------
// Particles: every sprite's path is a pure function of (seed, sprite, age), so effects look
// different from one another yet never flicker between frames, and the game's random stream
// is never touched.

constexpr int kSpritesPerEmitter = 36;

uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float random01(int seed, int sprite, int channel) {
  const uint32_t h =
      hash32(static_cast<uint32_t>(seed) * 0x9e3779b1u ^ hash32(static_cast<uint32_t>(sprite) * 0x85ebca77u + channel));
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

struct Sprite {
  Vec3 centre;
  float half_size;  // world units
  Vec4 color;       // rgb and strength
};

Sprite sprite_at(const render::ParticleEmitter& e, int i) {
  const Vec3 tint(e.color.r, e.color.g, e.color.b);
  if (i == 0) {
    // A steady, gently pulsing core marks where the effect is.
    const float pulse = 0.9f + 0.1f * std::sin(e.age * 20.0f + static_cast<float>(e.seed));
    return {e.position, e.radius * 0.8f * pulse, Vec4(glm::mix(Vec3(1), tint, 0.7f), 0.7f * e.color.a)};
  }
  const float z = 2 * random01(e.seed, i, 0) - 1;
  const float phi = 2 * kPi * random01(e.seed, i, 1);
  const float r = std::sqrt(std::max(0.0f, 1 - z * z));
  const Vec3 dir(r * std::cos(phi), z, r * std::sin(phi));
  const float life = 0.4f + 0.4f * random01(e.seed, i, 2);  // seconds
  float t = e.age / life + random01(e.seed, i, 3);
  t -= std::floor(t);
  const float reach = e.radius * (0.35f + 0.65f * random01(e.seed, i, 4));
  // Sprites fly out from the centre and drift up a little, like sparks and smoke.
  const Vec3 centre = e.position + dir * reach * t + Vec3(0, e.radius * 0.6f * t * t, 0);
  const float half = e.radius * (0.3f + 0.5f * random01(e.seed, i, 5)) * (1 - 0.6f * t);
  // White-hot when born, the effect's colour as it cools.
  const Vec3 rgb = glm::mix(Vec3(1), tint, std::clamp(0.6f + 1.5f * t, 0.0f, 1.0f));
  return {centre, half, Vec4(rgb, 0.8f * e.color.a * std::pow(1 - t, 1.2f))};
}

// ---------------------------------------------------------------------------------------------
// GUI helpers.

ImU32 to_u32(const Color& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

// Draws text centred on `centre`, each line centred on its own.
void centred_text(ImDrawList& dl, ImFont* font, float size, Vec2 centre, ImU32 col, std::string_view text,
                  bool shadow) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  ImFont* measure = font ? font : ImGui::GetFont();
  const float line_height = size;
  float y = centre.y - 0.5f * line_height * static_cast<float>(lines.size());
  for (std::string_view line : lines) {
    const ImVec2 ext = measure->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size());
    // Whole pixels keep small text crisp.
    const ImVec2 pos(std::round(centre.x - 0.5f * ext.x), std::round(y));
    if (shadow) {
      dl.AddText(font, size, ImVec2(pos.x + 1, pos.y + 1), IM_COL32(0, 0, 0, 150), line.data(),
                 line.data() + line.size());
    }
    dl.AddText(font, size, pos, col, line.data(), line.data() + line.size());
    y += line_height;
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------------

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
  mesh_program_ = link_program(kMeshVs, kMeshFs, true, error);
  sky_program_ = link_program(kSkyVs, kSkyFs, false, error);
  grid_program_ = link_program(kGridVs, kGridFs, true, error);
  particle_program_ = link_program(kParticleVs, kParticleFs, true, error);
  line_program_ = link_program(kLineVs, kLineFs, false, error);
  if (!mesh_program_ || !sky_program_ || !grid_program_ || !particle_program_ || !line_program_) return false;

  glGenBuffers(1, &instance_vbo_);
  for (int i = 0; i < 6; ++i) {
    const MeshData data = make_mesh(static_cast<Mesh>(i));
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
    const int layout[][3] = {{2, 0, 4},  {3, 4, 4},  {4, 8, 4},  {5, 12, 4}, {6, 16, 3},
                             {7, 19, 3}, {8, 22, 3}, {9, 25, 4}, {10, 29, 1}};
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
  if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
    if (error) *error = "OpenGL error " + std::to_string(err) + " while setting up the renderer";
    return false;
  }
  return true;
}

Renderer::~Renderer() {
  for (GLuint p : {mesh_program_, sky_program_, grid_program_, particle_program_, line_program_})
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

std::string check_font_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 12) return "is not a TrueType font (" + std::to_string(data.size()) + " bytes)";
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return "is not a TrueType font";
  if (stbtt_FindGlyphIndex(&info, 'A') == 0) return "has no Latin letters";
  return {};
}

void Renderer::add_fonts(ImFontAtlas& atlas) {
  namespace fs = std::filesystem;
  // The game's own copy first, then the system's (the fonts-dejavu-core package).
  const std::string candidates[] = {asset_root_ + "/fonts/DejaVuSans.ttf",
                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::string path;
  std::error_code ec;
  for (const std::string& c : candidates) {
    if (!fs::exists(c, ec)) continue;
    // A broken font file would stop Dear ImGui when it builds its atlas: check it first.
    if (const std::string why = check_font_file(c); !why.empty()) {
      report("font " + c + " " + why + "; skipping it");
      continue;
    }
    path = c;
    break;
  }
  fonts_.clear();
  if (path.empty()) {
    report("no usable DejaVuSans.ttf (looked for " + candidates[0] + " and " + candidates[1] +
           "); using Dear ImGui's built-in font");
    fonts_.push_back({13.0f, atlas.AddFontDefault()});
    return;
  }
  // A few baked sizes; text is drawn at the exact size asked for, scaled down from the nearest
  // larger bake so it stays sharp. The largest covers full-screen headlines (up to 110 pixels).
  for (float size : {16.0f, 24.0f, 36.0f, 60.0f, 112.0f}) {
    ImFontConfig config;
    config.OversampleH = size > 60 ? 1 : 2;
    if (ImFont* font = atlas.AddFontFromFileTTF(path.c_str(), size, &config)) fonts_.push_back({size, font});
  }
  if (fonts_.empty()) fonts_.push_back({13.0f, atlas.AddFontDefault()});
}

ImFont* Renderer::font_for(float pixels) const {
  if (fonts_.empty()) return nullptr;
  for (const auto& [size, font] : fonts_)
    if (size >= pixels - 0.01f) return font;
  return fonts_.back().second;
}

const Renderer::Texture& Renderer::texture(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  Texture& tex = textures_[name];
  // Scene loads refuse such a name; one set in play is drawn as the placeholder, never read
  // from outside the textures folder.
  if (const std::string bad = texture_name_problem(name); !bad.empty()) {
    report("texture \"" + name + "\" not loaded (" + bad + "); drawing a placeholder");
    return tex;
  }
  const std::string path = asset_root_ + "/textures/" + name + ".png";
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!pixels) {
    // Logged once: the failed load is cached like a good one.
    report("texture " + path + " not loaded (" +
           std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown") + "); drawing a placeholder");
    return tex;
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &tex.id);
  glBindTexture(GL_TEXTURE_2D, tex.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  stbi_image_free(pixels);
  return tex;
}

// ---------------------------------------------------------------------------------------------
// The world.

void Renderer::draw_world(const render::Frame& f, int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!f.has_camera) {
    glClearColor(f.clear.r, f.clear.g, f.clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  glClearColor(f.sky_bottom.r, f.sky_bottom.g, f.sky_bottom.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Closed meshes don't need culling, and leaving it off keeps mirrored (negative-scale)
  // objects and planes seen from below on screen.
  glDisable(GL_CULL_FACE);

  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const Mat4 view = view_matrix(f.camera);
  const Mat4 view_proj = projection_matrix(f.camera, aspect) * view;

  // Solid meshes first and the sky after them, depth-tested: a software renderer then shades
  // each sky pixel only where no mesh is, instead of the whole screen and the floor over it.
  draw_meshes(f, view_proj, false);
  draw_sky(f, view_proj);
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

void Renderer::draw_sky(const render::Frame& f, const Mat4& view_proj) {
  Mat4 rotation_only = view_proj * glm::translate(Mat4(1), f.camera.position);
  const Mat4 inverse = glm::inverse(rotation_only);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glUseProgram(sky_program_);
  glUniformMatrix4fv(uniform(sky_program_, "u_inverse_view_proj"), 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3f(uniform(sky_program_, "u_top"), f.sky_top.r, f.sky_top.g, f.sky_top.b);
  glUniform3f(uniform(sky_program_, "u_bottom"), f.sky_bottom.r, f.sky_bottom.g, f.sky_bottom.b);
  glBindVertexArray(empty_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

void Renderer::draw_meshes(const render::Frame& f, const Mat4& view_proj, bool translucent_pass) {
  const Vec3 to_light = glm::length(f.light_direction) > 1e-6f ? -glm::normalize(f.light_direction) : Vec3(0, 1, 0);
  glUseProgram(mesh_program_);
  glUniformMatrix4fv(uniform(mesh_program_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3fv(uniform(mesh_program_, "u_to_light"), 1, glm::value_ptr(to_light));
  glUniform3f(uniform(mesh_program_, "u_ambient"), f.ambient.r, f.ambient.g, f.ambient.b);
  set_fog_uniforms(mesh_program_, f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  auto is_translucent = [](const render::MeshInstance& m) { return m.color.a < 0.999f; };
  // Meshes wholly outside the view, or wholly past the end of the fog (where they would be
  // drawn in the fog colour exactly), are not sent at all.
  const Frustum frustum(view_proj);
  const bool fogged = f.fog_end > f.fog_start;
  auto visible = [&](const render::MeshInstance& m) {
    const Vec3 centre(m.model[3]);
    // Every built-in mesh fits in a sphere of radius 1 around its origin (the capsule is 2 tall).
    const float r =
        std::max({glm::length(Vec3(m.model[0])), glm::length(Vec3(m.model[1])), glm::length(Vec3(m.model[2]))});
    if (fogged && glm::distance(centre, f.camera.position) - r > f.fog_end) return false;
    return frustum.touches(centre, r);
  };
  if (!translucent_pass) {
    // Opaque meshes go in one instanced draw per mesh kind, nearest first: a software
    // renderer then skips shading what a nearer mesh already hides.
    const Vec3 eye = f.camera.position;
    std::vector<std::pair<float, const render::MeshInstance*>> order;
    for (int kind = 0; kind < 6; ++kind) {
      order.clear();
      for (const render::MeshInstance& m : f.meshes) {
        if (static_cast<int>(m.mesh) != kind || is_translucent(m) || !visible(m)) continue;
        const Vec3 d = Vec3(m.model[3]) - eye;
        order.push_back({glm::dot(d, d), &m});
      }
      std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      scratch_.clear();
      for (const auto& [distance2, m] : order) append_instance(scratch_, *m);
      if (scratch_.empty()) continue;
      glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
                   GL_STREAM_DRAW);
      glBindVertexArray(meshes_[kind].vao);
      glDrawElementsInstanced(GL_TRIANGLES, meshes_[kind].index_count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(scratch_.size() / kInstanceFloats));
    }
    return;
  }

  std::vector<const render::MeshInstance*> translucent;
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
  glUseProgram(mesh_program_);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  for (const render::MeshInstance* m : translucent) {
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

// ---------------------------------------------------------------------------------------------
// Labels and the GUI draw list.

void Renderer::draw_gui(const render::Frame& f, int width, int height, ImDrawList& dl) {
  if (f.has_camera) {
    for (const render::WorldLabel& l : f.world_labels) {
      Vec2 at;
      if (l.text.empty() || !project_to_screen(f.camera, width, height, l.position, &at)) continue;
      // Labels in the world shrink with distance like the figures they float over, and the
      // far ones fade out, so forty health texts down the road don't pile into one smear.
      const float size = world_label_pixels(l.size, glm::distance(l.position, f.camera.position));
      if (size <= 0) continue;
      Color c = l.color;
      c.a *= std::clamp((size - kSmallestLabel) / 4.0f, 0.0f, 1.0f);
      centred_text(dl, font_for(size), size, at, to_u32(c), l.text, true);
    }
  }
  for (const render::ScreenLabel& l : f.screen_labels) {
    if (l.text.empty()) continue;
    centred_text(dl, font_for(l.size), l.size, l.position, to_u32(l.color), l.text, true);
  }

  for (const gui::DrawCmd& cmd : f.gui) {
    if (cmd.clip.w <= 0 || cmd.clip.h <= 0) continue;  // clipped away entirely
    const ImVec2 a(cmd.rect.x, cmd.rect.y), b(cmd.rect.x + cmd.rect.w, cmd.rect.y + cmd.rect.h);
    dl.PushClipRect(ImVec2(cmd.clip.x, cmd.clip.y), ImVec2(cmd.clip.x + cmd.clip.w, cmd.clip.y + cmd.clip.h), true);
    // Buttons without a size of their own get text a thumb can read on a 200 x 100 button.
    const float size = cmd.font_size > 0                   ? static_cast<float>(cmd.font_size)
                       : cmd.kind == gui::DrawKind::Button ? 24.0f
                                                           : 16.0f;
    switch (cmd.kind) {
      case gui::DrawKind::Button: {
        const float rounding = std::min({8.0f, 0.5f * cmd.rect.w, 0.5f * cmd.rect.h});
        // Pressed sinks dark, hovered lifts, the keyboard's focus wears a ring in the text
        // colour: a button answers before it is clicked. The rectangle itself never moves.
        const ImU32 fill = cmd.held      ? IM_COL32(6, 7, 9, 235)
                           : cmd.hovered ? IM_COL32(44, 52, 66, 215)
                                         : IM_COL32(18, 20, 26, 190);
        dl.AddRectFilled(a, b, fill, rounding);
        const ImU32 border = cmd.held      ? IM_COL32(150, 156, 168, 220)
                             : cmd.hovered ? IM_COL32(255, 255, 255, 245)
                                           : IM_COL32(225, 230, 240, 200);
        // Inset so the 2-pixel border stays inside the rectangle.
        dl.AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), border, std::max(0.0f, rounding - 1), 0, 2.0f);
        if (cmd.focused) {
          const Color c = cmd.color;
          dl.AddRect(ImVec2(a.x + 5, a.y + 5), ImVec2(b.x - 5, b.y - 5), to_u32(Color{c.r, c.g, c.b, 0.9f}),
                     std::max(0.0f, rounding - 4), 0, 3.0f);
        }
        const Vec2 middle(cmd.rect.x + 0.5f * cmd.rect.w, cmd.rect.y + 0.5f * cmd.rect.h);
        if (cmd.hint.empty() || cmd.rect.h < 36) {
          centred_text(dl, font_for(size), size, middle, to_u32(cmd.color), cmd.text, false);
        } else {
          // The caption a little above the middle, the key below it, smaller and dimmer; both
          // shrink to fit a small button.
          const float caption = std::min(size, std::round(cmd.rect.h * 0.36f));
          const float small = std::max(11.0f, std::round(caption * 0.7f));
          centred_text(dl, font_for(caption), caption, Vec2(middle.x, middle.y - 0.4f * small), to_u32(cmd.color),
                       cmd.text, false);
          const Color c = cmd.color;
          centred_text(dl, font_for(small), small, Vec2(middle.x, middle.y + 0.45f * caption + 0.2f * small),
                       to_u32(Color{c.r, c.g, c.b, 0.6f * c.a}), "[" + cmd.hint + "]", false);
        }
        break;
      }
      case gui::DrawKind::Label:
        if (!cmd.text.empty() && cmd.style == "right") {
          // Right-aligned on one line (the interstitial's countdown beside its close button).
          const ImFont* font = font_for(size);
          const ImVec2 ext = (font ? font : ImGui::GetFont())
                                 ->CalcTextSizeA(size, FLT_MAX, 0, cmd.text.data(), cmd.text.data() + cmd.text.size());
          dl.AddText(font_for(size), size, ImVec2(std::round(b.x - ext.x), a.y), to_u32(cmd.color), cmd.text.data(),
                     cmd.text.data() + cmd.text.size());
        } else if (!cmd.text.empty()) {
          dl.AddText(font_for(size), size, a, to_u32(cmd.color), cmd.text.data(), cmd.text.data() + cmd.text.size(),
                     std::max(cmd.rect.w, 0.0f));
        }
        break;
      case gui::DrawKind::Box:
        if (cmd.style == "solid") {
          // Filled with the command's own colour (ad creatives, overlays).
          dl.AddRectFilled(a, b, to_u32(cmd.color));
        } else if (cmd.style == "circle" || cmd.style == "knob") {
          // The joystick's base and knob: discs filling the rectangle, in the command's colour.
          const float r = 0.5f * std::min(cmd.rect.w, cmd.rect.h);
          const ImVec2 c(cmd.rect.x + 0.5f * cmd.rect.w, cmd.rect.y + 0.5f * cmd.rect.h);
          dl.AddCircleFilled(c, r, to_u32(cmd.color), 48);
          dl.AddCircle(c, r - 1, cmd.style == "knob" ? IM_COL32(40, 44, 52, 200) : IM_COL32(255, 255, 255, 150), 48,
                       2.0f);
        } else if (cmd.texture.empty()) {
          dl.AddRectFilled(a, b, IM_COL32(0, 0, 0, 130), std::min({4.0f, 0.5f * cmd.rect.w, 0.5f * cmd.rect.h}));
        } else if (const Texture& tex = texture(cmd.texture); tex.id) {
          dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)), a, b);
        } else {
          // The texture is missing or broken: a magenta checkerboard that nobody mistakes for
          // the real picture (its file is named in the log).
          dl.PushClipRect(a, b, true);
          dl.AddRectFilled(a, b, IM_COL32(20, 20, 24, 240));
          const float cell = std::clamp(std::round(std::min(cmd.rect.w, cmd.rect.h) / 6.0f), 8.0f, 32.0f);
          for (float y = a.y; y < b.y; y += cell)
            for (float x = a.x + (int(std::round((y - a.y) / cell)) % 2 ? cell : 0.0f); x < b.x; x += 2 * cell)
              dl.AddRectFilled(ImVec2(x, y), ImVec2(x + cell, y + cell), IM_COL32(230, 0, 200, 240));
          dl.PopClipRect();
        }
        break;
    }
    dl.PopClipRect();
  }
}

}  // namespace dh::engine
