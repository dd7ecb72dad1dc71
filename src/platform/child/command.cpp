// The command processor: a line's pipes and redirections, internal and
// external commands, its /C and interactive forms, and its file on the
// COMSPEC drive.
#include "platform/child/command.h"

#include <ctime>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/child/services.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/memory_file.h"
#include "platform/profile.h"

namespace platform::child {

using namespace command;

namespace {

// Where the file is shown: the COMSPEC of the machine's start, as a full path.
std::string PresentedPath;

// Delimiters that end a command's name.
bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '/' || c == '+' ||
         c == '"' || c == '[' || c == ']';
}

// A stamp for the file: noon on the first day of 1994, local time.
int64_t FileStamp() {
  std::tm noon{};
  noon.tm_year = 94;
  noon.tm_mon = 0;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&noon));
}

}  // namespace

const std::string& CommandProcessorFileContent() {
  // INT 20h, then a line for whoever types the file.
  static const std::string content =
      std::string("\xCD\x20", 2) + "\r\nThe command processor of the virtual DOS machine.\r\n\x1A";
  return content;
}

void PresentCommandProcessorFile() {
  PresentedPath.clear();
  if (!Profile.command_processor) return;
  const std::optional<std::string> comspec = EnvironmentValue("COMSPEC");
  if (!comspec || comspec->empty()) return;
  const std::string full = FullPath(*comspec);
  if (!DriveIsValid(full[0])) return;
  std::string error;
  if (MapReadOnlyFile(full, MakeMemoryFile(CommandProcessorFileContent(), FileStamp()), error))
    PresentedPath = full;
}

void ForgetCommandProcessorFile() {
  PresentedPath.clear();
}

bool IsCommandProcessorFile(std::string_view dos_path) {
  if (PresentedPath.empty() || dos_path.empty()) return false;
  return FullPath(common::TrimBlanks(dos_path)) == PresentedPath;
}

namespace command {

namespace {

// A command and the redirections written in it.
struct Redirected {
  std::string command;
  std::string in_file;
  std::string out_file;
  bool append = false;
};

Redirected ParseRedirections(std::string_view text) {
  Redirected result;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '<' && c != '>') {
      result.command += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < text.size() && text[i] == '>') {
      append = true;
      ++i;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string name;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '<' && text[i] != '>')
      name += text[i++];
    if (c == '<') {
      result.in_file = name;
    } else {
      result.out_file = name;
      result.append = append;
    }
  }
  return result;
}

bool IsConsoleName(std::string_view name) {
  std::string upper = common::AsciiUpperCase(common::TrimBlanks(name));
  if (upper.size() >= 2 && upper[1] == ':') upper = upper.substr(2);
  const size_t dot = upper.find('.');
  return upper.substr(0, dot) == "CON";
}

// Opens the file a ">" or ">>" names: created (or emptied), or opened at its
// end. -1 with the message shown.
int OpenOutput(const std::string& name, bool append) {
  if (append && !DosIsDeviceName(name)) {
    const int handle = DosOpen(name, OpenMode::kReadWrite);
    if (handle >= 0) {
      DosSeek(handle, 0, SeekOrigin::kEnd, nullptr);
      // A text file's Ctrl-Z at the end is written over, as DOS appends.
      uint32_t size = 0;
      if (DosFileSize(handle, size) && size > 0) {
        char last = 0;
        DosSeek(handle, -1, SeekOrigin::kEnd, nullptr);
        if (DosRead(handle, &last, 1) == 1 && last == 0x1A)
          DosSeek(handle, -1, SeekOrigin::kEnd, nullptr);
      }
      TakeDosOutcome();
      return handle;
    }
    TakeDosOutcome();
  }
  const int handle = DosCreate(name);
  const DosOutcome outcome = TakeDosOutcome();
  if (handle < 0) {
    Say(outcome.io_result == kDosAccessDenied ? kAccessDenied : "File creation error");
  }
  return handle;
}

// A name for a pipe's temporary file, in TEMP or the root of the current
// drive, that no file has.
int CreatePipeFile(const Processor& p, std::string& name) {
  std::string dir = EnvValue(p, "TEMP");
  if (dir.empty() || !IsDirectory(dir)) dir = std::string(1, DosGetCurrentDrive()) + ":\\";
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X.$$$",
                  static_cast<unsigned>(std::time(nullptr)) * 31u + ++counter);
    name = JoinPath(FullPath(dir), text);
    const int handle = DosCreateNew(name);
    const DosOutcome outcome = TakeDosOutcome();
    if (handle >= 0) return handle;
    if (outcome.io_result != kDosFileExists) break;
  }
  Say("Intermediate file error during pipe");
  return -1;
}

void CloseHandle(int& handle) {
  if (handle >= 0) DosClose(handle);
  TakeDosOutcome();
  handle = -1;
}

