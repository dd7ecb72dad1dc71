/*
 * Collects in the shared ChangedDrives the host directories behind the drives that are changed,
 * and turns them into lines of text. NoteDriveChanged fills it; ChangedDriveLines only reads it,
 * so its answer covers the changes noted up to then.
 */
#include "platform/changed_drives.h"

#include <algorithm>

#include "platform/drives.h"

namespace platform {

ChangedDrivesState ChangedDrives;

void ChangedDrivesState::Reset() {
  *this = ChangedDrivesState{};
}

void NoteDriveChanged(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return;
  // Called for every block written: the directory is copied only the first time.
  const std::string_view host_dir = DriveHostDirectoryView(letter);
  // Without a host directory there is no place to name, so the drive gets no line.
  if (host_dir.empty()) return;
  std::vector<std::string>& dirs = ChangedDrives.host_dirs[static_cast<size_t>(letter - 'A')];
  if (std::find(dirs.begin(), dirs.end(), host_dir) == dirs.end()) dirs.emplace_back(host_dir);
}

std::vector<std::string> ChangedDriveLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < ChangedDrives.host_dirs.size(); ++i) {
    const std::vector<std::string>& dirs = ChangedDrives.host_dirs[i];
    if (dirs.empty()) continue;
    std::string line = "The files of drive ";
    line += static_cast<char>('A' + i);
    line += ": are in ";
    // Three directories read "a, b and c", two read "a and b".
    for (size_t d = 0; d < dirs.size(); ++d) {
      if (d > 0) line += d + 1 == dirs.size() ? " and " : ", ";
      line += dirs[d];
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace platform
