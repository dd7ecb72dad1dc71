// COPY: one file or many to a file or a directory, files joined with "+",
// text (/A) and binary (/B) modes, the overwrite question of /Y and /-Y,
// and the devices CON and NUL. A file is never written in place: its new
// bytes go to a new file that takes the name in one step, so the old or the
// new file stands under the name at every moment.
#include <cstdio>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/profile.h"

namespace platform::child::command {

namespace {

struct CopyFile {
  std::string name;
  bool ascii = false;
  bool mode_given = false;
};

struct CopyRequest {
  std::vector<CopyFile> sources;  // joined with "+"
  bool has_target = false;
  CopyFile target;
  int confirm = 0;  // 1: /Y, -1: /-Y, 0: as the version and COPYCMD say
};

bool ParseCopy(std::string_view tail, CopyRequest& request) {
  const std::vector<std::string> words = SplitWords(tail, WordSplit::kPlusIsAWord);
  bool ascii = false;
  bool mode_given = false;
  bool joined = true;  // the next name joins the sources
  CopyFile* last = nullptr;
  for (const std::string& item : words) {
    const std::string upper = common::UpperCase(item);
    if (upper == "/A" || upper == "/B") {
      ascii = upper == "/A";
      mode_given = true;
      if (last != nullptr) {
        last->ascii = ascii;
        last->mode_given = true;
      }
    } else if (upper == "/Y") {
      request.confirm = 1;
    } else if (upper == "/-Y") {
      request.confirm = -1;
    } else if (upper == "/V") {
      // Verifying is what every write here does anyway.
    } else if (item[0] == '/') {
      Say(std::string(kInvalidSwitch) + " - " + item);
      return false;
    } else if (item == "+") {
      joined = true;
    } else if (joined && !request.has_target) {
      request.sources.push_back({item, ascii, mode_given});
      last = &request.sources.back();
      joined = false;
    } else if (!request.has_target) {
      request.has_target = true;
      request.target = {item, ascii, mode_given};
      last = &request.target;
    } else {
      Say(std::string(kTooManyParameters) + " - " + item);
      return false;
    }
  }
  if (request.sources.empty()) {
    Say(kRequiredParameter);
    return false;
  }
  return true;
}

std::string DeviceOf(std::string_view path) {
  std::string name = NameOf(FullPath(path));
  name = name.substr(0, name.find('.'));
  return name;
}

bool IsConsole(std::string_view path) {
  return DosIsDeviceName(path) && DeviceOf(path) == "CON";
}

// Why a file could not be written, as DOS says it (a disk error is asked
// about instead).
std::string FailureText(const DosOutcome& outcome) {
  if (outcome.io_result == kRtDiskWriteError) return "Insufficient disk space";
  if (outcome.io_result == kDosPathNotFound) return "Path not found";
  if (outcome.io_result == kDosInvalidDrive) return std::string(kInvalidDrive);
  return std::string(kAccessDenied);
}

// A failed step: a disk error is kept for the question, anything else said.
bool Fails(const DosOutcome& outcome, DosOutcome& disk_error) {
  if (outcome.critical.occurred) {
    disk_error = outcome;
  } else {
    Say(FailureText(outcome));
  }
  return false;
}

// Typed lines of COPY CON: the keys, shown as typed, until Ctrl-Z (F6).
std::string ReadConsoleText(Processor& p) {
  std::string text;
  for (;;) {
    uint16_t key = ReadInputKey(p);
    if (key == FunctionKey(6)) key = 0x1A;
    if (IsExtendedKey(key)) continue;
    const char c = static_cast<char>(key & 0xFF);
    if (c == 0x1A) {
      ConsoleWrite("^Z\r\n");
      return text;
    }
    if (c == '\r') {
      ConsoleWrite("\r\n");
      text += "\r\n";
    } else if (c == '\b') {
      if (!text.empty() && text.back() != '\n') {
        text.pop_back();
        ConsoleWrite("\b \b");
      }
    } else {
      ConsoleWrite(std::string(1, c));
      text += c;
    }
  }
}

// The bytes a source gives: up to its first Ctrl-Z in text mode.
bool TryReadSource(Processor& p, const std::string& path, bool ascii, std::string& bytes,
                   uint16_t& date, uint16_t& time, DosOutcome& disk_error) {
  bytes.clear();
  if (IsConsole(path)) {
    bytes = ReadConsoleText(p);
    return true;
  }
  const int handle = DosOpen(path, OpenMode::kRead);
  DosOutcome outcome = TakeDosOutcome();
  if (handle < 0) {
    if (outcome.critical.occurred) {
      disk_error = outcome;
    } else {
      Say(std::string(kFileNotFound) + " - " + path);
    }
    return false;
  }
  DosGetFileTime(handle, date, time);
  char buffer[8192];
  while (uint32_t n = DosRead(handle, buffer, sizeof buffer)) bytes.append(buffer, n);
  outcome = TakeDosOutcome();
  DosClose(handle);
  TakeDosOutcome();
  if (outcome.critical.occurred) {
    disk_error = outcome;
    return false;
  }
  if (ascii) {
    if (const size_t end = bytes.find('\x1A'); end != std::string::npos) bytes.resize(end);
  }
  return true;
}

// A step tried again for as long as the user answers Retry to its disk error.
template <typename Step>
bool WithDiskRetries(Processor& p, bool writing, Step step) {
  for (;;) {
    DosOutcome disk_error;
    if (step(disk_error)) return true;
    if (!disk_error.critical.occurred) return false;
    if (AskAboutDiskError(p, disk_error, writing) != DiskAnswer::kRetry) return false;
  }
}

bool ReadSource(Processor& p, const std::string& path, bool ascii, std::string& bytes,
                uint16_t& date, uint16_t& time) {
  return WithDiskRetries(p, false, [&](DosOutcome& disk_error) {
    return TryReadSource(p, path, ascii, bytes, date, time, disk_error);
  });
}

// Writes the bytes as the file `path`: in a new file put in place at the
// end, the old file standing until then. A device takes them as they are.
bool TryWriteTarget(Processor& p, const std::string& path, const std::string& bytes,
                    const uint16_t* stamp, DosOutcome& disk_error) {
  if (IsConsole(path)) {
    Out(p, bytes);
    return true;
  }
  if (DosIsDeviceName(path)) {
    const int handle = DosOpen(path, OpenMode::kWrite);
    if (handle >= 0) {
      DosWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
      DosClose(handle);
    }
    TakeDosOutcome();
    return true;
  }
  int handle = DosCreateUnnamed(path);
  if (handle < 0) {
    TakeDosOutcome();
    // A new file of a free name beside the target.
    const std::string dir = DirectoryOf(path);
    for (int n = 0; n < 1000 && handle < 0; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "~CPY%04d.$$$", n);
      handle = DosCreateNew(JoinPath(dir, name));
      const DosOutcome outcome = TakeDosOutcome();
      if (handle < 0 && outcome.io_result != kDosFileExists) return Fails(outcome, disk_error);
    }
    if (handle < 0) {
      Say(kAccessDenied);
      return false;
    }
  }
  DosWillReplace(handle, path);
  const uint32_t written = DosWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  DosOutcome outcome = TakeDosOutcome();
  if (written != bytes.size() || outcome.io_result != 0) {
    DosDiscardNew(handle);
    TakeDosOutcome();
    if (outcome.io_result == 0) outcome.io_result = kRtDiskWriteError;
    return Fails(outcome, disk_error);
  }
  if (stamp != nullptr) DosSetFileTime(handle, stamp[0], stamp[1]);
  if (!DosPutInPlace(handle, path)) {
    outcome = TakeDosOutcome();
    DosDiscardNew(handle);
    TakeDosOutcome();
    return Fails(outcome, disk_error);
  }
  DosClose(handle);
  outcome = TakeDosOutcome();
  if (outcome.io_result != 0) return Fails(outcome, disk_error);
  return true;
}

bool WriteTarget(Processor& p, const std::string& path, const std::string& bytes,
                 const uint16_t* stamp) {
  return WithDiskRetries(p, true, [&](DosOutcome& disk_error) {
    return TryWriteTarget(p, path, bytes, stamp, disk_error);
  });
}

struct Confirmation {
  bool ask = false;
  bool all = false;
};

Confirmation ConfirmationFor(const Processor& p, const CopyRequest& request) {
  Confirmation confirmation;
  // DOS asks before it overwrites a file from version 6.2 on, at the prompt
  // and not in batch files, unless /Y (or COPYCMD=/Y) says not to.
  confirmation.ask = DosVersionNumber() >= 620 && p.batches.empty();
  const std::string copycmd = common::UpperCase(EnvValue(p, "COPYCMD"));
  if (copycmd.find("/-Y") != std::string::npos) {
    confirmation.ask = true;
  } else if (copycmd.find("/Y") != std::string::npos) {
    confirmation.ask = false;
  }
  if (request.confirm == 1) confirmation.ask = false;
  if (request.confirm == -1) confirmation.ask = true;
  return confirmation;
}

// True when the target may be written.
bool MayOverwrite(Processor& p, Confirmation& confirmation, const std::string& target) {
  if (!confirmation.ask || confirmation.all || DosIsDeviceName(target) || !FileExists(target))
    return true;
  for (;;) {
    ConsoleWrite("Overwrite " + target + " (Yes/No/All)?");
    const char c = common::AsciiUpper(static_cast<char>(ReadInputKey(p) & 0xFF));
    if (c == 'Y' || c == 'N' || c == 'A') {
      ConsoleWrite(std::string(1, c) + "\r\n");
      if (c == 'A') confirmation.all = true;
      return c != 'N';
    }
    ConsoleWrite("\r\n");
  }
}

// The files a source word stands for: its matches, or the word itself (a
// device, or a file to be reported missing).
std::vector<std::string> Expand(const std::string& word) {
  if (DosIsDeviceName(word)) return {word};
  if (HasWildcards(word)) return MatchingFiles(word);
  return {FullPath(word)};
}

std::string TargetFor(const CopyRequest& request, const std::string& source,
                      const std::string& target_dir, bool target_is_dir) {
  if (!request.has_target) return JoinPath(FullPath(""), NameOf(source));
  if (DosIsDeviceName(request.target.name)) return request.target.name;
  if (target_is_dir) return JoinPath(target_dir, NameOf(source));
  std::string full = FullPath(request.target.name);
  if (HasWildcards(NameOf(full)))
    return JoinPath(DirectoryOf(full), WildcardTarget(NameOf(full), NameOf(source)));
  return full;
}

void ReportCount(int copied) {
  char text[48];
  std::snprintf(text, sizeof text, "%9d file(s) copied", copied);
  Say(text);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (DosIsDeviceName(a) || DosIsDeviceName(b)) return false;
  return FullPath(a) == FullPath(b) || DosIsSameFile(a, b);
}

// Files one after another into one target.
int Concatenate(Processor& p, const CopyRequest& request, Confirmation& confirmation) {
  std::vector<std::pair<std::string, bool>> files;  // path, text mode
  for (const CopyFile& source : request.sources) {
    const bool ascii = source.mode_given ? source.ascii : true;
    for (const std::string& file : Expand(source.name)) files.emplace_back(file, ascii);
  }
  if (files.empty()) {
    Say(kFileNotFound);
    return 0;
  }
  std::string target;
  if (!request.has_target) {
    target = files.front().first;
  } else {
    const bool is_dir = !DosIsDeviceName(request.target.name) && IsDirectory(request.target.name);
    target = TargetFor(request, files.front().first, FullPath(request.target.name), is_dir);
  }
  // Files added to the first one are no overwrite to ask about.
  if (request.has_target && !MayOverwrite(p, confirmation, target)) return 0;
  std::string bytes;
  bool any = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [path, ascii] = files[i];
    if (SameFile(path, target) && i > 0) {
      Say("Content of destination lost before copy");
      continue;
    }
    std::string part;
    uint16_t date = 0, time = 0;
    if (!DosIsDeviceName(path) && !FileExists(path)) continue;
    if (!ReadSource(p, path, ascii, part, date, time)) continue;
    Say(path);
    bytes += part;
    any = true;
  }
  if (!any) {
    Say(kFileNotFound);
    return 0;
  }
  const bool ascii_target = request.target.mode_given ? request.target.ascii : true;
  if (ascii_target && !DosIsDeviceName(target)) bytes += '\x1A';
  return WriteTarget(p, target, bytes, nullptr) ? 1 : 0;
}

}  // namespace

