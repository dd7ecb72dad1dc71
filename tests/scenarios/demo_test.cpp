// The demonstration product (examples/demo) installed headless from its three
// 360 KB diskettes, the way scripts/demo.sh runs it without a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "scenarios/product.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// Each source file of the manifest and where the script installs it.
const std::vector<std::pair<std::string, std::string>> kInstalled = {
    {"DEMO.EXE", "DEMO/DEMO.EXE"},
    {"DEMO.OVL", "DEMO/DEMO.OVL"},
    {"README.TXT", "DEMO/README.TXT"},
    {"LICENSE.TXT", "DEMO/LICENSE.TXT"},
    {"DOC/MANUAL.TXT", "DEMO/DOC/MANUAL.TXT"},
    {"DOC/CHANGES.TXT", "DEMO/DOC/CHANGES.TXT"},
    {"DATA/LEVEL1.DAT", "DEMO/DATA/LEVEL1.DAT"},
    {"DATA/LEVEL2.DAT", "DEMO/DATA/LEVEL2.DAT"},
    {"DATA/LEVEL3.DAT", "DEMO/DATA/LEVEL3.DAT"},
    {"DATA/SOUNDS.DAT", "DEMO/DATA/SOUNDS.DAT"},
    {"DATA/EMPTY.DAT", "DEMO/DATA/EMPTY.DAT"},
    {"TOOLS/CONVERT.EXE", "DEMO/TOOLS/CONVERT.EXE"},
    {"TOOLS/CONVERT.HLP", "DEMO/TOOLS/CONVERT.HLP"},
    {"SAMPLES/SAMPLE1.TXT", "DEMO/EXAMPLES/SAMPLE1.TXT"},
    {"SAMPLES/SAMPLE2.TXT", "DEMO/EXAMPLES/SAMPLE2.TXT"},
    {"SAMPLES/SAMPLE3.TXT", "DEMO/EXAMPLES/SAMPLE3.TXT"},
};

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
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

  Result Install(const std::string& keys) {
    const fs::path media = box_.root() / "media";
    return RunVantidor(box_,
                       {"--installer", (media / "DISK1/SETUP.EXE").string(), "--drive",
                        "A=" + (media / "DISK1").string() + ",floppy", "--drive",
                        "A=" + (media / "DISK2").string(), "--drive",
                        "A=" + (media / "DISK3").string(), "--keys-text", keys},
                       media / "DISK1");
  }

  Sandbox box_;
};

TEST_F(DemoTest, InstallsFromThreeDiskettes) {
  const Result r = Install("Enter {swap A 2} Enter {swap A 3} Enter Enter");
  ASSERT_EQ(r.status, 0) << r.err;

  for (const auto& [source, installed] : kInstalled) {
    const fs::path from = box_.root() / "source/files" / source;
    const fs::path to = box_.root() / "drive_c" / installed;
    ASSERT_TRUE(fs::exists(to)) << installed;
    EXPECT_EQ(box_.Read("drive_c/" + installed), box_.Read("source/files/" + source)) << installed;
    // DOS keeps times in 2-second steps; each source has a time of its own
    // on an even second.
    EXPECT_EQ(StatOf(to).st_mtime, StatOf(from).st_mtime) << installed;
    EXPECT_EQ(HostDosAttributes(to), source == "LICENSE.TXT" ? "RA" : "A") << installed;
  }
  size_t files_on_c = 0;
  for (const auto& entry : fs::recursive_directory_iterator(box_.root() / "drive_c"))
    files_on_c += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files_on_c, kInstalled.size()) << "nothing more, no temporary file";

  EXPECT_TRUE(r.AnyFrameContains(" Please insert the Demo Disk 2 media into drive A."));
  EXPECT_TRUE(r.AnyFrameContains(" Please insert the Demo Disk 3 media into drive A."));
  EXPECT_FALSE(r.AnyFrameContains("Demo Disk 1 media")) << "disk 1 is in the drive at the start";
  EXPECT_TRUE(r.AnyFrameContains("Getting the necessary files.  Press a key to interrupt."));
  EXPECT_TRUE(r.AnyFrameContains("  C:\\DEMO\\DEMO.EXE"));
  EXPECT_TRUE(r.AnyFrameContains("PROGRESS INDICATOR"));
  EXPECT_TRUE(r.AnyFrameContains("Current File/Current Queue"));
  EXPECT_TRUE(r.AnyFrameContains("\u2584\u2584\u2584\u2584\u2584"));
  EXPECT_TRUE(r.AnyFrameContains("The installation is complete."));
}

TEST_F(DemoTest, TheWrongDisketteIsRefusedByItsDiskId) {
  // Enter at the prompt for disk 2 with disk 1 still in the drive: the
  // DISK.ID does not match and the installer says what it wants.
  const Result r = Install("Enter Enter {swap A 2} Enter {swap A 3} Enter Enter");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.AnyFrameContains(" Incorrect media. Please insert the following media "));
  EXPECT_TRUE(r.AnyFrameContains("   Disk name: Demo Disk 2"));
  EXPECT_EQ(box_.Read("drive_c/DEMO/DATA/SOUNDS.DAT"), box_.Read("source/files/DATA/SOUNDS.DAT"));
}

}  // namespace
}  // namespace scenario
