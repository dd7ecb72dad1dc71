// Questions the IF conditions ask of other modules: the library catalogue
// and the media checks answer through the install modules; until the
// program runner exists, its answers are those of no program run yet.
#pragma once

#include <cstdint>
#include <string_view>

#include "install/media.h"
#include "install/queue.h"

namespace engine {

/// FILEISINLIBRARY: a file record of the catalogue matches the name or pattern.
inline bool FileIsInLibrary(std::string_view pattern) {
  return install::FileIsInLibrary(pattern);
}
/// DIRECTORYALLOWABLE: a test file can be made in the deepest existing
/// directory of the path.
inline bool DirectoryIsWritable(std::string_view path) {
  return install::DirectoryIsWritable(path);
}
/// DOSERRORCODE and DOSEXITCODE: the last program start's result and exit code.
inline int32_t LastStartResult() {
  return 0;
}
inline int32_t LastExitCode() {
  return 0;
}

}  // namespace engine