// Runs one command with its redirections; `pipe_in`/`pipe_out` are the
// pipe's temporary files around it (-1 for none). Without either, the
// command has the input and output of the line it runs in (a batch file's,
// a redirected CALL's).
void RunRedirected(Processor& p, const Redirected& command, int pipe_in, int pipe_out) {
  const Streams saved = p.streams;
  int in = pipe_in >= 0 ? pipe_in : saved.in;
  int out = pipe_out >= 0 ? pipe_out : saved.out;
  bool own_in = false;
  bool own_out = false;
  if (!command.in_file.empty()) {
    if (!IsConsoleName(command.in_file)) {
      in = DosOpen(command.in_file, OpenMode::kRead);
      TakeDosOutcome();
      if (in < 0) {
        Say(kFileNotFound);
        return;
      }
      own_in = true;
    } else {
      in = -1;
    }
  }
  if (!command.out_file.empty()) {
    if (!IsConsoleName(command.out_file)) {
      out = OpenOutput(command.out_file, command.append);
      if (out < 0) {
        if (own_in) CloseHandle(in);
        return;
      }
      own_out = true;
    } else {
      out = -1;
    }
  }
  p.streams = Streams{out, in};
  ExecuteCommand(p, command.command);
  p.streams = saved;
  if (own_in) CloseHandle(in);
  if (own_out) CloseHandle(out);
}

std::vector<std::string> SplitPipes(std::string_view line) {
  std::vector<std::string> parts(1);
  for (char c : line) {
    if (c == '|') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The first word of a line and where its tail starts. "CD\DOS", "CD.." and
// "ECHO." name CD and ECHO: an internal command's name ends at a backslash
// or a dot too.
void SplitCommand(std::string_view text, std::string& name, std::string_view& tail) {
  size_t end = 0;
  while (end < text.size() && !EndsName(text[end])) ++end;
  name = common::UpperCase(text.substr(0, end));
  tail = text.substr(end);
  if (FindInternal(name) != nullptr) return;
  for (size_t i = 1; i < name.size(); ++i) {
    if ((name[i] == '\\' || name[i] == '.') && FindInternal(name.substr(0, i)) != nullptr) {
      tail = text.substr(i);
      name = name.substr(0, i);
      return;
    }
  }
}

// The program a command name stands for: the name as given (with .COM,
// .EXE or .BAT tried when it has no extension), in the current directory
// and then in each directory of PATH unless it names its own.
std::string FindProgram(const Processor& p, const std::string& name) {
  const std::string base = NameOf(FullPath(name));
  const size_t dot = base.find('.');
  std::vector<std::string> candidates;
  if (dot == std::string::npos) {
    for (const char* extension : {".COM", ".EXE", ".BAT"}) candidates.push_back(name + extension);
  } else {
    const std::string extension = base.substr(dot);
    if (extension != ".COM" && extension != ".EXE" && extension != ".BAT") return {};
    candidates.push_back(name);
  }
  auto look_in = [&](const std::string& dir) -> std::string {
    for (const std::string& candidate : candidates) {
      const std::string path = dir.empty() ? candidate : JoinPath(dir, candidate);
      if (!HasWildcards(path) && FileExists(path)) return FullPath(path);
    }
    return {};
  };
  if (std::string found = look_in({}); !found.empty()) return found;
  if (name.find_first_of("\\/:") != std::string::npos) return {};
  std::string path = EnvValue(p, "PATH");
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(';', start), path.size());
    const std::string dir = common::TrimBlanks(path.substr(start, end - start));
    if (!dir.empty() && DriveIsValid(DriveOfPath(dir))) {
      if (std::string found = look_in(dir); !found.empty()) return found;
    }
    start = end + 1;
  }
  return {};
}

void RunExternal(Processor& p, const std::string& name, std::string_view tail) {
  const std::string program = FindProgram(p, name);
  if (program.empty()) {
    Say(kBadCommand);
    return;
  }
  const bool call = std::exchange(p.call_pending, false);
  if (program.ends_with(".BAT")) {
    if (!call && !p.batches.empty()) p.batches.pop_back();
    const size_t below = p.batches.size();
    // A called batch file, and one whose input or output is redirected,
    // runs to its end here, inside the redirection.
    const bool redirected = p.streams.in >= 0 || p.streams.out >= 0;
    if (StartBatch(p, program, name, tail) && (call || redirected)) RunBatches(p, below);
    return;
  }
  // The program's standard input and output are the command's: it
  // inherits the files of a redirection or a pipe.
  uint16_t exit_word = 0;
  const int16_t start =
      ExecProgram(program, tail, p.environment, exit_word, {p.streams.in, p.streams.out});
  if (start == 0) {
    p.error_level = static_cast<uint8_t>(exit_word);
    return;
  }
  if (start == 8) {
    Say("Program too big to fit in memory");
  } else if (start == kStoppedByTimeLimit) {
    Say("The program ran past the time limit and was stopped");
  } else {
    Say(kBadCommand);
  }
}

}  // namespace

