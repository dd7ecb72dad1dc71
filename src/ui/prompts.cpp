/*
 * Draws boxes on the text screen and waits for keys, text or time before handing control back.
 * ShowPrompt and ShowBox both save the text window, cursor and colours, open a box, read the reply
 * through ReadAnswer or AnswerField, and restore what they saved. The state they share is Prompts:
 * callers fill BoxText before ShowBox and find the reply in BoxAnswer and BoxEscaped, or in
 * LastAnswer after ShowPrompt. The quit key leads to QuitInstallation, which itself calls
 * ShowPrompt, so prompts can nest; PromptActive records that one is already open.
 */
#include "ui/prompts.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/line_editor.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "ui/directory_name.h"

namespace ui {

PromptState Prompts;
PromptHooks PromptHook;

// Replaces the state without closing windows, so handles still held in DialogWindow or
// NoticeWindow are lost. PromptHook is left as it was set.
void ResetPrompts() {
  Prompts = PromptState{};
}

namespace {

constexpr size_t kShownLines = 24;
// A longer line is cut to 70 characters plus "...", which makes exactly 73.
constexpr size_t kMaxLineShown = 73;

/// Half of n rounded to the nearest whole number, halves away from zero.
int HalfRounded(int n) {
  // Adding 1 before the integer division rounds halves up: 5 gives 3. Negative numbers are
  // mirrored so that -3 gives -2; they occur when a text is wider than its window.
  return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2);
}

/// Which keys answer a question.
enum class Accept { kListed, kAnyKey, kAnyButEsc };

/// The screen state a box puts back when it is done.
struct SavedContext {
  platform::TextWindow window;
  platform::CursorState cursor;
  uint8_t text_attr = platform::kDefaultAttr;
  uint8_t fill_char = ' ';
};

SavedContext SaveContext() {
  return {platform::GetTextWindow(), platform::GetCursor(), platform::TextAttr(),
          platform::FillChar()};
}

void RestoreWindowAndCursor(const SavedContext& saved) {
  platform::SetTextWindow(saved.window);
  platform::RestoreCursor(saved.cursor);
}

// Loops until a key satisfies the accept rule. Waiting keys are thrown away before each read, so
// keystrokes typed ahead cannot answer a question the user has not seen. The key is upper-cased
// first, so allowed_keys must hold capitals.
char ReadAnswer(Accept accept, std::string_view allowed_keys, bool outermost) {
  for (;;) {
    FlushKeys();
    const uint16_t key = WaitForKey();
    // Extended keys never return an answer. The outermost test keeps this route from stacking a
    // quit confirmation on a prompt opened over another one.
    if (platform::IsExtendedKey(key)) {
      // The second code of an extended key; Alt-O gives the quit key's code.
      if (UpperKey(static_cast<char>(platform::ScanCode(key))) ==
              static_cast<char>(Prompts.QuitKey) &&
          outermost) {
        QuitInstallation(true);
      }
      continue;
    }
    const char answer = UpperKey(static_cast<char>(key & 0xFF));
    if (answer == static_cast<char>(Prompts.QuitKey)) {
      QuitInstallation(true);
      // Reached when the user declined to quit; the original question is still open and is read
      // again.
      continue;
    }
    switch (accept) {
      case Accept::kAnyKey:
        return answer;
      case Accept::kAnyButEsc:
        if (answer != kEsc) return answer;
        break;
      case Accept::kListed:
        if (allowed_keys.find(answer) != std::string_view::npos) return answer;
        break;
    }
  }
}

std::string PromptLine(PromptKind kind) {
  switch (kind) {
    case kPromptYesNo:
      return " Press \"Y\" for Yes or \"N\" for No";
    case kPromptAcknowledge:
      return " Press a key to continue.";
    case kPromptNotice:
      return " One moment, please.";
    default:
      return " Press the key corresponding to your answer now.";
  }
}

/// A text line of a box as it is written, by its alignment code.
std::string BoxLineText(const std::string& line, int width) {
  // A dot and a letter select the alignment, and both are removed from the text. For ".R" at width
  // 20, "abc" is padded to 17 characters and gets one leading space, 18 in all. A dot with an
  // unknown letter falls through and is shown unchanged after a space.
  if (line.size() >= 2 && line[0] == '.') {
    const std::string rest = line.substr(2);
    switch (line[1]) {
      case 'I':
      case 'i':
        return "   " + rest;
      case 'L':
      case 'l':
        return " " + rest;
      case 'R':
      case 'r': {
        const size_t pad = static_cast<size_t>(std::max(width - 3, 0));
        return " " + (rest.size() < pad ? std::string(pad - rest.size(), ' ') + rest : rest);
      }
      default:
        break;
    }
  }
  if (!line.empty() && line[0] == ' ') return line;
  return " " + line;
}

// Centred lines are kept apart from BoxLineText because WriteCentred has to move the cursor for
// them.
bool IsCentredLine(const std::string& line) {
  return line.size() >= 2 && line[0] == '.' && (line[1] == 'C' || line[1] == 'c');
}

/// The previous in-place box and its shadow, cleared away in the background
/// the menu last read (the screen colour while no menu has read one).
void ClearPersistentBox(const platform::TextWindow& current) {
  const BoxRect old = Look.PersistentBox;
  // Two columns and two rows beyond the box take in the shadow, and clamping to the screen keeps
  // the window valid for a box at the edge.
  const platform::TextWindow area{std::max<int>(old.x1, 1), std::max<int>(old.y1, 1),
                                  std::min(old.x2 + 2, platform::kScreenCols),
                                  std::min(old.y2 + 2, platform::kScreenRows)};
  platform::SetTextAttr(Look.MenuBackgroundAttr >= 0 ? static_cast<uint8_t>(Look.MenuBackgroundAttr)
                                                     : Look.ScreenAttr);
  platform::SetFillChar(static_cast<uint8_t>(Look.BackgroundChar));
  if (platform::SetTextWindow(area)) platform::ClearWindow();
  platform::SetTextWindow(current);
  // An x1 of 0 means that no in-place box exists, so a second call does not clear the same area
  // again.
  Look.PersistentBox = BoxRect{};
  // The cleared area can reach the top and bottom lines, so those that have text are drawn again.
  if (!Look.BottomLineText.empty()) DrawBottomLine(false);
  if (!Look.TopLineText.empty()) DrawTopLine(false);
  platform::SetFillChar(' ');
}

// ---- the answer field ----------------------------------------------------------

void OneKeyField(int row, int col, std::string& answer) {
  bool show = true;
  for (;;) {
    if (show) {
      platform::SetCursorPosition(row, col);
      platform::ConsoleWrite(answer.empty() ? std::string(" ") : answer.substr(0, 1));
    }
    show = true;
    platform::SetCursorPosition(row, col);
    platform::SetCursorHidden(false);
    const uint16_t key = WaitForKey();
    platform::SetCursorHidden(true);
    if (platform::IsExtendedKey(key)) {
      FlushKeys();
      continue;
    }
    const char ch = UpperKey(static_cast<char>(key & 0xFF));
    if (ch == kEsc) {
      Prompts.BoxEscaped = true;
      return;
    }
    if (key == platform::kKeyEnter) return;
    if (ch == static_cast<char>(Prompts.QuitKey)) {
      QuitInstallation(true);
      // After a declined quit the field still holds the same character, so it is not written
      // again.
      show = false;
      continue;
    }
    if (answer.empty()) {
      answer.assign(1, ch);
    } else {
      answer[0] = ch;
    }
  }
}

/// The line editor of modes 3 and 5: the field's width is also the most
/// the text may grow to, insert mode cannot be switched off, and the quit key
/// asks for confirmation and starts again from the text as it was.
void TextField(int row, int col, int width, uint8_t attribute, BoxMode mode, std::string& answer) {
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  platform::LineEditSpec field;
  field.row = row;
  field.col = col;
  field.width = width;
  field.attr = attribute;
  field.letters =
      mode == BoxMode::kDirectory ? platform::LetterCase::kUpper : platform::LetterCase::kAsTyped;
  field.insert_key = platform::InsertKey::kNoCommand;
  field.quit_key = Prompts.QuitKey;
  for (;;) {
    const platform::LineEditResult edited = platform::EditLine(field, answer);
    if (edited.end == platform::EditEnd::kQuit) {
      QuitInstallation(true);
      continue;
    }
    answer = edited.text;
    if (edited.end == platform::EditEnd::kEscaped) Prompts.BoxEscaped = true;
    return;
  }
}

// Draws the brackets and runs the editor between them, on the row where ShowBox left the cursor. A
// directory name is checked after each entry; a rejected one is reported and edited further as
// typed, not from the initial value.
void AnswerField(int width_interior, int field_width, uint8_t attribute, BoxMode mode,
                 std::string& answer) {
  const platform::TextWindow interior = platform::GetTextWindow();
  const int row = platform::GetCursor().row;
  // Centres the field with its brackets: an interior of 30 and a field of 25 give an offset of (30
  // - 1 - 25) / 2 = 2.
  const int bracket = interior.col1 - 1 + (width_interior - 1 - field_width) / 2;
  const int field = bracket + 1;
  platform::WriteText(row, bracket, attribute, "[");
  platform::WriteText(row, field + field_width, attribute, "]");
  const std::string initial = answer;
  for (;;) {
    if (mode == BoxMode::kOneKey) {
      OneKeyField(row, field, answer);
    } else {
      TextField(row, field, field_width, attribute, mode, answer);
    }
    if (Prompts.BoxEscaped) {
      // The editors may already have changed the answer, so Esc puts back the value the field
      // started with.
      answer = initial;
      return;
    }
    if (mode != BoxMode::kDirectory) return;
    const std::string problem = ValidateDirectoryName(answer);
    if (problem.empty()) return;
    ShowPrompt(problem, kPromptAcknowledge);
  }
}

}  // namespace

