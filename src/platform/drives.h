// The drive table of the virtual DOS machine: which letters exist, what kind of
// drive each is, which backend (a host directory) holds the medium that is inserted, and
// the faults a test or a rehearsal injects. The DOS file services (dosfs.h)
// read this table; the start-up probe reads it through the queries below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_outcome.h"
#include "platform/drive_backend.h"

namespace platform {

enum class DriveKind : uint8_t { kFloppy, kFixed, kRam, kRemote, kCdrom };

/// The fault a drive shows on every access to its medium until cleared.
enum class DriveFault : uint8_t {
  kNone,
  kNotReady,      // critical code 2: door open, no medium
  kWriteProtect,  // critical code 0 on every change to the medium
  kUnformatted,   // critical code 12 (general failure), which the media check reads as unformatted
  kDeviceError,   // Drive::fault_code on every access (on every change, for a write's code)
};

/// The critical codes that belong to writing (write protection, out of
/// paper, write fault): as a drive's fault they meet changes only, and a
/// count of them fails writes rather than reads.
constexpr bool IsWriteCriticalCode(uint8_t code) {
  return code == kCritWriteProtect || code == kCritOutOfPaper || code == kCritWriteFault;
}

/// Options of one --drive L=PATH[,opt...] (or of a drive mapped by main).
/// Sizes of 0 mean "take the host's figures".
struct DriveOptions {
  bool kind_given = false;
  DriveKind kind = DriveKind::kFixed;
  bool readonly = false;
  bool label_given = false;
  std::string label;  // upper case, at most 11 characters
  uint64_t free_bytes = 0;
  uint64_t total_bytes = 0;
  uint32_t cluster_bytes = 0;  // a power of two from 512 to 32768
};

/// One medium: a diskette of a set, or the one disk of a fixed drive. What
/// it holds is reached through its backend; the rest is what DOS is told of
/// it.
struct Medium {
  std::unique_ptr<DriveBackend> backend;
  std::string host_dir;  // absolute host path of the directory it is
  bool readonly = false;
  bool has_label = false;
  std::string label;
  bool free_configured = false;
  uint64_t free_bytes = 0;       // remaining budget when free_configured
  uint64_t total_bytes = 0;      // 0: host figures
  uint32_t cluster_bytes = 512;  // configured, or chosen for the size when mapped
};

struct Drive {
  bool mapped = false;
  DriveKind kind = DriveKind::kFixed;
  uint32_t cluster_bytes = 0;  // configured for the drive; 0: each medium's own choice
  std::vector<Medium> media;
  int inserted = -1;               // index into media; -1 = empty drive (door open)
  uint32_t insert_generation = 0;  // bumped on every swap, eject and insert
  DriveFault fault = DriveFault::kNone;
  uint8_t fault_code = 0;            // the critical code of kDeviceError
  uint32_t read_errors_pending = 0;  // the next N reads fail with read_error_code
  uint8_t read_error_code = kCritDataError;
  uint32_t write_errors_pending = 0;  // the next N writes fail with write_error_code
  uint8_t write_error_code = kCritWriteFault;
  std::string current_dir;  // DOS form without drive and leading backslash ("APPS\FOO")
};

/// The whole table. Letters index as letter - 'A'.
struct DriveTable {
  std::array<Drive, 26> drives;
  char current_drive = 0;  // the DOS default drive; 0 until a drive is mapped
};

extern DriveTable Drives;

/// Closes every medium and every open DOS file and empties the table (tests).
void ResetDrives();

/// Adds a drive or, for a removable drive (floppy, cdrom) already mapped, its
/// next medium. Kind and cluster size belong to the drive; readonly, label,
/// free and total to the medium. The first drive mapped becomes the current
/// drive. On failure (bad letter, missing host directory, bad option) returns
/// false with a message for the host-level report (exit status 2).
bool AddDriveMedium(char letter, std::string_view host_dir, const DriveOptions& options,
                    std::string& error);

/// Parses "L=PATH[,floppy|fixed|ram|remote|cdrom|readonly|label=NAME|free=BYTES|
/// total=BYTES|cluster=BYTES]" and calls AddDriveMedium. BYTES may end in K, M
/// or G (powers of 1024). A PATH cannot hold a comma.
bool ParseDriveOption(std::string_view text, std::string& error);

/// Key-script and hot-key events that change a drive during a run:
///   "swap A"              next medium (after the last comes the first)
///   "swap A 2"            medium 2 (1-based)
///   "eject A"             empty drive: not ready until a swap
///   "fault A NAME"        every access to the medium fails with NAME's
///                         critical code (every change, for writeprotect,
///                         nopaper and writefault)
///   "fault A NAME N"      only the next N reads fail with it (the next N
///                         writes, for writeprotect, nopaper and writefault)
///   "fault A readerror N" data error on the next N reads (1 without N)
///   "fault A none"        clears the fault and the pending read and write errors
/// NAME and its code: unknownunit 1, notready 2, unknowncommand 3, readerror
/// 4, badrequest 5, seekerror 6, unknownmedia 7, sectornotfound 8, nopaper 9,
/// writefault 10, readfault 11, unformatted 12 (general failure), writeprotect
/// (0, which the guarded operations hold as 13). Faults stay until
/// "fault A none"; a swap does not clear them. Returns false with a message
/// when the event is not understood or names no such drive.
bool ApplyDriveEvent(std::string_view event, std::string& error);

/// The Ctrl-F4 hot key: inserts the next medium of a removable drive (the
/// first one after the last, or after an eject). False for a drive that is not
/// mapped or not removable.
bool SwapToNextMedium(char letter);

/// Inserts medium `number` (1-based) of a removable drive; false if none such.
bool InsertMedium(char letter, int number);
/// Leaves a removable drive empty.
bool EjectMedium(char letter);
void SetDriveFault(char letter, DriveFault fault);
/// Every access (every change, for a write's code) fails with the critical code.
void SetDeviceError(char letter, uint8_t code);
/// Data errors (critical code 4) on the next `count` reads.
void SetReadErrors(char letter, uint32_t count);
/// The next `count` reads fail with the critical code (writes, for a write's code).
void SetTransferErrors(char letter, uint8_t code, uint32_t count);

// Queries for the probe and the program runner. Letters may be either case.
bool IsDriveMapped(char letter);
DriveKind DriveKindOf(char letter);         // kFixed for an unmapped letter
bool IsRemovableDrive(char letter);         // floppy or cdrom
bool IsRemoteDrive(char letter);            // remote or cdrom (as a CD extension shows it)
bool IsReadOnlyDrive(char letter);          // the inserted medium is write-protected
std::string DriveVolumeLabel(char letter);  // the inserted medium's label, "" for none
int MediaCount(char letter);
int CurrentMediumNumber(char letter);         // 1-based, 0 when empty or unmapped
std::string DriveHostDirectory(char letter);  // inserted medium's host dir, "" if none
/// The same without a copy, valid until the drive's media change.
std::string_view DriveHostDirectoryView(char letter);

/// Space as DOS reports it (function 36h): at most 65535 clusters of at most
/// 32 KB, so totals stay under 2 GB. bytes_per_sector is 512.
struct DriveSpace {
  uint32_t bytes_per_sector = 512;
  uint32_t sectors_per_cluster = 0;
  uint32_t free_clusters = 0;
  uint32_t total_clusters = 0;
  uint64_t cluster_bytes() const { return uint64_t{bytes_per_sector} * sectors_per_cluster; }
  uint64_t free_bytes() const { return cluster_bytes() * free_clusters; }
  uint64_t total_bytes() const { return cluster_bytes() * total_clusters; }
};

/// The space of the inserted medium without any fault check; false for an
/// unmapped or empty drive. Host figures come from statvfs at each call.
bool DriveSpaceOf(char letter, DriveSpace& space);

/// Bytes per cluster of the drive (the configured one or the one chosen for
/// its size); 0 for an unmapped or empty drive.
uint32_t DriveClusterBytes(char letter);

}  // namespace platform
