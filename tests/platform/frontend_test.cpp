/*
 * Tests the seam between the keyboard, screen and sound code and the front end in use, then the
 * choice of a headless front end and the message for a terminal that is too small. The seam tests
 * put a table of fake calls into FrontEnd, so that ReadKey, KeyPressed, FlushKeys and Beep end up
 * at the shared Person. Its queue supplies the keys, and its log shows which calls came and in
 * what order. The remaining tests start the real headless front end or call the message code
 * directly.
 */
#include "platform/frontend.h"

#include <deque>
#include <string>
#include <vector>

#include "platform/frontend_headless.h"
#include "platform/run_end.h"
#include "platform/screen_support.h"
#include "platform/terminal_ncurses.h"

namespace platform {
namespace {

// A front end of the test's own: a person who types the keys queued here, a
// break when asked for, and a log of everything the machine asked of it.
struct FakePerson {
  std::deque<uint16_t> keys;  // what the person types, at waits and looks
  // One-shot: FakeWait clears it when it reports the break, so a second wait goes on to the queued
  // keys.
  bool break_at_wait = false;
  // Raised by FakeWait and lowered by FakeTakeBreak, so one break is reported as pending once.
  bool break_pending = false;
  std::vector<std::string> log;
};

// The fake calls capture nothing, so the state they share has to live at namespace scope.
FakePerson Person;

// Looks at the break before the queue, and on a break leaves both key and the queue untouched. An
// empty queue gives kNobody at once instead of blocking, so a test that runs out of keys cannot
// hang here.
PersonKey FakeWait(uint16_t& key) {
  Person.log.push_back("wait");
  if (Person.break_at_wait) {
    Person.break_at_wait = false;
    Person.break_pending = true;
    return PersonKey::kBreak;
  }
  if (Person.keys.empty()) return PersonKey::kNobody;
  key = Person.keys.front();
  Person.keys.pop_front();
  return PersonKey::kKey;
}

bool FakePoll(uint16_t& key) {
  Person.log.push_back("poll");
  if (Person.keys.empty()) return false;
  key = Person.keys.front();
  Person.keys.pop_front();
  return true;
}

// Reading the flag also lowers it: a second call without a new break returns false.
bool FakeTakeBreak() {
  const bool pending = Person.break_pending;
  Person.break_pending = false;
  return pending;
}

// The present call logs its force flag as two different entries, so a test can tell a forced
// update from an ordinary one. The start and take_break calls log nothing and do not show up in an
// expected log.
const FrontEndCalls kFakeFrontEnd = {
    .name = "fake",
    .real_time = false,
    .start = [](const FrontEndOptions&, std::string&) { return true; },
    .stop = [](const std::vector<std::string>&) { Person.log.push_back("stop"); },
    .present = [](bool force) { Person.log.push_back(force ? "present now" : "present"); },
    .wait_key = FakeWait,
    .poll_key = FakePoll,
    .discard_input =
        [] {
          Person.log.push_back("discard");
          Person.keys.clear();
        },
    .take_break = FakeTakeBreak,
    .bell = [] { Person.log.push_back("bell"); },
};

class FrontEndSeam : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Person = FakePerson{};
    // Installed directly and after the base fixture's own setup, not through StartFrontEnd; a test
    // that wants a key script calls Load.
    FrontEnd.calls = &kFakeFrontEnd;
    FrontEnd.started = true;
  }
  void TearDown() override {
    // The base goes first, so anything logged during its teardown is dropped with the rest of
    // Person.
    ScreenTest::TearDown();
    Person = FakePerson{};
  }
  void Load(std::string_view text) {
    std::string error;
    // A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    ASSERT_TRUE(LoadKeyScript(text, error)) << error;
  }
};

TEST_F(FrontEndSeam, ThePersonTypesOnlyOnceTheKeyScriptHasRunOut) {
  Load("Y");
  Person.keys = {'Q'};
  EXPECT_EQ(ReadKey(), 'Y');
  EXPECT_EQ(ReadKey(), 'Q');
  // Y comes from the script without a wait call, so only the second ReadKey adds "wait" after its
  // present.
  EXPECT_EQ(Person.log, (std::vector<std::string>{"present now", "present now", "wait"}))
      << "every wait brings the screen up to date first";
}

TEST_F(FrontEndSeam, FlushDiscardsWhatThePersonTypedOnlyAfterTheKeyScript) {
  Load("Y");
  Person.keys = {'Q'};
  // Y is still unread in the script, so this flush must not reach discard_input; the flush after Y
  // has been read does, and drops the Q.
  FlushKeys();
  EXPECT_TRUE(Person.log.empty()) << "keys of the key script are still to come";
  EXPECT_EQ(ReadKey(), 'Y');
  FlushKeys();
  EXPECT_EQ(Person.log.back(), "discard");
  EXPECT_TRUE(Person.keys.empty());
}

TEST_F(FrontEndSeam, ALookAsksThePersonAndKeepsTheKeyForTheRead) {
  Person.keys = {kKeyEsc};
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed()) << "the key waits in the keyboard buffer";
  EXPECT_EQ(ReadKey(), kKeyEsc);
  // One poll serves two looks and a read: the first look moves Esc into the buffer, where the
  // second look and ReadKey find it without another poll or a wait.
  EXPECT_EQ(Person.log, (std::vector<std::string>{"poll", "present now"}));
}