// ---- keys -------------------------------------------------------------------

char UpperKey(char c) {
  return common::UpperChar(c);
}

uint16_t WaitForKey() {
  return platform::ReadKeyOrRestart();
}

void FlushKeys() {
  platform::FlushKeys();
}

char ReadAnswerKey(std::string_view allowed_keys, bool outermost) {
  return ReadAnswer(allowed_keys.empty() ? Accept::kAnyKey : Accept::kListed, allowed_keys,
                    outermost);
}

char ReadAnswerKeyExceptEsc(bool outermost) {
  return ReadAnswer(Accept::kAnyButEsc, {}, outermost);
}

// ---- writing ----------------------------------------------------------------

void WriteCentred(std::string_view text, bool end_line) {
  const std::string shown = common::CutText(text, 80);
  const int width = platform::GetTextWindow().width();
  // In an 80-column window a 20-character text starts at HalfRounded(59) = 30. When the result is
  // below 1 the cursor stays put and the text starts there.
  const int column = HalfRounded(width - 1 - static_cast<int>(shown.size()));
  if (column >= 1) platform::GotoXY(column, platform::WhereY());
  platform::ConsoleWrite(shown);
  if (end_line) platform::ConsoleWriteLine();
}

void QuitInstallation(bool ask_confirmation) {
  if (ask_confirmation) {
    // The prompt accepts just Y and N, so anything but N here means yes.
    if (ShowPrompt("Please confirm that you wish to quit installing.", kPromptYesNo) == 'N') return;
  }
  platform::QuitInstallationNow();
}

