// The command processor's input and output, its environment and the paths
// it shows. Every file call goes through the DOS file layer, so no command
// reaches outside the drives.
#include <algorithm>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/console.h"
#include "platform/dos_outcome.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/profile.h"

namespace platform::child::command {

namespace {

// The console expands a tab to the next column of 8 within the window.
void ConsoleOut(std::string_view text) {
  std::string expanded;
  for (char c : text) {
    if (c != '\t') {
      expanded += c;
      continue;
    }
    // Text before the tab has to reach the console first, because WhereX is then asked for the
    // column where that text ended.
    ConsoleWrite(expanded);
    expanded.clear();
    const int column = WhereX();
    // Columns count from 1. At column 4 this writes 8 - 3 = 5 blanks and the text goes on at
    // column 9; at column 9 it writes a full 8.
    ConsoleWrite(std::string(static_cast<size_t>(8 - (column - 1) % 8), ' '));
  }
  ConsoleWrite(expanded);
}

}  // namespace

void Out(Processor& p, std::string_view text) {
  if (p.streams.out < 0) {
    ConsoleOut(text);
    return;
  }
  DosWrite(p.streams.out, text.data(), static_cast<uint32_t>(text.size()));
  TakeDosOutcome();
}

void OutLine(Processor& p, std::string_view text) {
  Out(p, text);
  Out(p, "\r\n");
}

void Say(std::string_view text) {
  ConsoleOut(text);
  ConsoleWrite("\r\n");
}

uint16_t ReadCommandKey() {
  // The destructor puts the flag back after ReadKeyOrRestart has its key, whichever way the
  // function is left, so break handling elsewhere keeps its earlier setting.
  struct Restore {
    bool before;
    ~Restore() { Keyboard.break_is_key = before; }
  } restore{Keyboard.break_is_key};
  Keyboard.break_is_key = true;
  return ReadKeyOrRestart();
}

uint16_t ReadInputKey(Processor& p) {
  if (p.streams.in < 0) return ReadCommandKey();
  char c = 0;
  // At the end of a redirected input the command reads Ctrl-Z, as DOS's
  // end of a file.
  if (DosRead(p.streams.in, &c, 1) != 1) {
    // A failed read counts as the end of the input too.
    TakeDosOutcome();
    return 0x1A;
  }
  // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 is returned as 0x00E9, not
  // 0xFFE9.
  return static_cast<uint8_t>(c);
}

void PauseForKey(Processor& p) {
  ConsoleWrite("Press any key to continue . . .");
  FlushKeys();
  // With redirected input this uses up one byte of the file instead of waiting for the keyboard.
  ReadInputKey(p);
  ConsoleWrite("\r\n");
}

bool AskYesNo(Processor& p, std::string_view question) {
  for (;;) {
    ConsoleWrite(question);
    const uint16_t key = ReadInputKey(p);
    const char c = common::AsciiUpper(static_cast<char>(key & 0xFF));
    if (c == 'Y' || c == 'N') {
      ConsoleWrite(std::string(1, c));
      ConsoleWrite("\r\n");
      return c == 'Y';
    }
    ConsoleWrite("\r\n");
    // Each further read would give 0x1A again, so without this exit the question would repeat
    // forever. It counts as No.
    if (key == 0x1A) return false;  // a redirected input that ran out
  }
}

namespace {

std::string_view CriticalText(uint8_t code) {
  switch (code) {
    case kCritWriteProtect:
      return "Write protect error";
    case kCritNotReady:
      return "Not ready";
    case kCritDataError:
      return "Data error";
    case kCritSeekError:
      return "Seek error";
    case kCritUnknownMedia:
      return "Unknown media type";
    case kCritSectorNotFound:
      return "Sector not found";
    case kCritWriteFault:
      return "Write fault error";
    case kCritReadFault:
      return "Read fault error";
    default:
      return "General failure";
  }
}

}  // namespace

DiskAnswer AskAboutDiskError(Processor& p, const DosOutcome& outcome, bool writing) {
  // The outcome numbers drives from 0: 0 is A, 2 is C.
  const char drive = static_cast<char>('A' + outcome.critical.drive);
  const bool write_error = writing || IsWriteCriticalCode(outcome.critical.code);
  ConsoleWrite("\r\n" + std::string(CriticalText(outcome.critical.code)) +
               (write_error ? " writing drive " : " reading drive ") + drive + "\r\n");
  for (;;) {
    ConsoleWrite("Abort, Retry, Fail?");
    FlushKeys();
    // Read from the keyboard even when the command's input is redirected, so bytes of that file
    // cannot answer.
    const uint16_t key = ReadCommandKey();
    const char c = common::AsciiUpper(static_cast<char>(key & 0xFF));
    if (c == 'A' || c == 'R' || c == 'F') {
      ConsoleWrite(std::string(1, c) + "\r\n");
      if (c == 'R') return DiskAnswer::kRetry;
      if (c == 'F') return DiskAnswer::kFail;
      // This destroys the BatchFile objects, so a reference into p.batches held across this call
      // is no longer valid.
      p.batches.clear();
      return DiskAnswer::kAbort;
    }
    ConsoleWrite("\r\n");
  }
}

// ---- the environment ----

std::string EnvValue(const Processor& p, std::string_view name) {
  const std::string upper = common::AsciiUpperCase(name);
  for (const auto& [key, value] : p.environment)
    if (key == upper) return value;
  // Empty means the variable is not set; SetEnv removes a variable rather than storing an empty
  // value.
  return {};
}

bool SetEnv(Processor& p, std::string_view name, std::string_view value) {
  const std::string upper = common::UpperCase(name);
  // The change is made on a copy, so a refused one leaves the processor's environment as it was.
  Environment changed = p.environment;
  auto it = std::find_if(changed.begin(), changed.end(),
                         [&](const auto& entry) { return entry.first == upper; });
  if (value.empty()) {
    if (it != changed.end()) changed.erase(it);
  } else if (it != changed.end()) {
    it->second = std::string(value);
  } else {
    changed.emplace_back(upper, std::string(value));
  }
  size_t bytes = 1;  // the empty string that ends the block
  for (const auto& [key, text] : changed) bytes += key.size() + 1 + text.size() + 1;
  // The block may always grow to 160 bytes, however small the profile's size; exactly the limit
  // still fits.
  if (bytes > std::max<size_t>(Profile.environment_size, 160)) return false;
  p.environment = std::move(changed);
  return true;
}

// ---- paths ----

char DriveOfPath(std::string_view path) {
  // The character before the colon is not checked to be a letter, so callers that need a real
  // drive ask DriveIsValid.
  if (path.size() >= 2 && path[1] == ':') return common::AsciiUpper(path[0]);
  return DosGetCurrentDrive();
}

bool DriveIsValid(char letter) {
  return letter >= 'A' && letter <= 'Z' && IsDriveMapped(letter);
}

std::string FullPath(std::string_view path) {
  const char drive = DriveOfPath(path);
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  // The names work as a stack: the current directory's first, then the path's own. With DOS\SUB
  // current on C, "C:..\X\.\y" drops SUB, adds X, skips "." and adds Y, giving C:\DOS\X\Y.
  std::vector<std::string> names;
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) {
    std::string current;
    // Only a letter gives a usable drive number; for anything else the path is resolved from the
    // root.
    if (drive >= 'A' && drive <= 'Z')
      DosGetCurrentDir(static_cast<uint8_t>(drive - 'A' + 1), current);
    std::string part;
    // The added backslash closes the last name. A root's empty directory yields no names, as empty
    // parts are skipped.
    for (char c : current + "\\") {
      if (c == '\\') {
        if (!part.empty()) names.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
  }
  std::string part;
  auto take = [&] {
    if (part == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.push_back(common::UpperCase(part));
    }
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      take();
    } else {
      part += c;
    }
  }
  // The last name has no separator after it, so it is taken here.
  take();
  std::string full(1, drive);
  full += ":\\";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) full += '\\';
    full += names[i];
  }
  return full;
}