void ExecuteCommand(Processor& p, std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '@'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.empty()) return;
  // A drive letter alone changes the current drive.
  if (text.size() == 2 && text[1] == ':') {
    const char letter = common::AsciiUpper(text[0]);
    if (!DriveIsValid(letter) || !DosSetCurrentDrive(letter)) Say(kInvalidDrive);
    TakeDosOutcome();
    return;
  }
  std::string name;
  std::string_view tail;
  SplitCommand(text, name, tail);
  if (InternalCommand internal = FindInternal(name)) {
    internal(p, tail);
    return;
  }
  if (name.size() >= 2 && name[1] == ':' && !DriveIsValid(name[0])) {
    Say(kInvalidDrive);
    return;
  }
  RunExternal(p, name, tail);
}

void ExecuteLine(Processor& p, std::string_view line) {
  std::string_view text = line;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '@'))
    text.remove_prefix(1);
  // REM, labels and the IF and FOR heads carry their own lines: a comment's
  // ">" redirects nothing.
  std::string first;
  std::string_view rest;
  SplitCommand(text, first, rest);
  if (first == "REM" || (!text.empty() && text.front() == ':')) return;
  const std::vector<std::string> parts = SplitPipes(text);
  if (parts.size() == 1) {
    RunRedirected(p, ParseRedirections(parts[0]), -1, -1);
    return;
  }
  int in = -1;
  std::string in_name;
  for (size_t i = 0; i < parts.size() && !p.exit_requested; ++i) {
    const Redirected command = ParseRedirections(parts[i]);
    if (common::IsBlank(command.command)) {
      Say(kSyntaxError);
      break;
    }
    int out = -1;
    std::string out_name;
    if (i + 1 < parts.size()) {
      out = CreatePipeFile(p, out_name);
      if (out < 0) break;
    }
    if (in >= 0) DosSeek(in, 0, SeekOrigin::kStart, nullptr);
    RunRedirected(p, command, in, out);
    CloseHandle(in);
    if (!in_name.empty()) DosErase(in_name);
    TakeDosOutcome();
    in = out;
    in_name = out_name;
  }
  CloseHandle(in);
  if (!in_name.empty()) DosErase(in_name);
  TakeDosOutcome();
}

std::string ExpandPrompt(std::string_view prompt) {
  std::string text;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] != '$' || i + 1 == prompt.size()) {
      text += prompt[i];
      continue;
    }
    const char code = common::AsciiUpper(prompt[++i]);
    char buffer[32];
    switch (code) {
      case 'P':
        text += CurrentPathText();
        break;
      case 'N':
        text += DosGetCurrentDrive();
        break;
      case 'G':
        text += '>';
        break;
      case 'L':
        text += '<';
        break;
      case 'B':
        text += '|';
        break;
      case 'Q':
        text += '=';
        break;
      case '$':
        text += '$';
        break;
      case '_':
        text += "\r\n";
        break;
      case 'E':
        text += '\x1B';
        break;
      case 'H':
        text += '\b';
        break;
      case 'V':
        std::snprintf(buffer, sizeof buffer, "DOS Version %d.%02d", Profile.dos_major,
                      Profile.dos_minor);
        text += buffer;
        break;
      case 'T':
        std::snprintf(buffer, sizeof buffer, "%2d:%02d:%02d.00", local.tm_hour, local.tm_min,
                      local.tm_sec);
        text += buffer;
        break;
      case 'D': {
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        std::snprintf(buffer, sizeof buffer, "%s %02d-%02d-%04d", kDays[local.tm_wday % 7],
                      local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
        text += buffer;
        break;
      }
      default:
        break;  // an unknown code shows nothing
    }
  }
  return text;
}

}  // namespace command

uint8_t RunCommandProcessor(std::string_view command_tail, const Environment& environment,
                            StandardHandles standard) {
  Processor p;
  p.environment = environment;
  p.streams = Streams{standard.output, standard.input};
  std::string_view tail = command_tail;
  // Switches before the command: /C runs one line and ends, /K runs it and
  // stays; /P and /E:n are taken and have no effect here.
  for (;;) {
    while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
    if (tail.size() < 2 || tail[0] != '/') break;
    const char option = common::AsciiUpper(tail[1]);
    if (option == 'C' || option == 'K') {
      tail.remove_prefix(2);
      ExecuteLine(p, tail);
      RunBatches(p);
      if (option == 'C' || p.exit_requested) return p.error_level;
      tail = {};
      break;
    }
    size_t end = 2;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '/') ++end;
    tail.remove_prefix(end);
  }
  RunInteractive(p);
  return p.error_level;
}

}  // namespace platform::child
