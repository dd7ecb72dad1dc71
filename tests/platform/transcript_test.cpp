/*
 * Checks the text log of the screen: first the layout of a frame built in a string, then the file
 * that collects frames and beeps. A frame is a heading and 25 rows, with the attributes after them
 * if asked for. The file tests open a log, act on the screen or sound, and compare what was
 * written.
 */
#include "platform/transcript.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/cp437.h"
#include "platform/screen_support.h"

namespace platform {
namespace {

using Transcripts = testing::ScreenTest;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  // getline takes the final newline as the end of the last line, so no empty line is added.
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Counts characters and not bytes, since a box-drawing character takes three bytes in UTF-8.
// NextUtf8 moves pos on.
size_t CodePoints(const std::string& utf8) {
  size_t count = 0;
  for (size_t pos = 0; pos < utf8.size(); ++count) common::NextUtf8(utf8, pos);
  return count;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(Transcripts, FrameIs25RowsOf80CharactersInUtf8) {
  WriteText(1, 1, 0x1F, "\xC9\xCD\xBB Setup");
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  WriteText(2, 1, 0x07, std::string("\x00\x01\x02\x03", 4));
  WriteText(25, 1, 0x70, std::string(80, '\xB0'));
  std::string out;
  AppendFrame(out, Screen, 7, "key", false);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "=== frame 7: key");
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(CodePoints(lines[i]), 80u) << "row " << i;
  // Fifteen bytes: three box characters of three bytes each, and six for " Setup".
  EXPECT_EQ(lines[1].substr(0, 15), "╔═╗ Setup");
  EXPECT_EQ(lines[2].substr(0, 10), " ☺☻♥") << "00h shows as a blank";
  EXPECT_EQ(lines[25], [] {
    std::string row;
    for (int i = 0; i < 80; ++i) row += "░";
    return row;
  }());
  EXPECT_EQ(lines[3], std::string(80, ' '));
  EXPECT_EQ(out.back(), '\n');
}

TEST_F(Transcripts, AttributesFollowAsUpperCaseHex) {
  WriteText(1, 1, 0x1F, "ab");
  ChangeAttribute(25, 80, 1, 0xCE);
  std::string out;
  AppendFrame(out, Screen, 1, "end", true);
  const std::vector<std::string> lines = Lines(out);
  // 26 lines of frame, one heading and 25 rows of attributes.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[26], "--- attributes");
  // Two hex digits for each of 80 cells.
  for (size_t i = 27; i < 52; ++i) EXPECT_EQ(lines[i].size(), 160u) << "row " << i - 26;
  EXPECT_EQ(lines[27].substr(0, 6), "1F1F07");
  // Digits 156 and 157 belong to column 79, the last two to column 80.
  EXPECT_EQ(lines[51].substr(156), "07CE");
}

TEST_F(Transcripts, FileHoldsFramesAndBeepsInOrder) {
  const std::string path = ::testing::TempDir() + "transcript_order.log";
  std::string error;
  ASSERT_TRUE(OpenTranscript(path, false, error)) << error;
  WriteTranscriptFrame("key");
  Beep(440, 100);
  WriteText(1, 1, 0x07, "bye");
  EndTranscript();
  EndTranscript();
  WriteTranscriptFrame("key");  // after the end nothing more is written
  const std::vector<std::string> lines = Lines(ReadFile(path));
  // One frame of 26 lines, the beep, and the closing frame of 26. The second EndTranscript adds
  // nothing.
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(lines[0], "=== frame 1: key");
  EXPECT_EQ(lines[26], "=== beep 440 100");
  EXPECT_EQ(lines[27], "=== frame 2: end");
  EXPECT_EQ(lines[28].substr(0, 3), "bye");
  std::remove(path.c_str());
}

TEST_F(Transcripts, ToneOnAndOffLogsTheTimeBetween) {
  const std::string path = ::testing::TempDir() + "transcript_tone.log";
  std::string error;
  ASSERT_TRUE(OpenTranscript(path, false, error)) << error;
  ToneOn(1000);
  Delay(300);
  ToneOff();
  ToneOff();  // already off: nothing more
  // The log is still open, so it is flushed before being read.
  FlushTranscript();
  EXPECT_EQ(ReadFile(path), "=== beep 1000 300\n");
  Transcript.Reset();
  std::remove(path.c_str());
}

TEST_F(Transcripts, UnwritableLogIsReported) {
  std::string error;
  EXPECT_FALSE(OpenTranscript("/nonexistent-dir/screen.log", false, error));
  EXPECT_NE(error.find("/nonexistent-dir/screen.log"), std::string::npos);
  EXPECT_FALSE(TranscriptActive());
}

}  // namespace
}  // namespace platform
