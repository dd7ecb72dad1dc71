/*
 * Keeps the installer's appearance in the shared Look record and draws with it. Script words pass
 * through readers such as ParseColour, BorderByName and ReadSwitch into fields of Look, either by
 * the LoadSet functions while the script is read or by the Handle functions at run time. OpenBox,
 * ClearScreen and the line drawing then take colours, borders and texts from there.
 * SetupMainScreen opens the main window and saves rows 1 and 25, so the settings it reads, such as
 * MainBorder, have to be stored before it runs.
 */
#include "ui/screen.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "ui/prompts.h"

namespace ui {

Appearance Look;

// Replaces the whole record, so MonochromeMode, DisplayAdapter and InstallerTitle also go back to
// off and empty and must be set again afterwards.
void ResetAppearance() {
  Look = Appearance{};
}

// Copies MonoAttr by value: a later change of MonoAttr does not reach these four fields.
// Instructions that go through ApplyMonochrome read it afresh.
void ApplyMonochromeColourSet() {
  if (!Look.MonochromeMode) return;
  Look.PopupAttr = Look.MonoAttr;
  Look.AttentionAttr = Look.MonoAttr;
  Look.ScreenAttr = Look.MonoAttr;
  Look.BottomLineAttr = Look.MonoAttr;
  platform::SetTextAttr(Look.MonoAttr);
}

namespace {

// The position of a name is its colour number in a text attribute, from BLACK 0 and BLUE 1 to
// WHITE 15, so the order must not change.
constexpr std::array<std::string_view, 16> kColourNames = {
    "BLACK",    "BLUE",         "GREEN",    "CYAN",      "RED",        "MAGENTA",
    "BROWN",    "LIGHTGRAY",    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN",
    "LIGHTRED", "LIGHTMAGENTA", "YELLOW",   "WHITE"};

// Compares exactly, so callers upper-case the name first. An unknown or empty name gives -1, which
// both callers test for.
int ColourNumber(std::string_view name) {
  for (size_t i = 0; i < kColourNames.size(); ++i) {
    if (kColourNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Valid only after IsHexDigit has accepted c; other characters would reach the last line and give
// a meaningless number.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

/// Half of n rounded to the nearest whole number, halves away from zero.
int HalfRounded(int n) {
  return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2);
}

/// Word n (1-based) of text split at any of the separators; a run of
/// separators counts as one and leading separators are skipped.
std::string ExtractWord(int n, std::string_view text, std::string_view separators) {
  size_t pos = 0;
  // Each pass skips one run of separators and measures one word, so k counts words; the result is
  // empty when the text has fewer than n.
  for (int k = 1;; ++k) {
    while (pos < text.size() && separators.find(text[pos]) != std::string_view::npos) ++pos;
    if (pos >= text.size()) return {};
    size_t end = pos;
    while (end < text.size() && separators.find(text[end]) == std::string_view::npos) ++end;
    if (k == n) return std::string(text.substr(pos, end - pos));
    pos = end;
  }
}

// Wider than the MonochromeMode flag that ParseColour tests: mode 7 or a Hercules adapter counts
// here even with the flag off.
bool IsMonochromeDisplay() {
  if (platform::Screen.video_mode == 7) return true;
  if (Look.DisplayAdapter.find("HGC") != std::string::npos) return true;
  return Look.MonochromeMode;
}

// A missing word becomes an empty one, and the reader decides what that means: ParseColour gives
// 07, SetBorder a fatal error, LoadSetDirectVideo off. The view points into words and must not
// outlive it.
std::string_view WordOf(std::span<const std::string> words, size_t n) {
  return n < words.size() ? std::string_view(words[n]) : std::string_view();
}

}  // namespace

// ---- colour notation and numbers -------------------------------------------

uint8_t ParseColour(std::string_view text, bool allow_same) {
  std::string word = common::UpperCase(common::CutText(text, 80));
  // Leaves before any check, so in monochrome mode a misspelt colour word raises no error.
  if (word.empty() || Look.MonochromeMode) return 0x07;
  int foreground = 0;
  int background = 0;
  // The name form holds the O of ON, which is no hexadecimal digit, so this test separates the two
  // notations.
  if (!std::all_of(word.begin(), word.end(), IsHexDigit)) {
    // None of the sixteen names contains ON, so the first ON is the divider. Without one the
    // foreground name stays empty, ColourNumber gives -1 and the error follows.
    size_t on = word.find("ON");
    std::string fore_name = on == std::string::npos ? std::string() : word.substr(0, on);
    std::string back_name = on == std::string::npos ? word : word.substr(on + 2);
    foreground = ColourNumber(fore_name);
    background = ColourNumber(back_name);
    if (foreground < 0 || background < 0) platform::ReportFatalError("window colors");
  } else {
    if (word.size() > 2) platform::ReportFatalError("color string too long");
    // The digits already form the complete attribute, so it is built in foreground while
    // background stays 0: 1F becomes 1 * 16 + 15 = 31.
    for (char c : word) foreground = foreground * 16 + HexValue(c);
  }
  if (!allow_same && foreground == background) {
    platform::ReportFatalError("background/foreground colors same");
  }
  // Foreground in the low four bits, background in the high four: WHITEONBLUE is 15 | (1 << 4) =
  // 0x1F. Backgrounds 8 to 15 set bit 7, which is why BrightBackgroundOn matters for them.
  return static_cast<uint8_t>(foreground | (background << 4));
}

// Digits such as 1F have no ON and give false, so BoxOptions takes only the name form as a colour.
// Both names must be known, which keeps ParseColour from stopping there with its "window colors"
// error.
bool IsColourWord(std::string_view text) {
  std::string word = common::UpperCase(text);
  size_t on = word.find("ON");
  if (on == std::string::npos) return false;
  std::string fore_name = common::CutText(word.substr(0, on), 20);
  std::string back_name = common::CutText(word.substr(on + 2), 20);
  return ColourNumber(fore_name) >= 0 && ColourNumber(back_name) >= 0;
}

int32_t ParseNumber(std::string_view text, bool& error) {
  error = false;
  std::string plain;
  for (char c : text) {
    if (c != ',' && c != ' ') plain.push_back(c);
  }
  plain = common::UpperCase(plain);
  // Empty is a plain 0 without error; BoxOptions later turns a 0 in x1 or y1 into kCentred.
  if (plain.empty()) return 0;
  if (plain == "CENTERIT") return kCentred;
  if (plain == "WHERENOW") return kWhereNow;
  std::optional<int32_t> value = common::ReadNumber(plain);
  if (!value) {
    error = true;
    return 0;
  }
  return *value;
}

bool ParseXY(std::string_view word, std::string& x, std::string& y) {
  std::string upper = common::UpperCase(word);
  // The prefix test stands first: once it holds, upper has at least four characters and back() may
  // be called.
  if (upper.rfind("@XY(", 0) != 0 || upper.back() != ')' || upper.find(',') == std::string::npos) {
    return false;
  }
  // For @XY(10,5), splitting at "(," gives @XY, 10 and 5), so word 2 is x; splitting at ",)" gives
  // @XY(10 and 5, so word 2 is y.
  x = common::CutText(ExtractWord(2, word, "(,"), 12);
  y = common::CutText(ExtractWord(2, word, ",)"), 12);
  // ParseNumber knows CENTERIT but not CENTER, so CENTER is changed here into the digits of
  // kCentred.
  if (common::UpperCase(x) == "CENTER") x = "255";
  if (common::UpperCase(y) == "CENTER") y = "255";
  return true;
}

BoxPlacement BoxOptions(std::span<std::string> words, int count) {
  BoxPlacement placement;
  // Highest index to look at: a negative count becomes 0 and a count past the end is cut to the
  // last word. Below 2 the loops do not run.
  const size_t last =
      words.empty() ? 0 : std::min(static_cast<size_t>(std::max(count, 0)), words.size() - 1);
  for (size_t i = 2; i <= last; ++i) {
    // Takes the first colour word and stops; a second one stays in words for the caller.
    if (IsColourWord(words[i])) {
      placement.attribute = ParseColour(words[i], false);
      words[i].clear();
      break;
    }
  }
  int corners = 0;
  // The first @XY word fills x1 and y1, the second x2 and y2; further ones are left in place.
  for (size_t i = 2; i <= last && corners < 2; ++i) {
    std::string x_text, y_text;
    if (!ParseXY(words[i], x_text, y_text)) continue;
    bool x_error = false, y_error = false;
    auto x = static_cast<uint8_t>(ParseNumber(x_text, x_error) & 0xFF);
    auto y = static_cast<uint8_t>(ParseNumber(y_text, y_error) & 0xFF);
    if (corners++ == 0) {
      placement.x1 = x;
      placement.y1 = y;
    } else {
      placement.x2 = x;
      placement.y2 = y;
    }
    // 254 and 255 are kWhereNow and kCentred, not positions, so they pass: x1 = 100 is refused, x1
    // = 255 is not.
    auto off_range = [](uint8_t v, uint8_t limit) { return v > limit && v < kWhereNow; };
    if (x_error || y_error || off_range(placement.x1, 80) || off_range(placement.y1, 25)) {
      platform::ReportFatalError("dialog/menu xy position");
    }
    words[i].clear();
  }
  for (size_t i = 2; i <= last; ++i) {
    if (common::UpperCase(words[i]) != "USEHEADER") continue;
    words[i].clear();
    // The following word is taken as the header without a look at its content, and it may be the
    // one just past last.
    if (i + 1 < words.size()) {
      placement.header = common::CutText(words[i + 1], 80);
      words[i + 1].clear();
    }
  }
  if (placement.x1 == 0) placement.x1 = kCentred;
  if (placement.y1 == 0) placement.y1 = kCentred;
  return placement;
}

void ApplyMonochrome(uint8_t& attribute) {
  if (IsMonochromeDisplay()) attribute = Look.MonoAttr;
}

// On an unknown name style keeps its old value.
bool BorderByName(std::string_view name, BorderStyle& style) {
  const std::string word = common::UpperCase(common::CutText(common::TrimBlanks(name), 8));
  if (word == "NONE") {
    style = kBorderNone;
  } else if (word == "SINGLE") {
    style = kBorderSingle;
  } else if (word == "WIDE") {
    style = kBorderWide;
  } else if (word == "DOUBLE") {
    style = kBorderDouble;
  } else {
    return false;
  }
  return true;
}

// ---- windows ---------------------------------------------------------------

bool OpenBox(Window& window, int x1, int y1, int x2, int y2, uint8_t attribute, FailureMode mode,
             std::string_view header) {
  platform::WindowSpec spec;
  spec.x1 = x1;
  spec.y1 = y1;
  spec.x2 = x2;
  spec.y2 = y2;
  spec.framed = true;
  // Boxes get PopupBorder; MainBorder goes to the window that SetupMainScreen opens itself.
  spec.frame = Look.PopupBorder;
  spec.clear = true;
  spec.body_attr = spec.frame_attr = spec.header_attr = attribute;
  if (common::UpperCase(header) != "NONE") spec.header = std::string(header);
  spec.shadow = Look.ShadowsOn;
  spec.shadow_attr = Look.ShadowAttr;
  if (platform::OpenWindow(spec, window)) return true;
  // WindowFailure does not return, so the message and the wait below belong to kReport.
  if (mode == FailureMode::kFatal) WindowFailure();
  platform::ConsoleWriteLine("Failure in setting up window.");
  platform::Delay(2000);
  return false;
}

void CloseBox(Window& window) {
  platform::CloseWindow(window);
}

void WindowFailure() {
  ClearScreen();
  platform::GotoXY(1, 12);
  WriteCentred("Unable to set up window.", true);
  FlushKeys();
  // Waits for a key without taking it, as a key-pressed test loop does.
  platform::TypeKey(platform::ReadKey());
  platform::QuitInstallationNow();
}

void ClearScreen() {
  // Has to come before the clearing, which fills the window with this character.
  platform::SetFillChar(static_cast<uint8_t>(Look.BackgroundChar));
  platform::ClearWindow();
  // The box drawn in place is wiped with the rest, so its rectangle must not be used again.
  Look.PersistentBox = BoxRect{};
  // Passing false keeps the row saved before the clearing from being put back over the fresh
  // background.
  if (!Look.BottomLineText.empty()) DrawBottomLine(false);
  if (!Look.TopLineText.empty()) DrawTopLine(false);
}

namespace {

void DrawScreenLine(int row, uint8_t attribute, std::string_view line_text, bool redraw,
                    platform::SavedRect& kept) {
  // Window and cursor are noted first and restored after the writing, so the caller's output goes
  // on where it stood.
  const platform::TextWindow window = platform::GetTextWindow();
  const platform::CursorState cursor = platform::GetCursor();
  if (redraw && !kept.empty()) platform::RestoreRect(kept);

  std::string text = common::CutText(line_text, 80);
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  // Tests for empty again because a text of a single quote has just lost its only character.
  if (!text.empty() && text.back() == '"') text.pop_back();

  // The alignment code may stand after blanks; its two characters are taken
  // out where they stand.
  const std::string code = common::UpperCase(common::RemoveBlanks(text)).substr(0, 2);
  int column = 0;
  if (code == ".L" || code == ".R") {
    // Blanks before the code stay: "  .LHello" has its dot at index 2, loses the dot, then the L,
    // and becomes "  Hello", written from column 1. With .R and a window ending at column 80,
    // "Hello" starts at 80 + 1 - 5 = 76.
    size_t dot = text.find_first_not_of(' ');
    text.erase(dot, 1);
    text.erase(text.find_first_not_of(' ', dot), 1);
    column = code == ".L" ? 1 : window.col2 + 1 - static_cast<int>(text.size());
  } else {
    // A text of 75 characters leaves 5, half of which rounds to 3, so it fills columns 3 to 77.
    column = HalfRounded(80 - static_cast<int>(text.size()));
  }
  // A centred text of 80 characters would start at column 0, and a right-aligned one wider than
  // its window even further left.
  if (column < 1) column = 1;
  // Columns from the start to the right edge; the text is cut there so that it cannot run past the
  // row.
  const auto room = static_cast<size_t>(platform::kScreenCols + 1 - column);
  platform::WriteText(row, column, attribute, std::string_view(text).substr(0, room));

  platform::SetTextWindow(window);
  platform::RestoreCursor(cursor);
  // Saved after the writing, so kept holds the row together with its text; this is what the next
  // call with redraw set puts back first.
  if (!platform::SaveRect(row, 1, row, platform::kScreenCols, kept)) WindowFailure();
}

}  // namespace

void DrawBottomLine(bool redraw) {
  DrawScreenLine(platform::kScreenRows, Look.BottomLineAttr, Look.BottomLineText, redraw,
                 Look.KeptBottomRow);
}

void DrawTopLine(bool redraw) {
  DrawScreenLine(1, Look.TopLineAttr, Look.TopLineText, redraw, Look.KeptTopRow);
}

void SetupMainScreen() {
  platform::WindowSpec spec;
  spec.framed = !(Look.MainBorder == kBorderNone);
  spec.frame = Look.MainBorder;
  spec.clear = true;
  spec.body_attr = spec.frame_attr = spec.header_attr = Look.ScreenAttr;
  spec.header = Look.InstallerTitle;
  spec.shadow = false;
  platform::SetTextAttr(Look.ScreenAttr);
  if (!platform::OpenWindow(spec, Look.MainWindow)) WindowFailure();
  // Both rows are saved even when their texts are empty, so that a later redraw has a row to put
  // back. The window must be open by then, since its rows are what is saved.
  if (!platform::SaveRect(platform::kScreenRows, 1, platform::kScreenRows, platform::kScreenCols,
                          Look.KeptBottomRow) ||
      !platform::SaveRect(1, 1, 1, platform::kScreenCols, Look.KeptTopRow)) {
    WindowFailure();
  }
  if (!Look.BottomLineText.empty()) DrawBottomLine(false);
  if (!Look.TopLineText.empty()) DrawTopLine(false);
  BrightBackgroundOn();
}

void BrightBackgroundOn() {
  platform::SetBrightBackground(true);
}

// In the BIOS display combination codes 7 is a VGA with a monochrome monitor and 8 one with a
// colour monitor.
bool DisplayIsVga() {
  const uint8_t code = platform::BiosDisplayCombination();
  return code == 7 || code == 8;
}

// ---- appearance instructions -------------------------------------------------

namespace {

// Shared by the load-time and the run-time instruction. The current text attribute changes at
// once, because ClearScreen fills the window in it.
void SetScreenAttr(std::string_view word) {
  Look.ScreenAttr = ParseColour(word, false);
  uint8_t text_attr = Look.ScreenAttr;
  ApplyMonochrome(Look.ScreenAttr);
  ApplyMonochrome(text_attr);
  platform::SetTextAttr(text_attr);
}

void SetBackgroundChar(std::string_view word) {
  std::string text = common::TrimBlanks(word);
  if (!text.empty() && text.front() == '$') text.erase(0, 1);
  // At most eight digits, so the 32-bit sum below cannot overflow; only its low byte is used.
  // "$DB" and "DB" both give 219, a missing word gives 0, and a lone "$" is an error.
  const bool hex =
      !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), IsHexDigit);
  if (!hex && !common::TrimBlanks(word).empty()) {
    platform::ReportFatalError("background " + std::string(word));
  }
  uint32_t code = 0;
  for (char c : text) code = code * 16 + static_cast<uint32_t>(HexValue(c));
  Look.BackgroundChar = static_cast<char>(code & 0xFF);
  platform::SetFillChar(static_cast<uint8_t>(code & 0xFF));
}

void SetBorder(std::string_view word, BorderStyle& border) {
  if (!BorderByName(word, border)) platform::ReportFatalError("unrecognized window border type");
}

// In monochrome mode ParseColour returns 07 and ApplyMonochrome then puts MonoAttr in its place.
// On a mode 7 display without that mode the word is still checked before it is replaced.
void SetLineAttr(const common::Instruction& instruction, uint8_t& attribute) {
  attribute = ParseColour(instruction.Word(2), false);
  ApplyMonochrome(attribute);
}

}  // namespace

void LoadSetScreenAttr(std::span<const std::string> words) {
  SetScreenAttr(WordOf(words, 2));
}

void LoadSetMonoMenuAttr(std::span<const std::string> words) {
  Look.MonoAttr = ParseColour(WordOf(words, 2), false);
}

void LoadSetBackgroundChar(std::span<const std::string> words) {
  SetBackgroundChar(WordOf(words, 2));
}

void LoadSetMainBorder(std::span<const std::string> words) {
  SetBorder(WordOf(words, 2), Look.MainBorder);
}

void LoadSetPopupBorder(std::span<const std::string> words) {
  SetBorder(WordOf(words, 2), Look.PopupBorder);
}

void LoadSetDirectVideo(std::span<const std::string> words) {
  // Anything but ON, even a missing word, means off; no error is raised here, unlike in
  // ReadSwitch.
  Look.DirectVideo = common::UpperCase(common::TrimBlanks(WordOf(words, 2))) == "ON";
  platform::Console.direct_video = Look.DirectVideo;
}

void HandleSETSCREENATTRTO(const common::Instruction& instruction) {
  SetScreenAttr(instruction.Word(2));
  ClearScreen();
  // ClearScreen skips a line whose text is empty. Drawing both here also saves the rows again in
  // the new colour, so a later redraw does not bring back the old one.
  DrawBottomLine(false);
  DrawTopLine(false);
}

void HandleSETMONOMENUATTRTO(const common::Instruction& instruction) {
  Look.MonoAttr = ParseColour(instruction.Word(2), false);
}

void HandleSETBACKGROUNDCHARTO(const common::Instruction& instruction) {
  SetBackgroundChar(instruction.Word(2));
  ClearScreen();
}

// These three settings are stored by their LoadSet functions while the script is read, so nothing
// is left to do when the line is reached.
void HandleSETMAINBORDERTO(const common::Instruction&) {}
void HandleSETPOPUPBORDERTO(const common::Instruction&) {}
void HandleSETDIRECTVIDEO(const common::Instruction&) {}

namespace {

// The text of a line instruction: everything after the keyword and one
// separator, as far as column 128 of the line.
std::string LineArgument(const common::Instruction& instruction, size_t keyword_length) {
  // Works on the raw line, so blanks and quotes inside the text survive. The keyword must start
  // the line: for SETTOPLINETO, 12 characters, the text begins at index 13 and has at most 115
  // characters.
  const std::string_view line = instruction.line;
  if (line.size() <= keyword_length + 1) return {};
  return std::string(line.substr(keyword_length + 1, 128 - (keyword_length + 1)));
}

bool IsBlankString(const common::Instruction& instruction) {
  return common::UpperCase(instruction.Word(2)) == "BLANKSTRING";
}

}  // namespace

void HandleSETBOTTOMLINETO(const common::Instruction& instruction) {
  // The text is stored before the drawing because DrawBottomLine reads it from Look; 15 is the
  // length of SETBOTTOMLINETO.
  Look.BottomLineText = IsBlankString(instruction) ? std::string() : LineArgument(instruction, 15);
  DrawBottomLine(true);
}

void HandleSETTOPLINETO(const common::Instruction& instruction) {
  if (IsBlankString(instruction)) {
    Look.TopLineText.clear();
    DrawTopLine(true);
  } else {
    Look.TopLineText = LineArgument(instruction, 12);
    // New text is written over the row as it stands; the kept row is put back only in the
    // BLANKSTRING case.
    DrawTopLine(false);
  }
}

// This and the next three handlers only store the attribute; what is already on the screen keeps
// its colour until it is drawn again.
void HandleSETBOTTOMLINEATTRTO(const common::Instruction& instruction) {
  SetLineAttr(instruction, Look.BottomLineAttr);
}
void HandleSETTOPLINEATTRTO(const common::Instruction& instruction) {
  SetLineAttr(instruction, Look.TopLineAttr);
}
void HandleSETPOPUPATTRTO(const common::Instruction& instruction) {
  SetLineAttr(instruction, Look.PopupAttr);
}
void HandleSETATTENTIONATTRTO(const common::Instruction& instruction) {
  SetLineAttr(instruction, Look.AttentionAttr);
}

void HandleSETSHADOWATTRTO(const common::Instruction& instruction) {
  // A shadow may have equal foreground and background, hence true; ApplyMonochrome is not used for
  // it.
  Look.ShadowAttr = ParseColour(instruction.Word(2), true);
}

bool ReadSwitch(std::string_view word, std::string_view setting_name) {
  const std::string value = common::UpperCase(common::TrimBlanks(word));
  if (value == "ON") return true;
  if (value == "OFF") return false;
  // No return follows, so ReportFatalError must be a function that does not come back.
  platform::ReportFatalError("unrecognized " + std::string(setting_name) + " setting");
}

void HandleSETSHADOWS(const common::Instruction& instruction) {
  Look.ShadowsOn = ReadSwitch(instruction.Word(2), "SetShadows");
}
void HandleSETSOUND(const common::Instruction& instruction) {
  Look.SoundOn = ReadSwitch(instruction.Word(2), "SetSound");
}
void HandleSETCHECKMARKS(const common::Instruction& instruction) {
  Look.CheckMarksOn = ReadSwitch(instruction.Word(2), "SetCheckMarks");
}
void HandleCLEARSCREEN(const common::Instruction&) {
  ClearScreen();
}

}  // namespace ui
