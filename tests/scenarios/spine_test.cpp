// Starting the installer: finding and loading the script, the banner, the
// command line, the fatal report and the host-level errors.
#include <gtest/gtest.h>

#include <fstream>

#include "format/script_section.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// A bare installer: the built program (which ends with its empty trailer)
// copied into the product directory as SETUP.EXE.
fs::path BareInstaller(const Sandbox& box, const std::string& dir) {
  // The name matters to the tests: the banner shows the base name, so they look for SETUP in its
  // second row.
  const fs::path target = box.Dir(dir) / "SETUP.EXE";
  fs::copy_file(VantidorBinary(), target, fs::copy_options::overwrite_existing);
  return target;
}

Result RunInstallerIn(const Sandbox& box, const fs::path& installer,
                      std::vector<std::string> args) {
  // The caller's arguments come after --installer, so they may hold further host options followed
  // by words for the installer, such as a script name or ON DRIVE. The run starts in the
  // installer's own directory.
  std::vector<std::string> all = {"--installer", installer.string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunVantidor(box, all, installer.parent_path());
}

TEST(Loading, BareInstallerRunsTheOneScriptBesideIt) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/SETUP.INF", DosText({"EndScript"}));
  // No script is named on the command line, so the only .INF file in the directory has to be
  // found. The -v switch brings the version line checked below.
  const Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter", "-v"});
  ASSERT_FALSE(r.frames.empty()) << r.err;
  const Frame& last = r.Last();
  EXPECT_EQ(last.kind, "end");
  // rfind with position 0 tests for a prefix: it gives 0 when the row begins with the text and
  // npos otherwise, so the blanks that fill the row do not matter.
  EXPECT_EQ(last.rows[0].rfind("Setting up for installation...one moment please.", 0), 0u)
      << last.Text();
  EXPECT_EQ(last.rows[1].rfind("Version 2.02 of SETUP", 0), 0u) << last.Text();
  // The third row only has to hold something other than blanks; its wording is not pinned.
  EXPECT_NE(last.rows[2].find_first_not_of(' '), std::string::npos) << "the notice line";
  EXPECT_EQ(r.status, 0);
}

TEST(Loading, WithoutVersionSwitchOnlyTheBaseNameLine) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/SETUP.INF", DosText({"EndScript"}));
  const Result r = RunInstallerIn(box, installer, {});
  ASSERT_FALSE(r.frames.empty()) << r.err;
  EXPECT_EQ(r.Last().rows[1].rfind("SETUP ", 0), 0u) << r.Last().Text();
}

TEST(Loading, InstallerInASubdirectoryOfDriveAFindsTheScriptBesideIt) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product/disk1");
  box.Write("product/disk1/SETUP.INF", DosText({"[VANTIDOREXITCODE] := 9", "EndScript"}));
  // Drive A is the parent directory and the run starts in the sandbox root. Neither of them holds
  // a script, so only a search beside the installer can find SETUP.INF, and status 9 proves that
  // it ran.
  const Result r = RunVantidor(
      box, {"--installer", installer.string(), "--drive", "A=" + (box.root() / "product").string()},
      box.root());
  ASSERT_FALSE(r.frames.empty()) << r.err;
  EXPECT_EQ(r.Last().rows[1].rfind("SETUP ", 0), 0u) << r.Last().Text();
  EXPECT_EQ(r.status, 9) << r.Last().Text();
}

TEST(Loading, TwoScriptsAskForAChoiceAndEnd) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/ONE.INF", DosText({"EndScript"}));
  box.Write("product/TWO.INF", DosText({"EndScript"}));
  // With two candidates neither is run: the installer shows the message, takes the Enter and ends
  // with status 0.
  const Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter"});
  EXPECT_TRUE(r.AnyFrameContains("Please choose an available script on the command line."))
      << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST(Loading, MissingNamedScriptIsFatal) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/SETUP.INF", DosText({"EndScript"}));
  // SETUP.INF lies there and would load by itself, but a script named on the command line is not
  // replaced by it.
  const Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter", "OTHER.INF"});
  EXPECT_TRUE(r.AnyFrameContains(" unable to find script OTHER.INF.")) << r.err;
}

TEST(Loading, OnDriveNeedsOneCharacter) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/SETUP.INF", DosText({"EndScript"}));
  // One case gives two characters and the other none at all. The second is in small letters, so
  // the words must be recognised in either case.
  for (const auto& args :
       {std::vector<std::string>{"ON", "DRIVE", "DD"}, std::vector<std::string>{"on", "drive"}}) {
    std::vector<std::string> all = {"--keys-text", "Enter"};
    all.insert(all.end(), args.begin(), args.end());
    const Result r = RunInstallerIn(box, installer, all);
    EXPECT_TRUE(r.AnyFrameContains(" installation drive must be a single character.")) << r.err;
  }
}