void ClearBoxText() {
  for (std::string& line : Prompts.BoxText) line.clear();
}

// ---- the attention prompt -----------------------------------------------------

namespace {
void TakePendingOutcome() {
  if (PromptHook.take_pending_outcome != nullptr) PromptHook.take_pending_outcome();
}
}  // namespace

// Box size follows the longer of message and prompt line. May be entered again while it waits,
// because the quit key opens a confirmation through this same function.
char ShowPrompt(std::string_view message_text, PromptKind kind) {
  TakePendingOutcome();
  const SavedContext saved = SaveContext();
  platform::SetFillChar(' ');
  platform::SetCursorHidden(true);

  std::string message = common::CutText(message_text, 80);
  if (message.empty() || message[0] != ' ') message.insert(0, 1, ' ');
  // Limits the message to 74 characters, 71 plus the dots. The box is then at most 76 + 2 columns
  // across and stays on the 80-column screen.
  if (message.size() > 74) message = message.substr(0, 71) + "...";

  // Remembers whether this call set PromptActive, so that a nested prompt does not clear the flag
  // while the outer one is still waiting.
  const bool outermost = !Prompts.PromptActive;
  Prompts.PromptActive = true;

  const std::string prompt = PromptLine(kind);
  const int w = static_cast<int>(std::max(message.size(), prompt.size())) + 2;
  // For a 49-character message w is 51, so the box runs from column 16 (15 + 1) to column 67 (26 +
  // 41).
  const int x1 = HalfRounded(80 - w) + 1;
  const int x2 = HalfRounded(w) + 41;
  Window local = 0;
  // A notice outlives this call, so its handle goes into Prompts for ClosePrompt; the other kinds
  // close their box before returning and need just a local handle.
  Window& window = kind == kPromptNotice ? Prompts.NoticeWindow : local;
  const FailureMode failure = kind == kPromptNotice ? FailureMode::kFatal : FailureMode::kReport;
  if (!OpenBox(window, x1, 11, x2, 14, Look.AttentionAttr, failure, "")) WindowFailure();
  BoxBrightBackground();

  WriteCentred(message, true);
  WriteCentred(prompt, false);
  FlushKeys();

  char answer = 0;
  if (kind != kPromptNotice) {
    switch (kind) {
      case kPromptYesNo:
        answer = ReadAnswerKey("YN", outermost);
        break;
      case kPromptAcknowledge:
        answer = ReadAnswerKey({}, outermost);
        break;
      default:
        answer = ReadAnswerKeyExceptEsc(outermost);
        break;
    }
    Prompts.LastAnswer = answer;
    platform::CloseWindow(window);
  }

  platform::SetTextAttr(saved.text_attr);
  BoxBrightBackground();
  RestoreWindowAndCursor(saved);
  if (outermost) Prompts.PromptActive = false;
  platform::SetFillChar(saved.fill_char);
  return answer;
}

