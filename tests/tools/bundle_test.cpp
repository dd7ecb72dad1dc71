#include "tools/bundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "format/script_section.h"
#include "tools/library_file.h"
#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

const std::string kScript =
    "; Star Pilot installation\r\n"
    "SETSCREENATTRTO WHITE ON BLUE\r\n"
    "\tPRESSANYKEY\r\n"
    "\r\n"
    "QUEALLFILES\r\n"
    "GETQUEDFILES\r\n"
    "EndScript\r\n";

class BundleTest : public ScratchTest {
 public:
  void SetUp() override {
    ScratchTest::SetUp();
    image_ = "MZ" + RandomBytes(5000, 11) + std::string(16, '\0');
    WriteFile(Path("VANTIDOR.EXE"), image_);
    WriteFile(Path("SETUP.INF"), kScript);
    WriteFile(Path("src/README.TXT"), TextBytes(40000, 1));
    WriteFile(Path("src/GAME.EXE"), RandomBytes(20000, 2));
    WriteFile(Path("src/EMPTY.DAT"), "");
  }

  void WriteManifest(const std::string& media) {
    WriteFile(Path("star.man"), "[product]\nname = Star Pilot\nversion = 1.0\n" + media +
                                    "[directories]\nbin = BIN\n[files]\nsrc/README.TXT\n"
                                    "src/GAME.EXE dir=bin\nsrc/EMPTY.DAT\n");
  }

  ToolResult Bundle(bool with_manifest, const std::string& out = "dist/SETUP.EXE") {
    std::vector<std::string> args = {
        "bundle", "--installer", P("VANTIDOR.EXE"), "--script", P("SETUP.INF"), "-o", P(out)};
    if (with_manifest) {
      args.push_back("--manifest");
      args.push_back(P("star.man"));
    }
    fs::create_directories(Path(out).parent_path());
    return RunTool(args);
  }

  std::string image_;
};

TEST_F(BundleTest, InstallerWithScriptAndLibraryInside) {
  WriteManifest("[medium]\nname = Disk 1\ncapacity = 360K\nlabel = STAR\nmarker = STAR.TAG\n");
  const ToolResult bundle = Bundle(true);
  ASSERT_EQ(bundle.status, 0) << bundle.err;
  const std::string file = ReadFile(Path("dist/SETUP.EXE"));
  EXPECT_EQ(file.substr(0, image_.size()), image_);  // the installer and its empty trailer stay
  EXPECT_EQ(file.substr(image_.size(), 9), "\x08[SCRIPT]");
  EXPECT_EQ(ReadFile(Path("dist/DISK.ID")), "Star Pilot\r\n1.0\r\nDisk 1\r\n");
  EXPECT_TRUE(fs::exists(Path("dist/STAR.TAG")));
  EXPECT_NE(bundle.out.find("label=STAR"), std::string::npos) << bundle.out;

  tools::LibraryFileSet set;
  std::string error;
  ASSERT_TRUE(tools::OpenLibrary(P("dist/SETUP.EXE"), set, error)) << error;
  EXPECT_TRUE(set.internal);
  EXPECT_EQ(set.bytes_after_trailer, 0);
  EXPECT_EQ(set.positions.ScriptPosition, static_cast<int32_t>(image_.size()));
  ASSERT_TRUE(set.script_problem.empty()) << set.script_problem;
  std::vector<std::string> warnings;
  // With the library after it, the section holds exactly the script's lines.
  EXPECT_EQ(set.script_lines, tools::SplitScriptText(kScript, warnings));
  EXPECT_EQ(set.catalogue.Product.ScriptName, "SETUP.INF");
  ASSERT_EQ(set.catalogue.Files.size(), 3u);
  EXPECT_EQ(set.catalogue.Files[0].Record.DataOffset, 0);  // counts from PVL + 6

  EXPECT_EQ(RunTool({"verify", P("dist/SETUP.EXE")}).status, 0);
  const ToolResult list = RunTool({"list", P("dist/SETUP.EXE")});
  EXPECT_NE(list.out.find("an installer with its library inside"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("attached script: 7 lines"), std::string::npos) << list.out;
  ASSERT_EQ(RunTool({"extract", P("dist/SETUP.EXE"), "-o", P("out")}).status, 0);
  EXPECT_TRUE(ReadFile(Path("out/BIN/GAME.EXE")) == ReadFile(Path("src/GAME.EXE")));
  EXPECT_TRUE(ReadFile(Path("out/README.TXT")) == ReadFile(Path("src/README.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/EMPTY.DAT")));
}

TEST_F(BundleTest, ScriptOnlyInstallerKeepsTheLibraryOutside) {
  const ToolResult bundle = Bundle(false);
  ASSERT_EQ(bundle.status, 0) << bundle.err;
  tools::LibraryFileSet set;
  std::string error;
  ASSERT_TRUE(tools::OpenLibrary(P("dist/SETUP.EXE"), set, error)) << error;
  EXPECT_FALSE(set.catalogue.Present);
  EXPECT_EQ(set.positions.PvlPosition, 0);
  EXPECT_EQ(set.positions.PvmPosition, 0);
  std::vector<std::string> warnings;
  std::vector<std::string> expected = tools::SplitScriptText(kScript, warnings);
  // The section runs into the trailer's marker, which adds one empty line.
  expected.push_back("");
  EXPECT_EQ(set.script_lines, expected);
  const ToolResult list = RunTool({"list", P("dist/SETUP.EXE")});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("an attached script and no library"), std::string::npos) << list.out;
  EXPECT_EQ(RunTool({"verify", P("dist/SETUP.EXE")}).status, 1);
}

