#include "install/file_jobs.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/filecopy.h"
#include "platform/dosfs.h"
#include "platform/run_end.h"

namespace install {

namespace {

// What a DOS text file ends at, and how far back from its end DOS looks for it.
constexpr char kCtrlZ = '\x1A';
constexpr uint32_t kEndOfTextBlock = 128;

[[noreturn]] void Fatal(std::string_view message) {
  platform::ReportFatalError(message);
}

bool HasWildcards(std::string_view path) {
  return path.find_first_of("?*") != std::string_view::npos;
}

// Where the directory part of a path ends: its last separator, or npos.
size_t DirectoryPartEnd(std::string_view path) {
  return path.find_last_of("\\/");
}

// The last name of a path as DOS keeps it: upper case, 8.3.
std::string DosShortName(std::string_view path) {
  const size_t end = path.find_last_of("\\/:");
  const std::string name =
      common::UpperCase(end == std::string_view::npos ? path : path.substr(end + 1));
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return name.substr(0, 8);
  return name.substr(0, std::min<size_t>(dot, 8)) + "." + name.substr(dot + 1, 3);
}

// ---- appending ----

// Puts an existing text file's position where appended text belongs: at
// its end, or on the first Ctrl-Z of its last 128 bytes, which ends a DOS
// text file (the text then takes its place and what followed it goes).
// Returns the line end to write first when the text before that position
// does not end its last line, so that each appended line stays a line.
std::string PrepareForAppending(dos::DosFile& file) {
  const int32_t size = dos::DosFileSize(file);
  if (size < 0) Fatal("rewriting append file");
  if (size == 0) return {};
  const auto length = static_cast<uint32_t>(std::min<int32_t>(size, kEndOfTextBlock + 1));
  std::string tail(length, '\0');
  uint32_t got = 0;
  if (!dos::DosSeek(file, size - static_cast<int32_t>(length)) ||
      !dos::DosBlockRead(file, tail.data(), length, got) || got != length)
    Fatal("rewriting append file");
  const size_t searched_from = length - std::min<uint32_t>(length, kEndOfTextBlock);
  size_t end = tail.find(kCtrlZ, searched_from);
  if (end == std::string::npos) end = length;
  const int32_t position = size - static_cast<int32_t>(length - end);
  if (!dos::DosSeek(file, position)) Fatal("rewriting append file");
  if (end < length) {
    uint32_t written = 0;
    if (!dos::DosBlockWrite(file, tail.data(), 0, written)) Fatal("rewriting append file");
  }
  const bool line_ended = end == 0 || tail[end - 1] == '\n' || tail[end - 1] == '\r';
  return line_ended ? std::string() : std::string("\r\n");
}

// The lines up to ENDAPPENDFILE, each with its variables substituted and a
// line end; the current line is left on ENDAPPENDFILE.
std::string AppendedLines() {
  std::string text;
  for (;;) {
    const int next = engine::Script.CurrentLine + 1;
    if (next > engine::Script.LineCount) Fatal("missing EndAppendFile line");
    if (common::UpperCase(engine::Script.Lines[static_cast<size_t>(next)]).find("ENDAPPENDFILE") !=
        std::string::npos)
      break;
    engine::AdvanceLine();
    if (engine::Script.CurrentLine == engine::Script.LineCount) Fatal("missing EndAppendFile line");
    // The line is text, not an instruction: nothing in it is an operator.
    text += engine::SubstituteVariables(
        engine::Script.Lines[static_cast<size_t>(engine::Script.CurrentLine)],
        engine::SubstitutionMode::Strict, engine::OperatorMarking::Keep);
    text += "\r\n";
  }
  engine::AdvanceLine();
  return text;
}

}  // namespace

std::string ResolveJobPath(std::string_view path) {
  std::string resolved =
      engine::SubstituteVariables(common::CollapseBackslashes(path),
                                  engine::SubstitutionMode::Strict, engine::OperatorMarking::Keep);
  if (!resolved.empty() && resolved[0] == '\\') {
    resolved = std::string(1, engine::Variables.InstallationDrive) + ":" + resolved;
  } else if (resolved.size() < 2 || resolved[1] != ':') {
    resolved = engine::Variables.InstallationDirectory + "\\" + resolved;
  }
  return common::CollapseBackslashes(resolved);
}

void HandleCHANGEDIRECTORYTO(const common::Instruction& instruction) {
  if (!dos::DosChDir(ResolveJobPath(instruction.Word(2)))) Fatal("changing directory");
}

void HandleCREATEDIRECTORYIFNECESSARY(const common::Instruction& instruction) {
  CreateDirectoryPath(ResolveJobPath(instruction.Word(2)));
}

void HandleRENAMEFILE(const common::Instruction& instruction) {
  const std::string& old_path = instruction.Word(2);
  const std::string& new_name = instruction.Word(4);
  if (!common::SameText(instruction.Word(3), "TO") && !common::SameText(instruction.Word(3), "AS"))
    Fatal("incorrect syntax for file renaming");
  const size_t directory_end = DirectoryPartEnd(old_path);
  if (directory_end == std::string::npos) Fatal("file to rename requires full path");
  if (new_name.find_first_of("\\/:") != std::string::npos)
    Fatal("path not allowed in RenameFile's new name");
  // A pattern names no one file to rename (and would have the target
  // erased before the rename is refused).
  if (HasWildcards(old_path) || !dos::FileExists(old_path))
    Fatal("renaming non-existent file " + old_path);
  const std::string target =
      common::CollapseBackslashes(old_path.substr(0, directory_end) + "\\" + new_name);
  // The file's own name, however spelt: erasing the "target" would erase it.
  if (DosShortName(old_path) == DosShortName(target) && platform::DosIsSameFile(old_path, target))
    return;
  if (dos::FileExists(target)) {
    dos::DosFile existing;
    existing.name = target;
    if (!dos::DosFileOp(existing, dos::kErase)) Fatal("erasing rename file");
  }
  dos::DosFile file;
  file.name = old_path;
  if (!dos::DosRename(file, target)) Fatal("renaming file");
}

void HandleCREATEFILE(const common::Instruction& instruction) {
  dos::DosFile file;
  file.name = instruction.Word(2);
  if (!dos::DosTextFileOp(file, dos::kCreateRecord128)) Fatal("creating file");
  if (!dos::DosTextFileOp(file, dos::kClose)) Fatal("closing created file");
}

void HandleAPPENDFILE(const common::Instruction& instruction) {
  dos::DosFile file;
  file.name = instruction.Word(2);
  std::string text;
  if (dos::FileExists(file.name)) {
    file.open_mode = platform::OpenMode::kReadWrite;
    if (!dos::DosFileOp(file, dos::kOpenRecord1)) Fatal("rewriting append file");
    text = PrepareForAppending(file);
  } else if (!dos::DosFileOp(file, dos::kCreateRecord1)) {
    Fatal("rewriting append file");
  }
  text += AppendedLines();
  // The lines reach the file as a text file's buffer does, when it is closed.
  uint32_t written = 0;
  const auto length = static_cast<uint32_t>(text.size());
  if (length > 0 && (!dos::DosBlockWrite(file, text.data(), length, written) || written != length))
    Fatal("closing appended file");
  if (!dos::DosFileOp(file, dos::kClose)) Fatal("closing appended file");
}

void HandleSETFILEATTRTO(const common::Instruction& instruction) {
  const std::string& path = instruction.Word(4);
  if (!dos::FileExists(path)) Fatal("file " + path + " does not exist");
  if (DirectoryPartEnd(path) == std::string::npos) Fatal("must specify full path to file");
  if (!common::SameText(instruction.Word(3), "FOR")) Fatal("incorrect syntax");
  const std::optional<int32_t> attribute = common::ReadNumber(instruction.Word(2));
  if (!attribute || *attribute < 0 || *attribute > 255) Fatal("invalid file attribute");
  platform::OutcomeOf(platform::DosSetAttributes, path, static_cast<uint8_t>(*attribute));
}

}  // namespace install
