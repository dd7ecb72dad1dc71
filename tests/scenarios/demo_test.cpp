// The demonstration product (examples/demo) installed headless from its three
// 360 KB diskettes, the way scripts/demo.sh runs it without a terminal: the
// parts of the product marked in a menu, drive D turned down for its room and
// drive C taken, the directory proposed, the files of the parts chosen
// installed byte for byte with their dates, times and attributes, and the
// product's directory put on the PATH in AUTOEXEC.BAT as the user chose.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// The parts of the script's menu, by item number; the program comes always.
constexpr int kAlways = 0;
constexpr int kManual = 1;
constexpr int kGameData = 2;
constexpr int kTools = 3;
constexpr int kSamples = 4;

struct DemoFile {
  std::string source;     // below the sources' files directory
  std::string installed;  // below drive C
  int part;
};

// Each source file of the manifest, where the script installs it and the
// part of the menu it belongs to.
const std::vector<DemoFile> kFiles = {
    {"DEMO.EXE", "DEMO/DEMO.EXE", kAlways},
    {"DEMO.OVL", "DEMO/DEMO.OVL", kAlways},
    {"README.TXT", "DEMO/README.TXT", kAlways},
    {"LICENSE.TXT", "DEMO/LICENSE.TXT", kAlways},
    {"DOC/MANUAL.TXT", "DEMO/DOC/MANUAL.TXT", kManual},
    {"DOC/CHANGES.TXT", "DEMO/DOC/CHANGES.TXT", kManual},
    {"DATA/LEVEL1.DAT", "DEMO/DATA/LEVEL1.DAT", kGameData},
    {"DATA/LEVEL2.DAT", "DEMO/DATA/LEVEL2.DAT", kGameData},
    {"DATA/LEVEL3.DAT", "DEMO/DATA/LEVEL3.DAT", kGameData},
    {"DATA/SOUNDS.DAT", "DEMO/DATA/SOUNDS.DAT", kGameData},
    {"DATA/EMPTY.DAT", "DEMO/DATA/EMPTY.DAT", kGameData},
    {"TOOLS/CONVERT.EXE", "DEMO/TOOLS/CONVERT.EXE", kTools},
    {"TOOLS/CONVERT.HLP", "DEMO/TOOLS/CONVERT.HLP", kTools},
    {"SAMPLES/SAMPLE1.TXT", "DEMO/EXAMPLES/SAMPLE1.TXT", kSamples},
    {"SAMPLES/SAMPLE2.TXT", "DEMO/EXAMPLES/SAMPLE2.TXT", kSamples},
    {"SAMPLES/SAMPLE3.TXT", "DEMO/EXAMPLES/SAMPLE3.TXT", kSamples},
};

// The keys of scripts/demo.sh: the welcome; the manual, the game data and
// the samples marked; D chosen and turned down, then C; the directory as
// proposed; diskettes 2 and 3 as they are asked for; AUTOEXEC.BAT to be
// changed, on boot drive C, at the path shown; the closing note; the
// notice, no restart, the reminder.
const std::string kDemoKeys =
    "Enter  Space Down Space Down Down Space Enter  D Enter N Enter  Enter "
    "{swap A 2} Enter  {swap A 3} Enter  Enter Enter Enter  Enter  Enter N Enter";