TEST_F(FrontEndSeam, ABreakDuringAWaitEndsTheRunThroughTheQuitSequence) {
  Person.break_at_wait = true;
  Person.keys = {'Y'};
  try {
    ReadKey();
    ADD_FAILURE() << "the break was not acted on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.kind, RunEndKind::kQuit);
  }
  EXPECT_EQ(Person.keys.size(), 1u) << "the key after the break answers nothing";
}

TEST_F(FrontEndSeam, ABreakWhileAChildReadsKeysIsItsCtrlCKey) {
  Person.break_at_wait = true;
  Person.keys = {'Y'};
  // With this set, the same kBreak from the wait comes back as a key instead of throwing RunEnd,
  // and the next ReadKey carries on with Y.
  Keyboard.break_is_key = true;
  EXPECT_EQ(ReadKey(), CtrlKey('c')) << "the child's key, not the installer's end";
  EXPECT_EQ(ReadKey(), 'Y');
  // The flag lives in Keyboard, so resetting Person does not clear it.
  Keyboard.break_is_key = false;
}

// With no script and no queued keys FakeWait returns kNobody, which ends the run as kStatus, not
// as the kQuit of a break.
TEST_F(FrontEndSeam, NobodyToTypeEndsTheRunWithStatus124) {
  ::testing::internal::CaptureStderr();
  try {
    ReadKey();
    ADD_FAILURE() << "a wait with nobody to type went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.kind, RunEndKind::kStatus);
    EXPECT_EQ(end.status, 124);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vantidor: key script ended while waiting for a key\n");
  EXPECT_EQ(Person.log.back(), "stop") << "the front end is given back before the message";
  EXPECT_EQ(&CurrentFrontEnd(), &kHeadlessFrontEnd) << "nothing reaches a stopped front end";
}

TEST_F(FrontEndSeam, ABeepRingsTheBellAndIsLogged) {
  Beep(kBellHz, kBellMs);
  EXPECT_EQ(Person.log.front(), "bell");
  EXPECT_EQ(Sound.beeps, 1);
}

TEST(FrontEndChoice, HeadlessWhenAskedForWithVirtualTime) {
  testing::ResetScreenPlatform();
  FrontEndOptions options;
  options.headless = true;
  options.keys_text = "Enter";
  std::string error;
  ASSERT_TRUE(StartFrontEnd(options, error)) << error;
  EXPECT_STREQ(CurrentFrontEnd().name, "headless");
  Delay(60000);
  EXPECT_EQ(NowMs(), 60000u) << "headless delays cost nothing";
  StopFrontEnd();
  testing::ResetScreenPlatform();
}

// Nobody can answer a headless run's first question without a key script:
// it says so before the run gets there, and why the run is headless.
TEST(FrontEndChoice, HeadlessWithoutAKeyScriptSaysSoAtTheStart) {
  struct Case {
    const char* keys_text;
    std::string said;
  };
  // A script that holds only a drive event types no key, so {swap A} draws the same message as
  // empty text, while a single Enter silences it.
  const std::vector<Case> cases = {
      {"", "vantidor: --headless and no key script: the run ends at its first wait for a key\n"},
      {"{swap A}",
       "vantidor: --headless and no key script: the run ends at its first wait for a key\n"},
      {"Enter", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys_text);
    testing::ResetScreenPlatform();
    FrontEndOptions options;
    options.headless = true;
    options.keys_text = c.keys_text;
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(StartFrontEnd(options, error)) << error;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    StopFrontEnd();
  }
  testing::ResetScreenPlatform();
}

// The message of a terminal too small for the screen: broken at blanks, a
// size never cut in two, nothing wider than the terminal.
TEST(TerminalMessage, TooSmallMessageWrapsAtWordsWithinTheWidth) {
  struct Case {
    int cols, rows;
    bool refused;
    std::vector<std::string> lines;
  };
  // At 80 columns the first line is 76 characters long: "80" would still fit after it but "80 x"
  // would not, so the whole size moves down. At 6 columns "installer" is longer than a line and is
  // split after six letters.
  const std::vector<Case> cases = {
      {80,
       24,
       true,
       {"This installer needs a terminal of at least 80 x 25 characters; this one has",
        "80 x 24, and it did not grow when asked. Please make the window larger, or press",
        "Ctrl-X or Ctrl-C to leave."}},
      {40,
       30,
       false,
       {"This installer needs a terminal of at", "least 80 x 25 characters; this one has",
        "40 x 30. Please make the window larger,", "or press Ctrl-X or Ctrl-C to leave."}},
      {6, 10, false, {"This", "instal", "ler", "needs", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    const std::vector<std::string> lines = TooSmallMessageLines(c.cols, c.rows, c.refused);
    for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<size_t>(c.cols));
    // Only the leading lines are compared, so the 6-column case can list its first five and leave
    // the rest to the width check. The ASSERT keeps the range below from running past the end of
    // lines.
    ASSERT_GE(lines.size(), c.lines.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.lines.size())),
        c.lines);
  }
}

}  // namespace
}  // namespace platform
