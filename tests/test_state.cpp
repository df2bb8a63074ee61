// The shared game state and its name registry.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/devtools/state_json.h"
#include "state/registry.h"
#include "state/state.h"

namespace {

using state::Type;
using state::Value;

// The records are process-wide globals that the struct members and the registry both reach, so
// each test starts and ends with reset_all(). Tests can therefore write fields freely and still
// compare against initial values without depending on the order they run in.
class SharedState : public ::testing::Test {
 protected:
  void SetUp() override { state::reset_all(); }
  // Resetting afterwards as well keeps values written here from reaching tests in the same binary
  // that do not use this fixture.
  void TearDown() override { state::reset_all(); }
};

// A value of the field's own type that differs from its initial one.
Value changed(const state::Field& f) {
  // Each case adds a fixed step or flips the bool, so an int 30 becomes 37 and a float 300.0
  // becomes 300.5. Halves and quarters are exact in binary, so equality checks on the result hold.
  // The text case differs from its initial value only because text fields start empty, which
  // FieldsStartWithTheGamesInitialValues checks.
  switch (f.type) {
    case Type::Bool:
      return !std::get<bool>(f.initial);
    case Type::Int:
      return std::get<int>(f.initial) + 7;
    case Type::Float:
      return std::get<float>(f.initial) + 0.5f;
    case Type::Double:
      return std::get<double>(f.initial) + 0.25;
    case Type::Text:
      return std::string("changed");
  }
  return {};
}

// Splits on whitespace, so runs of spaces give no empty words. The name tables below join adjacent
// string literals, which is why a literal that continues on the next line ends in a space; without
// it two names would fuse into one word.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Initial values

TEST_F(SharedState, FieldsStartWithTheGamesInitialValues) {
  // Variant equality also checks the type: an int where a float is due fails here.
  const std::vector<std::pair<std::string, Value>> expected = {
      {"game.nivel", 1},
      {"game.round", 1},
      {"game.palomitaenemy", 0},
      {"game.Rki", -1.0},
      {"game.poder", 0.0f},
      {"game.anuncio", false},
      {"game.mensaje", std::string()},
      {"game.wait", std::string()},
      {"player.vida", 300.0f},
      {"player.poder", false},
      {"player.x", 0.0f},
      {"enemy.vida", 300.0f},
      {"enemy.activa", false},
      {"barravida.vida", 0},  // not 300: only the player fighter or a menu sets that
      {"barravida.vida2", 0},
      {"barravida.vida3", 256},
      {"barravida.vida9", 256},
      {"controlador.balas", 100},
      {"controlador.Arma", 0},
      {"controlador.moveposicion", 2},
      {"controlador.salto", 10.0f},
      {"controlador.nivel", 1},
      {"controlador.perdio", false},
      {"playercontroller.estado", 0},
      {"enemycontroller.estado", 0},
      {"playercollision.colision", 0},
      {"Zombie.vida", 30},
      {"Zombie.perdio", false},
      {"Zombiecolision.golpeado", false},
      {"AnuncioBanner.activado", false},
      {"Derrota.motivo", std::string()},
      {"Z2.vida", 30},
      {"Z17.vida", 30},
      {"Z45.vida", 30},
      {"Z45.perdio", false},
      {"Z45.activado", false},
      {"C2.golpeado", false},
      {"EC45.estado", 0},
  };
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    const state::Field* f = state::find(name);
    // The lookup must be fatal on failure, because the next check dereferences f.
    ASSERT_NE(f, nullptr);
    // Two separate facts are checked: the initial value recorded in the registry, and the value
    // now held in the struct after reset_all().
    EXPECT_EQ(f->initial, value);
    EXPECT_EQ(state::get(name), value);
  }
  // The same values straight from the structs, as components read them.
  EXPECT_EQ(state::game.nivel, 1);
  EXPECT_EQ(state::game.Rki, -1.0);
  EXPECT_EQ(state::barravida.vida9, 256);
  EXPECT_EQ(state::controlador.balas, 100);
  EXPECT_EQ(state::Z[17].vida, 30);

