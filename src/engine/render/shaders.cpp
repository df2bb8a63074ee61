/*
 * Holds the GLSL for meshes, skinned models, the sky, the grid, particles and lines, and turns a
 * vertex and fragment pair into a linked GL program. link_program puts the shared header and the
 * caller's defines ahead of both stages, adds the fog function to the vertex stage where the
 * Source asks for it, and compiles each through compile_shader. A failure at any step returns 0,
 * passes on the driver's log if the caller gave a string for it, and deletes what was created so
 * far. Once a fogged program is in use, set_fog_uniforms supplies the plane its vertex stage
 * evaluates; the fragment stage clamps the interpolated result.
 */
#include "engine/render/shaders.h"

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_api.h"
#include "engine/render/renderer.h"

namespace dh::engine::shaders {

namespace {

// Fog grows with depth, the distance ahead of the camera along its view direction: an affine
// function of the world position, so worked out at a triangle's corners and interpolated it is
// exact at every pixel, and each fragment only clamps it. u_fog_plane holds the function (see
// set_fog_uniforms); with the fog off it gives 1 everywhere.
constexpr const char* kFogGlsl = R"(
uniform vec4 u_fog_plane;
float fog_visibility(vec3 world) { return dot(u_fog_plane, vec4(world, 1.0)); }
)";

// The lighting is worked out once a vertex, not once a pixel: with one directional light and
// no highlights the result is the same on flat faces and nearly so on the curved ones, and a
// software renderer's cost is in the pixels. The surface texture comes in three programs (see
// mesh_shading()), so a plain box samples no texture and only the road runs the lane paint.
constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in mat4 i_model;
layout(location = 6) in mat3 i_normal_matrix;
layout(location = 9) in vec4 i_color;
layout(location = 10) in float i_emissive;
layout(location = 11) in float i_material;
uniform mat4 u_view_proj;
uniform vec3 u_to_light;
uniform vec3 u_ambient;
out vec3 v_light;
out float v_fog;
flat out vec4 v_color;
#if SURFACE
out vec2 v_uv;
flat out float v_layer;
#endif
#if LANE
out float v_across;
out float v_along;
flat out float v_top;
#endif
void main() {
  vec4 world = i_model * vec4(a_position, 1.0);
  v_fog = fog_visibility(world.xyz);
  vec3 n = normalize(i_normal_matrix * a_normal);
  float diffuse = max(dot(n, u_to_light), 0.0);
  // Ambient fills what the sun misses and the sun tops it up to full colour, so faces turned
  // to the light show the designer's colour and no face goes black. A little more ambient
  // from above than below keeps boxes' sides apart from their tops and bottoms.
  float hemisphere = 0.85 + 0.15 * n.y;
  vec3 lit = u_ambient * hemisphere + (vec3(1.0) - u_ambient) * diffuse;
  // An emissive mesh shows its own colour whatever the light.
  v_light = mix(lit, vec3(1.0), i_emissive);
  v_color = i_color;
#if SURFACE
  int m = int(i_material + 0.5);
  v_layer = m <= 2 ? 0.0 : (m == 3 ? 1.0 : 2.0);
  float repeat = m == 4 ? 3.0 : 4.0;  // world units per tile
  // The texture is laid in world units on the world plane the face turns to most, so a long
  // road and a small crate show the same grain. The coordinates are affine in the position,
  // so they are worked out here and interpolated exactly.
  vec3 a = abs(n);
  bool top = a.y > max(a.x, a.z);
  v_uv = (top ? world.xz : (a.x > a.z ? world.zy : world.xy)) / repeat;
#endif
#if LANE
  v_across = a_position.x;
  v_along = world.z / 5.0;  // one dash and its gap
  v_top = top ? 1.0 : 0.0;
#endif
  gl_Position = u_view_proj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 v_light;
in float v_fog;
flat in vec4 v_color;
uniform vec3 u_fog_color;
#if SURFACE
in vec2 v_uv;
flat in float v_layer;
uniform mediump sampler2DArray u_surfaces;
#endif
#if LANE
in float v_across;
in float v_along;
flat in float v_top;
#endif
out vec4 o_color;
void main() {
  vec3 albedo = v_color.rgb;
#if SURFACE
  // The designer's colour stays the texture's average.
  vec3 t = texture(u_surfaces, vec3(v_uv, v_layer)).rgb * 1.25;
#if LANE
  // Lane paint: edge lines and a dashed centre line across the strip's width, on its top.
  float x = v_across;
  float w = max(fwidth(x), 1e-4);
  float edge = 1.0 - smoothstep(0.0, 1.5 * w, abs(abs(x) - 0.44) - 0.015);
  float centre = (1.0 - smoothstep(0.0, 1.5 * w, abs(x) - 0.012)) * step(0.45, fract(v_along));
  t = mix(t, vec3(3.5), clamp(max(edge, centre), 0.0, 1.0) * v_top);
#endif
  albedo *= t;
#endif
  o_color = vec4(mix(u_fog_color, albedo * v_light, clamp(v_fog, 0.0, 1.0)), v_color.a);
}
)";

// glTF models: four joints a vertex, the model's palette in a uniform array (a browser's GL
// has no buffer textures), the base-colour texture with a tint mixed over it. Light is worked
// out once a vertex, as for the meshes.
constexpr const char* kSkinnedVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in uvec4 a_joints;
layout(location = 4) in vec4 a_weights;
uniform mat4 u_joints[64];  // with the figure's placement in the world taken in
uniform mat4 u_view_proj;
uniform vec3 u_to_light;
uniform vec3 u_ambient;
out vec3 v_light;
out float v_fog;
out vec2 v_uv;
void main() {
  mat4 skin = a_weights.x * u_joints[a_joints.x] + a_weights.y * u_joints[a_joints.y] +
              a_weights.z * u_joints[a_joints.z] + a_weights.w * u_joints[a_joints.w];
  vec4 world = skin * vec4(a_position, 1.0);
  vec3 n = normalize(mat3(skin) * a_normal);
  float diffuse = max(dot(n, u_to_light), 0.0);
  float hemisphere = 0.85 + 0.15 * n.y;
  v_light = u_ambient * hemisphere + (vec3(1.0) - u_ambient) * diffuse;
  v_fog = fog_visibility(world.xyz);
  v_uv = a_uv;
  gl_Position = u_view_proj * world;
}
)";

