// Starting, running and ending an installation as a user meets it: the
// installed tool in a product directory, how script lines are stored, the
// exit code of every ending, faults met by guarded operations, and damaged
// installer files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include "scenarios/engine_scenario.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// A product directory holding SETUP.INF, run with the built program itself
// (not a copy) from that directory, the way an installed tool is started.
Result RunProduct(const Sandbox& box, const std::vector<std::string>& script,
                  const std::string& keys, std::vector<std::string> args = {}) {
  const fs::path product = box.Dir("product");
  box.Write("product/SETUP.INF", DosText(script));
  std::vector<std::string> all = {"--keys-text", keys};
  all.insert(all.end(), args.begin(), args.end());
  return RunVantidor(box, all, product);
}

// The box row that holds the text, or an empty text.
std::string RowWith(const Frame& frame, const std::string& text) {
  const int row = frame.RowOf(text);
  return row == 0 ? std::string() : frame.rows[static_cast<size_t>(row - 1)];
}

TEST(StartupScenario, InstalledToolTakesTheCurrentDirectoryAsDriveA) {
  Sandbox box;
  const Result r =
      RunProduct(box,
                 {"IF FILEEXISTS A:\\VANTIDOR.EXE", ".LThe installer is A:\\VANTIDOR.EXE", "ENDIF",
                  "IF FILEEXISTS A:\\SETUP.INF", ".LThe script is on drive A", "ENDIF",
                  ".LStarted as [COMMANDLINE0] from drive [InstallFromDrive]", "PRESSANYKEY"},
                 "Enter", {"-v"});
  ASSERT_EQ(r.frames.size(), 2u) << r.err;
  const Frame& shown = r.frames[0];
  EXPECT_EQ(shown.RowOf("The installer is A:\\VANTIDOR.EXE"), 1) << shown.Text();
  EXPECT_EQ(shown.RowOf("The script is on drive A"), 2) << shown.Text();
  EXPECT_EQ(shown.RowOf("Started as A:\\VANTIDOR.EXE from drive A"), 3) << shown.Text();
  EXPECT_EQ(r.Last().rows[1].rfind("Version 2.02 of VANTIDOR", 0), 0u) << r.Last().Text();
  EXPECT_EQ(r.status, 0);
  // The installer's own file is seen through the drive, not copied into it.
  EXPECT_FALSE(fs::exists(box.root() / "product" / "VANTIDOR.EXE"));
}

TEST(StartupScenario, InstallerNamedWithoutADirectoryLiesInTheCurrentOne) {
  Sandbox box;
  const fs::path product = box.Dir("product");
  fs::copy_file(VantidorBinary(), product / "SETUP.EXE");
  box.Write("product/SETUP.INF", DosText({".LFrom [COMMANDLINE0]", "PRESSANYKEY"}));
  const Result r = RunVantidor(box, {"--installer", "SETUP.EXE", "--keys-text", "Enter"}, product);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.frames.empty()) << r.err;
  EXPECT_TRUE(r.frames[0].Contains("From A:\\SETUP.EXE")) << r.frames[0].Text();
}

// What loading keeps of a line is seen in the unrecognised-instruction box,
// which quotes the stored line and its number.
TEST(StartupScenario, LinesAreStoredWithoutCommentsTabsAndLeadingControlCharacters) {
  Sandbox box;
  const Result r = RunProduct(
      box,
      {"  FROB ;; a comment that is not kept", "   ;; a line of comment only, kept empty",
       "\x01\x02\t TWIDDLE\tA  B", "QUUX;;tail"},
      "Y Y Y");
  ASSERT_GE(r.frames.size(), 3u) << r.err;
  struct Expected {
    std::string line_number;
    std::string shown;
  };
  const std::vector<Expected> expected = {
      {"on script line    1.", "│   FROB      "},
      {"on script line    3.", "│   TWIDDLE A  B   "},
      {"on script line    4.", "│   QUUX   "},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const Frame& frame = r.frames[i];
    EXPECT_TRUE(frame.Contains(expected[i].line_number)) << frame.Text();
    EXPECT_TRUE(frame.Contains(expected[i].shown)) << frame.Text();
    EXPECT_FALSE(frame.Contains("comment")) << frame.Text();
    EXPECT_FALSE(frame.Contains("tail")) << frame.Text();
  }
  EXPECT_EQ(r.status, 0);
}