  // Covers the text fields that the table above does not list; changed() depends on this holding
  // for all of them.
  for (const state::Field& f : state::fields())
    if (f.type == Type::Text) {
      EXPECT_EQ(f.initial, Value(std::string())) << f.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The registry's table against the structs

TEST_F(SharedState, RegistryListsEveryFieldByItsGameNameInOrder) {
  // Order matters here, both of the records and of the words within each one, because the
  // flattened list is compared element by element with state::fields().
  const std::vector<std::pair<std::string, std::string>> records = {
      {"game",
       "xw xe vidaw1 vidaw2 vidaw3 vidae1 vidae2 vidae3 poder round palomitawarrio palomitaenemy "
       "cadena wait Rki activado error anuncio mensaje mensaje2 nivel"},
      {"player", "golpeadomsg comboactivado combo1 brinco caido perdio puteado vida golpe poder x"},
      {"enemy", "activa aperdido activapoder golpe caido perdio puteado puteadocom vida x"},
      {"playercontroller", "estado"},
      {"enemycontroller", "estado"},
      {"barravida", "vida enemigo vida2 vidadec energiadec vida3 vida9 modelo"},
      {"controlador",
       "gano balas Arma izquierda derecha x moveposicion z salto perdio contador nivel "
       "movederecha moveizquierda moveadelante moveatras boton saltando botonpresionado"},
      {"playercollision", "colision"},
      {"Zombie", "vida perdio"},
      {"Zombiecolision", "golpeado"},
      {"AnuncioBanner", "activado"},
      {"Derrota", "motivo"},
  };
  std::vector<std::string> expected;
  for (const auto& [record, names] : records)
    for (const std::string& field : words(names)) expected.push_back(record + "." + field);
  // Slots follow the named records and are grouped by slot number, not by kind: Z2.vida,
  // Z2.perdio, Z2.activado, C2.golpeado, EC2.estado, then Z3.vida and so on.
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    const std::string s = std::to_string(n);
    for (const std::string& name :
         {"Z" + s + ".vida", "Z" + s + ".perdio", "Z" + s + ".activado", "C" + s + ".golpeado", "EC" + s + ".estado"})
      expected.push_back(name);
  }

  std::vector<std::string> actual;
  for (const state::Field& f : state::fields()) actual.push_back(f.name);
  EXPECT_EQ(actual, expected);
  // The total is stated on its own, so dropping a name from both the registry and the table above
  // still fails. The named records hold 77 fields and the 44 slots hold 5 each, which makes 297.
  EXPECT_EQ(actual.size(), 77u + 44u * 5u);
}

// Each field's typed reference must point into its own record, in declaration order, and its
// type must match the member's: a wrong pointer or width would write a neighbouring field.
TEST_F(SharedState, TypedReferencesPointIntoTheirOwnRecordInDeclarationOrder) {
  // The byte range a record occupies, used to check that a field's pointer and width stay within
  // it.
  struct Span {
    const void* begin;
    std::size_t size;
  };
  // The parameter has to be a reference: by value, &rec would be the address of a temporary copy
  // and not of the live record.
  auto span = [](const auto& rec) { return Span{&rec, sizeof rec}; };
  std::map<std::string, Span> record_of = {
      {"game", span(state::game)},
      {"player", span(state::player)},
      {"enemy", span(state::enemy)},
      {"playercontroller", span(state::playercontroller)},
      {"enemycontroller", span(state::enemycontroller)},
      {"barravida", span(state::barravida)},
      {"controlador", span(state::controlador)},
      {"playercollision", span(state::playercollision)},
      {"Zombie", span(state::Zombie)},
      {"Zombiecolision", span(state::Zombiecolision)},
      {"AnuncioBanner", span(state::AnuncioBanner)},
      {"Derrota", span(state::Derrota)},
  };
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    const std::string s = std::to_string(n);
    record_of["Z" + s] = span(state::Z[n]);
    record_of["C" + s] = span(state::C[n]);
    record_of["EC" + s] = span(state::EC[n]);
  }

