// Everything the installer says to the user in a box: the attention prompt
// with its fixed prompt line, the general text box with its line codes and
// answer field, the key reading with its quit key, the press-a-key line, the
// stop question of long operations and the one-moment box.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace ui {

enum PromptKind : int {
  kPromptYesNo = 1,
  kPromptAcknowledge = 2,
  kPromptNotice = 3,  // no wait; the box stays until ClosePrompt
  kPromptAnswerKey = 4,
};

/// What a text box does once its lines are shown. The numbers are those a
/// script gives as a dialog type; from 7 up a number is a wait (kWait).
enum class BoxMode : uint8_t {
  kStays = 0,      // return at once; the box stays open in the window variable
  kYesNo = 1,      // Y or N
  kPressKey = 2,   // any key
  kDirectory = 3,  // a directory field (letters upper-cased, the name checked)
  kOneKey = 4,     // a one-character field
  kText = 5,       // a text field
  kInPlace = 6,    // drawn into the screen; nothing saved, nothing waits
  kWait = 7,       // shown for BoxSpec::wait_ms, at least 200 ms
};

/// Whether a press-a-key box offers Esc (its prompt line then says "or
/// <Esc> to skip."); Esc answers such a box either way.
enum class EscapeAllowed : bool { kNo = false, kYes = true };

/// How ShowBox shows BoxText lines 1..24.
struct BoxSpec {
  int x = kCentred;  // 1..80, kCentred (or 0) centred, kWhereNow the cursor column
  int y = kCentred;  // 1..25, kCentred centred, kWhereNow (or 0) the cursor row
  uint8_t attribute = Look.PopupAttr;  // the popup colour as it is when the spec is made
  std::string header;                  // empty or "NONE" (any case): none
  EscapeAllowed escape = EscapeAllowed::kNo;
  BoxMode mode = BoxMode::kPressKey;
  uint32_t wait_ms = 0;     // kWait
  uint8_t field_width = 0;  // input modes: 0 gives 63 for a directory, 25 otherwise
  std::string answer;       // the field's initial value

  /// The mode of a dialog type number: 0..6 the modes, from 7 a wait of
  /// that many milliseconds.
  void SetModeNumber(uint16_t number);
};

/// What the user answered in a text box.
struct BoxResult {
  std::string answer;  // the key or the field's text; the initial value after Esc
  bool escaped = false;
};

constexpr uint16_t kQuitKey = 0x18;  // Ctrl-X
constexpr char kEsc = '\x1B';

struct PromptState {
  std::array<std::string, 26> BoxText;  // lines 1..25; [0] unused
  std::string BoxAnswer;                // up to 255 characters
  char LastAnswer = 0;
  bool BoxEscaped = false;
  bool PromptActive = false;
  uint16_t QuitKey = kQuitKey;
  std::string QuitKeyText = "<CtrlX>";
  Window DialogWindow = 0;       // the one-moment box and the dialogs share it
  Window NoticeWindow = 0;       // the kind 3 prompt's box
  bool StopQueryEnabled = true;  // the quit key may interrupt a long job
};

/// Set by the DOS layer: before a box is shown it takes whatever DOS outcome
/// is still pending, so that none stays behind the box.
struct PromptHooks {
  void (*take_pending_outcome)() = nullptr;
};
extern PromptHooks PromptHook;

extern PromptState Prompts;

/// Puts the prompt state back as at start-up (for tests and the probe).
void ResetPrompts();

/// The attention box: a one-line message and the kind's prompt line. Returns
/// the key that answered it (upper case; 0 for a notice) and keeps it in
/// LastAnswer for kinds 1, 2 and 4.
char ShowPrompt(std::string_view message, PromptKind kind);
/// Closes the box a kind 3 prompt left open.
void ClosePrompt();

/// Shows BoxText lines 1..24 in a box placed by the spec and acts by its
/// mode; `window` holds the box of kStays until its caller closes it. Sets
/// BoxEscaped, and BoxAnswer for the modes that ask (kYesNo to kText).
BoxResult ShowBox(Window& window, const BoxSpec& spec);

void ClearBoxText();

/// The boxes' blink switch: bright backgrounds, except on a VGA display,
/// where boxes leave the setting as it is.
void BoxBrightBackground();
/// Clears the box last drawn in place (and its shadow) away, in the
/// background the menu read; nothing when there is none.
void ClearInPlaceBox();

/// One upper-case key from allowed_keys (empty = any key). The quit key asks
/// for confirmation; extended keys never answer.
char ReadAnswerKey(std::string_view allowed_keys, bool outermost);
/// ReadAnswerKey accepting every key but Esc (the answer-key prompt).
char ReadAnswerKeyExceptEsc(bool outermost);

/// " Press a key to continue or <CtrlX> to quit." and one key.
void PressAnyKey(bool centred);

/// True when the user pressed a key during a long operation and answered
/// "Y" to "Do you wish to stop installing?".
bool StopRequested();

void ShowPleaseWait();
void ClosePleaseWait();

/// Writes the text centred on the cursor's row of the current window.
void WriteCentred(std::string_view text, bool end_line);

/// Waits for a key (platform::ReadKey). Ctrl-Alt-Del restarts the machine:
/// the run ends there as a restart would (platform::EndByReboot).
uint16_t WaitForKey();

/// Asks "Please confirm that you wish to quit installing." when
/// ask_confirmation is set and returns when the user answers "N"; otherwise
/// ends the run through the quit sequence (platform::QuitInstallationNow).
void QuitInstallation(bool ask_confirmation);

/// Reads and discards keystrokes while any are waiting.
void FlushKeys();

/// Upper-cases a DOS character as the keyboard reading does (code page 437
/// accented letters included).
char UpperKey(char c);

}  // namespace ui
