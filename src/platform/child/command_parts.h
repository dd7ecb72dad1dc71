// The pieces of the command processor (command*.cpp): one running processor's
// state, its input and output, the paths it shows, and the commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child/child.h"
#include "platform/dos_outcome.h"

namespace platform::child::command {

/// A batch file being run: its lines (read when it starts), the next line,
/// and its parameters (%0 first; SHIFT moves the start).
struct BatchFile {
  std::string path;
  std::vector<std::string> lines;
  size_t next = 0;
  std::vector<std::string> parameters;
  size_t shift = 0;
};

/// Where a command's output goes and where its input comes from: the
/// console, or a DOS handle (a redirection, a pipe's temporary file).
struct Streams {
  int out = -1;  // -1: the console
  int in = -1;   // -1: the keyboard
};

struct Processor {
  Environment environment;
  uint8_t error_level = 0;
  bool echo = true;
  bool exit_requested = false;
  bool interactive = false;
  /// The CALL stack; back() is the one that runs.
  std::vector<BatchFile> batches;
  Streams streams;
  /// The line last typed at the prompt (F3 types it again).
  std::string last_typed;
  /// Set by FOR while it runs its command: FOR in it is refused.
  bool in_for = false;
  /// Set by CALL for the command it runs: a batch file then returns.
  bool call_pending = false;
  /// When the batch files that run now were started from a typed line or
  /// the /C command (for the host-time limit of a headless run).
  std::chrono::steady_clock::time_point batch_started;
};

// ---- input and output (command_io.cpp) ----

/// Writes to the command's output: the console (tabs to columns of 8) or
/// the redirected file.
void Out(Processor& p, std::string_view text);
void OutLine(Processor& p, std::string_view text = {});
/// Messages go to the console even when the output is redirected, as DOS
/// writes its own complaints there.
void Say(std::string_view text);
/// A key typed at the command processor: a break the person types is its
/// Ctrl-C, never the end of the installer; Ctrl-Alt-Del restarts.
uint16_t ReadCommandKey();
/// One key from the command's input: the redirected file's next byte, or
/// the keyboard.
uint16_t ReadInputKey(Processor& p);
/// "Press any key to continue . . ." and one key.
void PauseForKey(Processor& p);
/// Asks a yes/no question on the console until Y or N is typed.
bool AskYesNo(Processor& p, std::string_view question);

/// What the user answers to a disk error of a command.
enum class DiskAnswer : uint8_t { kRetry, kFail, kAbort };
/// "Not ready reading drive A" (or the error the outcome names) and "Abort,
/// Retry, Fail?" until A, R or F is typed. Abort also stops the batch
/// files that run.
DiskAnswer AskAboutDiskError(Processor& p, const DosOutcome& outcome, bool writing);

// ---- the environment ----

std::string EnvValue(const Processor& p, std::string_view name);
/// Sets (or with an empty value removes) a variable; false when the block
/// would outgrow the environment's size.
bool SetEnv(Processor& p, std::string_view name, std::string_view value);

// ---- paths ----

/// The drive a path names ('C' for "C:X"), or the current drive.
char DriveOfPath(std::string_view path);
/// "C:\DIR\NAME" for a path, as DOS resolves it: upper case, "." and ".."
/// taken out (never above the root), the current directory in front.
std::string FullPath(std::string_view path);
/// The directory part of a full path ("C:\DIR" or "C:\") and its last name.
std::string DirectoryOf(const std::string& full);
std::string NameOf(const std::string& full);
/// Joins a directory and a name: "C:\" + "X" is "C:\X".
std::string JoinPath(const std::string& dir, std::string_view name);
bool HasWildcards(std::string_view text);
bool IsDirectory(std::string_view path);
bool FileExists(std::string_view path);
bool DriveIsValid(char letter);
/// The current drive and directory as $P shows it: "C:\DOS".
std::string CurrentPathText();

/// The files a pattern matches (files only, no directories, hidden or
/// system files), with their full paths, in the order the directory gives.
std::vector<std::string> MatchingFiles(std::string_view pattern);
/// The name a wildcard target gives a source name: REN *.TXT *.BAK.
std::string WildcardTarget(std::string_view pattern, std::string_view name);

// ---- running lines (command.cpp) ----

/// One line as typed or read from a batch file (its %-parameters already
/// replaced): pipes, redirection, and the command.
void ExecuteLine(Processor& p, std::string_view line);
/// A command without pipes or redirection.
void ExecuteCommand(Processor& p, std::string_view text);
/// Starts a batch file with the parameters of its command line (`zero` is
/// %0, the name as typed). It takes the place of the batch file that runs,
/// unless it is called (CALL), when it goes on top of it. False with the
/// message shown when the file cannot be read.
bool StartBatch(Processor& p, const std::string& path, std::string_view zero,
                std::string_view tail);
/// Runs batch lines until fewer than `depth` + 1 batch files are left (all
/// of them end for 0), or EXIT.
void RunBatches(Processor& p, size_t depth = 0);
/// The prompt as PROMPT sets it, expanded.
std::string PromptText(const Processor& p);
/// The prompt, typed lines and their commands until EXIT
/// (command_shell.cpp).
void RunInteractive(Processor& p);
/// The prompt text with its $ codes expanded.
std::string ExpandPrompt(std::string_view prompt);

// ---- internal commands (command_internal.cpp, command_copy.cpp) ----

/// COPY's "+" joins files: it is a word of its own there, even between names.
enum class WordSplit : uint8_t { kPlain, kPlusIsAWord };
/// The words of a command tail: split at blanks, commas, semicolons and
/// equals signs, and before each switch ("*.TXT/W" is two words).
std::vector<std::string> SplitWords(std::string_view tail, WordSplit split = WordSplit::kPlain);
using InternalCommand = void (*)(Processor& p, std::string_view tail);
/// The internal command of a name, or null.
InternalCommand FindInternal(std::string_view name);
void DoCopy(Processor& p, std::string_view tail);
/// Batch-only commands (command_batch.cpp).
void DoIf(Processor& p, std::string_view tail);
void DoFor(Processor& p, std::string_view tail);
void DoGoto(Processor& p, std::string_view tail);
void DoShift(Processor& p, std::string_view tail);
void DoCall(Processor& p, std::string_view tail);
/// Replaces %0..%9, %VAR% and %% in a batch line.
std::string ExpandBatchLine(const Processor& p, const BatchFile& batch, std::string_view line);

// ---- messages ----

inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kInvalidDrive = "Invalid drive";
inline constexpr std::string_view kInvalidDirectory = "Invalid directory";
inline constexpr std::string_view kRequiredParameter = "Required parameter missing";
inline constexpr std::string_view kTooManyParameters = "Too many parameters";
inline constexpr std::string_view kInvalidSwitch = "Invalid switch";
inline constexpr std::string_view kSyntaxError = "Syntax error";
inline constexpr std::string_view kAccessDenied = "Access denied";

}  // namespace platform::child::command
