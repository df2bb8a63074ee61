#pragma once
/// Scenes, spawning and removal.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace dh {

/// An object description that can be spawned (scenes/templates/NAME.json). Lives for the whole
/// run.
class Template {
 public:
  virtual ~Template() = default;
  /// The template's object name; spawned copies are called name() + "(Clone)".
  virtual const std::string& name() const = 0;
  /// The template's own position and rotation.
  virtual Vec3 position() const = 0;
  virtual Quat rotation() const = 0;
  /// Whether the template's own object carries a component of that catalogue name.
  virtual bool has_component(std::string_view type_name) const = 0;
};

/// A copy of the template as a new top-level object named "<name>(Clone)". created() runs during
/// the call; started() before its first tick (next frame). nullptr, and nothing made, when the
/// run already keeps the most objects it may (65536).
Object* spawn(const Template& t);
Object* spawn(const Template& t, Vec3 world_position, Quat world_rotation);
/// A template by name, or nullptr.
const Template* find_template(std::string_view name);

/// Removes the object (and its children) at the end of the frame.
void remove(Object* o);
/// Removes the object (and its children) at once: removed() runs now; the object stays valid
/// memory until the frame ends but is no longer alive, ticked or found.
void remove_now(Object* o);

/// Makes a new empty top-level object (code-built scenes, tests).
Object* create_object(std::string name);

/// The first live object with that name, in creation order; nullptr if none.
Object* find_object(std::string_view name);
/// Every live object in creation order.
std::vector<Object*> all_objects();

namespace scene {
/// Asks for scene n to load after the current frame. The last request in a frame wins.
void load(int index);
/// Index of the scene now loaded (-1 for a scene from a file outside the table).
int current();
}  // namespace scene

}  // namespace dh
