// Recordings and the state hash: a recorded run replays to the same hash; bad recordings are
// refused with the file and line; a replay that cannot go on says at which frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/devtools/state_hash.h"
#include "record.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Each test uses file names of its own, so tests run at the same time in separate processes don't
// overwrite each other's files. Most files are left behind and simply overwritten by the next run.
std::string temp(const std::string& name) { return (fs::temp_directory_path() / name).string(); }

// Binary mode keeps the bytes exact, which the checksum and the whole-file comparisons depend on.
// A file that cannot be opened gives "", not an error.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and the
// next line can already read it or hand it to a run. Whatever the file held before is replaced.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What one in-process command-line run left behind: its exit status and all it printed on each
// stream.
struct CliRun {
  int status;
  std::string out, err;
  /// The hex of the STATE_HASH line, or "" when there is none.
  std::string hash() const {
    std::smatch m;
    // The pattern takes exactly 16 lowercase hex digits up to the end of the line, so a shortened
    // or uppercase hash counts as none.
    return std::regex_search(out, m, std::regex("STATE_HASH ([0-9a-f]{16})\n")) ? m[1].str() : "";
  }
};

// Each run starts from the shared state a fresh process has.
CliRun run(std::vector<std::string> args) {
  // The state is process-wide, so it is reset before the run and again after it; otherwise one
  // run's values would leak into the next and two hashes could differ, or agree, for the wrong
  // reason.
  state::reset_all();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = test::run_cli(std::move(args));
  // Fetching the captured text also ends the capture, so both streams are restored before any
  // assertion prints.
  CliRun r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  state::reset_all();
  return r;
}

// The scene of the second case below; other tests start it directly or edit a copy of it.
const std::string kFixture = test::root() + "/tests/fixtures/record_controls.json";

// Menus through clicks, and a scene with a control, a stick and keys: every kind of input.
TEST(Recording, ARecordedRunReplaysToTheSameHash) {
  struct Case {
    std::vector<std::string> args;
    std::string script;
  } cases[] = {
      {{}, "at 2 click \"Jugar\"\nat 5 click \"JugarN1\"\nat 8 key back\nat 20 end\n"},
      {{"--scene-file", kFixture, "--seed", "9", "--dt", "0.02", "--screen", "800x600"},
       "at 1 touch 2 began 700 100\nat 2 touch 2 moved 650 90\nat 3 touch 2 ended 650 90\n"
       "at 4 press fire\nat 5 release fire\nat 6 key space\nat 7 stick 2.5 -1\nat 9 stick 0 0\n"
       "at 10 swipe 220 220 300 260 5\nat 12 touch 1 began 10 10\nat 40 end\n"},
  };
  int i = 0;
  for (auto& c : cases) {
    const std::string scn = temp("dh_rec_" + std::to_string(i) + ".scn"),
                      rec = temp("dh_rec_" + std::to_string(i) + ".rec");
    const std::string dump = temp("dh_rec_" + std::to_string(i) + ".json");
    ++i;
    write(scn, c.script);
    std::vector<std::string> args = c.args;
    // The list mixes literals and strings, hence c_str(); each element is copied into a string
    // while scn, rec and dump are still alive.
    for (std::string a : {"--headless", "--script", scn.c_str(), "--record", rec.c_str(), "--dump", dump.c_str()})
      args.push_back(a);
    const CliRun made = run(args);
    ASSERT_EQ(made.status, 0) << made.err;
    // Without this check, two runs that both printed no hash would compare equal below as "" and
    // "".
    ASSERT_FALSE(made.hash().empty()) << made.out;
    // Read now, because the replay writes its dump to the same path.
    const std::string made_dump = read(dump);
    // The replay is given no scene file, seed, dt or screen size: for the second case these can
    // only come from the recording.
    const CliRun played = run({"--headless", "--replay", rec, "--dump", dump});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.hash(), made.hash()) << read(rec);
    EXPECT_EQ(played.err, "");
    // The dump also holds what the hash leaves out (the sounds the control and the key played).
    EXPECT_EQ(read(dump), made_dump);
    // Replayed once more without --dump, so the hash is also shown not to depend on dumping.
    EXPECT_EQ(run({"--headless", "--replay", rec}).hash(), made.hash()) << "every replay, the same hash";
  }
}

