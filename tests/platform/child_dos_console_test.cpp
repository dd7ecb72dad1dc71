// The child's console: output as teletype in the window the program runs in,
// input from the key script with DOS's line editing, and Ctrl-C where DOS
// looks for it.
#include <vector>

#include "platform/child_dos_fixture.h"
#include "platform/frontend.h"
#include "platform/run_end.h"
#include "platform/sound.h"

namespace platform_test {
namespace {

using platform::testing::RowTrimmed;

// Sets up a 30 by 4 text window inside a frame of '#' marks, so that a test can read what the
// child wrote and also see a write that strayed past an edge.
class ChildConsole : public ChildDosFixture {
 protected:
  // The child's rectangle: columns 11-40 of rows 5-8, with marks around it
  // that no output may touch.
  void SetUp() override {
    ChildDosFixture::SetUp();
    platform::FillRect(4, 1, 9, 80, '#', 0x1F);
    platform::FillRect(5, 11, 8, 40, ' ', 0x07);
    ASSERT_TRUE(platform::SetTextWindow({11, 5, 40, 8}));
    platform::SetTextAttr(0x07);
  }

  /// The window's part of a screen row, trailing blanks removed.
  static std::string WindowRow(int row) {
    // The text counts from 0, so offset 10 is column 11 and 30 characters reach column 40. On an
    // all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the whole
    // text.
    std::string text = platform::testing::RowText(row).substr(10, 30);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  void Keys(const std::string& script) {
    std::string error;
    ASSERT_TRUE(platform::LoadKeyScript(script, error)) << error;
  }

  /// 0Ah with a buffer of `room` bytes: the line DOS left there.
  std::string BufferedInput(uint8_t room) {
    const uint16_t buffer = 0x6000;
    // The first byte tells DOS the room; the room + 1 bytes of EEh cover the count byte and the
    // text, 22 bytes in all for a room of 20. A count still at EEh afterwards means the call wrote
    // no line back.
    PutBytes(buffer, std::string(1, static_cast<char>(room)) + std::string(room + 1, '\xEE'));
    Dos(0x0A00, 0, 0, buffer);
    // Without the cast EEh would read as a negative number where char is signed. The count leaves
    // out the CR, so for "dir" it is 3 and the CR stands at buffer + 5.
    const auto count = static_cast<uint8_t>(Bytes(buffer + 1, 1)[0]);
    if (count == 0xEE) return "<untouched>";
    EXPECT_EQ(Bytes(buffer + 2 + count, 1), "\r") << "the line ends with its CR";
    return Bytes(buffer + 2, count);
  }
};

TEST_F(ChildConsole, OutputIsTeletypeInsideTheWindow) {
  Dos(0x0900, 0, 0, Text("Hello, world$ not this"));
  Dos(0x0200, 0, 0, '!');
  Dos(0x0600, 0, 0, '\r');
  Dos(0x0600, 0, 0, '\n');
  // Tab stops fall every 8 columns counted from the window's left edge, not the screen's: a is in
  // window column 1, b in 9 and c in 17.
  Dos(0x0900, 0, 0, Text("a\tb\tc$"));
  EXPECT_EQ(WindowRow(5), "Hello, world!");
  EXPECT_EQ(WindowRow(6), "a       b       c");
  EXPECT_EQ(platform::ReadCell(5, 11).attr, 0x07);
  EXPECT_EQ(platform::ReadCell(5, 10).ch, '#');
  EXPECT_EQ(RowTrimmed(4), std::string(80, '#'));
}

TEST_F(ChildConsole, OutputScrollsInsideTheWindow) {
  for (int i = 1; i <= 6; ++i) WriteOk(1, "line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(WindowRow(5), "line 4");
  EXPECT_EQ(WindowRow(6), "line 5");
  EXPECT_EQ(WindowRow(7), "line 6");
  EXPECT_EQ(WindowRow(8), "");
  EXPECT_EQ(RowTrimmed(4), std::string(80, '#'));
  EXPECT_EQ(RowTrimmed(9), std::string(80, '#'));
  EXPECT_EQ(platform::ReadCell(5, 41).ch, '#');
}

TEST_F(ChildConsole, BufferedInputEditsTheLineAsDosDoes) {
  struct Case {
    const char* what;
    std::string keys;
    uint8_t room;
    std::string line;
    std::string row5, row6;  // what the window shows
  } cases[] = {
      {"typed and entered", "\"dir\" Enter", 20, "dir", "dir", ""},
      {"backspace takes back", "\"abx\" Backspace \"c\" Enter", 20, "abc", "abc", ""},
      {"left is backspace", "\"abx\" Left \"c\" Enter", 20, "abc", "abc", ""},
      {"escape starts over on the next row", "\"wrong\" Esc \"right\" Enter", 20, "right",
       "wrong\\", "right"},
      {"control characters show as ^X", "Ctrl-A \"b\" Enter", 20,
       "\x01"
       "b",
       "^Ab", ""},
      {"backspace takes back both columns of ^X", "Ctrl-A Backspace \"z\" Enter", 20, "z", "z", ""},
      {"the room holds the CR too", "\"abcdef\" Enter", 4, "abc", "abc", ""},
      {"a room of one takes only Enter", "\"abc\" Enter", 1, "", "", ""},
      {"backspace at the start does nothing", "Backspace \"a\" Enter", 20, "a", "a", ""},
  };
  for (const Case& c : cases) {
    platform::KeyScript.Reset();
    platform::ClearWindow();
    Keys(c.keys);
    EXPECT_EQ(BufferedInput(c.room), c.line) << c.what;
    EXPECT_EQ(WindowRow(5), c.row5) << c.what;
    EXPECT_EQ(WindowRow(6), c.row6) << c.what;
    EXPECT_EQ(platform::WhereX(), 1) << c.what << ": Enter echoes a CR only";
  }
  // The count gathers over the whole loop. The bell comes from keys that do not fit: with a room
  // of 4, three characters and the CR fill the buffer, and d, e and f are refused.
  EXPECT_GT(platform::Sound.beeps, 0) << "a full line rings the bell";
}

TEST_F(ChildConsole, CharacterInputEchoesOrNotAndGivesExtendedKeysInTwoReads) {
  Keys("\"a\" \"b\" \"c\" Up Ctrl-C");
  EXPECT_EQ(Dos(0x0100).al(), 'a');
  EXPECT_EQ(Dos(0x0800).al(), 'b');
  EXPECT_EQ(Dos(0x0700).al(), 'c');
  // An extended key comes as 0 and then its scan code. 48h is also the letter H, so the row check
  // below shows that 01h does not echo the second half either.
  EXPECT_EQ(Dos(0x0100).al(), 0);
  EXPECT_EQ(Dos(0x0100).al(), 0x48) << "the scan code of Up";
  EXPECT_EQ(Dos(0x0700).al(), 0x03) << "07h does not look for Ctrl-C";
  EXPECT_EQ(WindowRow(5), "a") << "only 01h echoes";
}

TEST_F(ChildConsole, StatusAndDirectInputDoNotWait) {
  Regs r = Dos(0x06FF, 0, 0, 0x00FF);
  EXPECT_NE(r.flags & platform::child::kZeroFlag, 0) << "no key";
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(Dos(0x0B00).al(), 0);
  Keys("{busy q}");
  EXPECT_EQ(Dos(0x0B00).al(), 0xFF) << "a busy key is typed at a look";
  r = Dos(0x0600, 0, 0, 0x00FF);
  EXPECT_EQ(r.flags & platform::child::kZeroFlag, 0);
  EXPECT_EQ(r.al(), 'q');
  Keys("\"z\"");
  // x and y sit in the typed-ahead keys while z is still in the script, so the flush of 0Ch drops
  // the first two and 07h goes on to take z.
  platform::TypeKey('x');
  platform::TypeKey('y');
  EXPECT_EQ(Dos(0x0C07).al(), 'z') << "flushed, then 07h waits for the next key";
}

// Ctrl-C (and Ctrl-Break) on the calls that look for it ends the child: DOS
// shows ^C, and the call takes nothing.
TEST_F(ChildConsole, CtrlCBreaksTheCallsThatLookForIt) {
  Keys("\"ab\" Ctrl-C");
  EXPECT_EQ(BufferedInput(20), "<untouched>");
  EXPECT_EQ(WindowRow(5), "ab^C");
  platform::ClearWindow();
  Keys("Ctrl-Break");
  Dos(0x0800);
  EXPECT_EQ(WindowRow(5), "^C");
  platform::ClearWindow();
  platform::TypeKey(0x03);
  Dos(0x0900, 0, 0, Text("never shown$"));
  EXPECT_EQ(WindowRow(5), "^C") << "a Ctrl-C typed ahead breaks output";
  EXPECT_TRUE(platform::Keyboard.typed.empty());
  platform::ClearWindow();
  platform::TypeKey(0x03);
  Dos(0x0B00);
  EXPECT_EQ(WindowRow(5), "^C");
}

TEST_F(ChildConsole, ConReadByHandleIsALineWithItsCrLf) {
  Keys("\"hello\" Enter \"next\" Enter");
  // The first read edits the whole line but asks for 3 of its 7 bytes; the other 4 are kept and
  // answer the next read.
  EXPECT_EQ(ReadOk(0, 3), "hel");
  EXPECT_EQ(ReadOk(0, 10), "lo\r\n");
  EXPECT_EQ(WindowRow(5), "hello");
  EXPECT_EQ(platform::WhereY(), 2) << "CR LF echoed";
  EXPECT_EQ(ReadOk(0, 100), "next\r\n");
  // Raw (IOCTL 4401h bit 5): keys as typed, no echo, no editing.
  Dos(0x4401, 0, 0, 0x00A0);
  Keys("\"x\" Backspace");
  const int x = platform::WhereX();
  const int y = platform::WhereY();
  EXPECT_EQ(ReadOk(0, 2), "x\b");
  EXPECT_EQ(platform::WhereX(), x);
  EXPECT_EQ(platform::WhereY(), y);
}

TEST_F(ChildConsole, AKeyScriptThatRunsOutEndsTheRunAsTheInstallerDoes) {
  Keys("\"a\"");
  EXPECT_EQ(Dos(0x0100).al(), 'a');
  try {
    Regs r;
    r.ax = 0x0100;
    platform::child::AnswerDosCall(r, memory, process);
    FAIL() << "the wait should end the run";
  } catch (const platform::RunEnd& end) {
    EXPECT_EQ(end.status, 124);
  }
}

// In the terminal, the person's Ctrl-C while the child reads is the child's
// break: it must not end the installer through the quit sequence.
bool person_break = false;
// A front end whose person does nothing but press Ctrl-C: a wait for a key answers with a break
// and raises person_break, and take_break hands that flag over and lowers it, so one press counts
// as one break.
const platform::FrontEndCalls kBreakingPerson = {
    .name = "breaking person",
    .real_time = false,
    .start = [](const platform::FrontEndOptions&, std::string&) { return true; },
    .stop = [](const std::vector<std::string>&) {},
    .present = [](bool) {},
    .wait_key =
        [](uint16_t&) {
          person_break = true;
          return platform::PersonKey::kBreak;
        },
    .poll_key = [](uint16_t&) { return false; },
    .discard_input = [] {},
    .take_break =
        [] {
          const bool taken = person_break;
          person_break = false;
          return taken;
        },
    .bell = [] {},
};

TEST_F(ChildConsole, APersonsBreakInTheTerminalBreaksTheChildNotTheInstaller) {
  platform::FrontEnd.calls = &kBreakingPerson;
  platform::FrontEnd.started = true;
  // The script has no Enter. With a front end started, a read that finds the script used up waits
  // on the person through wait_key, where the test before this one ends the run.
  Keys("\"ab\"");
  EXPECT_EQ(BufferedInput(20), "<untouched>");
  EXPECT_EQ(WindowRow(5), "ab^C");
  EXPECT_FALSE(platform::Keyboard.break_is_key) << "the installer's breaks are its own again";
  // A break waiting when the child writes breaks it there.
  person_break = true;
  Dos(0x0900, 0, 0, Text("never shown$"));
  // The first break left its ^C on row 5 and this one stands on row 6, so the cursor goes to a new
  // line after a ^C.
  EXPECT_EQ(WindowRow(6), "^C");
}

}  // namespace
}  // namespace platform_test