// ENDSCRIPT, fatal errors and the modulo rule: engine_faults_test.cpp; the quit
// key: appearance_test.cpp.
TEST(StartupScenario, EveryEndingExitsWithTheExitCodeModulo256) {
  struct Case {
    const char* ending;
    std::vector<std::string> script;
    std::string keys;
    int status;
  };
  const std::vector<Case> cases = {
      {"normal end", {"[VANTIDOREXITCODE] := 7"}, "", 7},
      {"SOLONG", {"[VANTIDOREXITCODE] := 8", "SOLONG", "[VANTIDOREXITCODE] := 9"}, "", 8},
      {"hexadecimal", {"[VANTIDOREXITCODE] := $1FF"}, "", 255},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const Result r = RunProduct(box, c.script, c.keys);
    EXPECT_EQ(r.status, c.status) << c.ending << "\n" << r.err;
    ASSERT_FALSE(r.frames.empty()) << c.ending;
    EXPECT_EQ(r.Last().kind, "end") << c.ending;
  }
}

TEST(StartupScenario, AttachedScriptWithZeroFillAfterTheTrailerRunsAsABareInstaller) {
  Sandbox box;
  const fs::path product = box.Dir("product");
  std::string bytes;
  {
    std::ifstream in(VantidorBinary(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Zero bytes after the trailer make all four positions read as 0.
  bytes += std::string(128, '\0');
  std::ofstream(product / "SETUP.EXE", std::ios::binary) << bytes;
  box.Write("product/SETUP.INF", DosText({".LThe script beside the installer", "PRESSANYKEY"}));
  const Result r = RunVantidor(
      box, {"--installer", (product / "SETUP.EXE").string(), "--keys-text", "Enter"}, product);
  ASSERT_FALSE(r.frames.empty()) << r.err;
  EXPECT_TRUE(r.frames[0].Contains("The script beside the installer")) << r.frames[0].Text();
  EXPECT_EQ(r.status, 0);
}

// ---- guarded operations meeting faults --------------------------------------

TEST(GuardedScenario, FileExistsOnADriveWithItsDoorOpenAsksAndTriesAgain) {
  Sandbox box;
  const Result r = RunProduct(
      box, {"PRESSANYKEY", "IF FILEEXISTS A:\\SETUP.INF", ".LFound it", "ENDIF", "PRESSANYKEY"},
      "{fault A notready} Enter {fault A none} Enter Enter");
  ASSERT_EQ(r.frames.size(), 4u) << r.err;
  const Frame& door = r.frames[1];
  const std::string message = RowWith(door, "Please close drive A's door or check the media. 02");
  EXPECT_FALSE(message.empty()) << door.Text();
  EXPECT_TRUE(door.Contains("Press a key to continue.")) << door.Text();
  EXPECT_EQ(r.beeps.size(), 1u) << "the error beep before the door message";
  EXPECT_TRUE(r.frames[2].Contains("Found it")) << r.frames[2].Text();
  EXPECT_EQ(r.status, 0);
}

// An unformatted diskette is noted only (no message): the test of a file or
// a directory tries it a few times, with the error beep, and then asks, as
// every guarded operation does while such a condition lasts.
TEST(GuardedScenario, TestsOnAnUnformattedDisketteAskWhetherToTryAgain) {
  struct Case {
    std::string condition;
    std::string keys;  // after the fault is set at the first key
    std::string question;
    int questions;
    std::string branch;
  };
  const std::string file_question = "We had a problem checking for file existence.  Try again?";
  const std::string dir_question = "We had a problem checking for directory.  Try again?";
  const std::vector<Case> cases = {
      {"FILEEXISTS A:\\SETUP.INF", "Y N", file_question, 2, "Not there"},
      {"FILEEXISTS A:\\SETUP.INF", "{fault A none} Y", file_question, 1, "There"},
      {"DIRECTORYEXISTS A:\\SUB", "Y N", dir_question, 2, "Not there"},
      {"DIRECTORYEXISTS A:\\SUB", "{fault A none} Y", dir_question, 1, "There"},
      // The path is looked at whole, then part by part: two questions; the
      // test file in the root then fails on the unformatted medium.
      {"DIRECTORYALLOWABLE A:\\SUB", "N N", dir_question, 2, "Not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition + " with " + c.keys);
    Sandbox box;
    const fs::path product = box.Dir("product");
    box.Dir("product/SUB");
    box.Write("product/SETUP.INF", DosText({"PRESSANYKEY", "IF " + c.condition, ".LThere", "ELSE",
                                            ".LNot there", "ENDIF", "PRESSANYKEY"}));
    const Result r =
        RunVantidor(box, {"--keys-text", "{fault A unformatted} Enter " + c.keys + " Enter"},
                    product, {.seconds = 60, .file_bytes = 64u << 20});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
    int questions = 0;
    for (const Frame& frame : r.frames)
      if (frame.Contains(c.question)) ++questions;
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(r.beeps.size(), static_cast<size_t>(3 * c.questions)) << "three tries a question";
    const Frame& last = LastScreen(r);
    EXPECT_TRUE(last.Contains(c.branch)) << last.Text();
    EXPECT_EQ(last.Contains("There"), c.branch == "There") << last.Text();
  }
}

TEST(GuardedScenario, LibraryReadErrorsAreRetriedSilentlyThenAskedAboutAndReadAgain) {
  Sandbox box;
  std::string data(20000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919 + i / 13) & 0xFF);
  box.Write("src/DATA.BIN", data);
  box.Write("fault.man",
            "[product]\nname = Fault\nversion = 1\nbase = FAULT\ndisk-id = no\n"
            "[medium]\nname = Disk 1\ncapacity = 360K\n"
            "[files]\nsrc/DATA.BIN method=stored\n");
  const Result packed = RunBuilder({"pack", "fault.man", "-o", "set"}, box.root());
  ASSERT_EQ(packed.status, 0) << packed.err;
  const fs::path disk = box.root() / "set" / "DISK1";
  box.Write("set/DISK1/SETUP.INF",
            DosText({"[InstallationDirectory] := C:\\FAULT", "QUEALLFILES", "PRESSANYKEY",
                     "GETQUEDFILES", "[VANTIDOREXITCODE] := 5"}));
  // 20 failing reads: 14 silent retries, then the question after the 15th
  // failure and after every one that follows: six questions in all.
  const Result r =
      RunVantidor(box, {"--keys-text", "{fault A readerror 20} Enter Y Y Y Y Y Y"}, disk);
  int questions = 0;
  for (const Frame& frame : r.frames)
    if (frame.Contains("We had a problem reading a buffer.  Try again?")) ++questions;
  EXPECT_EQ(questions, 6) << r.err;
  EXPECT_EQ(r.status, 5) << r.err;
  // The retried read started again where the failed one began.
  EXPECT_TRUE(box.Read("drive_c/FAULT/DATA.BIN") == data);
}

// ---- damaged installer files -------------------------------------------------

std::string Trailer(int32_t script, int32_t end_of_records, int32_t pvl, int32_t pvm) {
  std::string bytes =
      "\x0c"
      "934730434875";
  for (int32_t value : {script, end_of_records, pvl, pvm}) {
    char field[4];
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) field[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    bytes.append(field, 4);
  }
  return bytes;
}

TEST(StartupScenario, DamagedTrailersAndSectionsAreFatalScriptErrors) {
  std::string image;
  {
    std::ifstream in(VantidorBinary(), std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto end = static_cast<int32_t>(image.size());
  struct Case {
    const char* what;
    std::string tail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"library position on program code", Trailer(0, 200, 100, 100), " invalid PVL header."},
      {"script position past the end", Trailer(end + 1000000, 0, 0, 0), " invalid script header."},
      {"script section of 64 KB or more",
       std::string("\x08[SCRIPT]") + std::string(70000, '\0') + Trailer(end, 0, 0, 0),
       " reading internal script."},
      // A plain DOS error in a guarded operation names its code and the operation.
      {"negative script position", Trailer(-5, 0, 0, 0),
       " Code is 0019 while file seek operation."},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const fs::path product = box.Dir("product");
    std::ofstream(product / "SETUP.EXE", std::ios::binary) << image << c.tail;
    box.Write("product/SETUP.INF", DosText({"[VANTIDOREXITCODE] := 9"}));
    const Result r = RunVantidor(
        box, {"--installer", (product / "SETUP.EXE").string(), "--keys-text", "Enter"}, product);
    ASSERT_GE(r.frames.size(), 2u) << c.what << "\n" << r.err;
    const Frame& box_frame = r.frames[0];
    EXPECT_TRUE(box_frame.Contains(" We've encountered an error as follows:")) << c.what;
    EXPECT_TRUE(box_frame.Contains(c.message)) << c.what << "\n" << box_frame.Text();
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST(StartupScenario, HostProblemsGiveOneLineOnStderrAndStatus2) {
  Sandbox box;
  const fs::path product = box.Dir("product");
  box.Write("product/SETUP.INF", DosText({"EndScript"}));
  const std::string fifo = (box.root() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir = box.Dir("dir").string();
  const std::string big = box.Write("big.ini", "").string();
  fs::resize_file(big, (1u << 20) + 1);
  const std::string long_line =
      box.Write("long.keys", "Enter\n" + std::string(4097, 'Y') + "\n").string();
  const std::string binary = box.Write("binary.ini", "video = \x01\x02\xFF\n").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--installer", product.string()},
       "cannot read the installer file " + product.string() + ": not a regular file"},
      // A FIFO is refused at once rather than waited on, a device or a
      // directory rather than read as empty or without end.
      {{"--installer", fifo}, "cannot read the installer file " + fifo + ": not a regular file"},
      {{"--machine", fifo}, "cannot read machine profile " + fifo + ": not a regular file"},
      {{"--keys", fifo}, "cannot read key script " + fifo + ": not a regular file"},
      {{"--machine", dir}, "cannot read machine profile " + dir + ": not a regular file"},
      {{"--keys", dir}, "cannot read key script " + dir + ": not a regular file"},
      {{"--machine", "/dev/null"}, "cannot read machine profile /dev/null: not a regular file"},
      {{"--keys", "/dev/null"}, "cannot read key script /dev/null: not a regular file"},
      {{"--machine", big}, "cannot read machine profile " + big + ": larger than 1 MB"},
      {{"--keys", long_line},
       "cannot read key script " + long_line + ": line 2 is longer than 4096 bytes"},
      {{"--machine", binary}, ":1: invalid value \"\\x01\\x02\\xFF\" for video"},
      {{"--keys-text", "{swap A " + std::string(100000, 'x') + "}"},
       "malformed event {swap A " + std::string(33, 'x') + "...}"},
      {{"--drive", "A=" + (product / "SETUP.INF").string()}, "drive A: no such directory"},
      {{"--set", "video=XGA"}, "invalid value \"XGA\" for video"},
      {{"--set", "nosuchkey=1"}, "unknown machine profile key"},
      {{"--machine", (box.root() / "none.ini").string()}, "cannot read machine profile"},
      {{"--keys", (box.root() / "none.keys").string()}, "cannot read key script"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--drive", "C=" + box.Dir("drive_c").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = scenario::Run(VantidorBinary(), args, product, {}, {.seconds = 60});
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err.rfind("vantidor: ", 0), 0u) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 200);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err.substr(0, 200);
    EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
  }
}

// A transcript is what a test or a user reads afterwards: one that could not
// be written is a failed run, whatever the script's exit code.
TEST(StartupScenario, ATranscriptThatCannotBeWrittenEndsWithStatus2) {
  Sandbox box;
  const fs::path product = box.Dir("product");
  box.Write("product/SETUP.INF", DosText({"[VANTIDOREXITCODE] := 5", "PRESSANYKEY"}));
  const Result r = scenario::Run(VantidorBinary(),
                                 {"--headless", "--drive", "C=" + box.Dir("drive_c").string(),
                                  "--screen-log", "/dev/full", "--keys-text", "Enter"},
                                 product);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantidor: cannot write the screen log /dev/full: No space left on device\n");
}

// An event the drives cannot apply ends the run when it is met; the message
// quotes a short excerpt of it.
TEST(StartupScenario, AnEventThatCannotBeAppliedEndsTheRunWithAShortMessage) {
  Sandbox box;
  const std::string fault(100000, 'z');
  const Result r =
      RunProduct(box, {"PRESSANYKEY", "PRESSANYKEY"}, "Enter {fault A " + fault + "} Enter");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantidor: key script line 1: {fault A " + std::string(32, 'z') +
                       "...}: unknown drive fault: " + std::string(40, 'z') + "...\n");
}

}  // namespace
}  // namespace scenario