  // Carries the previous field's record and address, so that order is compared only between
  // neighbours of the same record. Addresses of different records have no required order.
  std::string last_record;
  const char* last_ptr = nullptr;
  for (const state::Field& f : state::fields()) {
    SCOPED_TRACE(f.name);
    const std::string record = f.name.substr(0, f.name.find('.'));
    // Stops before the map lookups below, since operator[] would quietly insert an empty span for
    // an unknown record.
    ASSERT_TRUE(record_of.count(record));
    const auto* begin = static_cast<const char*>(record_of[record].begin);
    const auto* p = static_cast<const char*>(f.ptr);
    // The width comes from the registry's type tag, not from the struct, so a field tagged wider
    // than the space left in its record ends past the record's last byte and fails the upper
    // bound.
    std::size_t width = 0;
    switch (f.type) {
      case Type::Bool:
        width = sizeof(bool);
        break;
      case Type::Int:
        width = sizeof(int);
        break;
      case Type::Float:
        width = sizeof(float);
        break;
      case Type::Double:
        width = sizeof(double);
        break;
      case Type::Text:
        width = sizeof(std::string);
        break;
    }
    EXPECT_GE(p, begin);
    EXPECT_LE(p + width, begin + record_of[record].size);
    if (record == last_record) {
      // Strictly greater, so two names bound to the same member fail as well as two names in the
      // wrong order.
      EXPECT_GT(p, last_ptr);
    }
    last_record = record;
    last_ptr = p;
    // Reading through the pointer must give the recorded initial value, and the tag must name the
    // type that value holds. Together these tie the pointer, the tag and the initial value to one
    // another.
    EXPECT_EQ(state::read(f), f.initial);
    EXPECT_EQ(f.type, state::type_of(f.initial));
  }
}

TEST_F(SharedState, RegistryWritesReachTheStructsAndBack) {
  struct Case {
    std::string name;
    Value value;
    // Reads the struct member directly when called, after the registry write, so the check does
    // not go through the registry it is testing.
    std::function<Value()> member;
  };
  const std::vector<Case> cases = {
      {"game.nivel", 3, [] { return Value(state::game.nivel); }},
      {"game.round", 4, [] { return Value(state::game.round); }},
      {"game.palomitawarrio", 2, [] { return Value(state::game.palomitawarrio); }},
      {"game.palomitaenemy", 2, [] { return Value(state::game.palomitaenemy); }},
      {"game.poder", 1.5f, [] { return Value(state::game.poder); }},
      {"game.Rki", 2.5, [] { return Value(state::game.Rki); }},
      {"game.mensaje", std::string("YOU LOSE THE ROUND"), [] { return Value(state::game.mensaje); }},
      {"game.mensaje2", std::string("b"), [] { return Value(state::game.mensaje2); }},
      {"player.poder", true, [] { return Value(state::player.poder); }},
      {"player.vida", 290.0f, [] { return Value(state::player.vida); }},
      {"enemy.vida", 280.0f, [] { return Value(state::enemy.vida); }},
      {"enemy.x", -3.25f, [] { return Value(state::enemy.x); }},
      {"barravida.vida", 290, [] { return Value(state::barravida.vida); }},
      {"barravida.vida9", 206, [] { return Value(state::barravida.vida9); }},
      {"controlador.Arma", 4, [] { return Value(state::controlador.Arma); }},
      {"controlador.nivel", 3, [] { return Value(state::controlador.nivel); }},
      {"controlador.moveatras", true, [] { return Value(state::controlador.moveatras); }},
      {"playercollision.colision", 3, [] { return Value(state::playercollision.colision); }},
      {"Zombie.vida", 10, [] { return Value(state::Zombie.vida); }},
      {"Zombiecolision.golpeado", true, [] { return Value(state::Zombiecolision.golpeado); }},
      {"AnuncioBanner.activado", true, [] { return Value(state::AnuncioBanner.activado); }},
      {"Z17.vida", 5, [] { return Value(state::Z[17].vida); }},
      {"Z17.activado", true, [] { return Value(state::Z[17].activado); }},
      {"C17.golpeado", true, [] { return Value(state::C[17].golpeado); }},
      {"EC17.estado", 4, [] { return Value(state::EC[17].estado); }},
  };
  // There is no reset between cases, so the writes accumulate and the checks after the loop can
  // still read game.nivel and controlador.nivel.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state::set(c.name, c.value);
    // Value equality includes the type, so a member of type int holding 290 would not match a case
    // that gives 290.0f.
    EXPECT_EQ(c.member(), c.value);
    EXPECT_EQ(state::get(c.name), c.value);
  }
  // Same field name, different record: each is its own value.
  EXPECT_EQ(state::game.nivel, 3);
  EXPECT_EQ(state::get("controlador.nivel"), Value(3));

  // Now the other direction: a plain struct write must show through the registry, which requires
  // get() to read the live member and not a stored copy.
  state::controlador.balas = 42;
  state::Z[45].perdio = true;
  EXPECT_EQ(state::get("controlador.balas"), Value(42));
  EXPECT_EQ(state::get("Z45.perdio"), Value(true));
}