void ClosePrompt() {
  platform::CloseWindow(Prompts.NoticeWindow);
}

// ---- the text box ---------------------------------------------------------------

void BoxSpec::SetModeNumber(uint16_t number) {
  // Numbers below 7 are modes. From 7 up the number itself is the wait, so 7 means 7 ms, which
  // ShowBox raises to its 200 ms minimum.
  if (number < static_cast<uint16_t>(BoxMode::kWait)) {
    mode = static_cast<BoxMode>(number);
    return;
  }
  mode = BoxMode::kWait;
  wait_ms = number;
}

void BoxBrightBackground() {
  if (!DisplayIsVga()) BrightBackgroundOn();
}

void ClearInPlaceBox() {
  if (Look.PersistentBox.x1 != 0) ClearPersistentBox(platform::GetTextWindow());
}

namespace {

// Relies on the numeric order of BoxMode: kYesNo to kText must stay consecutive, with kStays,
// kInPlace and kWait outside that range.
bool AsksForAnswer(BoxMode mode) {
  return mode >= BoxMode::kYesNo && mode <= BoxMode::kText;
}

/// Draws the box of `rows` lines `width` wide at x, y; returns the interior width.
int DrawTextBox(Window& window, const BoxSpec& spec, const std::string& header, int x, int y,
                int width, int rows, const platform::TextWindow& current) {
  // An opened box has its right edge at x + width + 1, leaving width columns inside. An in-place
  // box ends at x + width and so has one column less, which is why the interior width is returned.
  if (spec.mode != BoxMode::kInPlace) {
    OpenBox(window, x, y, x + width + 1, y + rows, spec.attribute, FailureMode::kFatal, header);
    return width;
  }
  // One in-place box is tracked at a time, so the old one must be cleared before its rectangle is
  // overwritten below.
  if (Look.PersistentBox.x1 != 0) ClearPersistentBox(current);
  Look.PersistentBox = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                        static_cast<uint8_t>(x + width), static_cast<uint8_t>(y + rows)};
  platform::DrawFrame(x, y, x + width, y + rows, Look.PopupBorder, spec.attribute, header,
                      spec.attribute);
  if (Look.ShadowsOn) platform::DrawShadow(x, y, x + width, y + rows, Look.ShadowAttr);
  platform::SetTextAttr(spec.attribute);
  if (!platform::SetTextWindow({x + 1, y + 1, x + width - 1, y + rows - 1})) WindowFailure();
  platform::ClearWindow();
  return width - 1;
}

}  // namespace

