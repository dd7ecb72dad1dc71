#include "format/script_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Reads every line the way the loader does: store each line, stop at the end flag.
std::vector<std::string> LoadAll(const std::string& text) {
  std::vector<std::string> lines;
  size_t position = 0;
  bool end = false;
  while (!end && lines.size() < 10000) lines.push_back(format::DescrambleLine(text, position, end));
  return lines;
}

std::string Scramble(const std::string& plain) {
  std::string out;
  for (char c : plain) out += static_cast<char>(static_cast<uint8_t>(c) ^ format::kScriptKey);
  return out;
}

TEST(TrailerTest, EncodesMarkerAndPositionsLittleEndian) {
  const format::TrailerPositions positions{0x01020304, 0x11121314, 0, -2};
  const auto bytes = format::EncodeTrailer(positions);
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 13), "934730434875");
  EXPECT_TRUE(format::IsTrailerMarkerField(bytes.data()));
  EXPECT_EQ(bytes[13], 0x04);
  EXPECT_EQ(bytes[16], 0x01);
  EXPECT_EQ(bytes[28], 0xFF);
  EXPECT_EQ(format::DecodeTrailerPositions(bytes.data() + 13), positions);
}

TEST(TrailerTest, EmptyTrailerReadsAsNoSections) {
  const auto empty = format::EmptyTrailer();
  EXPECT_EQ(empty.size(), 16u);
  EXPECT_EQ(format::DecodeTrailerPositions(empty.data()), format::TrailerPositions{});
}

TEST(TrailerTest, MarkerFieldNeedsLengthByteAndAllDigits) {
  auto bytes = format::EncodeTrailer({});
  bytes[0] = 11;
  EXPECT_FALSE(format::IsTrailerMarkerField(bytes.data()));
  bytes = format::EncodeTrailer({});
  bytes[12] = '4';
  EXPECT_FALSE(format::IsTrailerMarkerField(bytes.data()));
}

TEST(ScriptSectionTest, HeaderIsLengthPrefixedText) {
  EXPECT_EQ(format::ScriptSectionHeader(), std::string("\x08[SCRIPT]"));
  EXPECT_EQ(format::ScriptSectionHeader().size(), format::kScriptHeaderSize);
}

TEST(ScriptSectionTest, ScrambledCarriageReturnIsNoMarkerByte) {
  // A script-only installer's section runs into the trailer marker; none of
  // its bytes may read as a line end.
  const char scrambled_cr = static_cast<char>('\r' ^ format::kScriptKey);
  const auto trailer = format::EncodeTrailer({});
  for (size_t i = 0; i < format::kTrailerMarkerSize; ++i) {
    EXPECT_NE(static_cast<char>(trailer[i]), scrambled_cr) << i;
  }
}

TEST(ScriptSectionTest, EveryByteIsXoredWithTheKey) {
  EXPECT_EQ(format::ScrambleScript({"AB", ""}), Scramble("AB\r\n\r\n"));
}

TEST(ScriptSectionTest, RoundTripOfLinesWithAllByteValuesButCarriageReturn) {
  std::string all;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r') all += static_cast<char>(c);
  }
  const std::vector<std::string> lines = {"PRESSANYKEY", "", "  text with  blanks ",
                                          all.substr(0, 200), all.substr(200)};
  EXPECT_EQ(LoadAll(format::ScrambleScript(lines)), lines);
}

struct DescrambleCase {
  const char* name;
  std::string plain;  // scrambled before use
  std::vector<std::string> expected;
};

class DescrambleTest : public testing::TestWithParam<DescrambleCase> {};

TEST_P(DescrambleTest, LoadsLines) {
  EXPECT_EQ(LoadAll(Scramble(GetParam().plain)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescrambleTest,
    testing::Values(DescrambleCase{"two_lines", "A\r\nB\r\n", {"A", "B"}},
                    // The last line without its line end is lost; an empty line takes its place.
                    DescrambleCase{"last_line_without_end", "A\r\nBC", {"A", ""}},
                    DescrambleCase{"last_line_of_many_without_end", "A\r\nBCDEF", {"A", ""}},
                    // A single byte after the last line end is the last byte: nothing follows.
                    DescrambleCase{"one_byte_after_last_end", "A\r\nB", {"A"}},
                    DescrambleCase{"only_text_without_end", "ABC", {""}},
                    // The byte after the carriage return is skipped unseen.
                    DescrambleCase{"line_feed_not_checked", "A\rxB\r\n", {"A", "B"}},
                    DescrambleCase{"bare_cr_at_the_very_end", "A\r", {"A"}},
                    DescrambleCase{"empty_text", "", {""}}),
    [](const testing::TestParamInfo<DescrambleCase>& param_info) { return param_info.param.name; });

TEST(DescrambleLineTest, CutsLongLinesTo255AndGoesOnAfterTheirEnd) {
  const std::string long_line(300, 'X');
  const auto lines = LoadAll(format::ScrambleScript({long_line, "NEXT"}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'X'));
  EXPECT_EQ(lines[1], "NEXT");
}

TEST(DescrambleLineTest, PositionStaysOnLastByteWhenNoLineEnd) {
  const std::string text = Scramble("A\r\nxyz");
  size_t position = 3;
  bool end = false;
  EXPECT_EQ(format::DescrambleLine(text, position, end), "");
  EXPECT_EQ(position, text.size() - 1);
  EXPECT_TRUE(end);
}

TEST(DescrambleLineTest, ScriptOnlySectionRunningIntoTheMarkerGainsOneEmptyLine) {
  // Without a library the section is taken to run up to 16 bytes before the
  // end of the file, so the 13 marker bytes follow the last line end.
  const auto trailer = format::EncodeTrailer({});
  std::string text = format::ScrambleScript({"ONE", "TWO"});
  text.append(trailer.begin(), trailer.begin() + format::kTrailerMarkerSize);
  EXPECT_EQ(LoadAll(text), (std::vector<std::string>{"ONE", "TWO", ""}));
}

}  // namespace
}  // namespace engine
