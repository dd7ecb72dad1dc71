// Installation media and target drives: the media check of a drive (is it
// ready, formatted, writable), the identification of an installation medium
// (DISK.ID, volume label, marker file) with the "Incorrect media" box, the
// VERIFYCORRECTMEDIA instruction, the prompt for the boot medium, making a
// directory path and the write test of a directory.
#pragma once

#include "common/instruction.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

/// The media check's test file in the root of a drive and the write test's
/// file in a directory. Both are created and removed at once, and never
/// over a file that is there: while one of the user's holds the name, the
/// same name with another last character is taken.
constexpr std::string_view kMediaTestFile = "835CF96H.R5G";
constexpr std::string_view kWriteTestFile = "CFGX89RG.7X3";

/// A test file that was made and is not known to be gone yet, with the
/// diskette it was made on.
struct PendingTestFile {
  std::string Path;
  char Drive = 0;
  int Medium = 0;  // platform::CurrentMediumNumber when it was made

  bool operator==(const PendingTestFile&) const = default;
};

struct MediaState {
  /// Test files whose removal could not be made yet: tried again at the next
  /// media check or write test and when the program ends.
  std::vector<PendingTestFile> PendingRemovals;
  bool ExitRemovalRegistered = false;
  /// Tests only: runs between the creation of a test file and its removal.
  std::function<void(std::string_view path)> AfterTestFileCreated;
};

extern MediaState Media;

/// Forgets the pending removals and the test hook (tests).
void ResetMedia();

/// Tries once, silently, to remove every pending test file whose diskette
/// is in its drive.
void RetryPendingRemovals();

enum class MediaTest : uint8_t {
  kWrite,  // create the test file in the root and remove it
  kRead,   // open the test file; only a device error counts
};

/// The media check of a drive. Returns true when the user gave up (Esc at a
/// door, unformatted or write-protect message). Sets and reads the drive
/// condition flags of dos::Guarded.Conditions.
bool CheckMedia(char drive, MediaTest test, bool report_problems, bool report_unformatted);

/// What identifies an installation medium.
struct MediumIdentity {
  std::string DiskName;
  std::string MarkerFile;   // blank: not checked
  std::string VolumeLabel;  // blank: not checked
  bool UseDiskId = false;   // DISK.ID must name product, version and disk
};

/// Makes sure the medium is in `drive`. A fixed drive holds it by definition.
/// The user may switch to another drive in the "Incorrect media" box:
/// `drive` is then that letter. Returns true when the user gave up.
bool IdentifyMedium(char& drive, const MediumIdentity& medium);

enum class PathMode : uint8_t {
  kMake,  // create every missing directory of the path
  kFind,  // create nothing: the longest existing leading part
};

/// Make mode: every directory of the path exists afterwards (or the run
/// ends with "Unable to create directory ..."); returns the path. Find mode:
/// the whole path when it exists, else the longest leading part of it that
/// exists, ending in "\". An absent drive ends the run with "Required
/// drive X is not present.".
std::string MakePath(std::string_view path, PathMode mode);

/// True when a file can be created in the deepest existing directory of the
/// path (the test file is removed again).
bool DirectoryIsWritable(std::string_view path);

/// Asks for the medium the computer starts from in `drive` until its root
/// holds COMMAND.COM.
void AskForBootMedium(char drive);

/// The parts of a VERIFYCORRECTMEDIA line.
struct VerifyMediaRequest {
  char Drive = 0;
  std::string DiskName;  // words 3..20, each after one blank
  std::string VolumeLabel;
  std::string FileName;
};

/// Splits a VERIFYCORRECTMEDIA line (as fetched, variables substituted).
/// Fatal "volume label too long" / "filename too long".
VerifyMediaRequest ParseVerifyMediaLine(std::string_view line);

/// VERIFYCORRECTMEDIA drive disk-name [VOLUMELABEL = label] [FILENAME = name]
void HandleVERIFYCORRECTMEDIA(const common::Instruction& instruction);

/// Fills the probe's media-check and queue-size hooks (engine::Hooks):
/// called once at start-up, before the script runs.
void RegisterInstallHooks();
/// Answers the engine's questions of the library (engine::Library): the IF
/// conditions' catalogue and directory tests, and the catalogue the loader read.
void RegisterLibraryQueries();

}  // namespace install
