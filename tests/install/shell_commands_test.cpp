// EXITTODOS run as a handler on a machine whose window toolkit fails: the
// message in place of the shell, the directory as it was.
#include <gtest/gtest.h>

#include <array>

#include "install/shell_commands.h"
#include "install_fixture.h"
#include "platform/child/command.h"
#include "platform/dosfs.h"
#include "platform/windows.h"

namespace install::testing {
namespace {

std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= platform::kScreenRows; ++row) text += ui::testing::Row(row) + "\n";
  return text;
}

bool ScreenContains(const std::string& text) {
  return ScreenText().find(text) != std::string::npos;
}

class ExitToDosTest : public InstallTest {
 protected:
  void Run() {
    const std::array<std::string, 2> words = {"", "EXITTODOS"};
    common::Instruction instruction{words, 1, "EXITTODOS", 1};
    HandleEXITTODOS(instruction);
  }
};

TEST_F(ExitToDosTest, AWindowThatCannotOpenSaysSoAndRunsNoShell) {
  platform::child::PresentCommandProcessorFile();
  fs::create_directories(root_ / "c" / "APP");
  ASSERT_TRUE(platform::DosChangeDir("C:\\APP"));
  ASSERT_TRUE(platform::DosSetCurrentDrive('C'));
  platform::Windows.fail_next_opens = 1;
  Run();
  EXPECT_TRUE(ScreenContains("Difficulty in DOS window.")) << ScreenText();
  EXPECT_FALSE(ScreenContains("Type EXIT")) << ScreenText();
  std::string dir;
  ASSERT_TRUE(platform::DosGetCurrentDir(0, dir));
  EXPECT_EQ(platform::DosGetCurrentDrive(), 'C');
  EXPECT_EQ(dir, "APP");
}

}  // namespace
}  // namespace install::testing
