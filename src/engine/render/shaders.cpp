#include "engine/render/shaders.h"

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_api.h"

namespace dh::engine::shaders {

namespace {

// Fog is linear in the distance from the camera; fog_end <= fog_start turns it off.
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
layout(location = 11) in float i_material;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec4 v_color;
out float v_emissive;
out float v_material;
void main() {
  vec4 world = i_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_local = a_position;
  v_normal = i_normal_matrix * a_normal;
  v_color = i_color;
  v_emissive = i_emissive;
  v_material = i_material;
  gl_Position = u_view_proj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec4 v_color;
in float v_emissive;
in float v_material;
uniform vec3 u_to_light;
uniform vec3 u_ambient;
uniform mediump sampler2DArray u_surfaces;
out vec4 o_color;
// A surface's texture laid on in world units, so a long road and a small crate show the same
// grain; the designer's colour stays its average.
vec3 surface(vec3 n) {
  int m = int(v_material + 0.5);
  if (m == 0) return vec3(1.0);
  vec3 a = abs(n);
  vec2 uv = a.y > max(a.x, a.z) ? v_world.xz : (a.x > a.z ? v_world.zy : v_world.xy);
  float layer = m <= 2 ? 0.0 : (m == 3 ? 1.0 : 2.0);
  float repeat = m == 4 ? 3.0 : 4.0;  // world units per tile
  vec3 t = texture(u_surfaces, vec3(uv / repeat, layer)).rgb * 1.25;
  if (m == 2) {
    // Lane paint: edge lines and a dashed centre line across the strip's width.
    float x = v_local.x;
    float w = max(fwidth(x), 1e-4);
    float edge = 1.0 - smoothstep(0.0, 1.5 * w, abs(abs(x) - 0.44) - 0.015);
    float centre = (1.0 - smoothstep(0.0, 1.5 * w, abs(x) - 0.012)) * step(0.45, fract(v_world.z / 5.0));
    t = mix(t, vec3(3.5), clamp(max(edge, centre), 0.0, 1.0) * step(0.9, a.y));
  }
  return t;
}
void main() {
  vec3 n = normalize(v_normal);
  float diffuse = max(dot(n, u_to_light), 0.0);
  // Ambient fills what the sun misses and the sun tops it up to full colour, so faces turned
  // to the light show the designer's colour and no face goes black. A little more ambient
  // from above than below keeps boxes' sides apart from their tops and bottoms.
  float hemisphere = 0.85 + 0.15 * n.y;
  vec3 albedo = v_color.rgb * surface(n);
  vec3 lit = albedo * (u_ambient * hemisphere + (vec3(1.0) - u_ambient) * diffuse);
  vec3 c = mix(lit, v_color.rgb, v_emissive);
  o_color = vec4(mix(u_fog_color, c, fog_visibility(v_world)), v_color.a);
}
)";

// glTF models: four joints a vertex, the model's palette in a uniform array (a browser's GL
// has no buffer textures), the base-colour texture with a tint mixed over it.
constexpr const char* kSkinnedVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in uvec4 a_joints;
layout(location = 4) in vec4 a_weights;
uniform mat4 u_joints[64];  // with the figure's placement in the world taken in
uniform mat4 u_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  mat4 skin = a_weights.x * u_joints[a_joints.x] + a_weights.y * u_joints[a_joints.y] +
              a_weights.z * u_joints[a_joints.z] + a_weights.w * u_joints[a_joints.w];
  vec4 world = skin * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(skin) * a_normal;
  v_uv = a_uv;
  gl_Position = u_view_proj * world;
}
)";

constexpr const char* kSkinnedFs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform mediump sampler2D u_texture;
uniform vec4 u_tint;
uniform float u_flash;
uniform vec3 u_to_light;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  vec3 base = texture(u_texture, v_uv).rgb;
  // A tint keeps the texture's light and shade and takes its hue: a blue fighter, a zombie's
  // grey-green skin.
  float luma = dot(base, vec3(0.3, 0.55, 0.15));
  base = mix(base, u_tint.rgb * luma * 1.6, u_tint.a);
  vec3 n = normalize(v_normal);
  float diffuse = max(dot(n, u_to_light), 0.0);
  float hemisphere = 0.85 + 0.15 * n.y;
  vec3 lit = base * (u_ambient * hemisphere + (vec3(1.0) - u_ambient) * diffuse);
  lit = mix(lit, vec3(1.0), u_flash);
  o_color = vec4(mix(u_fog_color, lit, fog_visibility(v_world)), 1.0);
}
)";

constexpr const char* kSkyVs = R"(
uniform mat4 u_inverse_view_proj;  // of the camera's rotation only
uniform vec2 u_corners[9];         // the part of the screen above the horizon, as triangles
out vec4 v_direction;
void main() {
  vec2 p = u_corners[gl_VertexID];
  // The view direction before its divide is linear across the screen, so it is worked out at
  // the corners and interpolated instead of once a pixel.
  v_direction = u_inverse_view_proj * vec4(p, 1.0, 1.0);
  // On the far plane: drawn after the solid meshes, it only colours pixels nothing covers.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in vec4 v_direction;
uniform vec3 u_top;
uniform vec3 u_bottom;
out vec4 o_color;
void main() {
  vec3 dir = normalize(v_direction.xyz / v_direction.w);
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

}  // namespace

const Source kMesh{kMeshVs, kMeshFs, true};
const Source kSkinned{kSkinnedVs, kSkinnedFs, true};
const Source kSky{kSkyVs, kSkyFs, false};
const Source kGrid{kGridVs, kGridFs, true};
const Source kParticle{kParticleVs, kParticleFs, true};
const Source kLine{kLineVs, kLineFs, false};

unsigned link_program(const Source& source, std::string* error) {
  const std::string header = kGlslHeader;
  const std::string fog = source.fog ? kFogGlsl : "";
  GLuint v = compile_shader(GL_VERTEX_SHADER, header + source.vertex, error);
  if (!v) return 0;
  GLuint f = compile_shader(GL_FRAGMENT_SHADER, header + fog + source.fragment, error);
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

int uniform(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

void set_fog_uniforms(unsigned program, const render::Frame& f) {
  glUniform3fv(uniform(program, "u_camera"), 1, glm::value_ptr(f.camera.position));
  glUniform3f(uniform(program, "u_fog_color"), f.fog.r, f.fog.g, f.fog.b);
  glUniform2f(uniform(program, "u_fog_range"), f.fog_start, f.fog_end);
}

}  // namespace dh::engine::shaders