std::string DirectoryOf(const std::string& full) {
  const size_t slash = full.rfind('\\');
  if (slash == std::string::npos) return full;
  // The root keeps its backslash: C:\X gives C:\, while C:\DIR\X gives C:\DIR.
  if (slash <= 2) return full.substr(0, 3);
  return full.substr(0, slash);
}

std::string NameOf(const std::string& full) {
  const size_t slash = full.rfind('\\');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '\\') return dir + std::string(name);
  return dir + "\\" + std::string(name);
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool IsDirectory(std::string_view path) {
  const std::string full = FullPath(path);
  if (!DriveIsValid(full[0])) return false;
  // FullPath gives three characters only for a root, which has no entry whose attributes could be
  // read; whether the drive answers decides instead.
  if (full.size() == 3) {
    DriveSpace space;
    const bool ready = DosGetFreeSpace(static_cast<uint8_t>(full[0] - 'A' + 1), space);
    TakeDosOutcome();
    return ready;
  }
  uint8_t attributes = 0;
  const bool found = DosGetAttributes(full, attributes);
  // A failed lookup is simply a "no" here, so its outcome is taken rather than left behind.
  TakeDosOutcome();
  return found && (attributes & kAttrDirectory) != 0;
}

bool FileExists(std::string_view path) {
  if (HasWildcards(path)) return !MatchingFiles(path).empty();
  uint8_t attributes = 0;
  // Device names are ruled out first, so a name such as NUL is not reported as a file.
  const bool found = !DosIsDeviceName(path) && DosGetAttributes(path, attributes);
  TakeDosOutcome();
  return found && (attributes & kAttrDirectory) == 0;
}