BoxResult ShowBox(Window& window, const BoxSpec& spec) {
  const BoxMode mode = spec.mode;
  std::string header = common::CutText(spec.header, 80);
  if (common::UpperCase(header) == "NONE") header.clear();
  Prompts.BoxEscaped = false;
  TakePendingOutcome();

  int width = 0;
  int field_width = spec.field_width;
  if (field_width > 0) width = field_width + 3;
  if (static_cast<int>(header.size()) > width) width = static_cast<int>(header.size()) + 3;

  const SavedContext saved = SaveContext();
  platform::SetFillChar(' ');

  // The shown lines; the prompt line of modes 1 and 2 may fall beyond the
  // 25 lines of BoxText when the text is that long.
  std::vector<std::string> lines(kShownLines + 4);
  // Shortens the line in place, so an overlong BoxText entry stays cut after the call. The length
  // includes any alignment code.
  auto measure = [&](std::string& line) {
    if (line.size() > kMaxLineShown) line = line.substr(0, 70) + "...";
    width = std::max(width, static_cast<int>(line.size()));
  };
  int count = 0;
  for (size_t k = 1; k <= kShownLines; ++k) {
    if (common::IsBlank(Prompts.BoxText[k])) continue;
    // Count ends as the number of the last line with text, so blank lines between texts are kept
    // and trailing ones are dropped.
    count = static_cast<int>(k);
    measure(Prompts.BoxText[k]);
  }
  for (size_t k = 1; k <= kShownLines; ++k) lines[k] = Prompts.BoxText[k];
  if (mode == BoxMode::kDirectory && field_width == 0) width = std::max(width, 63);

  int rows = count;
  // Leaves one blank line between the text and the prompt or field.
  if (AsksForAnswer(mode)) rows = count + 2;
  if (mode == BoxMode::kYesNo || mode == BoxMode::kPressKey) {
    std::string prompt =
        mode == BoxMode::kYesNo
            ? ".cPress \"Y\" for Yes, \"N\" for No or " + Prompts.QuitKeyText + " to quit."
            : std::string(".cPress a key to continue...") +
                  (spec.escape == EscapeAllowed::kYes ? "or <Esc> to skip." : "");
    measure(prompt);
    lines[static_cast<size_t>(rows)] = prompt;
    if (rows < static_cast<int>(Prompts.BoxText.size())) {
      Prompts.BoxText[static_cast<size_t>(rows)] = prompt;
    }
  }
  if (rows < static_cast<int>(kShownLines)) ++rows;
  // Rows can reach 24 + 2 + 1 = 27 here, the last index of lines; adding further rows means
  // enlarging that vector.
  if (mode == BoxMode::kDirectory) ++rows;

  if (mode == BoxMode::kOneKey) field_width = 1;
  if (mode == BoxMode::kDirectory) field_width = field_width == 0 ? 63 : std::min(field_width, 63);
  // Gives a 25-column minimum width to waiting and in-place boxes too, not just to those with a
  // field.
  if (mode != BoxMode::kStays && field_width == 0) field_width = 25;
  width = std::max(width, field_width);
  if (width < 75) width += (mode == BoxMode::kDirectory || mode == BoxMode::kText) ? 5 : 3;

  int x = spec.x;
  int y = spec.y;
  // Read before the box is drawn, since drawing changes the window and moves the cursor.
  const int cursor_x = platform::WhereX();
  const int cursor_y = platform::WhereY();
  if (x == 0 || x == kCentred) {
    x = HalfRounded(80 - width);
  } else if (x == kWhereNow) {
    x = cursor_x;
  }
  if (y == kCentred) {
    y = HalfRounded(25 - rows);
  } else if (y == 0 || y == kWhereNow) {
    y = cursor_y;
  }

  const int interior_width = DrawTextBox(window, spec, header, x, y, width, rows, saved.window);
  BoxBrightBackground();

  for (int i = 1; i <= rows; ++i) {
    platform::GotoXY(1, i);
    const std::string& line = lines[static_cast<size_t>(i)];
    if (common::IsBlank(line)) continue;
    if (IsCentredLine(line)) {
      WriteCentred(" " + line.substr(2), false);
    } else {
      platform::ConsoleWrite(BoxLineText(line, width));
    }
  }

  BoxResult result;
  result.answer = spec.answer;
  switch (mode) {
    case BoxMode::kStays:
    case BoxMode::kInPlace:
      break;
    case BoxMode::kYesNo:
      result.answer = std::string(1, ReadAnswerKey("YN", true));
      break;
    case BoxMode::kPressKey:
      result.answer = std::string(1, ReadAnswerKey({}, true));
      break;
    case BoxMode::kDirectory:
    case BoxMode::kOneKey:
    case BoxMode::kText:
      AnswerField(interior_width, field_width, spec.attribute, mode, result.answer);
      break;
    case BoxMode::kWait:
      platform::Delay(std::max<uint32_t>(spec.wait_ms, 200));
      break;
  }

  // Catches Esc pressed in a kPressKey box, where ReadAnswerKey returns it as an ordinary answer
  // without setting BoxEscaped.
  if (!result.answer.empty() && result.answer[0] == kEsc) Prompts.BoxEscaped = true;
  result.escaped = Prompts.BoxEscaped;
  if (AsksForAnswer(mode)) Prompts.BoxAnswer = result.answer;
  if (mode != BoxMode::kStays && mode != BoxMode::kInPlace) platform::CloseWindow(window);
  RestoreWindowAndCursor(saved);
  // Must follow the restore, which would otherwise move the cursor back; output then continues
  // below the box's bottom row, y + rows.
  if (mode == BoxMode::kInPlace) platform::GotoXY(1, y + rows + 1);
  platform::SetTextAttr(saved.text_attr);
  platform::SetFillChar(mode == BoxMode::kInPlace ? ' ' : saved.fill_char);
  return result;
}

