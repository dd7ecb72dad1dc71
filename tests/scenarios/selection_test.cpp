// Choosing the installation drive and directory end to end: the drive menu
// with a drive short of room, ON DRIVE on the command line, a network drive
// without create rights, and a fetch that finds no installation directory
// and asks for one. Each runs vantidor headless with a key script; what
// counts is what the user saw, what the drives hold and the exit status.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// Rows and columns are 1-based here, as in RowOf. Each screen cell takes two hex digits, so column
// 14 starts at offset 26 of the row's 160 digits. The attributes are there only when the run used
// --screen-attrs; without them at() throws.
std::string AttrAt(const Frame& frame, int row, int column) {
  return frame.attributes.at(static_cast<size_t>(row - 1))
      .substr(static_cast<size_t>(column - 1) * 2, 2);
}

/// The first frame that shows the text; fails the test when none does.
const Frame& FrameWith(const Result& r, const std::string& text) {
  // EXPECT is used because ASSERT cannot leave a function that returns a value. After a miss the
  // first frame stands in, so the test goes on and can print a screen; with no frames at all,
  // at(0) throws. The reference points into r, which must outlive it.
  const int index = FirstFrameShowing(r, text);
  EXPECT_GE(index, 0) << "no frame shows " << text;
  return r.frames.at(static_cast<size_t>(index < 0 ? 0 : index));
}

std::vector<std::string> Drive(const Sandbox& box, char letter, const std::string& options) {
  // The letter must be a capital: 'D' gives the directory drive_d, which Dir creates before the
  // host is told to use it as the drive.
  const std::string dir = std::string("drive_") + static_cast<char>(letter - 'A' + 'a');
  // The options follow the path directly, so they must be empty or begin with a comma, as in
  // ",free=1000000,cluster=4096".
  return {"--drive", std::string(1, letter) + "=" + box.Dir(dir).string() + options};
}

// Keeps the order of the groups, so words for the installer such as ON DRIVE D can be placed after
// the host options.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SelectionScenario, TheDriveMenuMarksADriveShortOfRoomAndTheDirectoryIsMadeOnTheOneChosen) {
  Sandbox box;
  // C has less room than the 1,500,000 bytes asked for and D has more. C Enter picks the short
  // drive, N declines to continue, D Enter picks the other one, and the last two Enters take the
  // proposed directory and answer PRESSANYKEY.
  const Result r = RunScript(box,
                             {"DETERMINEINSTALLATIONDRIVE 1,500,000",
                              "DETERMINEINSTALLATIONDIRECTORY C:\\APP\\DATA 1,500,000",
                              ".C Installing into [InstallationDirectory]", "PRESSANYKEY",
                              "[VANTIDOREXITCODE] := 3", "EndScript"},
                             "C Enter N D Enter Enter Enter",
                             Joined({Drive(box, 'C', ",free=1000000,cluster=4096"),
                                     Drive(box, 'D', ",free=4000000,cluster=4096")}));
  // The script sets 3 in its last step before EndScript, so this status shows that it ran through
  // to the end.
  ASSERT_EQ(r.status, 3) << r.err << LastScreen(r).Text();

  // The instructions at row 3, the menu below them from row 13, centred;
  // the bar on A, the first drive with room, C in the second colour.
  const Frame& menu = r.frames.at(0);
  EXPECT_EQ(menu.RowOf("SELECT A DRIVE FOR INSTALLATION"), 4) << menu.Text();
  EXPECT_EQ(menu.RowOf("│ You need 1,500,000 bytes of available space"), 6);
  EXPECT_EQ(menu.RowOf("│ for fixed drive installation."), 7);
  EXPECT_EQ(menu.RowOf("│  A:  a removeable drive"), 14);
  // Free space is shown in whole clusters: 1,000,000 / 4096 gives 244 full clusters, and 244 *
  // 4096 = 999,424. For D it is 976 * 4096 = 3,997,696.
  EXPECT_EQ(menu.RowOf("│  C:  a local fixed drive (      999,424 bytes available) │"), 15);
  EXPECT_EQ(menu.RowOf("│  D:  a local fixed drive (    3,997,696 bytes available) │"), 16);
  // The bar's digits are those of the ordinary row D swapped, F3 against 3F. Row 14 is drive A,
  // row 15 is C and row 16 is D.
  EXPECT_EQ(AttrAt(menu, 14, 14), "F3") << "the bar";
  EXPECT_EQ(AttrAt(menu, 15, 14), "37") << "short of room";
  EXPECT_EQ(AttrAt(menu, 16, 14), "3F");

  // C typed and refused, then D: the directory proposed on D and made there.
  EXPECT_TRUE(r.AnyFrameContains("Drive C doesn't have sufficient space.  Continue anyway?"));
  const Frame& field = FrameWith(r, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY");
  // The script names C:\APP\DATA; the chosen drive replaces its letter and the rest of the path
  // stays.
  EXPECT_NE(field.RowOf("│ [D:\\APP\\DATA "), 0) << field.Text();
  EXPECT_NE(field.RowOf("ON A FIXED OR REMOVEABLE DRIVE"), 0);
  EXPECT_NE(field.RowOf(" You'll need an estimated 1,500,000 bytes of available "), 0);
  EXPECT_TRUE(r.AnyFrameContains("Installing into D:\\APP\\DATA"));
  EXPECT_TRUE(fs::is_directory(box.root() / "drive_d/APP/DATA"));
  // Refusing C must leave nothing behind on it.
  EXPECT_FALSE(fs::exists(box.root() / "drive_c/APP"));
}