// A window's frame times vary; the recording keeps them, and a headless replay runs the same
// frames with the same times to the same state.
TEST(Recording, RealFrameTimesAreRecordedAndReplayed) {
  const std::string rec = temp("dh_rec_dt.rec");
  std::string recorded;
  double time = 0;
  {
    // The recording game lives in its own scope and is gone before the replaying one is created.
    // The recorder begins after start() and before the first step, so that frame 0 is included.
    test::Game g;
    g.rt->start(-1, kFixture);
    record::Recorder r(rec);
    r.begin(*g.rt, kFixture);
    for (int i = 0; i < 90; ++i) {
      // The times cycle through seven values from 0.01 to 0.0118. Frame 5 gets 0.01 + 5 * 0.0003 =
      // 0.0115, the line looked for in the file below.
      g.rt->override_next_dt(0.01f + 0.0003f * float(i % 7));
      g.step();
    }
    std::string why;
    recorded = r.finish(*g.rt, &why);
    EXPECT_EQ(why, "");
    // Taken while the game still exists, to compare with the replay's clock.
    time = g.world().now();
  }
  EXPECT_NE(read(rec).find("\n5 dt 0.0115"), std::string::npos) << read(rec);
  const record::Recording parsed = record::read_file(rec);
  test::Game g;
  g.rt->start(parsed.start_scene, parsed.start_file);
  std::string hash;
  EXPECT_EQ(record::replay(parsed, *g.rt, &hash), 0);
  EXPECT_EQ(hash, recorded);
  // Compared exactly, with no tolerance: a frame time that lost digits on its way through the text
  // would add up to a different clock.
  EXPECT_EQ(g.world().now(), time);
}

