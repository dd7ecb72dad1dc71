// EXITTODOS: the DOS prompt over the whole screen, commands typed by the
// key script, EXIT back to the installer with its directory put back; the
// diskette text when the command processor is on drive A; the shell's
// result messages.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scenarios/copy_scenario.h"

namespace scenario {
namespace {

// The frame shown while the installer waited for the key that came after
// the one whose frame holds `text` first; -1 when none does.
int FirstFrameWith(const Result& r, const std::string& text) {
  for (size_t i = 0; i < r.frames.size(); ++i)
    if (r.frames[i].Contains(text)) return static_cast<int>(i);
  return -1;
}

std::string AllFrames(const Result& r) {
  std::string text;
  for (const Frame& frame : r.frames) text += "=== " + frame.kind + "\n" + frame.Text() + "\n";
  return text;
}

TEST(ExitToDos, TypedCommandsRunUntilExitAndTheDirectoryComesBack) {
  CopyMachine m;
  m.File('C', "APP\\README.TXT", "Thank you for installing.\r\n");
  m.File('C', "APP\\DATA\\ONE.DAT", "1");
  std::ifstream hello(fs::path(VANTIDOR_TEST_PROGRAMS_DIR) / "HELLO.COM", std::ios::binary);
  m.File('C', "APP\\HELLO.COM",
         std::string(std::istreambuf_iterator<char>(hello), std::istreambuf_iterator<char>()));
  const Result r =
      m.Run({"CHANGEDIRECTORYTO C:\\APP\\DATA", "EXITTODOS", "CREATEFILE HERE.TXT"},
            "\"DIR\" Enter \"CD \\\" Enter \"TYPE \\APP\\README.TXT\" Enter \"APP\\HELLO\" Enter "
            "\"EXIT\" Enter");
  ASSERT_EQ(r.status, 0) << AllFrames(r);
  // The prompt: its text on one line, the path and ">" on the next, on a
  // screen of its own.
  const int first = FirstFrameWith(r, "Type EXIT to return to the installer...");
  ASSERT_GE(first, 0) << AllFrames(r);
  const Frame& start = r.frames[static_cast<size_t>(first)];
  EXPECT_EQ(Trimmed(start.rows[0]), "Type EXIT to return to the installer...");
  EXPECT_EQ(Trimmed(start.rows[1]), "C:\\>");
  for (int row = 2; row < 25; ++row) EXPECT_EQ(Trimmed(start.rows[static_cast<size_t>(row)]), "");
  // DIR ran in the root of the command processor's drive.
  const int listed = FirstFrameWith(r, " Directory of C:\\");
  ASSERT_GE(listed, 0) << AllFrames(r);
  EXPECT_TRUE(r.frames[static_cast<size_t>(listed)].Contains("APP          <DIR>"))
      << r.frames[static_cast<size_t>(listed)].Text();
  EXPECT_TRUE(r.frames[static_cast<size_t>(listed)].Contains("COMMAND  COM"));
  EXPECT_GE(FirstFrameWith(r, "Thank you for installing."), 0) << AllFrames(r);
  // An installed program runs at the prompt.
  const int ran = FirstFrameWith(r, "C:\\>APP\\HELLO");
  ASSERT_GE(ran, 0) << AllFrames(r);
  EXPECT_GE(FirstFrameWith(r, "Hello, world"), ran) << AllFrames(r);
  EXPECT_GE(FirstFrameWith(r, "C:\\>EXIT"), 0) << AllFrames(r);
  // Back in the directory it had before the shell.
  EXPECT_EQ(m.Bytes('C', "APP\\DATA\\HERE.TXT"), "");
  EXPECT_FALSE(m.Exists('C', "HERE.TXT"));
  // The installer's screen came back: no shell text in the last frame.
  EXPECT_FALSE(r.frames.back().Contains("Type EXIT to return")) << r.frames.back().Text();
}

TEST(ExitToDos, CommandProcessorOnDriveAAsksForTheDisketteAndEscSkipsTheShell) {
  CopyMachine m;
  const Result r = m.Run({"EXITTODOS", "CREATEFILE C:\\AFTER.TXT"}, "Esc",
                         {"--set", "env.COMSPEC=A:\\COMMAND.COM"});
  ASSERT_EQ(r.status, 0) << AllFrames(r);
  const int asked = FirstFrameWith(r, "Please insert your DOS or boot diskette");
  ASSERT_GE(asked, 0) << AllFrames(r);
  const Frame& frame = r.frames[static_cast<size_t>(asked)];
  EXPECT_EQ(frame.RowOf("Please insert your DOS or boot diskette into drive A if it isn't"), 7);
  EXPECT_EQ(frame.RowOf("already there.  If you remove a diskette from drive A, you can"), 8);
  EXPECT_EQ(frame.RowOf("re-insert it as soon as you see the DOS prompt."), 9);
  EXPECT_EQ(frame.RowOf("Press <Esc> if you don't want to go to DOS."), 11);
  EXPECT_EQ(FirstFrameWith(r, "Type EXIT to return"), -1) << AllFrames(r);
  EXPECT_FALSE(r.AnyFrameContains("Sorry"));
  EXPECT_EQ(m.Bytes('C', "AFTER.TXT"), "");
}

TEST(ExitToDos, CommandProcessorOnDriveAStartsOnAKey) {
  CopyMachine m;
  const Result r =
      m.Run({"EXITTODOS"}, "Enter \"EXIT\" Enter", {"--set", "env.COMSPEC=A:\\COMMAND.COM"});
  ASSERT_EQ(r.status, 0) << AllFrames(r);
  const int shell = FirstFrameWith(r, "Type EXIT to return to the installer...");
  ASSERT_GE(shell, 0) << AllFrames(r);
  EXPECT_EQ(Trimmed(r.frames[static_cast<size_t>(shell)].rows[1]), "A:\\>");
}

struct ShellFailure {
  const char* what;
  std::vector<std::string> options;
  std::string message;
};

class ExitToDosFails : public ::testing::TestWithParam<ShellFailure> {};

TEST_P(ExitToDosFails, SaysSoOnceAndTheScriptGoesOn) {
  const ShellFailure& c = GetParam();
  CopyMachine m;
  const Result r = m.Run({"EXITTODOS", "CREATEFILE C:\\AFTER.TXT"}, "Enter", c.options);
  ASSERT_EQ(r.status, 0) << AllFrames(r);
  int boxes = 0;
  for (const Frame& frame : r.frames)
    if (frame.kind == "key" && frame.Contains(c.message)) ++boxes;
  EXPECT_EQ(boxes, 1) << AllFrames(r);
  EXPECT_EQ(FirstFrameWith(r, "Type EXIT to return"), -1) << AllFrames(r);
  EXPECT_EQ(m.Bytes('C', "AFTER.TXT"), "");
}

const ShellFailure kShellFailures[] = {
    // A command processor missing from a drive other than A would be asked
    // for for ever: it is "file not found" at once.
    {"MissingProcessorOnC",
     {"--set", "env.COMSPEC=C:\\DOS\\NONE.COM"},
     "Sorry, can't do it - code 2"},
    {"MachineWithoutProcessor", {"--set", "command_processor=no"}, "Sorry, can't do it - code 2"},
    {"NotEnoughMemory", {"--set", "free_memory=4000"}, "Sorry, not enough memory."},
};

INSTANTIATE_TEST_SUITE_P(Results, ExitToDosFails, ::testing::ValuesIn(kShellFailures), CaseWhat{});

}  // namespace
}  // namespace scenario