// u_tint.a is the strength of the tint, not opacity: 0 leaves the texture as it is, 1 replaces it
// with the tint scaled by brightness, and the output alpha stays 1. The luma weights add up to 1,
// so a white texel gives 1.6 times the tint and a mid grey of 0.5 gives 0.8 times. The flash is
// mixed in after lighting but before fog, so a distant flashing figure still fades into the fog
// colour.
constexpr const char* kSkinnedFs = R"(
in vec3 v_light;
in float v_fog;
in vec2 v_uv;
uniform mediump sampler2D u_texture;
uniform vec4 u_tint;
uniform float u_flash;
uniform vec3 u_fog_color;
out vec4 o_color;
void main() {
  vec3 base = texture(u_texture, v_uv).rgb;
  // A tint keeps the texture's light and shade and takes its hue: a blue fighter, a zombie's
  // grey-green skin.
  float luma = dot(base, vec3(0.3, 0.55, 0.15));
  base = mix(base, u_tint.rgb * luma * 1.6, u_tint.a);
  vec3 lit = mix(base * v_light, vec3(1.0), u_flash);
  o_color = vec4(mix(u_fog_color, lit, clamp(v_fog, 0.0, 1.0)), 1.0);
}
)";

// Takes no vertex attributes: gl_VertexID picks the corner, so a draw may cover at most nine
// vertices, three triangles. Depth comes out as exactly 1, which the default GL_LESS test rejects
// against a buffer cleared to 1; the draw needs GL_LEQUAL.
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

// The divide by w waits until here because only the undivided direction interpolates linearly. The
// square root makes the colour change quickest near the horizon: dir.y = 0.15 gives t = 0.25 and
// already an even mix of the two colours.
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

