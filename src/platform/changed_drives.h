// The drives a run has changed, and on which host directories: at the end
// the terminal tells the person where the installed files are.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform {

struct ChangedDrivesState {
  /// By letter - 'A': the host directories of the media changed, in the
  /// order first changed (a diskette set can have several).
  std::array<std::vector<std::string>, 26> host_dirs;

  void Reset();
};

extern ChangedDrivesState ChangedDrives;

/// Notes a change to the medium now in the drive (every change to a drive
/// passes RecordDriveChange, which calls this).
void NoteDriveChanged(char letter);

/// One line per drive that changed, in letter order:
/// "The files of drive C: are in /home/pat/.local/share/vantidor/drive_c".
std::vector<std::string> ChangedDriveLines();

}  // namespace platform
