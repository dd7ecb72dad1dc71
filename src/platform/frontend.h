// The front end: what stands between the virtual machine and the person. Two
// exist, each in its own file: headless (keys only from the key script,
// virtual time; frontend_headless.cpp) and the terminal (ncursesw;
// terminal_ncurses.cpp). StartFrontEnd chooses one once, before anything is
// drawn; everything else reaches it through the calls below, and main stops
// it on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FrontEndOptions {
  bool headless = false;      // --headless
  std::string keys_file;      // --keys FILE
  std::string keys_text;      // --keys-text TEXT (played after the file's keys)
  std::string screen_log;     // --screen-log FILE
  bool screen_attrs = false;  // --screen-attrs
};

/// How a wait for the person's key ended.
enum class PersonKey {
  kKey,     // `key` holds it
  kBreak,   // Ctrl-C or Ctrl-Break cut the wait short (TakeBreak says so)
  kNobody,  // nobody is there to type
};

/// What a front end does. Each front end is one constant table of these.
struct FrontEndCalls {
  const char* name;
  /// Delays are real (the terminal) or only move a virtual clock (headless).
  bool real_time;
  /// Takes over what it presents on; false with a message (exit status 2).
  /// The key scripts are loaded by then.
  bool (*start)(const FrontEndOptions& options, std::string& error);
  /// Gives it back as it was, then shows the closing lines there.
  void (*stop)(const std::vector<std::string>& closing_lines);
  /// Brings what the person sees up to date with the screen: now (force) or
  /// when the last update is long enough ago.
  void (*present)(bool force);
  /// Waits for one key from the person.
  PersonKey (*wait_key)(uint16_t& key);
  /// A key of the person's if one is waiting (true), without waiting.
  bool (*poll_key)(uint16_t& key);
  /// Discards whatever the person has typed ahead.
  void (*discard_input)();
  /// True once for every Ctrl-C or Ctrl-Break typed since the last call.
  bool (*take_break)();
  /// Sounds the bell, with the next update of the screen.
  void (*bell)();
};

/// The swap key's action: the next medium into a drive. It says what the
/// person is to be told: which medium is now in the drive, or why none was
/// changed.
using SwapMediumHandler = std::function<std::string()>;

struct FrontEndState {
  /// The chosen front end; headless until one is started.
  const FrontEndCalls* calls = nullptr;
  bool started = false;
  /// The swap key in the terminal: the next medium into the first removable
  /// drive that holds several (main wires it to the drives).
  SwapMediumHandler swap_medium;
  /// The exit hook belongs to the process, not to a run: a reset keeps it,
  /// so that it is registered once however many runs a process makes.
  bool at_exit_registered = false;

  void Reset();
};

extern FrontEndState FrontEnd;

/// The front end that runs: headless when asked for or when there is no
/// terminal at all (neither standard input and output nor /dev/tty).
const FrontEndCalls& ChooseFrontEnd(bool headless_requested);
/// The front end in use (headless before any was started).
const FrontEndCalls& CurrentFrontEnd();

/// Loads the key scripts, opens the transcript and starts the chosen front
/// end (the terminal switches to full-screen mode; time becomes real). False
/// with a message for a malformed key script or a transcript that cannot be
/// written: a host-level error (status 2).
bool StartFrontEnd(const FrontEndOptions& options, std::string& error);
/// Writes the final transcript frame and gives the terminal back as it was,
/// with a line for every drive that changed saying where its files are on
/// the host. Safe to call more than once and when nothing was started.
void StopFrontEnd();

/// Called by every wait for a key before it waits: logs the screen frame,
/// brings the terminal up to date, and has the directories of a batch of
/// DOS calls checked again (dosfs.h).
void KeyWait();
/// Brings the terminal up to date now (force) or when the last redraw is
/// long enough ago; does nothing headless.
void RefreshScreen(bool force);

/// Sets the swap key's action.
void SetSwapMediumHandler(SwapMediumHandler handler);

}  // namespace platform
