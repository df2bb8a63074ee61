#include "state/registry.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/shortest_text.h"
#include "platform/utf8.h"
#include "state/state.h"

namespace state {
namespace {

// Value's int alternative must be the same type as the records' 32-bit fields, or a typed
// reference would point at the wrong width.
static_assert(std::is_same_v<int, std::int32_t>);

template <class M>
constexpr Type type_for() {
  if constexpr (std::is_same_v<M, bool>)
    return Type::Bool;
  else if constexpr (std::is_same_v<M, std::int32_t>)
    return Type::Int;
  else if constexpr (std::is_same_v<M, float>)
    return Type::Float;
  else if constexpr (std::is_same_v<M, double>)
    return Type::Double;
  else {
    static_assert(std::is_same_v<M, std::string>, "shared fields are bool, int, float, double or text");
    return Type::Text;
  }
}

// Adds the fields of one live record. Initial values come from a default-constructed record, so
// the table can never disagree with the structs' own initialisers.
template <class R>
struct RecordFields {
  using RecordType = R;

  std::vector<Field>& out;
  std::string prefix;  // "game."
  R& live;
  const R defaults{};

  template <class M>
  void add(const char* name, M R::*member) {
    out.push_back(Field{prefix + name, type_for<M>(), &(live.*member), Value{std::in_place_type<M>, defaults.*member}});
  }
};

template <class R>
RecordFields<R> record(std::vector<Field>& out, std::string name, R& live) {
  return RecordFields<R>{out, std::move(name) + ".", live};
}

// Stringising the member keeps each field's game name and its C++ name the same by construction.
#define DH_FIELD(rec, name) (rec).add(#name, &decltype(rec)::RecordType::name)

void add_single_records(std::vector<Field>& out) {
  auto g = record(out, "game", game);
  DH_FIELD(g, xw);
  DH_FIELD(g, xe);
  DH_FIELD(g, vidaw1);
  DH_FIELD(g, vidaw2);
  DH_FIELD(g, vidaw3);
  DH_FIELD(g, vidae1);
  DH_FIELD(g, vidae2);
  DH_FIELD(g, vidae3);
  DH_FIELD(g, poder);
  DH_FIELD(g, round);
  DH_FIELD(g, palomitawarrio);
  DH_FIELD(g, palomitaenemy);
  DH_FIELD(g, cadena);
  DH_FIELD(g, wait);
  DH_FIELD(g, Rki);
  DH_FIELD(g, activado);
  DH_FIELD(g, error);
  DH_FIELD(g, anuncio);
  DH_FIELD(g, mensaje);
  DH_FIELD(g, mensaje2);
  DH_FIELD(g, nivel);

  auto p = record(out, "player", player);
  DH_FIELD(p, golpeadomsg);
  DH_FIELD(p, comboactivado);
  DH_FIELD(p, combo1);
  DH_FIELD(p, brinco);
  DH_FIELD(p, caido);
  DH_FIELD(p, perdio);
  DH_FIELD(p, puteado);
  DH_FIELD(p, vida);
  DH_FIELD(p, golpe);
  DH_FIELD(p, poder);
  DH_FIELD(p, x);

  auto e = record(out, "enemy", enemy);
  DH_FIELD(e, activa);
  DH_FIELD(e, aperdido);
  DH_FIELD(e, activapoder);
  DH_FIELD(e, golpe);
  DH_FIELD(e, caido);
  DH_FIELD(e, perdio);
  DH_FIELD(e, puteado);
  DH_FIELD(e, puteadocom);
  DH_FIELD(e, vida);
  DH_FIELD(e, x);

  auto pc = record(out, "playercontroller", playercontroller);
  DH_FIELD(pc, estado);

  auto ec = record(out, "enemycontroller", enemycontroller);
  DH_FIELD(ec, estado);

  auto b = record(out, "barravida", barravida);
  DH_FIELD(b, vida);
  DH_FIELD(b, enemigo);
  DH_FIELD(b, vida2);
  DH_FIELD(b, vidadec);
  DH_FIELD(b, energiadec);
  DH_FIELD(b, vida3);
  DH_FIELD(b, vida9);
  DH_FIELD(b, modelo);

  auto c = record(out, "controlador", controlador);
  DH_FIELD(c, gano);
  DH_FIELD(c, balas);
  DH_FIELD(c, Arma);
  DH_FIELD(c, izquierda);
  DH_FIELD(c, derecha);
  DH_FIELD(c, x);
  DH_FIELD(c, moveposicion);
  DH_FIELD(c, z);
  DH_FIELD(c, salto);
  DH_FIELD(c, perdio);
  DH_FIELD(c, contador);
  DH_FIELD(c, nivel);
  DH_FIELD(c, movederecha);
  DH_FIELD(c, moveizquierda);
  DH_FIELD(c, moveadelante);
  DH_FIELD(c, moveatras);
  DH_FIELD(c, boton);
  DH_FIELD(c, saltando);
  DH_FIELD(c, botonpresionado);

  auto pcol = record(out, "playercollision", playercollision);
  DH_FIELD(pcol, colision);

  auto z = record(out, "Zombie", Zombie);
  DH_FIELD(z, vida);
  DH_FIELD(z, perdio);

  auto zc = record(out, "Zombiecolision", Zombiecolision);
  DH_FIELD(zc, golpeado);

  auto ab = record(out, "AnuncioBanner", AnuncioBanner);
  DH_FIELD(ab, activado);

  auto dr = record(out, "Derrota", Derrota);
  DH_FIELD(dr, motivo);
}

void add_slots(std::vector<Field>& out) {
  for (int n = kFirstSlot; n <= kLastSlot; ++n) {
    const std::string num = std::to_string(n);
    auto zn = record(out, "Z" + num, Z[n]);
    DH_FIELD(zn, vida);
    DH_FIELD(zn, perdio);
    DH_FIELD(zn, activado);
    auto cn = record(out, "C" + num, C[n]);
    DH_FIELD(cn, golpeado);
    auto ecn = record(out, "EC" + num, EC[n]);
    DH_FIELD(ecn, estado);
  }
}

#undef DH_FIELD

// Built once on first use and never changed, so the index's string_views into the field names
// stay valid for the whole run.
struct Table {
  std::vector<Field> fields;
  std::unordered_map<std::string_view, std::size_t> by_name;