std::string DemoMachineFile(const std::string& name) {
  std::ifstream in(fs::path(VANTIDOR_SOURCE_DIR) / "examples/demo/machine" / name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The lines of a DOS text file, each ended by CR LF.
std::vector<std::string> DosLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

std::string AttrAt(const Frame& frame, int row, int column) {
  return frame.attributes.at(static_cast<size_t>(row - 1))
      .substr(static_cast<size_t>(column - 1) * 2, 2);
}

std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).generic_string());
  return files;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path source_dir = fs::path(VANTIDOR_SOURCE_DIR) / "examples/demo";
    const Result generated = scenario::Run(
        "/bin/bash", {(source_dir / "generate.sh").string(), (box_.root() / "source").string()},
        box_.root());
    ASSERT_EQ(generated.status, 0) << generated.err;
    const Result packed = RunBuilder({"pack", "source/demo.manifest", "-o", "media"}, box_.root());
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    ASSERT_TRUE(fs::exists(box_.root() / "media/DISK3/DEMO.003")) << packed.out;
    fs::copy_file(box_.root() / "source/SETUP.INF", box_.root() / "media/DISK1/SETUP.INF");
    fs::copy_file(VantidorBinary(), box_.root() / "media/DISK1/SETUP.EXE");
  }

  /// The machine of scripts/demo.sh: the three diskettes in drive A, drive
  /// C a 32 MB disk with 24 MB free and the user's AUTOEXEC.BAT, drive D
  /// nearly full.
  Result Install(const std::string& keys) {
    const fs::path media = box_.root() / "media";
    box_.Write("drive_c/AUTOEXEC.BAT", DemoMachineFile("AUTOEXEC.BAT"));
    return RunVantidor(
        box_,
        {"--installer", (media / "DISK1/SETUP.EXE").string(), "--drive",
         "A=" + (media / "DISK1").string() + ",floppy", "--drive",
         "A=" + (media / "DISK2").string(), "--drive", "A=" + (media / "DISK3").string(), "--drive",
         "C=" + box_.Dir("drive_c").string() + ",total=32M,free=24M", "--drive",
         "D=" + box_.Dir("drive_d").string() + ",total=10M,free=360K", "--keys-text", keys},
        media / "DISK1");
  }

  /// The files of the parts chosen (and of no other part) on drive C, each
  /// with the bytes, the time and the attributes of its source; beside them
  /// only the system files named; nothing on drive D.
  void ExpectInstalled(const std::set<int>& parts, const std::set<std::string>& system_files) {
    std::set<std::string> expected = system_files;
    for (const DemoFile& file : kFiles) {
      const fs::path to = box_.root() / "drive_c" / file.installed;
      if (file.part != kAlways && parts.count(file.part) == 0) {
        EXPECT_FALSE(fs::exists(to)) << file.installed << " belongs to a part not chosen";
        continue;
      }
      expected.insert(file.installed);
      const fs::path from = box_.root() / "source/files" / file.source;
      ASSERT_TRUE(fs::exists(to)) << file.installed;
      EXPECT_EQ(box_.Read("drive_c/" + file.installed), box_.Read("source/files/" + file.source))
          << file.installed;
      // DOS keeps times in 2-second steps; each source has a date and time
      // of its own on an even second.
      EXPECT_EQ(StatOf(to).st_mtime, StatOf(from).st_mtime) << file.installed;
      EXPECT_EQ(HostDosAttributes(to), file.source == "LICENSE.TXT" ? "RA" : "A") << file.installed;
    }
    EXPECT_EQ(FilesBelow(box_.root() / "drive_c"), expected) << "nothing more, no temporary file";
    EXPECT_TRUE(FilesBelow(box_.root() / "drive_d").empty());
  }

  Sandbox box_;
};

