#pragma once
/// Math types the game and the engine share. GLM underneath; these names are what game code uses.
/// Units: positions in world units, angles in degrees unless a name says otherwise.

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace dh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA colour, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

/// A screen rectangle in pixels: x, y of the top-left corner (origin at the top left of the
/// screen, y growing downward), width and height.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The screen corner an on-screen control or the joystick is placed from.
enum class Anchor { TopLeft, TopRight, BottomLeft, BottomRight };
/// The names scene files give the corners, in the order of Anchor.
inline constexpr const char* kAnchorNames[] = {"top-left", "top-right", "bottom-left", "bottom-right"};

/// Rotation from Euler angles in degrees (applied z, then x, then y: yaw last, as level
/// designers think of it).
Quat euler_degrees(Vec3 degrees);
/// Euler angles in degrees of a rotation, the inverse of euler_degrees.
Vec3 to_euler_degrees(const Quat& q);

}  // namespace dh