  Table() {
    add_single_records(fields);
    add_slots(fields);
    by_name.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) by_name.emplace(fields[i].name, i);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

const Table& table() {
  static const Table t;
  return t;
}

const Field& require(std::string_view name) {
  if (const Field* f = find(name)) return *f;
  throw RegistryError("unknown shared field '" + std::string(name) + "'");
}

// A text in double quotes, escaped as JSON escapes it. Logs must never fail on odd bytes: a byte
// that does not belong to valid UTF-8 becomes U+FFFD rather than being passed through.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      switch (c) {
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
    } else if (c < 0x80) {
      out += char(c);
      ++i;
    } else {
      const size_t len = dh::utf8_sequence_length(text, i);
      if (len != 0) {
        out.append(text, i, len);
        i += len;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  return out + "\"";
}

}  // namespace

const std::vector<Field>& fields() { return table().fields; }

const Field* find(std::string_view name) {
  const Table& t = table();
  const auto it = t.by_name.find(name);
  return it == t.by_name.end() ? nullptr : &t.fields[it->second];
}

Value read(const Field& f) {
  switch (f.type) {
    case Type::Bool:
      return *static_cast<const bool*>(f.ptr);
    case Type::Int:
      return *static_cast<const int*>(f.ptr);
    case Type::Float:
      return *static_cast<const float*>(f.ptr);
    case Type::Double:
      return *static_cast<const double*>(f.ptr);
    case Type::Text:
      return *static_cast<const std::string*>(f.ptr);
  }
  return {};  // not reached: every Type is handled above
}

Value get(std::string_view name) { return read(require(name)); }

void set(std::string_view name, const Value& v) {
  const Field& f = require(name);
  switch (f.type) {
    case Type::Bool:
      if (const auto* b = std::get_if<bool>(&v)) return void(*static_cast<bool*>(f.ptr) = *b);
      break;
    case Type::Int:
      if (const auto* i = std::get_if<int>(&v)) return void(*static_cast<int*>(f.ptr) = *i);
      break;
    case Type::Float:
      // Whole numbers are written without a decimal point in consoles and scenarios.
      if (const auto* x = std::get_if<float>(&v)) return void(*static_cast<float*>(f.ptr) = *x);
      if (const auto* i = std::get_if<int>(&v)) return void(*static_cast<float*>(f.ptr) = static_cast<float>(*i));
      break;
    case Type::Double:
      if (const auto* x = std::get_if<double>(&v)) return void(*static_cast<double*>(f.ptr) = *x);
      if (const auto* i = std::get_if<int>(&v)) return void(*static_cast<double*>(f.ptr) = static_cast<double>(*i));
      break;
    case Type::Text:
      if (const auto* s = std::get_if<std::string>(&v)) return void(*static_cast<std::string*>(f.ptr) = *s);
      break;
  }
  throw RegistryError("shared field '" + f.name + "' is " + std::string(type_name(f.type)) + ", given " +
                      std::string(type_name(type_of(v))) + " " + to_string(v));
}

std::string_view type_name(Type t) {
  switch (t) {
    case Type::Bool:
      return "bool";
    case Type::Int:
      return "int";
    case Type::Float:
      return "float";
    case Type::Double:
      return "double";
    case Type::Text:
      return "text";
  }
  return "?";
}

Type type_of(const Value& v) {
  static constexpr Type kByIndex[] = {Type::Bool, Type::Int, Type::Float, Type::Double, Type::Text};
  return kByIndex[v.index()];
}

std::string to_string(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, int>)
          return std::to_string(x);
        else if constexpr (std::is_same_v<T, std::string>)
          return quoted(x);
        else
          return dh::shortest_text(x);
      },
      v);
}

void reset_all() {
  game = GameRecord{};
  player = PlayerRecord{};
  enemy = EnemyRecord{};
  playercontroller = PlayercontrollerRecord{};
  enemycontroller = EnemycontrollerRecord{};
  barravida = BarravidaRecord{};
  controlador = ControladorRecord{};
  playercollision = PlayercollisionRecord{};
  Zombie = ZombieRecord{};
  Zombiecolision = ZombiecolisionRecord{};
  AnuncioBanner = AnuncioBannerRecord{};
  Derrota = DerrotaRecord{};
  Z.reset();
  C.reset();
  EC.reset();
}

}  // namespace state
