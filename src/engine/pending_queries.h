// Questions the engine asks of the file library: the IF conditions ask the
// catalogue and the media checks, the loader hands over the catalogue it
// read, DOSERRORCODE and DOSEXITCODE ask what the last program run left.
// The install subsystem answers them (install::RegisterLibraryQueries and
// install::RegisterProgramQueries); unconnected, no program has run.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/catalogue.h"

namespace engine {

struct LibraryQueries {
  bool (*file_is_in_library)(std::string_view pattern) = nullptr;
  bool (*directory_is_writable)(std::string_view path) = nullptr;
  /// Takes the catalogue the loader read (empty when the run has no library).
  void (*catalogue_read)(format::LibraryState&& library) = nullptr;
  /// The last program start's result, and DOS's exit word of that program
  /// sign-extended.
  int32_t (*last_start_result)() = nullptr;
  int32_t (*last_exit_code)() = nullptr;
};

extern LibraryQueries Library;

/// FILEISINLIBRARY: a file record of the catalogue matches the name or pattern.
inline bool FileIsInLibrary(std::string_view pattern) {
  return Library.file_is_in_library != nullptr && Library.file_is_in_library(pattern);
}
/// DIRECTORYALLOWABLE: a test file can be made in the deepest existing
/// directory of the path.
inline bool DirectoryIsWritable(std::string_view path) {
  return Library.directory_is_writable != nullptr && Library.directory_is_writable(path);
}
/// DOSERRORCODE and DOSEXITCODE: the last program start's result and exit code.
inline int32_t LastStartResult() {
  return Library.last_start_result != nullptr ? Library.last_start_result() : 0;
}
inline int32_t LastExitCode() {
  return Library.last_exit_code != nullptr ? Library.last_exit_code() : 0;
}

}  // namespace engine
