#include "platform/math.h"

#include <glm/gtc/quaternion.hpp>

namespace dh {

Quat euler_degrees(Vec3 d) {
  const Vec3 r = glm::radians(d);
  const Quat qx = glm::angleAxis(r.x, Vec3{1, 0, 0});
  const Quat qy = glm::angleAxis(r.y, Vec3{0, 1, 0});
  const Quat qz = glm::angleAxis(r.z, Vec3{0, 0, 1});
  return qy * qx * qz;
}

Vec3 to_euler_degrees(const Quat& q) {
  // Inverse of qy * qx * qz: read x from the rotated forward axis, then y and z.
  const glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[2] is the image of +z: (sin y cos x, -sin x, cos y cos x).
  const float sx = glm::clamp(-m[2][1], -1.0f, 1.0f);
  const float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return glm::degrees(Vec3{x, y, z});
}

}  // namespace dh
