// The text file model: one text file at a time held in memory as a table of
// lines with the sections of an initialisation file, changed there line by
// line and written back after a backup copy. CONFIG.SYS, AUTOEXEC.BAT and
// WIN.INI are system files: their names, modified flags and backups are the
// system files' record (engine::SystemFiles) that the conditions and the
// closing notice read.
//
// Lines are kept whole, however long: the searches and queries see the first
// 255 characters of a line, as a script line would, and a line that nothing
// changes is written back as it was read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sysfiles {

/// The most lines an insertion may make the file hold.
constexpr int kMaxTextLines = 400;
/// What the searches and queries see of a line.
constexpr size_t kSeenLineWidth = 255;
/// The load stops when less memory than this is left in one piece.
constexpr int64_t kTextMemoryReserve = 300;
/// Each line lives in a block of its own: 256 bytes for a line of up to 255
/// characters.
constexpr int64_t kLineBlockBytes = 256;
/// A section record: number, name of 80, first and last line, link.
constexpr int64_t kSectionRecordBytes = 90;

struct TextSection {
  int number = 0;      // order in the file, from 1
  std::string name;    // "[" to the first "]", brackets included, at most 80
  int first_line = 0;  // the header line
  int last_line = 0;   // the line before the next header, or the file's last line
};

struct TextFileBuffer {
  std::vector<std::string> lines;     // line n is lines[n - 1]
  std::vector<TextSection> sections;  // in file order
  int prologue_end = 0;               // the last line before the first header
  /// The last examine stopped because the file did not fit in memory: the
  /// model is empty, and the file must never be saved from it.
  bool did_not_fit = false;
  int64_t taken_bytes = 0;  // memory the lines and sections hold

  int LineCount() const { return static_cast<int>(lines.size()); }
};

extern TextFileBuffer TextFile;

enum class BackupMode : uint8_t { kSequential, kBak };

/// The three system files.
enum class SystemFile : uint8_t { kConfigSys, kAutoexecBat, kWinIni };

/// The system file state beyond the record the engine reads.
struct SystemFileState {
  bool PathConfirmationOn = true;  // NOSYSFILECONFIRMATION clears it
  bool ConfigSysConfirmed = false;
  bool AutoexecBatConfirmed = false;
  bool WinIniConfirmed = false;
  BackupMode Backup = BackupMode::kSequential;
  /// Other text files backed up in this run (full paths, upper case): a
  /// second block on the same file keeps the first backup, of the original.
  std::set<std::string> BackedUpFiles;
  uint16_t TemporaryCounter = 0;  // the next name tried for a temporary file
};

extern SystemFileState SysFiles;

/// Forgets the file held and puts the system file state back as at start.
void ResetTextFiles();

/// The start-up names: the boot drive's root CONFIG.SYS and AUTOEXEC.BAT,
/// and WIN.INI.
void SetSystemFileNames(char boot_drive);

// ---- the system files' record -----------------------------------------------

std::string& SystemFileName(SystemFile file);
bool& SystemFileModified(SystemFile file);
bool& SystemFileBackupMade(SystemFile file);
std::string& SystemFileBackupName(SystemFile file);
bool& SystemFileConfirmed(SystemFile file);
/// The system file whose current name the path contains (upper-cased, blanks
/// normalised); checked in the order AUTOEXEC.BAT, CONFIG.SYS, WIN.INI.
std::optional<SystemFile> SystemFileOfPath(std::string_view path);

// ---- loading and forgetting ---------------------------------------------------

/// Loads the file at `path` into the model (the path confirmation first when
/// it names a system file not yet confirmed). Afterwards the model holds the
/// file, or is empty when it does not exist or did not fit in memory
/// (TextFile.did_not_fit). Returns the path the file was loaded from (the
/// one the user confirmed). File errors are fatal.
std::string ExamineTextFile(std::string path);
void ForgetTextFile();

// ---- lines and sections ----------------------------------------------------------

/// Inserts the text before line 1 ('B'), after the last line ('E') or as
/// line n ('L', 1 to the count + 1). Another code, or a 401st line, ends the
/// installation with its notice.
void InsertTextLine(std::string_view text, char code, int n);
/// Removes line n (1 to the count); a line above the count is fatal.
void DeleteTextLine(int n);
/// Gives line n (1 to the count) a new text.
void ReplaceTextLine(int n, std::string text);
/// The last section whose name equals `name` (case ignored); none for "[]".
std::optional<size_t> FindSection(std::string_view name);
/// The section name of a header line ("[386Enh]"), or none.
std::optional<std::string> IsSectionHeader(std::string_view line);

// ---- searches -------------------------------------------------------------------

/// The search words of a key "(a,b,c)".
struct SearchKey {
  std::string a, b, c;
};
SearchKey ParseSearchKey(std::string_view key);
bool LineMatches(std::string_view line, const SearchKey& key, bool include_disabled);

/// The queries of the assignment forms and conditions.
int32_t TextLineCount();
std::string LineText(int32_t n);
std::string LastLineWith(std::string_view key, bool include_disabled);
int32_t LastLineNumberWith(std::string_view key, bool include_disabled);
int32_t LastPathLineNumber();
std::string SettingFor(std::string_view name);

// ---- PATH, FILES= and BUFFERS= --------------------------------------------------------

struct PathLine {
  std::string prefix;  // "SET PATH=", "PATH ", ... at most 12 characters
  std::string value;
};
/// The prefix and value of a PATH line; none for any other line.
std::optional<PathLine> SplitPathLine(std::string_view line);
/// The value with the component added at the beginning or the end; none
/// when the value holds it already.
std::optional<std::string> AddPathComponent(std::string_view value, std::string_view component,
                                            bool at_end);
bool IsFilesLine(std::string_view line);
bool IsBuffersLine(std::string_view line);
/// Raises the value after "=" to `wanted` when it is below it; the whole run
/// of digits is the value, so a setting is never lowered. False when the line
/// has no digits after its "="; `changed` tells whether the line changed.
bool RaiseSettingValue(std::string& line, int32_t wanted, bool& changed);

// ---- saving ------------------------------------------------------------------------

/// The backup's full path: the file's directory and name up to its first
/// dot, with ".BAK", or the first free of ".01" to ".999". None when every
/// sequential name is taken.
std::optional<std::string> BackupFileName(std::string_view path);
/// The file name part of a path (after the last backslash or colon).
std::string FileNamePart(std::string_view path);

/// Writes the model to `path` when `modified`: first the backup copy (when
/// the option is on, none was made yet and the file exists; its file name
/// goes to `backup_name`), then the new text into a temporary file beside
/// it, which takes the file's place only once it is complete. Forgets the
/// model in any case.
void SaveTextFile(const std::string& path, bool modified, bool& backup_made, bool backup_option,
                  std::string& backup_name);

/// Fills the engine's text file queries with this model's answers.
void ConnectTextFileQueries();

}  // namespace sysfiles
