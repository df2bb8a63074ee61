#pragma once
// The one table of every shared field by its game name ("game.nivel", "controlador.Arma",
// "Z17.vida", "C17.golpeado", "EC17.estado"). The console, the state dump, the inspector and the
// scenario runner all read and write the shared state through here, so a name means the same
// field everywhere.

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace state {

enum class Type { Bool, Int, Float, Double, Text };

/// A field's value; the alternative always matches the field's Type.
using Value = std::variant<bool, int, float, double, std::string>;

/// One shared field. ptr points at the live global (bool*, int*, float*, double* or
/// std::string* by type); initial is the value it starts the run with.
struct Field {
  std::string name;
  Type type;
  void* ptr;
  Value initial;
};

/// An unknown field name or a value of the wrong type.
struct RegistryError : std::runtime_error {
  using runtime_error::runtime_error;
};

/// Every field, in a stable order: the single records (game, player, enemy, playercontroller,
/// enemycontroller, barravida, controlador, playercollision, Zombie, Zombiecolision,
/// AnuncioBanner) with their fields in declaration order, then for each slot 2..45:
/// Zn.vida, Zn.perdio, Zn.activado, Cn.golpeado, ECn.estado.
const std::vector<Field>& fields();

/// The field with this name, or nullptr when there is none.
const Field* find(std::string_view name);

/// The current value of a field, read through its typed reference.
Value read(const Field& f);

/// The current value of the named field; throws RegistryError for an unknown name.
Value get(std::string_view name);

/// Writes the named field. An int is accepted for float and double fields; any other mismatch
/// (a float for an int, a double for a float, a text for a bool...) throws RegistryError naming
/// the field, the expected type and the given type, and leaves the field unchanged.
void set(std::string_view name, const Value& v);

/// "bool", "int", "float", "double" or "text".
std::string_view type_name(Type t);

/// The Type of a value's alternative.
Type type_of(const Value& v);

/// For logs and errors: 1, 2.5, true, "text" (texts quoted and escaped as in JSON).
std::string to_string(const Value& v);

/// Tests only: puts every field back to its initial value. The game itself never does this.
void reset_all();

}  // namespace state
