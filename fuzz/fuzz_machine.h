// The throw-away machine of the fuzz targets that run the installer: a
// private host root, made once per process, holding the directories of
// drives A (a diskette) and C (a fixed disk) and an empty working directory
// the process changes into. Whatever reached a host file outside its drives
// (a ".." past a drive root, a relative host path) would leave something in
// the root or in the working directory, which every input checks.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/keyscript.h"
#include "program/run_state.h"

namespace fuzz_machine {

struct HostDirs {
  std::string root, a, c, cwd;
};

inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return names;
  while (const dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(handle);
  return names;
}

inline void RemoveTree(const std::string& dir);

/// Empties a directory without following links: a link is removed, never its target.
inline void EmptyDirectory(const std::string& dir) {
  for (const std::string& name : Entries(dir)) {
    const std::string path = dir + "/" + name;
    if (unlink(path.c_str()) != 0) RemoveTree(path);
  }
}

inline void RemoveTree(const std::string& dir) {
  EmptyDirectory(dir);
  rmdir(dir.c_str());
}

/// Never destroyed: the exit handler that removes the root runs after static
/// destructors.
inline const HostDirs& Host() {
  static const HostDirs* dirs = [] {
    std::string pattern = "/tmp/vantidor_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* made = new HostDirs{pattern, pattern + "/a", pattern + "/c", pattern + "/cwd"};
    for (const std::string* dir : {&made->a, &made->c, &made->cwd}) {
      if (mkdir(dir->c_str(), 0700) != 0) std::abort();
    }
    if (chdir(made->cwd.c_str()) != 0) std::abort();
    std::atexit([] { RemoveTree(Host().root); });
    return made;
  }();
  return *dirs;
}

inline void CheckNothingOutsideTheDrives() {
  std::vector<std::string> in_root = Entries(Host().root);
  if (in_root.size() != 3 || !Entries(Host().cwd).empty()) {
    std::fprintf(stderr, "a host file outside the drives was touched\n");
    std::abort();
  }
}

/// Every state as at program start, both drives empty and mapped again, and
/// the key script loaded.
inline void ResetMachine(std::string_view keys) {
  program::ResetRunState();
  EmptyDirectory(Host().a);
  EmptyDirectory(Host().c);
  std::string error;
  platform::DriveOptions floppy;
  floppy.kind_given = true;
  floppy.kind = platform::DriveKind::kFloppy;
  if (!platform::AddDriveMedium('A', Host().a, floppy, error)) std::abort();
  if (!platform::AddDriveMedium('C', Host().c, platform::DriveOptions{}, error)) std::abort();
  if (!platform::LoadKeyScript(keys, error)) std::abort();
}

}  // namespace fuzz_machine
