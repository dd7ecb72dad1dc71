/*
 * Checks the text helpers of common/text.h by comparing their results with values written out
 * here. Upper-casing is tried on all 256 codes, the other helpers on short tables or single calls
 * that concentrate on the edges: empty text, tabs, values that just fit or just do not. The tests
 * share no state, so they can run in any order. kAccentedUpper is the expected mapping for
 * UpperChar, and AsciiUpper is held to a to z alone.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace engine {
namespace {

// The code page's lower-case letters and what they become.
const std::map<int, int> kAccentedUpper = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
    {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
    {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
    {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
};

TEST(UpperCaseTest, EveryCodeOfTheCodePage) {
  for (int code = 0; code < 256; ++code) {
    // A code starts out expecting itself, so one that is neither a to z nor in the table must come
    // back unchanged.
    int expected = code;
    if (code >= 'a' && code <= 'z') expected = code - 32;
    if (auto it = kAccentedUpper.find(code); it != kAccentedUpper.end()) expected = it->second;
    const char c = static_cast<char>(code);
    // Where char is signed, 9Ah comes back as -102; the cast makes it 154 again so that it can
    // equal the table's value.
    EXPECT_EQ(static_cast<unsigned char>(common::UpperChar(c)), expected)
        << "code " << std::hex << code;
  }
}

// Drive letters, host names and keywords: the codes from 80h on stay as they
// are (UpperChar would make 85h a plain A).
TEST(UpperCaseTest, AsciiUpperTouchesOnlyAToZ) {
  for (int code = 0; code < 256; ++code) {
    const int expected = code >= 'a' && code <= 'z' ? code - 32 : code;
    const char c = static_cast<char>(code);
    EXPECT_EQ(static_cast<unsigned char>(common::AsciiUpper(c)), expected)
        << "code " << std::hex << code;
  }
  EXPECT_EQ(common::AsciiUpperCase("readme.txt\x85\x81"), "README.TXT\x85\x81");
}

TEST(UpperCaseTest, WholeTextKeepsItsLength) {
  EXPECT_EQ(common::UpperCase("c:\\program files\x81"), "C:\\PROGRAM FILES\x9A");
  EXPECT_EQ(common::UpperCase(""), "");
}

struct BlankCase {
  std::string text;
  bool blank;
  std::string removed;
  std::string trimmed;
  std::string normalized;
};

// Only the space counts as a blank. Normalizing drops the outer blanks and shortens inner runs to
// one, while a tab stays and does not join a run: " a\t b " keeps both the tab and the single
// space after it.
TEST(BlankTest, BlankOperations) {
  const BlankCase cases[] = {
      {"", true, "", "", ""},
      {"   ", true, "", "", ""},
      {"\t", false, "\t", "\t", "\t"},  // a tab is not a blank
      {"  Hello   big  world ", false, "Hellobigworld", "Hello   big  world", "Hello big world"},
      {"one", false, "one", "one", "one"},
      {" a\t b ", false, "a\tb", "a\t b", "a\t b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    EXPECT_EQ(common::IsBlank(c.text), c.blank);
    EXPECT_EQ(common::RemoveBlanks(c.text), c.removed);
    EXPECT_EQ(common::TrimBlanks(c.text), c.trimmed);
    EXPECT_EQ(common::NormalizeBlanks(c.text), c.normalized);
  }
}

TEST(SameTextTest, IgnoresCaseAndSurplusBlanks) {
  EXPECT_TRUE(common::SameText("  abc ", "ABC"));
  EXPECT_TRUE(common::SameText("[installationDirectory]", "[InstallationDirectory]"));
  EXPECT_TRUE(common::SameText("Choice   is", "CHOICE IS"));
  // The t is no hex digit, so it ends the escape before it; 82h matches 90h through the accented
  // table.
  EXPECT_TRUE(common::SameText("\x82t\x82", "\x90T\x90"));
  // Surplus blanks shrink to one but do not vanish, so a blank inside a word still makes a
  // difference.
  EXPECT_FALSE(common::SameText("ABC", "AB C"));
  EXPECT_FALSE(common::SameText("A\tB", "A B"));
  EXPECT_TRUE(common::SameText("", "   "));
}

TEST(CollapseBackslashesTest, RunsBecomeOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\\\APP", "C:\\APP"}, {"C:\\\\\\APP", "C:\\APP"},   {"\\\\\\\\", "\\"},
      {"A\\B\\\\C", "A\\B\\C"}, {"no slashes", "no slashes"}, {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(common::CollapseBackslashes(text), expected) << text;
}

TEST(CutTextTest, CutsLikeAFixedText) {
  EXPECT_EQ(common::CutText("abcdef", 3), "abc");
  EXPECT_EQ(common::CutText("ab", 3), "ab");
  // 300 characters are cut to kLineWidth, 255; shorter text is not padded.
  EXPECT_EQ(common::CutText(std::string(300, 'x'), common::kLineWidth).size(), 255u);
}

// The text sought comes first. In C:\PROGRAM the P is the fourth character, hence 4. Zero means
// not found, and an empty search text counts as not found too, unlike std::string::find, which
// would match at the start.
TEST(PositionTest, OneBasedOrZero) {
  EXPECT_EQ(common::Position("PROG", "C:\\PROGRAM"), 4u);
  EXPECT_EQ(common::Position("C", "C:\\PROGRAM"), 1u);
  EXPECT_EQ(common::Position("X", "C:\\PROGRAM"), 0u);
  EXPECT_EQ(common::Position("", "C:\\PROGRAM"), 0u);
  EXPECT_EQ(common::Position("LONGER", "ABC"), 0u);
}

struct NumberCase {
  std::string text;
  std::optional<int32_t> value;
};

// Leading blanks, one sign and a $ for hex are accepted, in that order. The sign counts towards
// the range: -2147483648 fits, 2147483648 does not.
TEST(ReadNumberTest, TheScriptNumberRule) {
  const NumberCase cases[] = {
      {"42", 42},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"$FF", 255},
      {"$ff", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},  // does not fit
      {"$100000000", std::nullopt},
      {"42 ", std::nullopt},  // nothing may follow
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"12a", std::nullopt},
      {"$FG", std::nullopt},
      {"1,000", std::nullopt},
      {"0", 0},
      {"007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::ReadNumber(c.text), c.value) << "[" << c.text << "]";
    // Unreadable text gives 0 here, the same as a real "0"; only ReadNumber tells them apart.
    EXPECT_EQ(common::NumberOrZero(c.text), c.value.value_or(0)) << "[" << c.text << "]";
  }
}

// No comma follows the minus sign directly: -123456 becomes -123,456. INT64_MIN is included
// because its magnitude does not fit in int64_t, so plain negation would overflow.
TEST(GroupThousandsTest, ACommaBeforeEveryThreeDigits) {
  const std::pair<int64_t, std::string> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {65535, "65,535"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-1, "-1"},
      {-1234, "-1,234"},
      {-123456, "-123,456"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(common::GroupThousands(value), text) << value;
}

}  // namespace
}  // namespace engine