std::string CurrentPathText() {
  const char drive = DosGetCurrentDrive();
  std::string dir;
  DosGetCurrentDir(static_cast<uint8_t>(drive - 'A' + 1), dir);
  return std::string(1, drive) + ":\\" + dir;
}

std::vector<std::string> MatchingFiles(std::string_view pattern) {
  std::vector<std::string> files;
  const std::string full = FullPath(pattern);
  const std::string dir = DirectoryOf(full);
  SearchRecord record;
  for (bool found = DosFindFirst(full, 0, record); found; found = DosFindNext(record))
    files.push_back(JoinPath(dir, record.name));
  // The loop ends only when a search call fails, so there is an outcome to take even after a
  // successful listing.
  TakeDosOutcome();
  return files;
}

namespace {

// The name and extension of a name in the 11 characters of a directory
// entry, "*" filled out with "?".
std::string FcbForm(std::string_view name) {
  std::string fcb(11, ' ');
  const size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0, at = start; i < part.size() && at < start + width; ++i) {
      if (part[i] == '*') {
        while (at < start + width) fcb[at++] = '?';
        break;
      }
      fcb[at++] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return fcb;
}

}  // namespace

std::string WildcardTarget(std::string_view pattern, std::string_view name) {
  const std::string target = FcbForm(pattern);
  const std::string source = FcbForm(name);
  std::string fcb(11, ' ');
  for (size_t i = 0; i < 11; ++i) fcb[i] = target[i] == '?' ? source[i] : target[i];
  auto part = [&](size_t start, size_t width) {
    std::string text = fcb.substr(start, width);
    // Blanks are the padding of the fixed fields, including those a "?" copied from a shorter
    // source name.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  std::string result = part(0, 8);
  const std::string extension = part(8, 3);
  // A pattern without an extension leaves none in the result, not even the dot: "*" on LETTER.TXT
  // gives LETTER.
  if (!extension.empty()) result += "." + extension;
  return result;
}

}  // namespace platform::child::command
