// Questions the IF conditions ask of modules that are not built yet: the
// library catalogue, the media checks and the program runner. Until those
// exist these give the answers of an installer with an empty library, no
// writable-directory test and no program run yet.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

/// FILEISINLIBRARY: a file record of the catalogue matches the name or pattern.
inline bool FileIsInLibrary(std::string_view /*pattern*/) {
  return false;
}
/// DIRECTORYALLOWABLE: a test file can be made in the deepest existing
/// directory of the path.
inline bool DirectoryIsWritable(std::string_view /*path*/) {
  return false;
}
/// DOSERRORCODE and DOSEXITCODE: the last program start's result and exit code.
inline int32_t LastStartResult() {
  return 0;
}
inline int32_t LastExitCode() {
  return 0;
}

}  // namespace engine