// ---- small prompts ------------------------------------------------------------------

void PressAnyKey(bool centred) {
  const std::string text =
      common::CutText(" Press a key to continue or " + Prompts.QuitKeyText + " to quit.", 80);
  if (centred) {
    WriteCentred(text, false);
  } else {
    platform::ConsoleWrite(text);
  }
  FlushKeys();
  // Extended keys also count as continuing, and so does the quit key once the user declines to
  // quit.
  const uint16_t key = WaitForKey();
  if (!platform::IsExtendedKey(key) && (key & 0xFF) == Prompts.QuitKey) {
    QuitInstallation(true);
  }
}

// Returns without waiting when no key is pressed, so long jobs can poll it. The key that triggered
// the question is flushed by ShowPrompt and does not answer it.
bool StopRequested() {
  if (!Prompts.StopQueryEnabled || !platform::KeyPressed()) return false;
  return ShowPrompt("Do you wish to stop installing?", kPromptYesNo) == 'Y';
}

// Overwrites BoxText, so text prepared for another box is lost. The box stays open in DialogWindow
// until ClosePleaseWait.
void ShowPleaseWait() {
  ClearBoxText();
  Prompts.BoxText[1] = ".cOne moment, please...";
  BoxSpec spec;
  spec.mode = BoxMode::kStays;
  ShowBox(Prompts.DialogWindow, spec);
}

void ClosePleaseWait() {
  // Keeps the box visible for at least 400 ms even when the work finished at once.
  platform::Delay(400);
  platform::CloseWindow(Prompts.DialogWindow);
}

}  // namespace ui