TEST(Loading, TooManyLinesStopsOnLine1501ButLinesAfterEndScriptAreNeverRead) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  std::vector<std::string> long_script(1501, ";; comment");
  box.Write("product/SETUP.INF", DosText(long_script));
  Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter"});
  EXPECT_TRUE(r.AnyFrameContains("too many script lines")) << r.err;
  EXPECT_TRUE(r.AnyFrameContains("On script line 1501")) << r.err;

  std::vector<std::string> ended(1500, "");
  ended[10] = "endscript";
  ended.resize(3000, "this line is never loaded");
  box.Write("product/SETUP.INF", DosText(ended));
  r = RunInstallerIn(box, installer, {"--keys-text", "Enter"});
  EXPECT_FALSE(r.AnyFrameContains("too many script lines")) << r.Last().Text();
  EXPECT_EQ(r.status, 0);
}

// An installer with a script attached the way the builder attaches it.
fs::path AttachedInstaller(const Sandbox& box, const std::vector<std::string>& lines,
                           const std::string& tail = {}, int32_t script_position_shift = 0) {
  const fs::path installer = BareInstaller(box, "attached");
  std::string bytes;
  {
    // The inner block closes the input stream before the same file is truncated and written again
    // below.
    std::ifstream in(installer, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  format::TrailerPositions positions;
  // The position must be taken before anything is appended: the size of the program is the offset
  // at which the section header will start. A shift of -100 makes it point 100 bytes earlier, into
  // the program itself.
  positions.ScriptPosition = static_cast<int32_t>(bytes.size()) + script_position_shift;
  bytes += format::ScriptSectionHeader() + format::ScrambleScript(lines);
  // The layout is program, section header, scrambled lines, trailer, then the tail. The program's
  // own empty trailer stays in the middle, so the new one has to be the one found.
  const auto trailer = format::EncodeTrailer(positions);
  bytes.append(reinterpret_cast<const char*>(trailer.data()), trailer.size());
  bytes += tail;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the installer is run.
  std::ofstream(installer, std::ios::binary | std::ios::trunc) << bytes;
  return installer;
}

TEST(Loading, AttachedScriptLoadsAlsoWithFillBytesAfterTheTrailer) {
  // The second tail puts 128 bytes after the trailer, so it no longer ends the file and must be
  // searched for. There is no .INF file in the directory, so status 7 can come only from the
  // attached script.
  for (const std::string& tail : {std::string(), std::string(128, '\x1A')}) {
    Sandbox box;
    const fs::path installer =
        AttachedInstaller(box, {"[VANTIDOREXITCODE] := 7", "EndScript"}, tail);
    const Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter Enter"});
    ASSERT_FALSE(r.frames.empty()) << r.err;
    EXPECT_FALSE(r.AnyFrameContains("invalid")) << r.Last().Text();
    EXPECT_EQ(r.status, 7) << r.Last().Text();
  }
}

TEST(Loading, ScriptPositionPointingElsewhereIsAnInvalidHeader) {
  Sandbox box;
  const fs::path installer = AttachedInstaller(box, {"EndScript"}, {}, -100);
  const Result r = RunInstallerIn(box, installer, {"--keys-text", "Enter"});
  EXPECT_TRUE(r.AnyFrameContains("invalid script header")) << r.err;
}

TEST(HostLevel, ProblemsBeforeTheMachineStartsGiveStatus2) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The messages are fragments, such as the last part of a path, since the sandbox's full path
  // differs between runs.
  const std::vector<Case> cases = {
      {{"--no-such-option"}, "unknown option --no-such-option"},
      {{"--drive", "D=" + (box.root() / "missing").string()}, "missing"},
      {{"--installer", (box.root() / "nothing.exe").string()}, "nothing.exe"},
      {{"--keys-text", "{unknown event"}, ""},
      {{"--drive"}, "--drive"},
  };
  for (const Case& c : cases) {
    // The qualified name is needed: inside a TEST body a plain Run would find the member of
    // testing::Test. Calling it directly also passes the arguments just as listed, without those
    // that RunVantidor adds.
    const Result r = scenario::Run(VantidorBinary(), c.args, box.root());
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find("vantidor: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(HostLevel, HelpAndVersion) {
  Sandbox box;
  Result r = scenario::Run(VantidorBinary(), {"--version"}, box.root());
  EXPECT_EQ(r.status, 0);
  // Version and help text go to stdout with status 0, while the problems above go to stderr.
  EXPECT_NE(r.out.find("2.02"), std::string::npos);
  r = scenario::Run(VantidorBinary(), {"--help"}, box.root());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--drive"), std::string::npos);
}

TEST(HostLevel, KeyScriptEndingAtAWaitGives124) {
  Sandbox box;
  const fs::path installer = BareInstaller(box, "product");
  box.Write("product/ONE.INF", DosText({"EndScript"}));
  box.Write("product/TWO.INF", DosText({"EndScript"}));
  // The same product as in TwoScriptsAskForAChoiceAndEnd, but without the Enter: the message box
  // waits for a key that never comes, and the host ends the run with 124 instead of hanging.
  const Result r = RunInstallerIn(box, installer, {});
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("vantidor: key script ended while waiting for a key"), std::string::npos);
  ASSERT_FALSE(r.frames.empty());
  // The screen shown before the run was cut off must still be in the transcript.
  EXPECT_TRUE(r.AnyFrameContains("Please choose an available script"));
}

}  // namespace
}  // namespace scenario
