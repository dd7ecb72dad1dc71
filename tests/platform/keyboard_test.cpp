/*
 * Tests how a key script is played back through ReadKey, KeyPressed and FlushKeys. A plain key is
 * typed only when ReadKey waits for one, a busy key already at a look, and drive events run
 * together with a key. The fixture's Load sets the script and a handler that notes each event with
 * the number of keys read so far, a number that Read keeps. The later tests cover runs that end
 * early, the frame log, a malformed script and virtual time.
 */
#include "platform/keyboard.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/run_end.h"
#include "platform/screen_support.h"

namespace platform {
namespace {

class KeyPlayback : public testing::ScreenTest {
 protected:
  // Loads a key script and records every drive event, with the keys typed
  // so far, so that a test sees when each event ran.
  void Load(std::string_view text) {
    std::string error;
    ASSERT_TRUE(LoadKeyScript(text, error)) << error;
    // Returning true reports each event as applied; a test that needs a failing event installs its
    // own handler after Load.
    SetDriveEventHandler([this](std::string_view event, std::string&) {
      log_.push_back(std::string(event) + " after " + std::to_string(keys_read_));
      return true;
    });
  }

  uint16_t Read() {
    const uint16_t key = ReadKey();
    // Counted only once ReadKey has returned, so events run inside that call carry the number of
    // keys read before it: those ahead of the first key say "after 0".
    ++keys_read_;
    return key;
  }

