// The internal commands of the command processor, but COPY and those of
// batch files: their syntax, messages and effects as DOS users know them.
#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/profile.h"

namespace platform::child::command {

namespace {

// SplitWords and the tail trimming below share this set. "/" and "+" are left out on purpose: they
// start or form words of their own and must survive the split.
bool IsWordDelimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

std::string_view SkipDelimiters(std::string_view tail) {
  while (!tail.empty() && IsWordDelimiter(tail.front())) tail.remove_prefix(1);
  return tail;
}

// Since "=" counts as a delimiter, "PROMPT $P" and "PROMPT=$P" leave the same text. Not fit for a
// command to which a leading ";" or "=" means something; DoPath does its own trimming for that
// reason.
std::string TrimmedTail(std::string_view tail) {
  return common::TrimBlanks(SkipDelimiters(tail));
}

// A command line sorted into two lists, each in the order typed. Where a switch stood among the
// words is lost, so "/P A.TXT" and "A.TXT /P" look the same to a command.
struct Arguments {
  std::vector<std::string> words;
  std::vector<std::string> switches;  // upper case, without the "/"
};

// A command that takes no switches says so of the first one.
bool RefuseSwitches(const Arguments& arguments) {
  if (arguments.switches.empty()) return false;
  Say(std::string(kInvalidSwitch) + " - /" + arguments.switches.front());
  return true;
}

// A command given more words than it takes says so of the first one too many.
bool RefuseExtraWords(const Arguments& arguments, size_t most) {
  // The index counts from zero, so words[most] is the first surplus word: with most 1 and the
  // words A, B and C, the message names B.
  if (arguments.words.size() <= most) return false;
  Say(std::string(kTooManyParameters) + " - " + arguments.words[most]);
  return true;
}

// A command that needs a word and got none.
bool RefuseNoWords(const Arguments& arguments) {
  if (!arguments.words.empty()) return false;
  Say(kRequiredParameter);
  return true;
}

// A path on a drive the machine does not have.
bool RefuseInvalidDrive(std::string_view path) {
  if (DriveIsValid(DriveOfPath(path))) return false;
  Say(kInvalidDrive);
  return true;
}

// Relies on SplitWords breaking before every "/": "A.TXT/P" arrives as "A.TXT" and "/P". A lone
// "/" is dropped, so a stored switch has at least one character, and ParseDirSwitch can read
// text[0] without a length check.
Arguments ParseArguments(std::string_view tail) {
  Arguments arguments;
  for (const std::string& word : SplitWords(tail)) {
    if (word.size() > 1 && word[0] == '/') {
      arguments.switches.push_back(common::UpperCase(word.substr(1)));
    } else if (word != "/") {
      arguments.words.push_back(word);
    }
  }
  return arguments;
}

// Drives count from 1 here: A is 1, C is 3. The letter must already be upper case.
uint8_t DriveNumber(char letter) {
  return static_cast<uint8_t>(letter - 'A' + 1);
}

// A failed label search is not told apart from a disk without a label: the outcome is taken and
// dropped, and an empty label gives the "no label" line. Callers run DriveReady first, so an
// unreadable disk has been dealt with by then.
std::string VolumeLine(char drive) {
  std::string label;
  DosGetVolumeLabel(drive, label);
  TakeDosOutcome();
  // A label search gives "INSTALLD.SK1" for a label with a dot in it.
  label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
  if (label.empty()) return std::string(" Volume in drive ") + drive + " has no label";
  return std::string(" Volume in drive ") + drive + " is " + label;
}

// Whether the drive's medium can be read, asking Abort, Retry, Fail while
// it cannot.
bool DriveReady(Processor& p, char drive) {
  // Asking for the free space serves as the probe; the figure itself is thrown away. The loop goes
  // round again only when the user answers Retry.
  for (;;) {
    DriveSpace space;
    const bool ready = DosGetFreeSpace(DriveNumber(drive), space);
    const DosOutcome outcome = TakeDosOutcome();
    if (ready) return true;
    // A failure that is no critical error raises no question and prints nothing here; the command
    // just ends.
    if (!outcome.critical.occurred) return false;
    if (AskAboutDiskError(p, outcome, false) != DiskAnswer::kRetry) return false;
  }
}

// Asks without the retry dialogue, as DoDir has been through DriveReady for the same drive before
// it gets here.
uint64_t FreeBytes(char drive) {
  DriveSpace space;
  DosGetFreeSpace(DriveNumber(drive), space);
  TakeDosOutcome();
  return space.free_bytes();
}

// ---- DIR ----

struct DirOptions {
  bool wide = false;
  bool pause = false;
  // Without /A, directories show but hidden and system files do not. The mask decides what the
  // search returns at all; the two fields below then filter what came back.
  uint8_t mask = kAttrDirectory;  // which special entries show
  uint8_t required = 0;           // bits an entry must have (/A:H)
  uint8_t refused = 0;            // bits it must not have (/A:-H)
  bool bare = false;
};

// Returns false for a switch it does not know, but settings made before the bad letter stay: "AHX"
// has already required the hidden bit when X fails. DoDir stops on false for typed switches and
// ignores it for those from DIRCMD.
bool ParseDirSwitch(const std::string& text, DirOptions& options) {
  if (text == "W") {
    options.wide = true;
  } else if (text == "P") {
    options.pause = true;
  } else if (text == "B") {
    options.bare = true;
  } else if (text[0] == 'A') {
    // The mask must widen first, or the search would never return the hidden and system entries
    // that the letters ask for. A plain /A names no letter and so adds no filter.
    options.mask = kAttrDirectory | kAttrHidden | kAttrSystem;
    std::string_view rest = std::string_view(text).substr(1);
    // The colon is optional: /AH and /A:H mean the same.
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    bool negate = false;
    for (char c : rest) {
      uint8_t bit = 0;
      switch (c) {
        case '-':
          negate = true;
          continue;
        case 'D':
          bit = kAttrDirectory;
          break;
        case 'H':
          bit = kAttrHidden;
          break;
        case 'S':
          bit = kAttrSystem;
          break;
        case 'R':
          bit = kAttrReadOnly;
          break;
        case 'A':
          bit = kAttrArchive;
          break;
        default:
          return false;
      }
      (negate ? options.refused : options.required) |= bit;
      // A minus holds for one letter only: "/A:-HS" refuses hidden entries and requires system
      // ones.
      negate = false;
    }
  } else if (text[0] == 'O' || text[0] == 'S' || text[0] == 'L') {
    // Order, subdirectories and lower case are taken and not followed.
  } else {
    return false;
  }
  return true;
}

// What DIR lists for a word: a directory lists all its entries, a name
// without extension all its extensions.
std::string DirPattern(const std::string& word) {
  // The cases run from the most specific down. Nothing typed means the current directory, and "B:"
  // the current directory of B. A directory must be recognised before extensions are filled in, or
  // "DOS" would turn into the file pattern "DOS.*".
  if (word.empty()) return FullPath("*.*");
  if (word.size() == 2 && word[1] == ':') return FullPath(word + "*.*");
  if (!HasWildcards(word) && IsDirectory(word)) return JoinPath(FullPath(word), "*.*");
  std::string full = FullPath(word);
  std::string name = NameOf(full);
  if (name.empty()) return JoinPath(full, "*.*");
  // ".TXT" becomes "*.TXT". The next step then finds a dot and leaves it alone, while "README" has
  // none and becomes "README.*".
  if (name.front() == '.') name = "*" + name;
  if (name.find('.') == std::string::npos) name += ".*";
  return JoinPath(DirectoryOf(full), name);
}

// A DOS date packs the day into the low 5 bits, the month into the next 4 and the years since 1980
// above them. 0x1A6A holds 13, 3 and 10 and prints as "03-10-93". The remainder by 100 makes the
// year 2000 "00" instead of "100".
std::string DateText(uint16_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", (date >> 5) & 15u, date & 31u,
                ((date >> 9) + 80u) % 100u);
  return text;
}

// A DOS time has the hour in the top 5 bits and the minute in the next 6; the seconds below them
// are not shown. 0x68A0 is 13:05 and prints as " 1:05p".
std::string TimeText(uint16_t time) {
  unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 63u;
  // Has to be settled before the hour is reduced to twelve, or 13 would already be 1 and count as
  // morning.
  const char half = hour >= 12 ? 'p' : 'a';
  hour %= 12;
  // Midnight and noon both reduce to 0 and are written as 12, giving "12:00a" and "12:00p".
  if (hour == 0) hour = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2u:%02u%c", hour, minute, half);
  return text;
}

// Name and extension go in columns of 8 and 3. "." and ".." are kept whole, since splitting at
// their first dot would leave the name column empty. In both formats 15 characters lie between the
// extension and the date, so directories and files line up; change one format and the other must
// follow.
std::string DirLine(const SearchRecord::Entry& entry) {
  std::string base = entry.name;
  std::string extension;
  if (const size_t dot = entry.name.find('.');
      dot != std::string::npos && entry.name != "." && entry.name != "..") {
    base = entry.name.substr(0, dot);
    extension = entry.name.substr(dot + 1);
  }
  char text[96];
  if ((entry.attr & kAttrDirectory) != 0) {
    std::snprintf(text, sizeof text, "%-8s %-3s <DIR>         %s  %s", base.c_str(),
                  extension.c_str(), DateText(entry.date).c_str(), TimeText(entry.time).c_str());
  } else {
    std::snprintf(text, sizeof text, "%-8s %-3s%14s %s  %s", base.c_str(), extension.c_str(),
                  common::GroupThousands(entry.size).c_str(), DateText(entry.date).c_str(),
                  TimeText(entry.time).c_str());
  }
  return text;
}

// An 8.3 name has at most 12 characters, 14 with the brackets, so the 16 columns DoDir gives it
// still leave a gap before the next name.
std::string WideName(const SearchRecord::Entry& entry) {
  if ((entry.attr & kAttrDirectory) != 0) return "[" + entry.name + "]";
  return entry.name;
}

// DIRCMD is read before the typed switches, and both fill the same options, so typed switches add
// to the user's usual ones.
void DoDir(Processor& p, std::string_view tail) {
  const Arguments arguments = ParseArguments(tail);
  DirOptions options;
  // DIRCMD holds switches the user always wants.
  for (const std::string& word : ParseArguments(EnvValue(p, "DIRCMD")).switches)
    ParseDirSwitch(word, options);
  for (const std::string& word : arguments.switches) {
    if (!ParseDirSwitch(word, options)) {
      Say(std::string(kInvalidSwitch) + " - /" + word);
      return;
    }
  }
  if (RefuseExtraWords(arguments, 1)) return;
  const std::string word = arguments.words.empty() ? std::string() : arguments.words[0];
  const char drive = DriveOfPath(word);
  if (!DriveIsValid(drive)) {
    Say(kInvalidDrive);
    return;
  }
  // Comes before the search so that an unreadable disk raises the question instead of passing for
  // an empty directory.
  if (!DriveReady(p, drive)) return;
  const std::string pattern = DirPattern(word);
  // The whole directory is read before anything is printed, so no search is left half done while
  // /P waits for a key.
  std::vector<SearchRecord::Entry> entries;
  SearchRecord record;
  for (bool found = DosFindFirst(pattern, options.mask, record); found;
       found = DosFindNext(record)) {
    const uint8_t attr = record.attr;
    // An entry needs all the required bits but falls out on a single refused one. With /A:HS, a
    // file that is hidden but not system fails the first test.
    if ((attr & options.required) != options.required || (attr & options.refused) != 0) continue;
    entries.push_back({record.name, attr, record.size, record.time, record.date});
  }
  TakeDosOutcome();
  // One row less than the window: a height of 25 pauses after 24 lines. The lower bound of 2 keeps
  // a tiny window from stopping at every line.
  const int page = std::max(GetTextWindow().height() - 1, 2);
  int lines = 0;
  // Listing lines go through here so that /P can count them. A handle of 0 or more in
  // p.streams.out means redirected output, and that is never paused, as nobody is watching it page
  // by page.
  auto line = [&](std::string_view text) {
    OutLine(p, text);
    if (options.pause && p.streams.out < 0 && ++lines >= page) {
      PauseForKey(p);
      lines = 0;
    }
  };
  if (!options.bare) {
    line(VolumeLine(drive));
    line(" Directory of " + DirectoryOf(pattern));
    line("");
  }
  if (entries.empty()) {
    if (options.bare) {
      Say(kFileNotFound);
    } else {
      line(kFileNotFound);
    }
    return;
  }
  uint64_t bytes = 0;
  size_t files = 0;
  std::string row;
  size_t in_row = 0;
  for (const SearchRecord::Entry& entry : entries) {
    if ((entry.attr & kAttrDirectory) == 0) {
      ++files;
      bytes += entry.size;
    }
    if (options.bare) {
      if (entry.name != "." && entry.name != "..") line(entry.name);
    } else if (options.wide) {
      // Five names of 16 columns fill 80. The padding of the last one is trimmed off before the
      // row is written.
      std::string name = WideName(entry);
      name.resize(16, ' ');
      row += name;
      if (++in_row == 5) {
        line(common::TrimBlanks(row));
        row.clear();
        in_row = 0;
      }
    } else {
      line(DirLine(entry));
    }
  }
  // /B ends here, without totals.
  if (options.bare) return;
  // Writes the last row when it holds fewer than five names.
  if (in_row > 0) line(common::TrimBlanks(row));
  const uint64_t free_bytes = FreeBytes(drive);
  char text[96];
  // Before DOS 5 the count takes in every entry listed, directories included, and no total of
  // bytes is given. A listing of ".", ".." and two files says 4 here, but 2 in the later form.
  if (DosVersionNumber() < 500) {
    std::snprintf(text, sizeof text, "%9zu File(s) %10llu bytes free", entries.size(),
                  static_cast<unsigned long long>(free_bytes));
    line(text);
    return;
  }
  std::snprintf(text, sizeof text, "%9zu file(s) %14s bytes", files,
                common::GroupThousands(static_cast<int64_t>(bytes)).c_str());
  line(text);
  // The free figure lines up under the total above it.
  const std::string figure = common::GroupThousands(static_cast<int64_t>(free_bytes));
  // The total line puts its figure's last digit in column 32: 9 for the count, a blank, 7 for
  // "file(s)", a blank and 14 for the bytes. A free figure of "1,213,952" has 9 characters and
  // gets 23 blanks. The subtraction is done in int because an unsigned one would wrap for a figure
  // longer than 32.
  const std::string free_line =
      std::string(static_cast<size_t>(std::max<int>(1, 32 - static_cast<int>(figure.size()))),
                  ' ') +
      figure + " bytes free";
  line(free_line);
}

// ---- directories ----

void DoCd(Processor& p, std::string_view tail) {
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  // No word, or a drive alone, asks for the current directory instead of changing it. "CD B:"
  // prints the directory of B and does not switch to that drive.
  if (arguments.words.empty() || (arguments.words[0].size() == 2 && arguments.words[0][1] == ':')) {
    const char drive =
        arguments.words.empty() ? DosGetCurrentDrive() : common::AsciiUpper(arguments.words[0][0]);
    if (!DriveIsValid(drive)) {
      Say(kInvalidDrive);
      return;
    }
    std::string dir;
    DosGetCurrentDir(DriveNumber(drive), dir);
    // The directory comes without drive or leading backslash, so both are put in front; for the
    // root, dir is empty and "C:\" remains.
    OutLine(p, std::string(1, drive) + ":\\" + dir);
    return;
  }
  if (RefuseExtraWords(arguments, 1)) return;
  const std::string& word = arguments.words[0];
  if (RefuseInvalidDrive(word)) return;
  // A name with wildcards is refused before DOS is asked to change to it.
  if (HasWildcards(word) || !DosChangeDir(word)) Say(kInvalidDirectory);
  TakeDosOutcome();
}

void DoMd(Processor& p, std::string_view tail) {
  (void)p;
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  if (RefuseNoWords(arguments)) return;
  // Each word is a directory to make. One that cannot be made is reported and the next still
  // tried, whereas an invalid drive ends the command.
  for (const std::string& word : arguments.words) {
    if (RefuseInvalidDrive(word)) return;
    if (HasWildcards(word) || !DosMakeDir(word)) Say("Unable to create directory");
    TakeDosOutcome();
  }
}

void DoRd(Processor& p, std::string_view tail) {
  (void)p;
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  if (RefuseNoWords(arguments)) return;
  const std::string& word = arguments.words[0];
  if (RefuseInvalidDrive(word)) return;
  // The current directory of its drive cannot go.
  const std::string full = FullPath(word);
  std::string current;
  // Asks about the drive in the path, which need not be the current one. With C: in DOS\TMP, "RD
  // TMP" expands to "C:\DOS\TMP", equal to the text built below, and is refused.
  DosGetCurrentDir(DriveNumber(full[0]), current);
  if (full == std::string(1, full[0]) + ":\\" + current) {
    Say("Attempt to remove current directory - " + word);
    return;
  }
  if (HasWildcards(word) || !DosRemoveDir(word))
    Say("Invalid path, not directory,\r\nor directory not empty");
  TakeDosOutcome();
}

// ---- files ----

void DoDel(Processor& p, std::string_view tail) {
  const Arguments arguments = ParseArguments(tail);
  if (RefuseNoWords(arguments)) return;
  if (RefuseExtraWords(arguments, 1)) return;
  bool ask_each = false;
  for (const std::string& word : arguments.switches) {
    if (word != "P") {
      Say(std::string(kInvalidSwitch) + " - /" + word);
      return;
    }
    ask_each = true;
  }
  // A copy, because a directory's name is replaced by a pattern below.
  std::string pattern = arguments.words[0];
  if (RefuseInvalidDrive(pattern)) return;
  // A directory's name erases the files in it.
  if (!HasWildcards(pattern) && IsDirectory(pattern)) pattern = JoinPath(FullPath(pattern), "*.*");
  const std::string name = NameOf(FullPath(pattern));
  // The question depends on the finished pattern, so "DEL TEMP" for a directory asks just as "DEL
  // TEMP\*.*" does. Stars and question marks are two spellings of "everything", and both are
  // checked. /P skips this question since it asks about each file anyway.
  if (!ask_each && (name == "*.*" || name == "????????.???") &&
      !AskYesNo(p, "All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
    return;
  // The names are collected before the first one is erased, so erasing cannot disturb the search
  // that finds them.
  const std::vector<std::string> files = MatchingFiles(pattern);
  if (files.empty()) {
    Say(kFileNotFound);
    return;
  }
  for (const std::string& file : files) {
    if (ask_each && !AskYesNo(p, file + ",    Delete (Y/N)?")) continue;
    // A file that cannot be erased is reported, and the rest are still tried.
    if (!DosErase(file)) Say(kAccessDenied);
    TakeDosOutcome();
  }
}

void DoRen(Processor& p, std::string_view tail) {
  (void)p;
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  if (arguments.words.size() < 2) {
    Say(kRequiredParameter);
    return;
  }
  if (RefuseExtraWords(arguments, 2)) return;
  const std::string& source = arguments.words[0];
  const std::string& target = arguments.words[1];
  if (RefuseInvalidDrive(source)) return;
  // The new name is a name in the same directory, never a path.
  if (target.find_first_of("\\/:") != std::string::npos) {
    Say("Invalid parameter");
    return;
  }
  // Collected in full before the first rename, so a file under its new name cannot turn up in the
  // search and be renamed again.
  const std::vector<std::string> files = MatchingFiles(source);
  // No match counts as a failure. However many renames fail, one message at the end covers them
  // all, and the others still take effect.
  bool failed = files.empty();
  for (const std::string& file : files) {
    // The target is a pattern applied to each old name in turn, so one command can rename many
    // files; the directory is taken from the file found.
    const std::string name = WildcardTarget(target, NameOf(file));
    if (!DosRenameFile(file, JoinPath(DirectoryOf(file), name))) failed = true;
    TakeDosOutcome();
  }
  if (failed) Say("Duplicate file name or file not found");
}

void DoType(Processor& p, std::string_view tail) {
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  if (RefuseNoWords(arguments)) return;
  if (RefuseExtraWords(arguments, 1)) return;
  const std::string& name = arguments.words[0];
  if (RefuseInvalidDrive(name)) return;
  if (HasWildcards(name)) {
    Say("Invalid filename or file not found");
    return;
  }
  int handle = -1;
  // Goes round again only for Retry after a critical error. Other failures to open get the "not
  // found" message, and every return in this loop happens with no file open.
  for (;;) {
    handle = DosOpen(name, OpenMode::kRead);
    const DosOutcome outcome = TakeDosOutcome();
    if (handle >= 0) break;
    if (!outcome.critical.occurred) {
      Say(std::string(kFileNotFound) + " - " + name);
      return;
    }
    if (AskAboutDiskError(p, outcome, false) != DiskAnswer::kRetry) return;
  }
  char buffer[4096];
  bool ended = false;
  while (!ended) {
    const uint32_t n = DosRead(handle, buffer, sizeof buffer);
    if (n == 0) break;
    std::string_view text(buffer, n);
    // A text file ends at its Ctrl-Z.
    if (const size_t end = text.find('\x1A'); end != std::string_view::npos) {
      // With "abc", Ctrl-Z and "xyz" in the buffer, "abc" is written and reading stops, even if
      // the file goes on.
      text = text.substr(0, end);
      ended = true;
    }
    Out(p, text);
  }
  // Both ways out of the read loop, the end of the data and Ctrl-Z, lead here, so the handle is
  // closed either way.
  DosClose(handle);
  TakeDosOutcome();
}

// ---- the console and the environment ----

void DoEcho(Processor& p, std::string_view tail) {
  // The character after ECHO is its separator; "ECHO." writes an empty line.
  const std::string word = common::UpperCase(common::TrimBlanks(tail));
  // Nothing but blanks asks for the state. "ECHO." is not blank, so it passes on to the last line,
  // where cutting off the dot leaves an empty line.
  if (tail.empty() || common::IsBlank(tail)) {
    OutLine(p, p.echo ? "ECHO is on" : "ECHO is off");
    return;
  }
  // Tested on the trimmed upper-case copy, so "echo  off" works too. "ECHO.ON" compares as ".ON"
  // and therefore prints "ON".
  if (word == "ON" || word == "OFF") {
    p.echo = word == "ON";
    return;
  }
  // Takes off exactly one character from the original tail, which keeps case and further blanks:
  // "ECHO   hi" prints two blanks and "hi".
  OutLine(p, tail.substr(1));
}

void DoSet(Processor& p, std::string_view tail) {
  const std::string text = TrimmedTail(tail);
  if (text.empty()) {
    for (const auto& [name, value] : p.environment) OutLine(p, name + "=" + value);
    return;
  }
  // The first "=" divides name and value, so "SET A=B=C" gives A the value "B=C".
  const size_t equals = text.find('=');
  // Leading equals signs are already gone from the text: "SET =X" arrives as "X" and fails for
  // having none left.
  if (equals == std::string::npos || equals == 0) {
    Say(kSyntaxError);
    return;
  }
  // Only the name is trimmed here: "SET X= 5" keeps the blank in front of the 5.
  if (!SetEnv(p, common::TrimBlanks(text.substr(0, equals)), text.substr(equals + 1)))
    Say("Out of environment space");
}

void DoPath(Processor& p, std::string_view tail) {
  // Strips one "=" or blank instead of using TrimmedTail, which would swallow a ";" as well. "PATH
  // ;" would then look like a plain PATH and show the path instead of emptying it.
  const std::string text = common::TrimBlanks(
      tail.empty() ? tail : tail.substr(tail[0] == '=' || tail[0] == ' ' ? 1 : 0));
  if (text.empty()) {
    const std::string path = EnvValue(p, "PATH");
    OutLine(p, path.empty() ? "No Path" : "PATH=" + path);
    return;
  }
  // A lone ";" stores an empty path, which a later PATH shows as "No Path".
  if (!SetEnv(p, "PATH", text == ";" ? std::string() : common::UpperCase(text)))
    Say("Out of environment space");
}

void DoPrompt(Processor& p, std::string_view tail) {
  // PROMPT without text is no query, unlike SET and PATH: it stores an empty value.
  const std::string text = TrimmedTail(tail);
  if (!SetEnv(p, "PROMPT", text)) Say("Out of environment space");
}

void DoCls(Processor& p, std::string_view) {
  if (p.streams.out >= 0) {
    Out(p, "\x1B[2J");  // what an ANSI console would clear the screen with
    return;
  }
  ClearWindow();
}

void DoVer(Processor& p, std::string_view) {
  char text[48];
  // The minor number always fills two digits, so major 5 and minor 0 print as "5.00".
  std::snprintf(text, sizeof text, "DOS Version %d.%02d", Profile.dos_major, Profile.dos_minor);
  OutLine(p);
  OutLine(p, text);
  OutLine(p);
}

void DoVol(Processor& p, std::string_view tail) {
  const Arguments arguments = ParseArguments(tail);
  if (RefuseSwitches(arguments)) return;
  const char drive =
      arguments.words.empty() ? DosGetCurrentDrive() : DriveOfPath(arguments.words[0]);
  // The word must be a drive and nothing more: "VOL C:\DOS" is refused even when C: exists.
  if (!DriveIsValid(drive) || (!arguments.words.empty() &&
                               (arguments.words[0].size() != 2 || arguments.words[0][1] != ':'))) {
    Say(kInvalidDrive);
    return;
  }
  if (!DriveReady(p, drive)) return;
  OutLine(p, VolumeLine(drive));
}

void DoExit(Processor& p, std::string_view) {
  // Nothing stops at once; the command just leaves a mark on the processor for the code that runs
  // commands to see.
  p.exit_requested = true;
}

// Does nothing, but has to be in the table so that FindInternal recognises REM and the remark is
// passed over.
void DoRem(Processor&, std::string_view) {}

void DoPause(Processor& p, std::string_view) {
  PauseForKey(p);
}

struct Entry {
  std::string_view name;
  InternalCommand command;
};

// Two names for one command share a function, as CD and CHDIR do. Names must be in upper case,
// since FindInternal compares them exactly; the array takes its size from the rows.
constexpr std::array kInternal = {
    Entry{"DIR", &DoDir},   Entry{"CD", &DoCd},         Entry{"CHDIR", &DoCd},
    Entry{"MD", &DoMd},     Entry{"MKDIR", &DoMd},      Entry{"RD", &DoRd},
    Entry{"RMDIR", &DoRd},  Entry{"COPY", &DoCopy},     Entry{"DEL", &DoDel},
    Entry{"ERASE", &DoDel}, Entry{"REN", &DoRen},       Entry{"RENAME", &DoRen},
    Entry{"TYPE", &DoType}, Entry{"ECHO", &DoEcho},     Entry{"SET", &DoSet},
    Entry{"PATH", &DoPath}, Entry{"PROMPT", &DoPrompt}, Entry{"CLS", &DoCls},
    Entry{"VER", &DoVer},   Entry{"VOL", &DoVol},       Entry{"EXIT", &DoExit},
    Entry{"REM", &DoRem},   Entry{"PAUSE", &DoPause},   Entry{"IF", &DoIf},
    Entry{"FOR", &DoFor},   Entry{"GOTO", &DoGoto},     Entry{"SHIFT", &DoShift},
    Entry{"CALL", &DoCall},
};

}  // namespace

// With kPlusIsAWord, "A+B/V" splits into "A", "+", "B" and "/V"; otherwise into "A+B" and "/V".
// Runs of delimiters yield no empty words.
std::vector<std::string> SplitWords(std::string_view tail, WordSplit split) {
  std::vector<std::string> words;
  std::string word;
  auto finish = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : tail) {
    if (IsWordDelimiter(c)) {
      finish();
    } else if (c == '+' && split == WordSplit::kPlusIsAWord) {
      finish();
      words.emplace_back("+");
    } else if (c == '/') {
      // Ends the word before it but stays as the first character of the next, which is how
      // ParseArguments tells a switch from a word.
      finish();
      word += c;
    } else {
      word += c;
    }
  }
  // The last word has no delimiter after it and would be lost without this.
  finish();
  return words;
}

// The name must come in upper case. A null result means that no internal command has this name, so
// callers must test it before calling.
InternalCommand FindInternal(std::string_view name) {
  for (const Entry& entry : kInternal)
    if (entry.name == name) return entry.command;
  return nullptr;
}

}  // namespace platform::child::command