void DoCopy(Processor& p, std::string_view tail) {
  CopyRequest request;
  if (!ParseCopy(tail, request)) return;
  for (const CopyFile& file : request.sources) {
    if (!DriveIsValid(DriveOfPath(file.name))) {
      Say(kInvalidDrive);
      return;
    }
  }
  if (request.has_target && !DriveIsValid(DriveOfPath(request.target.name))) {
    Say(kInvalidDrive);
    return;
  }
  Confirmation confirmation = ConfirmationFor(p, request);
  const CopyFile& first = request.sources.front();
  const bool target_is_dir = request.has_target && !DosIsDeviceName(request.target.name) &&
                             !HasWildcards(request.target.name) && IsDirectory(request.target.name);
  const bool target_is_one_file = request.has_target && !target_is_dir &&
                                  !HasWildcards(request.target.name) &&
                                  !DosIsDeviceName(request.target.name);
  // Joined sources, or many files into one named file, make one file.
  if (request.sources.size() > 1 || (HasWildcards(first.name) && target_is_one_file)) {
    ReportCount(Concatenate(p, request, confirmation));
    return;
  }
  const std::vector<std::string> files = Expand(first.name);
  const bool show_names = HasWildcards(first.name);
  if (files.empty() || (!DosIsDeviceName(files[0]) && !FileExists(files[0]))) {
    Say(std::string(kFileNotFound) + " - " + first.name);
    ReportCount(0);
    return;
  }
  const std::string target_dir = target_is_dir ? FullPath(request.target.name) : std::string();
  int copied = 0;
  for (const std::string& source : files) {
    const std::string target = TargetFor(request, source, target_dir, target_is_dir);
    if (SameFile(source, target)) {
      Say("File cannot be copied onto itself");
      continue;
    }
    if (show_names) Say(source);
    if (!MayOverwrite(p, confirmation, target)) continue;
    std::string bytes;
    uint16_t stamp[2] = {0, 0};
    if (!ReadSource(p, source, first.ascii, bytes, stamp[0], stamp[1])) break;
    if (request.target.mode_given && request.target.ascii && !DosIsDeviceName(target))
      bytes += '\x1A';
    const bool keep_stamp = !DosIsDeviceName(source);
    if (!WriteTarget(p, target, bytes, keep_stamp ? stamp : nullptr)) break;
    ++copied;
  }
  ReportCount(copied);
}

}  // namespace platform::child::command