TEST(Recording, BadRecordingsAreRefusedWithTheFileAndTheLine) {
  const std::string scn = temp("dh_rec_bad.scn"), rec = temp("dh_rec_good.rec");
  write(scn, "at 2 click \"Jugar\"\nat 6 key back\nat 9 end\n");
  ASSERT_EQ(run({"--headless", "--script", scn, "--record", rec}).status, 0);
  const std::string good = read(rec);
  ASSERT_NO_THROW(record::parse(good, "good.rec"));
  std::vector<std::string> lines;
  {
    // getline drops the line ends; joined() puts one back after every line, so an unedited list
    // gives the recording's text again.
    std::istringstream in(good);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  const int n = int(lines.size());  // the checksum is line n
  auto joined = [&](std::vector<std::string> ls) {
    std::string s;
    for (auto& l : ls) s += l + "\n";
    return s;
  };
  // The text to replace must occur in the recording: if it does not, find returns npos and replace
  // throws, so a change of format shows up here.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  auto inserted = [&](int before_line, const std::string& line) {
    auto ls = lines;
    ls.insert(ls.begin() + before_line - 1, line);
    return joined(ls);
  };
  struct Case {
    std::string what, text;
    int line;
    std::string message;
  } cases[] = {
      {"future version", replaced("duelhorde-recording 1", "duelhorde-recording 2"), 1,
       "format version 2; this duelhorde reads version 1 only"},
      {"not a recording", "hello\n", 1, "not a duelhorde recording"},
      {"empty", "", 1, "the file is empty"},
      {"cut before the checksum", joined({lines.begin(), lines.end() - 1}), n - 1, "truncated"},
      {"cut among the frames", joined({lines.begin(), lines.begin() + 7}), 7, "without its \"end\" line"},
      {"cut mid-line", good.substr(0, good.find("\n2 touch") + 13), 7, "expected \"F touch ID PHASE X Y DX DY\""},
      {"hand-edited", replaced("began 228", "began 229"), n, "changed after it was recorded"},
      {"unknown input", inserted(8, "3 wiggle"), 8, "unknown input 'wiggle'"},
      {"frames out of order", inserted(9, "1 back"), 9, "frame 1 comes after frame 3"},
      {"a bad number", inserted(8, "3 touch 1 began 1e999 2 0 0"), 8, "expected a number for X"},
      {"an unquoted key", inserted(8, "3 keys held space"), 8, "key names are double-quoted"},
      {"input past the end", inserted(n - 3, "50 back"), n - 2, "but has input at frame 50"},
      {"header incomplete", replaced("seed 1\n", ""), 6, "needs its seed, dt, screen and start lines"},
      {"after the checksum", good + "0 back\n", n + 1, "nothing may follow the checksum line"},
      // Numbers are read as the command line reads them: in range, never wrapped.
      {"a first scene that would wrap", replaced("start scene 0", "start scene 4294967298"), 6,
       "the first scene is an index from 0 to 2147483647"},
      {"a run without end", std::regex_replace(good, std::regex("\nend [0-9]+\n"), "\nend 9223372036854775807\n"),
       n - 3, "FRAMES a whole number from 0 to 2147483647"},
      {"an outcome that would wrap",
       std::regex_replace(good, std::regex("outcome scene [0-9]+"), "outcome scene 4294967306"), n - 2,
       "expected \"outcome scene N won|lost|none\""},
      {"a touch id in hex", inserted(8, "3 touch 0x1 began 1 2 0 0"), 8, "touch ids are whole numbers from 0 to 1000"},
      // Each header line once, each input of a frame once: a second one would be ignored.
      {"two seeds", inserted(4, "seed 2"), 4, "the \"seed\" line is given twice (first on line 3)"},
      {"two starts", inserted(7, "start scene 1"), 7, "the \"start\" line is given twice (first on line 6)"},
      {"a frame's time twice", inserted(8, "3 dt 0.02\n3 dt 0.03"), 9, "frame 3 has its \"dt\" input twice"},
      {"a touch twice in a frame", inserted(8, "3 touch 4 began 1 2 0 0\n3 touch 4 moved 1 2 0 0"), 9,
       "frame 3 has its \"touch 4\" input twice"},
      {"two hashes", inserted(n, "hash 0000000000000000"), n, "the \"hash\" line is given twice"},
  };
  for (auto& c : cases) {
    try {
      record::parse(c.text, "x.rec");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const record::FormatError& e) {
      const std::string msg = e.what();
      // rfind with position 0 matches only at the very start, so the message must open with the
      // file name and line.
      EXPECT_EQ(msg.rfind("x.rec:" + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    }
  }
  // From the command line: status 2, the message, and nothing runs.
  const std::string bad = temp("dh_rec_bad.rec");
  // The first case, the future version; keep it first, since the message expected below belongs to
  // it.
  write(bad, cases[0].text);
  const CliRun r = run({"--headless", "--replay", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(bad + ":1: this recording is format version 2"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The checksum line recomputed, as a hostile editor would.
std::string resealed(const std::string& text) {
  // The last occurrence, so that only the closing line is replaced.
  const size_t at = text.rfind("checksum ");
  uint64_t h = 14695981039346656037ull;
  // 64-bit FNV-1a over every byte before the checksum line, the preceding newline included. The
  // product is meant to wrap at 64 bits, and the cast keeps bytes above 127 from being
  // sign-extended.
  for (size_t i = 0; i < at; ++i) h = (h ^ uint8_t(text[i])) * 1099511628211ull;
  return text.substr(0, at) + "checksum " + dh::engine::hash_hex(h) + "\n";
}

// A recording's size is bounded as every input's is (a sparse file of gigabytes took 40 s
// and 13 GB before), and its scenes must be in the table, found before anything runs.
TEST(Recording, RecordingsAreBoundedAndNameScenesOfTheTable) {
  const std::string huge = temp("dh_rec_huge.rec");
  // A valid first line, so the refusal can only come from the size.
  write(huge, "duelhorde-recording 1\n");
  // 3 GiB; the cast comes before the shift because 3 << 30 does not fit in an int.
  fs::resize_file(huge, uint64_t(3) << 30);  // sparse: costs no disk
  const CliRun big = run({"--headless", "--replay", huge});
  fs::remove(huge);
  EXPECT_EQ(big.status, 2);
  EXPECT_NE(big.err.find(huge + ": cannot read: larger than 8 MiB"), std::string::npos) << big.err;

  const std::string scn = temp("dh_rec_table.scn"), rec = temp("dh_rec_table.rec");
  write(scn, "at 3 end\n");
  ASSERT_EQ(run({"--headless", "--script", scn, "--record", rec}).status, 0);
  const std::string good = read(rec);
  const std::pair<std::string, std::string> edits[] = {
      {std::regex_replace(good, std::regex("start scene [0-9]+"), "start scene 9"),
       ":6: the first scene 9 is not in the scene table"},
      {std::regex_replace(good, std::regex("outcome scene [0-9]+"), "outcome scene 99"),
       ":8: the outcome's scene 99 is not in the scene table"},
  };
  for (const auto& [text, message] : edits) {
    // Sealed again, or the checksum mismatch would be reported instead of the scene.
    write(rec, resealed(text));
    ASSERT_NO_THROW(record::read_file(rec));
    const CliRun r = run({"--headless", "--replay", rec});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(rec + message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The scene changed under the recording: the replay stops at the input it cannot give.
TEST(Recording, AReplayThatDivergesSaysWhereAndStops) {
  // A copy of the fixture, since the scene is rewritten between recording and replay.
  const std::string scene = temp("dh_rec_scene.json"), scn = temp("dh_rec_div.scn"), rec = temp("dh_rec_div.rec");
  const std::string original = read(kFixture);
  write(scene, original);
  write(scn, "at 3 press fire\nat 4 release fire\nat 10 end\n");
  ASSERT_EQ(run({"--headless", "--scene-file", scene, "--script", scn, "--record", rec}).status, 0);
  nlohmann::json doc = nlohmann::json::parse(original);
  doc["controls"] = nlohmann::json::array();
  write(scene, doc.dump());
  const CliRun r = run({"--headless", "--replay", rec});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(rec + ":7: the replay diverged at frame 3: scene -1 has no on-screen control named 'fire'"),
            std::string::npos)
      << r.err << read(rec);
}

TEST(Recording, FlagsThatContradictARecordingAreRefused) {
  const std::string scn = temp("dh_rec_set.scn"), rec = temp("dh_rec_flags.rec");
  // A recording left by an earlier run would make the check that none was written fail.
  fs::remove(rec);
  write(scn, "at 1 tap 5 5\nat 2 set game.nivel 2\n");
  const CliRun writes = run({"--headless", "--script", scn, "--record", rec});
  EXPECT_EQ(writes.status, 2);
  EXPECT_NE(writes.err.find(scn + ":2: --record: \"set\" writes game state"), std::string::npos) << writes.err;
  EXPECT_FALSE(fs::exists(rec)) << "a run refused before it started leaves no recording";
  const std::string never = temp("dh_rec_never.rec");
  EXPECT_EQ(run({"--headless", "--scene", "99", "--record", never}).status, 2);
  EXPECT_FALSE(fs::exists(never)) << "a scene that does not load: nothing ran, nothing recorded";
  // A script that can be recorded, to get a real recording for the flags below.
  write(scn, "at 3 end\n");
  ASSERT_EQ(run({"--headless", "--script", scn, "--record", rec}).status, 0);
  for (std::vector<std::string> extra :
       {std::vector<std::string>{"--seed", "3"}, {"--frames", "9"}, {"--record", "x.rec"}}) {
    std::vector<std::string> args = {"--headless", "--replay", rec};
    // extra[0] is the flag itself, which the message must name.
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun r = run(args);
    EXPECT_EQ(r.status, 2) << extra[0];
    EXPECT_NE(r.err.find("--replay and " + extra[0] + " cannot be used together"), std::string::npos) << r.err;
  }
}

TEST(StateHash, FollowsEverySharedFieldAndEveryObjectsNameActivityAndPosition) {
  test::Game g;
  g.rt->start(-1, kFixture);
  g.step(3);
  const uint64_t base = dh::engine::state_hash(g.world());
  // Hashing twice gives the same value, so hashing itself changes nothing it covers.
  EXPECT_EQ(dh::engine::state_hash(g.world()), base);
  dh::Object* ball = g.world().find("Ball");
  const dh::Vec3 at = ball->world_position();
  // Each undo must restore the state exactly: the base hash is checked again after it, and the
  // next case starts from there.
  struct Case {
    const char* what;
    std::function<void()> change, undo;
  } cases[] = {
      {"a field", [] { state::set("Z40.vida", 29); }, [] { state::set("Z40.vida", 30); }},
      {"a text field", [] { state::set("game.wait", std::string("x")); },
       [] { state::set("game.wait", std::string()); }},
      {"a position",
       [&] {
         // The smallest step tried; at coordinates of 256 and beyond, float rounding would swallow
         // 1e-5, so the ball has to stay nearer the origin.
         ball->set_world_position(at + dh::Vec3{0, 0, 1e-5f});
       },
       [&] { ball->set_world_position(at); }},
      {"activity", [&] { ball->set_active(false); }, [&] { ball->set_active(true); }},
  };
  for (auto& c : cases) {
    c.change();
    EXPECT_NE(dh::engine::state_hash(g.world()), base) << c.what;
    c.undo();
    EXPECT_EQ(dh::engine::state_hash(g.world()), base) << c.what;
  }
  // Padded with zeros to 16 digits, the width CliRun::hash() looks for.
  EXPECT_EQ(dh::engine::hash_hex(0xabcull), "0000000000000abc");
}

}  // namespace
