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

/// ShowBox modes besides the plain numbers (any value from 7 up waits that
/// many milliseconds, at least 200).
enum BoxMode : uint16_t {
  kBoxStays = 0,
  kBoxYesNo = 1,
  kBoxPressKey = 2,
  kBoxDirectory = 3,
  kBoxOneKey = 4,
  kBoxText = 5,
  kBoxInPlace = 6,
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

/// The attention box: a one-line message and the kind's prompt line. Sets
/// LastAnswer for kinds 1, 2 and 4.
void ShowPrompt(std::string_view message, int kind);
/// Closes the box a kind 3 prompt left open.
void ClosePrompt();

/// Shows BoxText lines 1..24 in a box placed at x, y (255 centred, 254 the
/// cursor; x 0 centred, y 0 the cursor row) and acts by mode. Sets BoxEscaped.
void ShowBox(Window& window, int x, int y, uint8_t attribute, std::string_view header,
             bool escape_allowed, uint16_t mode, std::string& answer, uint8_t field_width);

void ClearBoxText();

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
