// The script variables: the value table, the operator marking that finds the
// ":=" of a line (and the comparison operators of an IF line), the
// substitution of variable names by their values, the line fetch that every
// consumer of script lines uses, and the assignment instruction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

/// One-character codes that replace the operators of a line before it is
/// split into words, so that an operator is a word of its own.
constexpr char kAssignmentMarker = 27;  // ":="
constexpr char kOpEqual = 20;           // "="
constexpr char kOpNotEqual = 21;        // "<>"
constexpr char kOpLessOrEqual = 22;     // "<="
constexpr char kOpGreaterOrEqual = 23;  // ">="
constexpr char kOpLess = 25;            // "<"
constexpr char kOpGreater = 26;         // ">"
constexpr char kOpContains = 28;        // the word CONTAINS

/// Slot counts. Text slots 1..9 are [STRING1]..[STRING9], 10..19 are
/// [COMMANDLINE0]..[COMMANDLINE9]; number slots 21 and 22 are
/// [ADDITIONALSPACEREQUIRED] and [VANTIDOREXITCODE].
constexpr int kStringSlots = 19;
constexpr int kDirSlots = 9;
constexpr int kNumberSlots = 22;
constexpr int kYesNoSlots = 20;
constexpr int kAdditionalSpaceSlot = 21;
constexpr int kExitCodeSlot = 22;

/// Every value is a text; index 0 of each array is unused so that slot n is
/// element n.
struct VariableTable {
  std::array<std::string, kStringSlots + 1> Strings{};  // Text[80]
  std::array<std::string, kDirSlots + 1> Dirs{};        // Text[80]
  std::array<std::string, kNumberSlots + 1> Numbers{};  // Text[12], decimal
  std::array<std::string, kYesNoSlots + 1> YesNo{};     // one character, "N" at start
  char BootDriveOverride = ' ';         // [BootDrive] := x; blank while never assigned
  char InstallFromDriveOverride = ' ';  // [InstallFromDrive] := x; blank while never assigned
  char InstallationDrive = '0';         // "0" while no drive is chosen, else upper case
  std::string InstallationDirectory;    // [InstallationDirectory], empty while not chosen
  /// The source path, where COPYFILES copies from without FROM: the drive
  /// letter picked for [InstallFromDrive] in a dialog and ":\" (the dialog
  /// sets it), or empty for the start directory.
  std::string SourcePath;
  VariableTable();
};

extern VariableTable Variables;

/// Puts every variable back to its value at program start.
void ResetVariables();

/// Look-ups of a bracketed name (compared with SameText): the slot, 0 when the
/// name is not one of that kind. [STRING10] is no variable at all.
int StringVariableIndex(std::string_view name);
int DirVariableIndex(std::string_view name);
int NumberVariableIndex(std::string_view name);
int YesNoVariableIndex(std::string_view name);

/// Value setters that cut to the slot's width, for dialogs and INCREMENTNUMBER.
void SetStringVariable(int index, std::string_view value);
void SetDirVariable(int index, std::string_view value);
void SetNumberVariable(int index, std::string_view value);
void SetYesNoVariable(int index, std::string_view value);  // keeps the first character

/// Start-up: [COMMANDLINE1]..[COMMANDLINE9] from the DOS parameters 1..9 as
/// typed (parameters[i] is parameter i, index 0 unused, as in
/// Process.Parameters; missing ones empty) and [COMMANDLINE0] from the
/// installer's full path (empty before DOS 3.0: the caller passes it so).
void SetCommandLineVariables(std::span<const std::string> parameters,
                             std::string_view installer_path);

/// The drive letters that substitution and the conditions read: [BOOTDRIVE]
/// (the assigned letter, else the drive of COMSPEC) and [INSTALLFROMDRIVE]
/// (the assigned letter, else the drive the installer was started from).
char BootDriveLetter();
char InstallFromDriveLetter();

/// A new [InstallationDirectory]: the installation drive follows its first
/// letter, and that drive's kind is settled (which may ask about a drive of
/// unknown kind).
void SetInstallationDirectory(std::string_view path);

/// The process exit code: [VANTIDOREXITCODE] read as a number, modulo 256;
/// 0 when it is empty or not a number ("260" gives 4, "-1" gives 255).
int ExitCodeFromVariables();

/// [ADDITIONALSPACEREQUIRED] read as a number (0 when empty or not a number):
/// the bytes QueuedBytes adds to the space the queued files need.
int32_t AdditionalSpaceFromVariables();

/// Marks the operator of a line: on an IF line the comparison operators (at
/// their first occurrence each), otherwise the first ":=". A line already
/// marked is returned unchanged.
std::string MarkOperators(std::string_view line);

enum class SubstitutionMode {
  Lenient,  // lines tested or executed: undefined drive/directory names stay as written
  Strict,   // lines taken as data: an undefined drive or directory is a fatal error
};
enum class OperatorMarking { Keep, Mark };

/// Replaces the variable and special names right of the line's operator by
/// their values (the result is at most 255 characters) and collapses doubled
/// backslashes. DIALOG lines keep their names. A substitution that would never
/// end (a value naming its own variable) is a fatal script error.
std::string SubstituteVariables(std::string_view text, SubstitutionMode mode,
                                OperatorMarking marking = OperatorMarking::Mark);

/// Most replacements one substitution may make before it counts as endless
/// ("variable substitution does not end"). A 255-character line holds at most
/// 42 names, and values that name further variables (even two each, level
/// after level) stay far below this before the line is full.
constexpr int kMaxReplacementsPerLine = 512;

/// Script line n as loaded, marked and substituted; empty for n outside
/// 1..LineCount.
std::string FetchLine(int n, SubstitutionMode mode);

/// Carries out an assignment line. `words` are the line's words as the line
/// executor split them (words[0] is word 1, upper-cased; words[1] is the
/// assignment marker); `loaded_line` is the line as written in the script,
/// before substitution, which LENGTHOF, POSITIONOF and SUBSTRINGOF split again
/// because they need the variable names themselves.
void ExecuteAssignment(std::span<const std::string> words, std::string_view loaded_line);

/// A SUBSTRINGOF position for a value: END (its length), BEGINNING (1) or a
/// number 0..255; anything else is fatal.
int SubstringPosition(std::string_view text, std::string_view value);

/// QueuedBytes(false, true, true) of the file queue: what QUESIZE stands for.
/// Read through the probe's queued_bytes hook; while no file queue has filled
/// it in, the queue counts as empty and this answers 0.
int32_t QueueSizeForQuesize();

}  // namespace engine
