#include "dos/replace_file.h"

#include <cstdio>
#include <string>

#include "platform/run_end.h"

namespace dos {

namespace {

constexpr unsigned kNewFileNames = 10000;
constexpr std::string_view kNewFileExtension = ".$$$";

// The directory part of a DOS path with its final '\' (or the "C:" of a
// path relative to a drive), so that the named new file lands beside the
// target.
std::string DirectoryOf(std::string_view path) {
  const size_t end = path.find_last_of("\\:");
  return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::string NewFileName(const std::string& directory, std::string_view prefix, uint16_t counter) {
  char number[8];
  std::snprintf(number, sizeof number, "%04u", counter % kNewFileNames);
  return directory + std::string(prefix) + number + std::string(kNewFileExtension);
}

// A named file where the drive makes no unnamed ones: the first name of the
// series that is free, never a file that is there.
bool CreateNamed(DosFile& file, std::string_view target, std::string_view prefix,
                 uint16_t& counter) {
  const std::string directory = DirectoryOf(target);
  for (unsigned tries = 0; tries < kNewFileNames; ++tries) {
    file.name = NewFileName(directory, prefix, counter);
    bool taken = false;
    if (!DosCreateNewFile(file, taken)) return false;
    if (!taken) return true;
    counter = static_cast<uint16_t>((counter + 1) % kNewFileNames);
  }
  return false;
}

}  // namespace

Replacement::~Replacement() {
  AbandonReplacement(*this);
}

void BeginReplacement(Replacement& replacement, std::string_view target,
                      std::string_view name_prefix, uint16_t& name_counter,
                      std::string_view failure) {
  DosFile& file = replacement.file;
  file = DosFile{};
  file.handle = platform::DosCreateUnnamed(target);
  if (file.handle >= 0) {
    file.open_mode = platform::OpenMode::kReadWrite;
  } else if (!CreateNamed(file, target, name_prefix, name_counter)) {
    platform::ReportFatalError(failure);
  }
  replacement.pending = true;
}

void FreeTargetRoom(const Replacement& replacement, std::string_view target) {
  platform::OutcomeOf(platform::DosWillReplace, replacement.file.handle, target);
}

void CommitReplacement(Replacement& replacement, std::string_view target,
                       platform::ReadOnlyTarget read_only, std::string_view failure,
                       std::string_view closing_failure) {
  if (!DosPutInPlace(replacement.file, target, read_only)) platform::ReportFatalError(failure);
  replacement.pending = false;
  if (!DosFileOp(replacement.file, kClose)) platform::ReportFatalError(closing_failure);
}

bool AbandonReplacement(Replacement& replacement) {
  if (!replacement.pending) return true;
  replacement.pending = false;
  DosFile& file = replacement.file;
  const bool removed =
      file.handle >= 0 && platform::WithOutcome(platform::DosDiscardNew, file.handle).value;
  file.handle = -1;
  return removed;
}

}  // namespace dos
