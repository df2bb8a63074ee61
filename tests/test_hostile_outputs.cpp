// Hostile input that reaches an output: bytes that are not UTF-8 on their way into the dump,
// control characters on their way to a terminal or a log, and outputs that would destroy a
// file someone cares about. Each case stands for its whole class.

#include <algorithm>
#include <filesystem>

#include "engine/io/output_file.h"
#include "engine/io/outside_text.h"
#include "hostile_support.h"

namespace {

namespace fs = std::filesystem;
using hostile::read_text;
using hostile::temp_dir;
using hostile::write_temp;
using nlohmann::json;

const std::string kFloorScene = R"({"settings": {"navmesh": {}}, "objects": [{"name": "Floor", "position": [0, -0.5, 0],
  "components": [{"type": "Collider", "size": [10, 1, 10], "walkable": true}]}]})";

TEST(HostileText, OutsideTextIsMadeValidAndPrintable) {
  struct Case {
    std::string in, valid, shown;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // kept as written
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},                              // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x1b]0;owned\x07", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // retitles a terminal
      {"\x1b[2J", "\x1b[2J", "\\x1b[2J"},                              // clears it
      {"two\nlines\r", "two\nlines\r", "two\\nlines\\r"},
      {"tab\tdel\x7f", "tab\tdel\x7f", "tab\tdel\\x7f"},
      {"c1 \xC2\x9B", "c1 \xC2\x9B", "c1 \\u009b"},  // the one-byte CSI of some terminals
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dh::engine::valid_utf8(c.in), c.valid) << dh::engine::printable(c.in);
    EXPECT_EQ(dh::engine::printable(c.in), c.shown) << dh::engine::printable(c.in);
  }
}

// A text field set to bytes that are not UTF-8, and a scene file whose name holds such a byte,
// once aborted the run when --dump wrote (an uncaught JSON error, exit 134).
TEST(HostileText, BytesThatAreNotUtf8NeverBreakTheDump) {
  const std::string scene = write_temp(
      "lev\xFF"
      "el.json",
      kFloorScene);
  const std::string scn = write_temp("bytes.scn", "at 0 set game.mensaje \"\xFF\xFE ok\"\nat 1 end\n");
  const std::string dump = (temp_dir() / "bytes_dump.json").string();
  const hostile::Run r = hostile::run({"--headless", "--scene-file", scene, "--script", scn, "--dump", dump});
  ASSERT_EQ(r.status, 0) << r.err;
  const json d = json::parse(read_text(dump));
  EXPECT_EQ(d["state"]["game.mensaje"], "\xEF\xBF\xBD\xEF\xBF\xBD ok");
  EXPECT_NE(d["scene_file"].get<std::string>().find("lev\xEF\xBF\xBD"
                                                    "el.json"),
            std::string::npos);
  for (const auto& line : d["log"]) EXPECT_NO_THROW(json::parse(json(line).dump()));
}

// An object name or a file name holding escape sequences was printed raw in errors and in the
// log, so a scene file could retitle or clear the user's terminal.
TEST(HostileText, ControlCharactersReachNoTerminalAndNoLog) {
  const std::string broken =
      write_temp("broken_name.json",
                 R"({"objects": [{"name": "\u001b]0;owned\u0007\u001b[2J", "components": [{"type": "Nope"}]}]})");
  const hostile::Run bad = hostile::run({"--headless", "--frames", "1", "--scene-file", broken});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;

  // The navmesh's log line names the scene file; here that name is hostile.
  const std::string scene = write_temp("\x1b[2J\x1b]0;x\x07.json", kFloorScene);
  const std::string log = (temp_dir() / "escapes.log").string();
  const hostile::Run to_file = hostile::run({"--headless", "--frames", "1", "--scene-file", scene, "--log", log});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  const std::string logged = read_text(log);
  EXPECT_NE(logged.find("\\x1b[2J\\x1b]0;x\\x07.navmesh"), std::string::npos) << logged;
  const hostile::Run to_terminal = hostile::run({"--headless", "--frames", "1", "--scene-file", scene, "--log", "-"});
  for (const std::string& said : {logged, to_terminal.err, to_terminal.out})
    EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](char c) { return c == '\x1b' || c == '\x07'; })) << said;
  EXPECT_NE(to_terminal.err.find("\\x1b[2J"), std::string::npos) << to_terminal.err;
  fs::remove(scene);
}