// Positions are taken as world coordinates, with no model matrix, so the fragment stage can draw
// its lines straight from x and z.
constexpr const char* kGridVs = R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_view_proj;
out vec3 v_world;
out float v_fog;
void main() {
  v_world = a_position;
  v_fog = fog_visibility(a_position);
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

constexpr const char* kGridFs = R"(
in vec3 v_world;
in float v_fog;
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
  float a = max(minor * 0.3, major * 0.55) * clamp(v_fog, 0.0, 1.0);
  o_color = vec4(u_line_color, a);
}
)";

constexpr const char* kParticleVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out float v_fog;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_fog = fog_visibility(a_position);
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// Brightness falls with the square of the distance left to the rim: halfway out a = 0.5, so k is a
// quarter of the sprite's alpha, and the quad's corners, where d exceeds 1, give nothing. As the
// colour is already multiplied by k, the matching blend is GL_ONE, GL_ONE_MINUS_SRC_ALPHA. Fog
// scales colour and alpha together, so a far sprite vanishes without leaving a dark patch.
constexpr const char* kParticleFs = R"(
in float v_fog;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  float d = length(v_uv * 2.0 - 1.0);
  float a = clamp(1.0 - d, 0.0, 1.0);
  // Premultiplied: the sprite adds its light and hides part of what is behind it (alpha),
  // so a fireball still reads red against a bright sky instead of washing out to white.
  float k = v_color.a * a * a * clamp(v_fog, 0.0, 1.0);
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

// Returns 0 on failure, with the shader object already deleted; on success the caller owns it. The
// error pointer may be null, and a log longer than 1023 characters is cut to fit.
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

// The last field says whether link_program adds the fog function. It must be true for any vertex
// stage that calls fog_visibility, or that stage fails to compile; the sky and the lines do not
// call it.
const Source kMesh{kMeshVs, kMeshFs, true};
const Source kSkinned{kSkinnedVs, kSkinnedFs, true};
const Source kSky{kSkyVs, kSkyFs, false};
const Source kGrid{kGridVs, kGridFs, true};
const Source kParticle{kParticleVs, kParticleFs, true};
const Source kLine{kLineVs, kLineFs, false};

// The header goes first because GLSL allows only comments and blank space before a #version line.
// The defines reach both stages, so the #if blocks in the two agree on their in and out variables.
// They must not be null, but may lack a final newline, as each shader string begins with one. The
// caller owns the returned program.
unsigned link_program(const Source& source, std::string* error, const char* defines) {
  const std::string header = std::string(kGlslHeader) + defines;
  const std::string fog = source.fog ? kFogGlsl : "";
  GLuint v = compile_shader(GL_VERTEX_SHADER, header + fog + source.vertex, error);
  if (!v) return 0;
  GLuint f = compile_shader(GL_FRAGMENT_SHADER, header + source.fragment, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader still attached is only marked for deletion and goes when the program does, so doing
  // this before the link check covers success and failure alike.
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

// Gives -1 for a name the linked program does not use, and glUniform calls ignore that location,
// so setting a uniform a shader lacks does nothing.
int uniform(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

// glUniform writes to the program in use, so this one must be bound with glUseProgram before the
// call.
void set_fog_uniforms(unsigned program, const render::Frame& f) {
  // Visibility = (end - depth) / (end - start), with depth = dot(world - eye, forward).
  Vec4 plane(0, 0, 0, 1);
  // Also keeps the division below from meeting zero; an empty or reversed range leaves the plane
  // at (0, 0, 0, 1), which is full visibility everywhere.
  if (f.fog_end > f.fog_start) {
    const Vec3 forward = view_forward(f.camera);
    const float k = 1.0f / (f.fog_end - f.fog_start);
    // With fog from 10 to 50, k is 0.025. For an eye at z = 5 looking along -z, the plane is (0,
    // 0, 0.025, 1.125); a point at z = -15, 20 units ahead, gets -0.375 + 1.125 = 0.75, the same
    // as (50 - 20) / 40.
    plane = Vec4(-forward * k, (f.fog_end + glm::dot(forward, f.camera.position)) * k);
  }
  glUniform4fv(uniform(program, "u_fog_plane"), 1, glm::value_ptr(plane));
  glUniform3f(uniform(program, "u_fog_color"), f.fog.r, f.fog.g, f.fog.b);
}

}  // namespace dh::engine::shaders