TEST(SelectionScenario, OnDriveOnTheCommandLineChoosesTheDriveWithoutAMenu) {
  Sandbox box;
  const Result r =
      RunScript(box,
                {"DETERMINEINSTALLATIONDRIVE", "DETERMINEINSTALLATIONDIRECTORY C:\\APP NOCREATE",
                 ".C Installing into [InstallationDirectory]", "PRESSANYKEY", "EndScript"},
                "Enter Enter", Joined({Drive(box, 'D', ""), {"ON", "DRIVE", "D"}}));
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  // -1 means that no frame shows the menu. The two Enters are meant for the directory field and
  // PRESSANYKEY, so a menu would also upset the key script.
  EXPECT_EQ(FirstFrameShowing(r, "SELECT A DRIVE FOR INSTALLATION"), -1);
  EXPECT_NE(r.frames.at(0).RowOf("[D:\\APP "), 0) << "the field first" << r.frames.at(0).Text();
  EXPECT_TRUE(r.AnyFrameContains("Installing into D:\\APP"));
}

TEST(SelectionScenario, ANetworkDriveWithoutCreateRightsShowsTheRightsNotice) {
  Sandbox box;
  // The directory is made on the host beforehand, because the drive is mounted read-only and the
  // installer could not create it there.
  box.Dir("drive_n/APP");
  const Result r = RunScript(
      box,
      {"DETERMINEINSTALLATIONDRIVE REQUIRENETWORK", "DETERMINEINSTALLATIONDIRECTORY C:\\APP",
       ".C Installing into [InstallationDirectory]", "PRESSANYKEY", "EndScript"},
      "Enter Enter Enter Enter",
      Joined({Drive(box, 'N', ",remote,readonly,free=2000000"), {"--set", "floppies=1"}}));
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  const Frame& menu = r.frames.at(0);
  EXPECT_NE(menu.RowOf("│  N:  a remote fixed drive ("), 0) << "the only network drive";
  // RowOf gives 0 when no row holds the text: with REQUIRENETWORK a local drive C is not offered.
  EXPECT_EQ(menu.RowOf("C:  a local"), 0);

  const Frame& notice = FrameWith(r, " Drive N is a network drive. Please be sure");
  // The row is looked up rather than fixed, so the next checks pin only the order of the two lines
  // and the colour. Were the text missing, row would be 0 and AttrAt would throw on the wrapped
  // index.
  const int row = notice.RowOf(" Drive N is a network drive. Please be sure");
  EXPECT_EQ(notice.RowOf(" that you have adequate network rights before continuing."), row + 1);
  EXPECT_EQ(AttrAt(notice, row, 20), "4F") << "the attention colour";
  EXPECT_TRUE(r.AnyFrameContains("Installing into N:\\APP"));
}

TEST(SelectionScenario, AFetchWithoutAnInstallationDirectoryAsksForTheDriveAndTheDirectory) {
  Product product;
  product.Source("PROGRAM.EXE", std::string(5000, 'p'));
  product.Source("README.TXT", "Read me.\r\n");
  ASSERT_TRUE(
      product.Pack("[product]\nname = Asked\nversion = 1\ndirectory = ASKED\nbase = ASKED\n"
                   "[medium]\nname = Asked Disk\n"
                   "[files]\nsrc/PROGRAM.EXE\nsrc/README.TXT\n"));
  // The script never sets an installation directory, so the fetch itself has to ask. The exit code
  // is 1 until GETQUEDFILES has returned, so status 0 shows that the script went on after the
  // fetch.
  product.Script({"[VANTIDOREXITCODE] := 1", "QUEALLFILES", "GETQUEDFILES",
                  "[VANTIDOREXITCODE] := 0", "EndScript"});
  const Result r =
      product.Install("D Enter Enter", Joined({Drive(product.box(), 'D', ",free=4000000")}));
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains("SELECT A DRIVE FOR INSTALLATION"));
  const Frame& field = FrameWith(r, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY");
  // The proposal joins the chosen drive D with the name ASKED from the manifest.
  EXPECT_NE(field.RowOf("[D:\\ASKED "), 0) << field.Text();
  EXPECT_EQ(product.box().Read("drive_d/ASKED/README.TXT"), "Read me.\r\n");
  EXPECT_EQ(product.box().Read("drive_d/ASKED/PROGRAM.EXE"), std::string(5000, 'p'));
  // Both files must land on D alone; the default drive C stays empty.
  EXPECT_TRUE(product.FilesOnC().empty());
}

TEST(SelectionScenario, WithDirectoryInquiryOffAFetchWithoutADirectoryStops) {
  Product product;
  product.Source("README.TXT", "Read me.\r\n");
  ASSERT_TRUE(
      product.Pack("[product]\nname = Off\nversion = 1\nbase = OFF\n"
                   "[medium]\nname = Off Disk\n[files]\nsrc/README.TXT\n"));
  // The same kind of fetch as in the test above, but with the inquiry off there is no way to get a
  // directory, so it ends in the fatal report instead of the drive menu.
  product.Script({"DIRECTORYINQUIRY OFF", "QUEALLFILES", "GETQUEDFILES", "EndScript"});
  const Result r = product.Install("Enter Enter");
  EXPECT_TRUE(r.AnyFrameContains(FatalMessage("undefined installation directory")))
      << LastScreen(r).Text();
  EXPECT_FALSE(r.AnyFrameContains("SELECT A DRIVE FOR INSTALLATION"));
}

}  // namespace
}  // namespace scenario