// --record truncated its file before the run and deleted it when the run then failed to start;
// outputs overwrote the game's own files, so that run and every later one failed.
TEST(HostileOutputs, NoOutputDestroysAFile) {
  const std::string mine = write_temp("precious.rec", "my notes");
  const hostile::Run failed = hostile::run({"--headless", "--scene", "99", "--frames", "1", "--record", mine});
  EXPECT_EQ(failed.status, 2) << failed.err;
  EXPECT_EQ(read_text(mine), "my notes") << "a run that never started leaves the file as it was";

  // The game's own files are inputs, whether or not a flag names them.
  const std::string root = test::root() + "/";
  const std::string table = read_text(root + "scenes/index.json"), settings = read_text(root + "config/settings.json");
  const std::pair<std::vector<std::string>, std::string> own[] = {
      {{"--record", root + "config/settings.json"},
       "--record: " + root + "config/settings.json is in the game's own folder"},
      {{"--log", root + "scenes/inicio.json"}, "--log: " + root + "scenes/inicio.json is in the game's own folder"},
      {{"--dump", root + "scenes/index.json"}, "--dump: " + root + "scenes/index.json is in the game's own folder"},
      {{"--dump", root + "scenes/../scenes/templates/new.json"}, "is in the game's own folder"},
      {{"--screenshot", root + "assets/x.png"}, "is in the game's own folder"},
      {{"--scene-file", write_temp("lvl.json", kFloorScene), "--dump", (temp_dir() / "lvl.navmesh").string()},
       "--dump would overwrite the file --scene-file reads"},
  };
  for (const auto& [flags, message] : own) {
    std::vector<std::string> args = {"--headless", "--frames", "1"};
    args.insert(args.end(), flags.begin(), flags.end());
    const hostile::Run r = hostile::run(args);
    EXPECT_EQ(r.status, 2) << flags[0];
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(root + "scenes/index.json"), table);
  EXPECT_EQ(read_text(root + "config/settings.json"), settings);
  EXPECT_FALSE(fs::exists(root + "scenes/templates/new.json"));

  // A finished output replaces the file whole, keeps its permissions, and leaves nothing else
  // in the folder.
  const fs::path folder = temp_dir() / "outs";
  fs::create_directories(folder);
  const std::string dump = (folder / "run.json").string(), log = (folder / "run.log").string();
  std::ofstream(dump) << "old";
  fs::permissions(dump, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const hostile::Run ok = hostile::run({"--headless", "--frames", "2", "--dump", dump, "--log", log, "--record", mine});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(json::parse(read_text(dump))["frame"], 2);
  EXPECT_EQ(read_text(mine).rfind("duelhorde-recording", 0), 0u);
  EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";

  // Through a symlink the file it names is replaced and the link kept.
  const fs::path link = folder / "link.json";
  fs::create_symlink(dump, link);
  ASSERT_EQ(hostile::run({"--headless", "--frames", "3", "--dump", link.string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(json::parse(read_text(dump))["frame"], 3);
  fs::remove_all(folder);
}

TEST(HostileOutputs, AStagedOutputThatIsNotCommittedLeavesTheTargetAsItWas) {
  const std::string target = write_temp("staged.txt", "before");
  {
    dh::engine::StagedOutput out;
    std::string why;
    ASSERT_TRUE(out.open(target, &why)) << why;
    out.stream() << "half of it";
    EXPECT_EQ(read_text(target), "before");
  }
  EXPECT_EQ(read_text(target), "before");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(temp_dir()))
    files += e.path().filename().string().rfind(".staged.txt", 0) == 0;
  EXPECT_EQ(files, 0u) << "the temporary file went";
}

}  // namespace
