// Plain file copy and delete: the COPYFILES and DELETEFILES blocks, the copy
// of the files that match one pattern (which the text file model also runs,
// quietly, for its backups), the deletion of the files that match one
// pattern, and the silent creation of a directory path.
//
// A file is copied into a separate file beside its target and put in place
// only when it is complete, as the extraction does, so a copy that fails (a
// full disk, a read error, the user stopping) never costs the user the file
// that was there before. A file is never copied onto itself, however the two
// paths are spelt.
#pragma once

#include "common/instruction.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace install {

// ---- fatal script errors ----

constexpr std::string_view kFindingNextCopyFile = "finding next copy file";
constexpr std::string_view kClosingSource = "closing source";
constexpr std::string_view kClosingSourceFile = "closing source file";
constexpr std::string_view kClosingDestinationFile = "closing destination file";
constexpr std::string_view kRewritingDestinationFile = "rewriting destination file";
constexpr std::string_view kWritingCopyFileDestination = "writing copy file destination";
constexpr std::string_view kClosingFiles = "closing files";
constexpr std::string_view kErasingFiles = "erasing files";
constexpr std::string_view kFindingFileForErasure = "finding file for erasure";
constexpr std::string_view kFindingNextFileForErasure = "finding next file for erasure";

/// Search masks: a copy finds read-only, hidden and system files; a deletion
/// finds read-only and hidden ones. Neither finds directories or labels.
constexpr uint8_t kCopySearchMask = 0xE7;
constexpr uint8_t kDeleteSearchMask = 0xE3;

/// The copy buffer: this many bytes, or the largest free memory block less
/// kCopyBufferReserve when that is smaller. At kCopyMemoryMinimum bytes
/// free or less nothing is copied.
constexpr uint32_t kCopyBufferSize = 65521;
constexpr int64_t kCopyBufferReserve = 2048;
constexpr int64_t kCopyMemoryMinimum = 3000;

/// The separate file a copy is written into when the drive cannot make a
/// file without a name: kCopyTemporaryPrefix + four digits + ".$$$".
constexpr std::string_view kCopyTemporaryPrefix = "~VTC";

struct FileCopyState {
  uint16_t TemporaryCounter = 0;  // behind the names of the separate files
  /// Tests only: runs after the search found a file and before it is opened.
  std::function<void(std::string_view source_path)> BeforeOpeningSource;

  void Reset() { *this = FileCopyState{}; }
};

extern FileCopyState FileCopy;

void ResetFileCopy();

/// One COPYFILES line: copies the files of `source` that match `pattern`
/// into `target` (completed as a target directory), each under `new_name`
/// when that is not blank. Lists nothing when `quiet`; the "Copying from"
/// header is written for the block's first line only.
void CopyMatchingFiles(std::string_view pattern, std::string_view source, std::string_view target,
                       std::string_view new_name, bool quiet, bool first_line);

/// One DELETEFILES line: deletes the files of `directory` (used as written)
/// that match `pattern`, passing over system files and files that are both
/// hidden and read-only. "*.*" in the root of a fixed drive asks first.
void DeleteMatchingFiles(std::string_view pattern, std::string_view directory, bool quiet);

/// Creates every missing directory of the path, without any question, and
/// returns the DOS outcome of the last creation (callers ignore it).
uint16_t CreateDirectoryPath(std::string_view path);

/// Where COPYFILES copies from without FROM: the source path, or the
/// directory the installer was started from.
std::string DefaultSourceDirectory();

/// COPYFILES [FROM dir] [TO dir] [QUIETLY] [NOBACKUP], pattern lines
/// ("pattern" or "pattern AS name"), ENDCOPYFILES.
void HandleCOPYFILES(const common::Instruction& instruction);
/// DELETEFILES [FROM dir] [QUIETLY], pattern lines, ENDDELETEFILES.
void HandleDELETEFILES(const common::Instruction& instruction);

}  // namespace install
