// The copy window: where it opens, how listed names are laid out in it, and
// the two instructions.
#include "ui/copy_window.h"
#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include "ui/ui_fixture.h"

namespace ui::testing {
namespace {

// Byte position of screen column 5 in a row whose column 4 is a frame
// character (three bytes of UTF-8).
constexpr size_t kColumn5 = 6;

class CopyWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetCopyWindow();
    MainScreen();
  }
  void TearDown() override {
    ResetCopyWindow();
    UiTest::TearDown();
  }
};

TEST_F(CopyWindowTest, OpensAtTheGivenRowOrAtRowsFourteenToTwentyTwo) {
  ASSERT_TRUE(OpenCopyWindow(8, 0x3F, "Head", FailureMode::kFatal));
  EXPECT_EQ(platform::GetTextWindow(), (platform::TextWindow{5, 8, 75, 14}));
  EXPECT_NE(Row(7).find("Head"), std::string::npos);
  EXPECT_FALSE(OpenCopyWindow(0, 0x07, "", FailureMode::kFatal)) << "already open";
  CloseCopyWindow();
  EXPECT_FALSE(CopyWindowIsOpen());
  ASSERT_TRUE(OpenCopyWindow(0, 0x07, "", FailureMode::kFatal));
  EXPECT_EQ(platform::GetTextWindow(), (platform::TextWindow{5, 15, 75, 21}));
}

TEST_F(CopyWindowTest, NamesGoSideBySideAndNeverRunPastTheRightEdge) {
  ASSERT_TRUE(OpenCopyWindow(8, 0x3F, "", FailureMode::kFatal));
  // Each entry is 18 columns: three fill 54 of the 71, a fourth would end on
  // column 72, so it starts the next line.
  for (int i = 0; i < 5; ++i) WriteListedName("C:\\APP\\FILE" + std::to_string(i) + ".TXT", false);
  EXPECT_EQ(Row(8).find("  C:\\APP\\FILE0.TXT  C:\\APP\\FILE1.TXT  C:\\APP\\FILE2.TXT   "),
            kColumn5)
      << Row(8);
  EXPECT_EQ(Row(9).find("  C:\\APP\\FILE3.TXT  C:\\APP\\FILE4.TXT"), kColumn5) << Row(9);
}

TEST_F(CopyWindowTest, ALongNameEndsOnTheLastColumn) {
  ASSERT_TRUE(OpenCopyWindow(8, 0x3F, "", FailureMode::kFatal));
  WriteListedName("A", false);  // columns 1..3
  // 68 characters after "  " end on column 71 when started at column 4.
  const std::string name(66, 'N');
  WriteListedName(name, false);
  EXPECT_EQ(Row(8).find("N"), kColumn5 + 5) << Row(8);
  WriteListedName("B", false);
  EXPECT_EQ(Row(9).find("  B"), kColumn5) << Row(9);
}

TEST_F(CopyWindowTest, OneNamePerLine) {
  ASSERT_TRUE(OpenCopyWindow(8, 0x3F, "", FailureMode::kFatal));
  WriteListedName("ONE", true);
  WriteListedName("TWO", true);
  EXPECT_EQ(Row(8).substr(kColumn5, 5), "     ");
  EXPECT_EQ(Row(9).find("  ONE"), kColumn5);
  EXPECT_EQ(Row(10).find("  TWO"), kColumn5);
}

TEST_F(CopyWindowTest, Instructions) {
  engine::SplitWords("OPENCOPYWINDOW 1F");
  HandleOPENCOPYWINDOW(engine::CurrentInstruction());
  EXPECT_TRUE(CopyWindowIsOpen());
  EXPECT_EQ(AttrAt(15, 10), 0x1F);
  engine::SplitWords("OPENCOPYWINDOW");
  Keys("Enter Enter");
  const Outcome twice = Run([] { HandleOPENCOPYWINDOW(engine::CurrentInstruction()); });
  EXPECT_EQ(twice.fatal, "opening already open copy window");
}

TEST_F(CopyWindowTest, ClosingAClosedWindowDoesNothing) {
  CloseCopyWindow();
  ASSERT_TRUE(OpenCopyWindow(0, 0x07, "", FailureMode::kFatal));
  CloseCopyWindow();
  CloseCopyWindow();
  EXPECT_FALSE(CopyWindowIsOpen());
  EXPECT_EQ(Row(15).substr(3, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace ui::testing