  std::vector<std::string> log_;
  int keys_read_ = 0;
};

TEST_F(KeyPlayback, KeysAreTypedOnlyAtAWaitSoFlushingNeverEatsThem) {
  Load("Y N");
  // Y is still in the script and not in the buffer, so this flush finds nothing to drop.
  FlushKeys();
  EXPECT_FALSE(KeyPressed()) << "a look does not type a plain key";
  EXPECT_EQ(Read(), 'Y');
  FlushKeys();
  EXPECT_FALSE(KeyPressed());
  FlushKeys();
  EXPECT_EQ(Read(), 'N');
}

TEST_F(KeyPlayback, BusyKeyIsTypedAtTheNextLook) {
  Load("{busy Esc} Y");
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed()) << "still waiting until read";
  EXPECT_EQ(Read(), kKeyEsc);
  EXPECT_EQ(Read(), 'Y');
}

TEST_F(KeyPlayback, FlushDiscardsABusyKeyOnceItIsTyped) {
  // The stop question flushes the key that made it ask, then reads its answer.
  Load("{busy X} Y");
  FlushKeys();  // a flush is not a look: the busy key is not typed yet
  EXPECT_TRUE(KeyPressed());
  // The look has typed X into the buffer by now, so this flush drops it and the read gets Y.
  FlushKeys();
  EXPECT_EQ(Read(), 'Y');
}

TEST_F(KeyPlayback, BusyKeyAtAWaitIsTypedThere) {
  Load("{busy Esc}");
  // No look comes first here, so ReadKey has to type the busy key as it would a plain one.
  EXPECT_EQ(Read(), kKeyEsc);
}

TEST_F(KeyPlayback, EventsRunWhenTheFollowingKeyIsTyped) {
  // The swap goes with Enter and runs with 0 keys read; the eject and the fault both go with N and
  // run in script order with 1 key read.
  Load("{swap A 2} Enter {eject A} {fault A notready} N");
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(log_.empty()) << "a look at a plain key runs nothing";
  EXPECT_EQ(Read(), kKeyEnter);
  EXPECT_EQ(log_, (std::vector<std::string>{"swap A 2 after 0"}));
  EXPECT_EQ(Read(), 'N');
  EXPECT_EQ(log_, (std::vector<std::string>{"swap A 2 after 0", "eject A after 1",
                                            "fault A notready after 1"}));
}

TEST_F(KeyPlayback, EventsAfterTheLastKeyRunWhenItIsTyped) {
  // No later key is left to carry these events, so they run inside the ReadKey that returns Y,
  // before Y is counted.
  Load("Y {swap A} {eject B}");
  EXPECT_EQ(Read(), 'Y');
  EXPECT_EQ(log_, (std::vector<std::string>{"swap A after 0", "eject B after 0"}));
}

TEST_F(KeyPlayback, EventsBeforeABusyKeyRunAtTheLook) {
  Load("{fault A none} {busy Esc}");
  // This look types the busy key, so the event ahead of it has to run here, before any read.
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(log_, (std::vector<std::string>{"fault A none after 0"}));
}

TEST_F(KeyPlayback, RebootChordIsADistinctKey) {
  Load("{reboot}");
  const uint16_t key = Read();
  EXPECT_EQ(key, kKeyReboot);
  EXPECT_TRUE(IsExtendedKey(key)) << "code that reads no key looks for never answers it";
}

TEST_F(KeyPlayback, TypedKeysComeBeforeScriptKeys) {
  Load("B");
  // Typed after the script was loaded, yet read first: keys already typed go ahead of those the
  // script still holds.
  TypeKey('A');
  EXPECT_EQ(Read(), 'A');
  EXPECT_EQ(Read(), 'B');
}

TEST_F(KeyPlayback, ScriptThatRunsOutEndsTheRunWith124) {
  Load("Y");
  EXPECT_EQ(Read(), 'Y');
  ::testing::internal::CaptureStderr();
  try {
    Read();
    ADD_FAILURE() << "ReadKey returned with no key left";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 124);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vantidor: key script ended while waiting for a key\n");
}

TEST_F(KeyPlayback, EventThatCannotBeAppliedIsAHostError) {
  Load("{swap Q} Y");
  // Must come after Load, which installs a handler of its own. The text put in error ends the
  // message, behind the script line and the event.
  SetDriveEventHandler([](std::string_view, std::string& error) {
    error = "drive Q is not mapped";
    return false;
  });
  ::testing::internal::CaptureStderr();
  try {
    Read();
    ADD_FAILURE() << "the failed event went unnoticed";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 2);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vantidor: key script line 1: {swap Q}: drive Q is not mapped\n");
}

TEST_F(KeyPlayback, EveryWaitLogsAFrameAndTheEndFrameComesOnce) {
  const std::string path = ::testing::TempDir() + "keyboard_frames.log";
  FrontEndOptions options;
  options.headless = true;
  options.keys_text = "Y N";
  options.screen_log = path;
  std::string error;
  // The start takes the script from keys_text, so this test does without the fixture's Load.
  ASSERT_TRUE(StartFrontEnd(options, error)) << error;
  WriteText(1, 1, 0x07, "Question?");
  EXPECT_EQ(ReadKey(), 'Y');
  EXPECT_EQ(ReadKey(), 'N');
  ::testing::internal::CaptureStderr();
  // The third wait finds no key but still logs frame 3; ending the run then writes frame 4, the
  // end frame.
  EXPECT_THROW(ReadKey(), RunEnd);
  ::testing::internal::GetCapturedStderr();
  StopFrontEnd();  // main's own stop after the run: no second end frame
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> headers;
  std::string line;
  while (std::getline(text, line)) {
    // Searching back from position 0 matches only at the start of a line, so this keeps just the
    // frame headers.
    if (line.rfind("===", 0) == 0) headers.push_back(line);
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"=== frame 1: key", "=== frame 2: key",
                                               "=== frame 3: key", "=== frame 4: end"}));
  std::remove(path.c_str());
}

TEST_F(KeyPlayback, MalformedKeyScriptStopsTheStart) {
  FrontEndOptions options;
  options.headless = true;
  // The valid Enter ahead of the bad word does not save the script: the start fails, and the error
  // names the option and the script line.
  options.keys_text = "Enter Foo";
  std::string error;
  EXPECT_FALSE(StartFrontEnd(options, error));
  EXPECT_EQ(error, "--keys-text: line 1: unknown key \"Foo\"");
}

TEST_F(KeyPlayback, HeadlessDelaysCostNothing) {
  UseRealTime(false);
  // Both delays add up on the virtual clock: 60000 + 400 = 60400.
  Delay(60000);
  Delay(400);
  EXPECT_EQ(NowMs(), 60400u);
}

}  // namespace
}  // namespace platform
