// What pack and bundle write, the installer installs: a three-diskette set
// whose files run from one diskette into the next, fetched by the real
// installer program headless, with the diskettes swapped at its prompts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

// Runs the built programs as separate processes and compares what the installer leaves on the host
// with the files that went in. The tests write sources, manifests and scripts into the scratch
// directory, have the tools pack or bundle them, and start the resulting SETUP.EXE through
// RunProgram. That helper hands its command line to the shell, so callers do the quoting; it
// appends stdout and stderr to the caller's string without clearing it, and returns the exit code,
// or -1 when the pipe cannot be opened or the process did not exit normally. The scripts set exit
// codes of their own (5, 6 or 7), which shows that they ran.
int RunProgram(const std::string& command_line, std::string& output) {
  FILE* pipe = popen((command_line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackInstallTest : public ScratchTest {};

TEST_F(PackInstallTest, InstallerFetchesAThreeDisketteSet) {
  WriteFile(Path("src/TEXT.TXT"), TextBytes(80000, 1));
  // The three stored files come to 840,000 bytes. A 360K diskette has 362,496, so two (724,992)
  // cannot hold them and a third is needed.
  WriteFile(Path("src/A.BIN"), RandomBytes(340000, 2));
  WriteFile(Path("src/B.BIN"), RandomBytes(200000, 3));
  WriteFile(Path("src/C.BIN"), RandomBytes(300000, 4));
  // Disk 2 is known by a marker file, disk 3 by a volume label and disk 1 by neither. A host
  // directory has no volume label, so the --drive option for DISK3 states it again.
  WriteFile(Path("three.man"),
            "[product]\nname = Three\nversion = 2\nbase = THREE\n"
            "[directories]\nsub = SUB\n"
            "[medium]\nname = Disk 1\ncapacity = 360K\n"
            "[medium]\nname = Disk 2\ncapacity = 360K\nmarker = DISK2.TAG\n"
            "[medium]\nname = Disk 3\ncapacity = 360K\nlabel = THREE3\n"
            "[files]\nsrc/TEXT.TXT\nsrc/A.BIN method=stored\nsrc/B.BIN dir=sub method=stored\n"
            "src/C.BIN method=stored\n");
  ASSERT_EQ(RunTool({"pack", P("three.man"), "-o", P("set")}).status, 0);
  ASSERT_TRUE(fs::exists(Path("set/DISK3/THREE.003")));  // the set really spans three diskettes
  WriteFile(Path("SETUP.INF"),
            "[InstallationDirectory] := C:\\STAR\r\nQUEALLFILES\r\nGETQUEDFILES\r\n"
            "[VANTIDOREXITCODE] := 5\r\nEndScript\r\n");
  const ToolResult bundle = RunTool({"bundle", "--installer", VANTIDOR_BINARY, "--script",
                                     P("SETUP.INF"), "-o", P("set/DISK1/SETUP.EXE")});
  ASSERT_EQ(bundle.status, 0) << bundle.err;
  fs::create_directories(Path("c"));

  std::string output;
  // The three --drive A= options stack the diskettes in one drive; {swap A 2} and {swap A 3} bring
  // up the later ones at the prompts. The single quotes keep the key text one shell argument.
  const int status =
      RunProgram(P("set/DISK1/SETUP.EXE") + " --headless --drive A=" + P("set/DISK1") +
                     ",floppy --drive A=" + P("set/DISK2") + ",floppy --drive A=" + P("set/DISK3") +
                     ",floppy,label=THREE3 --drive C=" + P("c") +
                     " --keys-text '{swap A 2} Enter {swap A 3} Enter'",
                 output);
  EXPECT_EQ(status, 5) << output;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files, as EXPECT_EQ
  // would. B.BIN is checked apart because dir=sub puts it in SUB.
  for (const char* name : {"TEXT.TXT", "A.BIN", "C.BIN"}) {
    EXPECT_TRUE(ReadFile(Path(std::string("c/STAR/") + name)) ==
                ReadFile(Path(std::string("src/") + name)))
        << name;
  }
  EXPECT_TRUE(ReadFile(Path("c/STAR/SUB/B.BIN")) == ReadFile(Path("src/B.BIN")));
}

// The commands pack advises run as pasted, paths with blanks and quotes
// too; diskettes with volume labels are given with them.
TEST_F(PackInstallTest, TheAdvisedCommandsRunAsPastedWithLabelsAndOddPaths) {
  // Two stored files of 300,000 bytes exceed one 360K diskette, so count = auto has to make two.
  // The quote and the blank in the paths test the quoting of the advice.
  WriteFile(Path("it's here/src/A.BIN"), RandomBytes(300000, 1));
  WriteFile(Path("it's here/src/B.BIN"), RandomBytes(300000, 2));
  WriteFile(Path("it's here/SETUP.INF"),
            "[InstallationDirectory] := C:\\LAB\r\nQUEALLFILES\r\nGETQUEDFILES\r\n"
            "[VANTIDOREXITCODE] := 6\r\nEndScript\r\n");
  WriteFile(Path("it's here/lab.man"),
            "[product]\nname = Labels\n[medium]\nname = Lab #\ncapacity = 360K\nlabel = LAB#\n"
            "count = auto\n[files]\nsrc/*.BIN method=stored\n");
  const ToolResult pack = RunTool({"pack", P("it's here/lab.man"), "-o", P("my set")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  std::istringstream lines(pack.out);
  std::vector<std::string> commands;
  bool after = false;
  // The push comes before the test for the heading, so the heading itself is not collected. Each
  // later line must begin with a two-character indent, which substr(2) cuts off; it throws on a
  // line shorter than that.
  for (std::string line; std::getline(lines, line);) {
    if (after) commands.push_back(line.substr(2));
    if (line.rfind("Try it as the end user would", 0) == 0) after = true;
  }
  // An ASSERT, because the lines below index both commands.
  ASSERT_EQ(commands.size(), 2u) << pack.out;
  EXPECT_NE(commands[1].find(",label=LAB2"), std::string::npos) << commands[1];
  std::string output;
  // The first command has to succeed before the second is tried; output then gathers the text of
  // both runs.
  ASSERT_EQ(RunProgram(commands[0], output), 0) << commands[0] << "\n" << output;
  const int status = RunProgram(commands[1] + " --headless --keys-text '{swap A} Enter'", output);
  EXPECT_EQ(status, 6) << commands[1] << "\n" << output;
  // The test names no drive C itself: my set/drive_c comes from the advised commands.
  EXPECT_TRUE(ReadFile(Path("my set/drive_c/LAB/B.BIN")) == ReadFile(Path("it's here/src/B.BIN")));
}

// DOS takes code page 437 letters above 127 in names: a file and a directory
// named in UTF-8 in the manifest are packed in code page 437 and installed
// under their Unicode form on the host.
TEST_F(PackInstallTest, NamesWithCodePage437LettersInstall) {
  WriteFile(Path("src/café.txt"), TextBytes(3000, 5));
  WriteFile(Path("src/plain.dat"), RandomBytes(2000, 6));
  // There is no [medium] section, so the set is a single DISK1 and the installer runs without a
  // swap. café.txt keeps its own name, while plain.dat gets a new one from name=.
  WriteFile(Path("accents.man"),
            "[product]\nname = Accents\nbase = ACCÉNT\n[directories]\ndata = DONNÉES\n"
            "[files]\nsrc/café.txt\nsrc/plain.dat dir=data name=Ñandú.dat\n");
  const ToolResult pack = RunTool({"pack", P("accents.man"), "-o", P("set")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_TRUE(fs::exists(Path("set/DISK1/ACCÉNT.001")));
  WriteFile(Path("SETUP.INF"),
            "[InstallationDirectory] := C:\\STAR\r\nQUEALLFILES\r\nGETQUEDFILES\r\n"
            "[VANTIDOREXITCODE] := 5\r\nEndScript\r\n");
  ASSERT_EQ(RunTool({"bundle", "--installer", VANTIDOR_BINARY, "--script", P("SETUP.INF"), "-o",
                     P("set/DISK1/SETUP.EXE")})
                .status,
            0);
  fs::create_directories(Path("c"));
  std::string output;
  const int status = RunProgram(
      P("set/DISK1/SETUP.EXE") + " --headless --drive A=" + P("set/DISK1") + " --drive C=" + P("c"),
      output);
  EXPECT_EQ(status, 5) << output;
  // é has a capital in code page 437, so the accent survives the upper-casing. On a case-sensitive
  // host the name must match exactly.
  EXPECT_TRUE(ReadFile(Path("c/STAR/CAFÉ.TXT")) == ReadFile(Path("src/café.txt")));
  // DOS upper-cases ñ to Ñ, and ú, which has no capital in the code page, to U.
  EXPECT_TRUE(ReadFile(Path("c/STAR/DONNÉES/ÑANDU.DAT")) == ReadFile(Path("src/plain.dat")))
      << output;
}

// The loader stops with "too many script lines" past 1500 lines without an
// EndScript line, and a script attached without a library gains one empty
// line: bundle refuses what would cross the limit, and what it writes runs.
TEST_F(PackInstallTest, ABundledScriptNeverCrossesTheLoadersLineLimit) {
  // Gives exactly the number of lines asked for, from 2 up: the exit code line, lines - 2 fillers
  // and the closing line. For 1500 that is 1 + 1498 + 1.
  const auto script = [](int lines, bool end_script) {
    std::string text = "[VANTIDOREXITCODE] := 7\r\n";
    for (int i = 2; i < lines; ++i) text += ";; line " + std::to_string(i) + "\r\n";
    return text + (end_script ? "EndScript\r\n" : ";; the last line\r\n");
  };
  WriteFile(Path("src/ONE.TXT"), "one");
  WriteFile(Path("one.man"), "[product]\nname = One\n[files]\nsrc/ONE.TXT\n");
  struct Case {
    const char* name;
    int lines;
    bool end_script;
    bool with_library;
    bool accepted;
  };
  // Without a library one line is added, so 1500 becomes 1501 and is refused, while 1499 becomes
  // 1500 and passes. EndScript ends the count early, and with a library nothing is added, so there
  // 1500 passes and 1501 does not.
  const std::vector<Case> cases = {
      {"1500 lines, no EndScript, no library", 1500, false, false, false},
      {"1499 lines, no EndScript, no library", 1499, false, false, true},
      {"1500 lines ending with EndScript, no library", 1500, true, false, true},
      {"1500 lines, no EndScript, with a library", 1500, false, true, true},
      {"1501 lines, no EndScript, with a library", 1501, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("SETUP.INF"), script(c.lines, c.end_script));
    // Clears the program of the case before; otherwise the check that a refused bundle writes
    // nothing could find the old one. On the first pass dist does not exist yet, and remove just
    // returns false.
    fs::remove(Path("dist/SETUP.EXE"));
    fs::create_directories(Path("dist"));
    std::vector<std::string> args = {"bundle",       "--installer", VANTIDOR_BINARY,    "--script",
                                     P("SETUP.INF"), "-o",          P("dist/SETUP.EXE")};
    if (c.with_library) {
      args.push_back("--manifest");
      args.push_back(P("one.man"));
    }
    const ToolResult bundle = RunTool(args);
    if (!c.accepted) {
      EXPECT_EQ(bundle.status, 1);
      // The message gives the count the loader would see, 1501 in both refused cases: 1500 + 1
      // without a library, 1501 + 0 with one.
      EXPECT_NE(bundle.err.find("would read " + std::to_string(c.lines + (c.with_library ? 0 : 1)) +
                                " lines without an EndScript line"),
                std::string::npos)
          << bundle.err;
      EXPECT_NE(bundle.err.find("\"too many script lines\""), std::string::npos) << bundle.err;
      EXPECT_FALSE(fs::exists(Path("dist/SETUP.EXE")));
      continue;
    }
    ASSERT_EQ(bundle.status, 0) << bundle.err;
    std::string output;
    const int status =
        RunProgram(P("dist/SETUP.EXE") + " --headless --drive A=" + P("dist"), output);
    EXPECT_EQ(status, 7) << output;
    EXPECT_EQ(output.find("too many script lines"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace tools_test