TEST_F(BundleTest, PaddingAfterTheTrailerIsFoundPast) {
  WriteManifest("");
  ASSERT_EQ(Bundle(true).status, 0);
  WriteFile(Path("dist/SETUP.EXE"), ReadFile(Path("dist/SETUP.EXE")) + std::string(128, '\x1A'));
  const ToolResult verify = RunTool({"verify", P("dist/SETUP.EXE")});
  EXPECT_EQ(verify.status, 0) << verify.err;
}

TEST_F(BundleTest, InstallerTooLargeForItsMediumIsShortByAllItsBytes) {
  // One 3-byte file; the installer alone (5,018 bytes) overflows 4,096
  // bytes, of which the DISK.ID takes a 512-byte cluster.
  WriteFile(Path("src/TINY.TXT"), "abc");
  const auto manifest = [this](const std::string& medium) {
    WriteFile(Path("star.man"), "[product]\nname = Star Pilot\nversion = 1.0\n" + medium +
                                    "[files]\nsrc/TINY.TXT method=stored\n");
  };
  manifest("[medium]\nname = A\n");
  ASSERT_EQ(Bundle(true).status, 0);
  const int64_t whole = static_cast<int64_t>(fs::file_size(Path("dist/SETUP.EXE")));
  fs::remove(Path("dist/SETUP.EXE"));

  manifest("[medium]\nname = A\ncapacity = 4096\n");
  const ToolResult r = Bundle(true);
  EXPECT_EQ(r.status, 1);
  const std::string needed = std::to_string(whole - 3584);
  const std::string grouped =
      needed.substr(0, needed.size() - 3) + "," + needed.substr(needed.size() - 3);
  EXPECT_NE(r.err.find("does not fit the medium A: " + grouped + " more bytes are needed"),
            std::string::npos)
      << r.err;
}