TEST_F(DemoTest, InstallsThePartsChosenFromThreeDiskettes) {
  const Result r = Install(kDemoKeys);
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  ExpectInstalled({kManual, kGameData, kSamples}, {"AUTOEXEC.BAT", "AUTOEXEC.01"});

  // C:\DEMO on the PATH of AUTOEXEC.BAT, the file as it was kept as its backup.
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.01"), DemoMachineFile("AUTOEXEC.BAT"));
  EXPECT_EQ(
      DosLinesOf(box_.Read("drive_c/AUTOEXEC.BAT")),
      (std::vector<std::string>{"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\WINDOWS;C:\\DEMO;",
                                "SET TEMP=C:\\TEMP", "LH C:\\DOS\\MOUSE.COM"}));
  const int question = FirstFrameShowing(r, "HOW SHALL WE HANDLE IT?");
  ASSERT_GT(question, 0);
  const Frame& handling = r.frames.at(static_cast<size_t>(question));
  EXPECT_NE(handling.RowOf(" Changes could be necessary to the following system file(s)."), 0);
  EXPECT_NE(handling.RowOf("    AUTOEXEC.BAT"), 0) << handling.Text();
  EXPECT_EQ(handling.RowOf("    CONFIG.SYS"), 0);
  EXPECT_NE(handling.RowOf("  Go ahead and modify "), 0);
  EXPECT_NE(handling.RowOf("  Create example files "), 0);
  EXPECT_NE(handling.RowOf("  Bypass these changes "), 0);
  EXPECT_TRUE(r.AnyFrameContains("[C:\\AUTOEXEC.BAT"));
  EXPECT_TRUE(
      r.AnyFrameContains("Once AUTOEXEC.BAT holds the change, DEMO starts from any directory."));
  EXPECT_TRUE(r.AnyFrameContains(" We saved a backup copy of C:\\AUTOEXEC.BAT as AUTOEXEC.01."));
  EXPECT_TRUE(r.AnyFrameContains("Please remember to reboot your computer."));

  // The menu of the parts, each with its description.
  const Frame& parts = r.frames.at(1);
  EXPECT_NE(parts.RowOf("┌─Parts of the product──┐"), 0) << parts.Text();
  EXPECT_NE(parts.RowOf("│  The manual           │"), 0);
  EXPECT_NE(parts.RowOf("│ The user's manual and the list of changes, │"), 0);
  EXPECT_TRUE(r.AnyFrameContains("│√ Samples              │"));

  // The drive menu: the room the three parts and the program need, drive D
  // in the menu's second colour, the bar on C.
  const int drives = FirstFrameShowing(r, "SELECT A DRIVE FOR INSTALLATION");
  ASSERT_GE(drives, 0);
  const Frame& menu = r.frames.at(static_cast<size_t>(drives));
  EXPECT_NE(menu.RowOf(" You need 1,018,558 bytes of available space "), 0) << menu.Text();
  EXPECT_EQ(menu.RowOf("│  C:  a local fixed drive (   25,165,824 bytes available) │"), 14);
  EXPECT_EQ(menu.RowOf("│  D:  a local fixed drive (      368,640 bytes available) │"), 15);
  EXPECT_EQ(AttrAt(menu, 14, 14), "F3");
  EXPECT_EQ(AttrAt(menu, 15, 14), "37");
  EXPECT_TRUE(r.AnyFrameContains("Drive D doesn't have sufficient space.  Continue anyway?"));

  // The directory proposed on C: its root and the catalogue's DEMO.
  const int field = FirstFrameShowing(r, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY");
  ASSERT_GT(field, drives);
  const Frame& directory = r.frames.at(static_cast<size_t>(field));
  EXPECT_NE(directory.RowOf("ON A FIXED DRIVE"), 0) << directory.Text();
  EXPECT_NE(directory.RowOf("│ [C:\\DEMO "), 0);

  EXPECT_GT(FirstFrameShowing(r, " Please insert the Demo Disk 2 media into drive A."), field);
  EXPECT_TRUE(r.AnyFrameContains(" Please insert the Demo Disk 3 media into drive A."));
  EXPECT_FALSE(r.AnyFrameContains("Demo Disk 1 media")) << "disk 1 is in the drive at the start";
  EXPECT_TRUE(r.AnyFrameContains("Getting the necessary files.  Press a key to interrupt."));
  EXPECT_TRUE(r.AnyFrameContains("  C:\\DEMO\\DOC\\MANUAL.TXT"));
  EXPECT_TRUE(r.AnyFrameContains("PROGRESS INDICATOR"));
  EXPECT_TRUE(r.AnyFrameContains("Demo Product 1.0 is now installed in C:\\DEMO."));
  EXPECT_TRUE(r.AnyFrameContains("The installation is complete."));
}

TEST_F(DemoTest, OtherPartsChosenNeedOnlyTheirDiskettes) {
  // The tools and the samples, all on the third diskette with the program
  // on the first: the second one is never asked for. AUTOEXEC.BAT gets an
  // example file: the notice names it and offers no restart.
  const Result r = Install(
      "Enter  Down Down Space Down Space Enter  Enter  Enter  {swap A 3} Enter  "
      "Down Enter Enter  Enter  Enter Enter");
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  ExpectInstalled({kTools, kSamples}, {"AUTOEXEC.BAT", "AUTOEXEC.EXM"});
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.BAT"), DemoMachineFile("AUTOEXEC.BAT"));
  EXPECT_EQ(DosLinesOf(box_.Read("drive_c/AUTOEXEC.EXM")),
            std::vector<std::string>{"PATH=C:\\DEMO"});
  EXPECT_TRUE(r.AnyFrameContains("   C:\\AUTOEXEC.EXM"));
  EXPECT_TRUE(r.AnyFrameContains(" Please make the .EXM file updates in your actual files."));
  EXPECT_TRUE(r.AnyFrameContains("Please remember to make the requested system file changes."));
  EXPECT_FALSE(r.AnyFrameContains("Demo Disk 2 media"));
  EXPECT_TRUE(r.AnyFrameContains(" Please insert the Demo Disk 3 media into drive A."));
  EXPECT_TRUE(r.AnyFrameContains(" You need 601,411 bytes of available space "));
}

TEST_F(DemoTest, TheWrongDisketteIsRefusedByItsDiskId) {
  // Every part; Enter at the prompt for disk 2 with disk 1 still in the
  // drive: the DISK.ID does not match and the installer says what it wants.
  // AUTOEXEC.BAT is left alone.
  const Result r = Install(
      "Enter  F10 Enter  Enter  Enter  Enter {swap A 2} Enter  {swap A 3} Enter  "
      "Down Down Enter  Enter");
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(" Incorrect media. Please insert the following media "));
  EXPECT_TRUE(r.AnyFrameContains("   Disk name: Demo Disk 2"));
  ExpectInstalled({kManual, kGameData, kTools, kSamples}, {"AUTOEXEC.BAT"});
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.BAT"), DemoMachineFile("AUTOEXEC.BAT"));
  EXPECT_FALSE(r.AnyFrameContains("IMPORTANT NOTICE"));
  EXPECT_FALSE(r.AnyFrameContains("Once AUTOEXEC.BAT holds the change"));
}

}  // namespace
}  // namespace scenario
