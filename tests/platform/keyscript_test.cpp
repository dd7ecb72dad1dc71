/*
 * Checks how key script text becomes a list of items: named keys, quoted strings, comments and
 * events in braces. Good scripts go through Parse, which expects success and hands the items on
 * for comparison. Malformed ones go straight to ParseKeyScript, which must refuse them with a
 * message that holds the expected part. The last test takes the route through a file instead, with
 * the screen platform reset around it.
 */
#include "platform/keyscript.h"

#include "platform/keyboard.h"
#include "platform/screen_support.h"

namespace platform {
namespace {

using Kind = KeyScriptItem::Kind;

// Returns a value, so it can't use ASSERT_TRUE, which needs a void function. After a failure the
// caller still compares whatever items were filled in.
std::vector<KeyScriptItem> Parse(std::string_view text) {
  std::vector<KeyScriptItem> items;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(text, items, error)) << text << ": " << error;
  return items;
}

// Drops kind, text and line number so that a table row can list bare key codes. KeyTokens checks
// the kind separately.
std::vector<uint16_t> Keys(const std::vector<KeyScriptItem>& items) {
  std::vector<uint16_t> keys;
  for (const KeyScriptItem& item : items) keys.push_back(item.key);
  return keys;
}

TEST(KeyScriptParse, KeyTokens) {
  struct Case {
    const char* text;
    std::vector<uint16_t> keys;
  };
  // Character keys are their code in the low byte; extended keys have a zero low byte and the scan
  // code above it, so Up is 0x4800. Names match in either case. Inside quotes a blank and # are
  // keys, outside they separate tokens and begin a comment. An empty string is valid and gives no
  // key.
  const Case cases[] = {
      {"Enter", {0x0D}},
      {"ENTER esc Tab", {0x0D, 0x1B, 0x09}},
      {"ShiftTab Backspace Space", {0x0F00, 0x08, 0x20}},
      {"Up Down Left Right", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"Home End PgUp PgDn Ins Del", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"F1 f10 F11 F12", {0x3B00, 0x4400, 0x8500, 0x8600}},
      {"Ctrl-A ctrl-x CTRL-Z", {1, 0x18, 26}},
      {"Ctrl-Left Ctrl-End", {0x7300, 0x7500}},
      {"Ctrl-Backspace ctrl-break", {0x7F, 0x0000}},
      {"Alt-O alt-x", {0x1800, 0x2D00}},
      {"Y n 3 \\ }", {'Y', 'n', '3', '\\', '}'}},
      {"\"C:\\APPS\"", {'C', ':', '\\', 'A', 'P', 'P', 'S'}},
      {"\"a b#c\"", {'a', ' ', 'b', '#', 'c'}},
      {"\"\"", {}},
      {"Y # a comment Enter\nN", {'Y', 'N'}},
      {"#Enter\r\n\tEsc\r\n", {0x1B}},
      {"\xC3\xA9 \"\xC3\xBC\"", {0x82, 0x81}},  // é ü typed in CP437
  };
  for (const Case& c : cases) {
    const std::vector<KeyScriptItem> items = Parse(c.text);
    EXPECT_EQ(Keys(items), c.keys) << c.text;
    for (const KeyScriptItem& item : items) EXPECT_EQ(item.kind, Kind::kKey) << c.text;
  }
}

TEST(KeyScriptParse, Events) {
  const std::vector<KeyScriptItem> items =
      Parse("{swap a}  {  Swap  B   2 }\n{eject A} {fault a notready} {busy Esc} {REBOOT}");
  // Fatal, because the lines below index up to items[5].
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], (KeyScriptItem{Kind::kEvent, 0, "swap A", 1}));
  EXPECT_EQ(items[1], (KeyScriptItem{Kind::kEvent, 0, "swap B 2", 1}));
  EXPECT_EQ(items[2], (KeyScriptItem{Kind::kEvent, 0, "eject A", 2}));
  EXPECT_EQ(items[3], (KeyScriptItem{Kind::kEvent, 0, "fault A notready", 2}));
  // A busy event carries its key as a code, here Esc, and leaves the event text empty.
  EXPECT_EQ(items[4], (KeyScriptItem{Kind::kBusyKey, 0x1B, "", 2}));
  EXPECT_EQ(items[5], (KeyScriptItem{Kind::kReboot, 0, "", 2}));
}

TEST(KeyScriptParse, MalformedScriptsNameTheLine) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  const Case cases[] = {
      {"Foo", "line 1: unknown key \"Foo\""},
      {"Y\nEnterr", "line 2: unknown key"},
      {"F13", "unknown key"},
      {"F0", "unknown key"},
      {"Ctrl-1", "unknown key"},
      {"\"abc", "line 1: a string without its closing"},
      {"Y\n\n{swap A", "line 3: an event without its closing }"},
      {"{}", "empty event"},
      {"{swap}", "malformed event {swap}"},
      {"{swap AB}", "malformed event"},
      {"{swap A x}", "malformed event"},
      {"{swap A 0}", "malformed event"},
      {"{swap A 2 3}", "malformed event"},
      {"{eject}", "malformed event"},
      {"{eject A 2}", "malformed event"},
      {"{fault A}", "malformed event"},
      {"{jump A}", "unknown event {jump A}"},
      {"{busy}", "{busy KEY} needs one key"},
      {"{busy Foo}", "{busy KEY} needs one key"},
      {"{busy Y N}", "{busy KEY} needs one key"},
      {"{reboot now}", "{reboot} takes nothing more"},
      {"\"\xE2\x82\xAC\"", "no code page 437 form"},
  };
  for (const Case& c : cases) {
    std::vector<KeyScriptItem> items;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.text, items, error)) << c.text;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

// Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where it is
// unsigned, they fail the second.
bool AllPrintable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A script may hold megabytes on a line or binary bytes: the message quotes
// a short excerpt of them, printable.
TEST(KeyScriptParse, MessagesQuoteAShortPrintableExcerpt) {
  const std::string many(100000, 'x');
  struct Case {
    std::string text;
    std::string error_part;
  };
  // The excerpt holds 40 characters before the dots. In the swap event "swap A " takes 7 of them,
  // which leaves 33 for the x's.
  const std::vector<Case> cases = {
      {many, "unknown key \"" + std::string(40, 'x') + "...\""},
      {"{swap A " + many + "}", "malformed event {swap A " + std::string(33, 'x') + "...}"},
      {"{jump \x01\xFF}", "unknown event {jump \\x01\\xFF}"},
      {"\x1B[31m", "unknown key \"\\x1B[31m\""},
  };
  for (const Case& c : cases) {
    std::vector<KeyScriptItem> items;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.text, items, error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error.substr(0, 200);
    // A message that quoted its whole token would run to 100000 characters.
    EXPECT_LT(error.size(), 120u) << error.substr(0, 200);
    EXPECT_TRUE(AllPrintable(error)) << error.substr(0, 200);
  }
}

TEST(KeyScriptParse, FileErrorsNameTheFile) {
  // LoadKeyScriptFile hands back no items, only success and an error, so the reset on both sides
  // keeps this test apart from its neighbours.
  testing::ResetScreenPlatform();
  std::string error;
  EXPECT_FALSE(LoadKeyScriptFile("/nonexistent/keys.txt", error));
  EXPECT_NE(error.find("/nonexistent/keys.txt"), std::string::npos);
  testing::ResetScreenPlatform();
}

}  // namespace
}  // namespace platform
