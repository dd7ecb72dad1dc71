// A product as a vendor makes one: source files, a manifest and a script,
// packed with vantidor-build into diskette directories and installed by
// vantidor headless with a key script. What the user saw (the transcript),
// what drive C holds and the exit status are there to look at.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "scenarios/scenario.h"

namespace scenario {

/// A local time, as DOS and the drives count it (seconds even).
time_t LocalStamp(int year, int month, int day, int hour, int minute, int second);

/// The stamp the sources get unless a scenario says otherwise.
time_t SourceStamp();

/// The DOS attributes of a host file of a drive as letters out of "RHSA":
/// read-only from the write permission, the others from "user.DOSATTRIB"
/// (without it, a file has the archive attribute alone).
std::string HostDosAttributes(const fs::path& host);

class Product {
 public:
  /// Writes src/<path> with its modification time.
  void Source(const std::string& path, const std::string& bytes, time_t stamp = SourceStamp());

  /// Writes the manifest and packs it into media/DISK1, media/DISK2, ...;
  /// the drive options that pack advises (for diskettes with labels)
  /// become those of the installation.
  ::testing::AssertionResult Pack(const std::string& manifest);

  /// The installation script, SETUP.INF beside the installer on the first diskette.
  void Script(const std::vector<std::string>& lines);
  /// The script that installs every file into `directory` ("C:\\APP") and
  /// ends with exit code 0 (1 when it stops before).
  void ScriptInstallingAllTo(const std::string& directory);

  /// A file that drive C holds before the installation.
  void OnDriveC(const std::string& path, const std::string& bytes, time_t stamp,
                bool read_only = false);

  /// Installs: the first diskette is in drive A, the others wait their turn.
  /// Options describe the rest of the machine (DriveC(...), --set, ...).
  Result Install(const std::string& keys, const std::vector<std::string>& options = {});

  /// The host options of drive C with extra drive options (",free=65536").
  std::vector<std::string> DriveC(const std::string& drive_options) const;

  /// The bytes of a file on drive C ("APP\README.TXT" or "APP/README.TXT"),
  /// "<missing>" when there is none.
  std::string OnC(const std::string& path) const;
  std::string SourceBytes(const std::string& path) const;
  /// Every file on drive C by its host path below the drive.
  std::set<std::string> FilesOnC() const;
  /// The modification time of a file on drive C.
  time_t StampOnC(const std::string& path) const;
  /// The DOS attributes of a file on drive C as letters out of "RHSA".
  std::string AttributesOnC(const std::string& path) const;

  fs::path Medium(int number) const;
  fs::path HostPathOnC(const std::string& path) const;
  const Sandbox& box() const { return box_; }

  /// The drive options of the media, as pack advised them (absolute paths);
  /// none where the installer finds the diskettes beside DISK1 itself.
  std::vector<std::string> media_options;

 private:
  Sandbox box_;
};

/// Where a text appears in the transcript: the index of the first frame
/// that shows it, or -1.
int FirstFrameShowing(const Result& result, const std::string& text);

}  // namespace scenario