// strip drops the empty trailer with everything after the program's last
// section; bundle puts it back, and the installer it makes runs. Bundle
// makes the directory of its output.
TEST_F(BundleTest, AStrippedInstallerGetsItsEmptyTrailerBack) {
  std::string program = ReadFile(VANTIDOR_BINARY);
  ASSERT_EQ(program.substr(program.size() - 16), std::string(16, '\0'));
  program.resize(program.size() - 16);  // as strip leaves it: no empty trailer
  WriteFile(Path("stripped"), program);
  chmod(P("stripped").c_str(), 0755);
  WriteFile(Path("SETUP.INF"), "[VANTIDOREXITCODE] := 9\r\nEndScript\r\n");
  const ToolResult r = RunTool({"bundle", "--installer", P("stripped"), "--script", P("SETUP.INF"),
                                "-o", P("new/dir/SETUP.EXE")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(with its empty trailer, which it lacked)"), std::string::npos) << r.out;
  const std::string bundled = ReadFile(Path("new/dir/SETUP.EXE"));
  EXPECT_EQ(bundled.substr(0, program.size() + 16), program + std::string(16, '\0'));
  const std::string command =
      P("new/dir/SETUP.EXE") + " --headless --drive C=" + P("new") + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

TEST_F(BundleTest, RefusesWhatCannotBeBundled) {
  struct Case {
    const char* name;
    std::function<void(BundleTest&)> setup;
    bool with_manifest;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no_empty_trailer",
       [](BundleTest& t) { WriteFile(t.Path("VANTIDOR.EXE"), "MZ" + RandomBytes(100, 1)); }, false,
       "does not end with the 16 zero bytes of an empty trailer"},
      {"already_bundled",
       [](BundleTest& t) {
         ASSERT_EQ(t.Bundle(false, "first.exe").status, 0);
         fs::copy_file(t.Path("first.exe"), t.Path("VANTIDOR.EXE"),
                       fs::copy_options::overwrite_existing);
       },
       false, "already carries an attached script or library"},
      {"two_media",
       [](BundleTest& t) { t.WriteManifest("[medium]\nname = A\n[medium]\nname = B\n"); }, true,
       "names 2 (use pack for a set of media)"},
      {"medium_too_small",
       [](BundleTest& t) { t.WriteManifest("[medium]\nname = A\ncapacity = 30000\n"); }, true,
       "does not fit the medium A"},
      // Larger than the largest signed number: it must not turn into room.
      {"reserve_beyond_the_medium",
       [](BundleTest& t) {
         t.WriteManifest("[medium]\nname = A\ncapacity = 360K\nreserve = 9223372036854775809\n");
       },
       true, "does not fit the medium A"},
      {"script_too_large",
       [](BundleTest& t) {
         std::string big;
         for (int i = 0; i < 700; ++i) big += std::string(100, 'X') + "\r\n";
         WriteFile(t.Path("SETUP.INF"), big);
       },
       false, "an attached script holds at most 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();  // each case starts in a fresh scratch directory
    SetUp();
    c.setup(*this);
    const ToolResult r = Bundle(c.with_manifest);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("dist/SETUP.EXE")));
  }
}

// Nothing bundle writes may be one of its inputs, and the marker file may
// not take the name of the installer file or DISK.ID: each would be emptied
// or overwritten. The file keeps its bytes and nothing is written.
TEST_F(BundleTest, RefusesToWriteOverItsInputs) {
  struct Case {
    const char* name;
    std::string marker;  // of the manifest's one medium
    std::string script;
    std::string output;
    std::string kept;  // a file that must keep its bytes
    std::string message;
  };
  const std::vector<Case> cases = {
      {"output_is_the_installer", "", "SETUP.INF", "VANTIDOR.EXE", "VANTIDOR.EXE",
       "VANTIDOR.EXE: is the bare installer; it cannot also be written as the installer file"},
      {"output_is_the_script", "", "dist/SETUP.INF", "dist/SETUP.INF", "dist/SETUP.INF",
       "SETUP.INF: is the script; it cannot also be written as the installer file"},
      {"output_is_a_source", "", "SETUP.INF", "src/GAME.EXE", "src/GAME.EXE",
       "GAME.EXE: is the source on line 10 of"},
      {"marker_is_the_installer_file", "SETUP.EXE", "SETUP.INF", "dist/SETUP.EXE", "",
       "star.man:6: the marker file SETUP.EXE of medium 1 has the name of the installer file"},
      {"marker_is_disk_id", "disk.id", "SETUP.INF", "dist/SETUP.EXE", "",
       "the marker file DISK.ID of medium 1 has the name of the medium's DISK.ID file"},
      {"marker_is_the_script", "SETUP.INF", "dist/SETUP.INF", "dist/SETUP.EXE", "dist/SETUP.INF",
       "SETUP.INF: is the script; it cannot also be written as a marker file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteManifest("[medium]\nname = Disk 1\n" +
                  (c.marker.empty() ? std::string() : "marker = " + c.marker + "\n"));
    WriteFile(Path("dist/SETUP.INF"), kScript);
    const std::string kept = c.kept.empty() ? "" : ReadFile(Path(c.kept));
    const ToolResult r = RunTool({"bundle", "--installer", P("VANTIDOR.EXE"), "--script",
                                  P(c.script), "--manifest", P("star.man"), "-o", P(c.output)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (!c.kept.empty()) {
      EXPECT_TRUE(ReadFile(Path(c.kept)) == kept);
    }
    EXPECT_FALSE(fs::exists(Path("dist/SETUP.EXE")));
    EXPECT_FALSE(fs::exists(Path("dist/DISK.ID")));
  }
}

TEST(SplitScriptTextTest, LineEndsCtrlZAndWarnings) {
  std::vector<std::string> warnings;
  EXPECT_EQ(tools::SplitScriptText("A\r\nB\nC\rD", warnings),
            (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(tools::SplitScriptText("A\r\n\r\nB\r\n", warnings),
            (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(tools::SplitScriptText("A\r\nB\x1A"
                                   "C\r\n",
                                   warnings),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(warnings.empty());
  tools::SplitScriptText(std::string(256, 'L') + "\r\n", warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 1 is longer than 255"), std::string::npos);
}

TEST(LoadedScriptLinesTest, UpToEndScriptElseAllAndTheEmptyLineWithoutALibrary) {
  struct Case {
    std::vector<std::string> lines;
    size_t with_library;
    size_t without_library;
  };
  const std::vector<Case> cases = {
      {{"A", "B", "C"}, 3, 4},
      {{"A", "EndScript", "C"}, 2, 2},
      {{"A", "  endscript  "}, 2, 2},
      {{"\tEND   SCRIPT", "B"}, 2, 3},  // not the word EndScript
      {{"\t EndScript ;; done", "B"}, 1, 1},
      {{}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    EXPECT_EQ(tools::LoadedScriptLines(c.lines, true), c.with_library);
    EXPECT_EQ(tools::LoadedScriptLines(c.lines, false), c.without_library);
  }
}

}  // namespace
}  // namespace tools_test