// Writing any one field through the registry changes that field and nothing else.
TEST_F(SharedState, EveryFieldIsItsOwnStorage) {
  // Both loops walk the same container by reference, so comparing element addresses below
  // identifies the target. With 297 fields this makes 297 x 297 = 88,209 reads.
  const auto& all = state::fields();
  for (const state::Field& target : all) {
    state::set(target.name, changed(target));
    for (const state::Field& other : all) {
      if (&other == &target) {
        // Fatal checks end the test at the first mismatch; otherwise one misplaced pointer could
        // report failures over many passes.
        ASSERT_EQ(state::read(other), changed(target)) << other.name;
      } else {
        ASSERT_EQ(state::read(other), other.initial) << "writing " << target.name << " changed " << other.name;
      }
    }
    // Restores the target before the next pass, which expects all fields but its own target to
    // hold their initial values.
    state::set(target.name, target.initial);
  }
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST_F(SharedState, UnknownNamesAreReportedByName) {
  // Names must match exactly: no missing part, other case, trailing space or zero-padded slot. Z1
  // and Z46 lie just outside the slot range, while Z17.golpeado and C17.vida pair a real slot with
  // a field that belongs to another of its records.
  for (const std::string name :
       {"", "game", "nivel", "game.", "game.nivell", "Game.nivel", "game.nivel ", "zombie.vida", "Z1.vida", "Z46.vida",
        "Z017.vida", "Z17.golpeado", "C17.vida", "EC.estado"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(state::find(name), nullptr);
    try {
      state::get(name);
      // Reached only if get() returns without throwing. It records the failure and carries on, so
      // set() is still tried with the same name.
      ADD_FAILURE() << "get accepted an unknown name";
    } catch (const state::RegistryError& e) {
      EXPECT_EQ(std::string(e.what()), "unknown shared field '" + name + "'");
    }
    try {
      state::set(name, 1);
      ADD_FAILURE() << "set accepted an unknown name";
    } catch (const state::RegistryError& e) {
      EXPECT_EQ(std::string(e.what()), "unknown shared field '" + name + "'");
    }
  }
}

TEST_F(SharedState, WrongTypesAreRefusedNamingFieldAndBothTypes) {
  struct Case {
    std::string name;
    Value given;
    std::string expected_type;
    std::string given_type;
  };
  // An int offered to a float or double field is absent because it is accepted, as
  // AnIntIsAcceptedForFloatAndDoubleFields shows. Float and double do not convert into each other
  // in either direction, and bool and int do not stand in for one another.
  const std::vector<Case> cases = {
      {"game.nivel", 2.5f, "int", "float"},      {"game.nivel", 2.0, "int", "double"},
      {"game.nivel", true, "int", "bool"},       {"controlador.balas", std::string("100"), "int", "text"},
      {"player.perdio", 1, "bool", "int"},       {"player.perdio", std::string("true"), "bool", "text"},
      {"player.vida", 250.0, "float", "double"}, {"player.vida", false, "float", "bool"},
      {"game.Rki", 2.5f, "double", "float"},     {"game.mensaje", 1, "text", "int"},
      {"Z17.vida", 29.0f, "int", "float"},       {"EC17.estado", true, "int", "bool"},
  };
  for (const Case& c : cases) {
    // Several cases share a field name, so the trace adds the offered value to tell them apart.
    SCOPED_TRACE(c.name + " <- " + state::to_string(c.given));
    const Value before = state::get(c.name);
    try {
      state::set(c.name, c.given);
      ADD_FAILURE() << "set accepted a value of the wrong type";
    } catch (const state::RegistryError& e) {
      const std::string msg = e.what();
      // The message is matched in pieces, leaving the wording between them free. For the first
      // case it must contain 'game.nivel' in quotes, " is int," and "given float".
      EXPECT_NE(msg.find("'" + c.name + "'"), std::string::npos) << msg;
      EXPECT_NE(msg.find(" is " + c.expected_type + ","), std::string::npos) << msg;
      EXPECT_NE(msg.find("given " + c.given_type), std::string::npos) << msg;
    }
    // A refused write must leave the old value in place, not a partly converted one.
    EXPECT_EQ(state::get(c.name), before);
  }
}

TEST_F(SharedState, AnIntIsAcceptedForFloatAndDoubleFields) {
  // The literals make Values holding an int, so set() has to convert them to the field's type. The
  // numbers used are exactly representable as float and double, which allows exact comparison.
  state::set("player.vida", 250);
  state::set("controlador.salto", -3);
  state::set("game.Rki", 7);
  EXPECT_EQ(state::player.vida, 250.0f);
  EXPECT_EQ(state::controlador.salto, -3.0f);
  EXPECT_EQ(state::game.Rki, 7.0);
  // The field keeps its own type.
  EXPECT_EQ(state::get("player.vida"), Value(250.0f));
  EXPECT_EQ(state::get("game.Rki"), Value(7.0));
}

// ---------------------------------------------------------------------------------------------
// Zombie slots

TEST_F(SharedState, SlotsAreIndependent) {
  // All five fields of slot 17 are moved off their initial values through the structs, so a slot
  // sharing storage with it would show up in the loop below.
  state::Z[17].vida = 5;
  state::Z[17].perdio = true;
  state::Z[17].activado = true;
  state::C[17].golpeado = true;
  state::EC[17].estado = 4;
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    if (n == 17) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(state::Z[n].vida, 30);
    EXPECT_FALSE(state::Z[n].perdio);
    EXPECT_FALSE(state::Z[n].activado);
    EXPECT_FALSE(state::C[n].golpeado);
    EXPECT_EQ(state::EC[n].estado, 0);
  }
  // The single zombie is not a slot.
  EXPECT_EQ(state::Zombie.vida, 30);
  EXPECT_FALSE(state::Zombie.perdio);
  EXPECT_FALSE(state::Zombiecolision.golpeado);
  EXPECT_EQ(state::get("Z17.vida"), Value(5));
  EXPECT_EQ(state::get("EC17.estado"), Value(4));
}

TEST_F(SharedState, SlotsAreNumberedTwoToFortyFive) {
  EXPECT_EQ(state::kFirstSlot, 2);
  EXPECT_EQ(state::kLastSlot, 45);
  std::set<int> numbers;
  for (const state::Field& f : state::fields()) {
    const std::size_t digit = f.name.find_first_of("0123456789");
    // Requiring the first digit at index 1 keeps names such as Z17.vida and drops Zombie.vida,
    // which has no digit. std::stoi then stops at the dot, so "17.vida" gives 17.
    if (f.name.starts_with("Z") && f.name.ends_with(".vida") && digit == 1)
      numbers.insert(std::stoi(f.name.substr(digit)));
  }
  // Together with the smallest and largest values below, the count proves there are no gaps: 2 to
  // 45 has room for exactly 44 distinct numbers.
  EXPECT_EQ(numbers.size(), 44u);
  EXPECT_EQ(*numbers.begin(), 2);
  EXPECT_EQ(*numbers.rbegin(), 45);
  // The slot's structs and registry names agree at both ends of the range.
  EXPECT_EQ(state::find("Z2.vida")->ptr, &state::Z[2].vida);
  EXPECT_EQ(state::find("C45.golpeado")->ptr, &state::C[45].golpeado);
  EXPECT_EQ(state::find("EC45.estado")->ptr, &state::EC[45].estado);
}

using SharedStateDeathTest = SharedState;

TEST_F(SharedStateDeathTest, SlotNumbersOutsideTheRangeAbort) {
  // In this style the child process runs the test binary afresh instead of continuing from a fork,
  // which is the dependable choice when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the parent's state stays untouched. The pattern is
  // matched against the child's stderr, and the brackets, parentheses and dots are escaped to be
  // taken literally.
  EXPECT_DEATH(state::Z[1].vida = 0, R"(slot Z\[1\] does not exist \(slots are 2\.\.45\))");
  EXPECT_DEATH(state::Z[46].vida = 0, R"(slot Z\[46\])");
  EXPECT_DEATH(state::C[0].golpeado = true, R"(slot C\[0\])");
  EXPECT_DEATH(state::EC[-1].estado = 1, R"(slot EC\[-1\])");
  // Indexing through a const reference can only use a const operator[], so the range check is
  // exercised on that path too.
  const auto& z = state::Z;
  EXPECT_DEATH((void)z[47].vida, R"(slot Z\[47\])");
}

// ---------------------------------------------------------------------------------------------
// Printing and the state dump

TEST_F(SharedState, ValuesPrintForLogsAndDumps) {
  struct Case {
    Value value;
    std::string text;  // to_string
    std::string json;  // to_json(...).dump()
  };
  // The two outputs differ only for whole floats and doubles: the log text of -1.0 is "-1", the
  // same as an int's, while the dump writes "-1.0". Text is quoted and escaped in both, so an
  // empty string stays visible.
  const std::vector<Case> cases = {
      {1, "1", "1"},
      {-7, "-7", "-7"},
      {2.5f, "2.5", "2.5"},
      {300.0f, "300", "300.0"},  // the dump keeps whole floats visibly non-integer
      {0.1f, "0.1", "0.1"},      // shortest form, not the widened 0.10000000149011612
      {-1.0, "-1", "-1.0"},
      {0.1, "0.1", "0.1"},
      {true, "true", "true"},
      {false, "false", "false"},
      {std::string(), R"("")", R"("")"},
      {std::string("YOU LOSE THE ROUND"), R"("YOU LOSE THE ROUND")", R"("YOU LOSE THE ROUND")"},
      {std::string("say \"hi\"\n"), R"("say \"hi\"\n")", R"("say \"hi\"\n")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state::to_string(c.value), c.text);
    EXPECT_EQ(dh::engine::to_json(c.value).dump(), c.json);
  }
  // These look at the JSON node's own kind, which decides how a reader of the dump gets the value
  // back.
  EXPECT_TRUE(dh::engine::to_json(1).is_number_integer());
  EXPECT_TRUE(dh::engine::to_json(2.5f).is_number_float());
  EXPECT_TRUE(dh::engine::to_json(true).is_boolean());
  EXPECT_TRUE(dh::engine::to_json(std::string("a")).is_string());
  // A float survives the dump: reading the JSON number back as float gives the same value.
  EXPECT_EQ(dh::engine::to_json(0.3f).get<float>(), 0.3f);
  // Bytes that are not UTF-8 never make a log line throw.
  EXPECT_NO_THROW(state::to_string(std::string("\xff\xfe")));
}

// ---------------------------------------------------------------------------------------------
// reset_all (tests only)

TEST_F(SharedState, ResetAllPutsEveryFieldBack) {
  // Every field is first moved off its initial value; without that, a reset that skipped a field
  // would go unnoticed.
  for (const state::Field& f : state::fields()) state::set(f.name, changed(f));
  state::reset_all();
  for (const state::Field& f : state::fields()) EXPECT_EQ(state::get(f.name), f.initial) << f.name;
}

}  // namespace
