// The DOS file services of the virtual DOS machine (the interrupt 21h calls the
// installer makes), on top of the drive table of drives.h. Paths are DOS
// strings ("C:\APPS\FOO.TXT", "..\X", "B:README"); '\' and '/' both separate
// names; names are 8.3 and matched without regard to case. Nothing here can
// reach a host file outside the directory that backs a drive.
//
// Every call leaves its outcome in a pending register, as DOS and the runtime
// do: the I/O result (DOS error code, or runtime code 100/101) and what the
// critical-error trap would have recorded. TakeDosOutcome reads and clears it.
// The first error and the first device error since the last take are kept.
// A caller outside the guarded operations runs its calls through OutcomeOf
// or WithOutcome, which hand the outcome back with the value and leave
// nothing pending.
// A device error (not ready, write protect, data error, unformatted) always
// gives the I/O result 83 "fail on INT 24", as the trap answers "fail".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dos_outcome.h"
#include "platform/drive_backend.h"  // the attribute bits
#include "platform/drives.h"

namespace platform {

/// DOS error codes beyond those of dos_outcome.h that these services give.
enum : uint16_t {
  kDosSeekError = 25,   // a seek before the start of the file
  kDosFileExists = 80,  // a new file was asked for under a name that is taken
};

enum class OpenMode : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekOrigin : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

/// Reads and clears the pending outcome.
DosOutcome TakeDosOutcome();
/// Looks at the pending outcome without clearing it.
const DosOutcome& PeekDosOutcome();

/// What raw calls gave, with the outcome they left.
template <class T>
struct DosResult {
  T value{};
  DosOutcome outcome;
  bool Failed() const { return outcome.io_result != 0 || outcome.critical.occurred; }
};

/// Runs raw calls (one of the functions below with its arguments, or a
/// lambda over several) and takes the outcome they leave at once, so that
/// none of it stays pending for a later check. An outcome something else
/// left pending before is dropped first: the result is the calls' own.
template <class Calls, class... Args>
DosOutcome OutcomeOf(Calls&& calls, Args&&... args) {
  TakeDosOutcome();
  std::invoke(std::forward<Calls>(calls), std::forward<Args>(args)...);
  return TakeDosOutcome();
}
/// The same, with what the calls return.
template <class Calls, class... Args>
auto WithOutcome(Calls&& calls, Args&&... args) -> DosResult<std::invoke_result_t<Calls, Args...>> {
  TakeDosOutcome();
  DosResult<std::invoke_result_t<Calls, Args...>> result{
      std::invoke(std::forward<Calls>(calls), std::forward<Args>(args)...), {}};
  result.outcome = TakeDosOutcome();
  return result;
}

// --- Files by handle. Handles are small ints (5 and up); -1 is failure. ---

/// Opens an existing file (function 3Dh). A read-only file cannot be opened
/// for writing (5). A device name opens the device: NUL and the others are bit
/// buckets that read as empty. `record_size` is the caller's (1 or 128) and
/// is kept with the handle for it to read back; reads and writes are in bytes.
int DosOpen(std::string_view path, OpenMode mode, uint16_t record_size = 1);
/// Creates or truncates a file (function 3Ch), open for reading and writing.
/// A name that is a link, or whose host file other host names share, gets a
/// new empty file of its own: what the link led to and the other names keep
/// the file as it was.
int DosCreate(std::string_view path, uint8_t attributes = 0, uint16_t record_size = 1);
/// Creates a new file (function 5Bh), open for reading and writing: never an
/// existing one. A name that is taken (by a file, a directory, or a host
/// entry DOS does not see) fails with 80, and nothing is touched.
int DosCreateNew(std::string_view path, uint8_t attributes = 0, uint16_t record_size = 1);
/// A new file, open for reading and writing, in the directory of `path`,
/// that has no name yet: until DosPutInPlace names it, no DOS call sees it,
/// and closing it (or the end of the process) leaves nothing behind. -1,
/// with no outcome set, where the drive or the host cannot make one (or the
/// drive would raise a fault): the caller then makes a named file instead.
int DosCreateUnnamed(std::string_view path, uint16_t record_size = 1);

// A new file (DosCreateUnnamed, or DosCreateNew in the same directory) that
// is to replace another is written in full first, then put in place in one
// step, or discarded: at every moment the old or the new file stands under
// the name, and a failure leaves the old one as it was.

/// The new file `handle` is to take the place of the file at `path`: from
/// now until it does, or is closed without doing so, that file's room on a
/// drive with a configured free size counts as free, as DOS frees it when a
/// file is created anew over it. Nothing happens where no file is there.
void DosWillReplace(int handle, std::string_view path);
/// Whether DosPutInPlace may replace a read-only file.
enum class ReadOnlyTarget : uint8_t { kRefuse, kReplace };
/// Puts the new file `handle` under the name `path` in one step. A file of
/// that name (a link: the link itself, never what it leads to; a host name
/// in other case: that name) is replaced, never removed first. A directory,
/// a device, a read-only file unless kReplace, or a host entry DOS does not
/// see is not replaced (5). The handle stays open.
bool DosPutInPlace(int handle, std::string_view path,
                   ReadOnlyTarget read_only = ReadOnlyTarget::kRefuse);
/// Closes a new file that was not put in place and removes it.
bool DosDiscardNew(int handle);
/// Bytes read; 0 at end of file. A device error reads nothing.
uint32_t DosRead(int handle, void* buffer, uint32_t count);
/// Bytes written. A full disk writes what fits and leaves the I/O result 101.
/// A count of 0 sets the file's size to the current position, as DOS does.
/// DOS has no links: a file whose host file other host names share is first
/// given a host file of its own (so is one whose time is set), so that no
/// other name ever sees the change.
uint32_t DosWrite(int handle, const void* buffer, uint32_t count);
/// DosWrite in two halves, so that the caller can go on with other work
/// while the host writes: DosWriteBegin makes every check DosWrite makes and
/// hands the bytes to a writer thread; DosWriteEnd waits for them and gives
/// what DosWrite would have given, outcome included. The buffer must stay
/// as it is until then. Any other DOS call in between first waits for the
/// write (its result still waits for DosWriteEnd).
void DosWriteBegin(int handle, const void* buffer, uint32_t count);
uint32_t DosWriteEnd(int handle);
/// Copies up to `count` bytes from the position of `from` to that of `to`
/// inside the host, without passing them through the caller, as a DosRead
/// of them and a DosWrite of what was read would: both positions move on,
/// and a full disk copies what fits and leaves the I/O result 101. Where
/// the host stops, or the copy would need what only a read or a write gives
/// (a device, a drive with a fault or read or write errors to give, a
/// protected medium, the end of the source), it copies less and sets no
/// outcome: the
/// caller reads and writes the rest, and meets whatever stopped it there.
/// Returns the bytes copied.
uint32_t DosCopyData(int from, int to, uint32_t count);
/// Moves the file position (function 42h); `new_position` may be null.
bool DosSeek(int handle, int64_t offset, SeekOrigin origin, uint32_t* new_position);
bool DosFileSize(int handle, uint32_t& size);
bool DosFilePosition(int handle, uint32_t& position);
uint16_t DosRecordSize(int handle);  // 0 for a handle that is not open
bool DosClose(int handle);
/// The DOS date and time words of an open file (function 5700h/5701h). A
/// stamp that is set stays, whatever is written afterwards before the close.
bool DosGetFileTime(int handle, uint16_t& date, uint16_t& time);
bool DosSetFileTime(int handle, uint16_t date, uint16_t time);

// --- Files by name. ---

// Erasing and renaming act on the name itself: a link, never what it leads to.

bool DosErase(std::string_view path);
/// Renames or moves a file within a drive, or renames a directory or a link
/// in place.
bool DosRenameFile(std::string_view old_path, std::string_view new_path);
bool DosGetAttributes(std::string_view path, uint8_t& attributes);
/// Sets read-only, hidden, system and archive (function 4301h); a file whose
/// host file other names share gets one of its own first.
bool DosSetAttributes(std::string_view path, uint8_t attributes);
/// True when the last name of the path is a device (NUL, CON.TXT, ...),
/// which DOS opens in place of a file in any directory. Touches no disk.
bool DosIsDeviceName(std::string_view path);
/// True when both paths name one host file, however each is spelt: through
/// "..", a link within the drive, another drive mapped to the same host
/// directory, or another host name of the same file. Sets no outcome: a
/// drive with a fault answers false.
bool DosIsSameFile(std::string_view path, std::string_view other_path);

// --- Directory searches (functions 4Eh/4Fh). ---

/// What a search found. dos_error is 0 for a match, 2 (file not found), 3
/// (path not found) or 18 (no more files) when there is none, and 83 when a
/// device error failed the search (the pending outcome says which).
struct SearchRecord {
  std::string name;  // "FOO.TXT"; the volume label as "LABEL" or "INSTALLD.SK1"
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t dos_error = 0;

  // The search in progress: the matches not yet returned.
  struct Entry {
    std::string name;
    uint8_t attr;
    uint32_t size;
    uint16_t time;
    uint16_t date;
  };
  std::vector<Entry> pending;
  size_t next = 0;
  char drive = 0;
};

/// Normal files always match; hidden, system and directory entries only when
/// their bits are in the mask; the volume label (root only) only with 0x08,
/// and a mask of exactly 0x08 finds the label alone. Wildcards * and ? work
/// in the name and in the extension as DOS matches them. A search that finds
/// nothing is no I/O error: only record.dos_error tells. Returns true when a
/// match was found.
bool DosFindFirst(std::string_view pattern, uint8_t attr_mask, SearchRecord& record);
bool DosFindNext(SearchRecord& record);

// --- Drives and directories. Drive numbers: 0 = default, 1 = A, ... ---

char DosGetCurrentDrive();  // 'A'..'Z'; 0 when no drive is mapped
/// Selects the default drive (function 0Eh); false for a drive not mapped.
bool DosSetCurrentDrive(char letter);
/// The current directory of a drive (function 47h), without drive letter and
/// leading backslash: "" for the root, "APPS\FOO" below it. Touches no disk.
bool DosGetCurrentDir(uint8_t drive_number, std::string& path);
/// Changes the current directory of the path's drive (function 3Bh). Like DOS
/// it does not change the default drive even when the path names a drive.
bool DosChangeDir(std::string_view path);
bool DosMakeDir(std::string_view path);
bool DosRemoveDir(std::string_view path);

/// Function 36h: allocation information and free clusters. False for an
/// invalid drive (15) or a device error.
bool DosGetFreeSpace(uint8_t drive_number, DriveSpace& space);

/// What the drive parameter block (function 32h) and the media descriptor
/// (function 1Ch) tell. Remote and CD drives have no parameter block, nor
/// has a drive without its medium or with a fault (the outcome says which).
/// A diskette's block follows its size (disk_formats.h); a SUBST drive
/// (profile "subst.L") gives its real drive's number and FAT count.
struct DriveParameters {
  uint8_t drive_number = 0;      // 0 = A: the drive the block belongs to
  uint8_t media_descriptor = 0;  // F8 fixed, F0/F9/FD floppies
  uint8_t fat_count = 2;         // 1 for a RAM disk
  uint16_t sectors_per_fat = 0;
  uint16_t highest_cluster = 0;  // clusters + 1
  uint16_t bytes_per_sector = 512;
  uint16_t sectors_per_cluster = 0;
};
bool DosGetDriveParameters(uint8_t drive_number, DriveParameters& parameters);

/// IOCTL 4408h: false with 15 for an invalid drive, 1 for a remote drive or
/// a driver that fails the query (profile "ioctl.L"); otherwise `removable`
/// is set. Touches no disk.
bool DosIoctlIsRemovable(uint8_t drive_number, bool& removable);
/// IOCTL 4409h: false with 15 for an invalid drive, 1 for a driver that
/// fails the query; otherwise `remote` is set (network and CD drives).
bool DosIoctlIsRemote(uint8_t drive_number, bool& remote);

/// The volume label of a drive as a label search of the root finds it ("" for
/// none); false on a device error or an invalid drive.
bool DosGetVolumeLabel(char letter, std::string& label);

// --- The one place every change to a drive passes. ---

// Every change DOS makes to a drive is made through one function of dosfs.cpp
// (ChangeDrive), which first hands it, in DOS terms, to RecordDriveChange.

enum class DriveChangeKind : uint8_t {
  kCreate,   // a file made under a name that was free (value = its attributes)
  kReplace,  // a file made anew under a name a file had: emptied by a create, or
             // a new file put in its place (value = its attributes)
  kWrite,    // bytes written to an open file (value = how many the free space lets through)
  kErase,
  kRename,         // path -> other_path
  kSetAttributes,  // value = the new attributes
  kSetTime,        // value = date << 16 | time
  kMakeDir,
  kRemoveDir,
};

struct DriveChange {
  DriveChangeKind kind;
  char drive;
  std::string_view path;  // the DOS path as resolved ("C:\APPS\FOO.TXT")
  std::string_view other_path = {};
  uint64_t value = 0;  // bytes, attributes or the stamp
};

/// Called before each change to a drive is made; the change may still fail.
/// It notes the drive as changed (changed_drives.h); a change log (--log)
/// hooks in here. A dry run needs no hook: it puts an overlay backend beneath
/// the drives.
void RecordDriveChange(const DriveChange& change);

/// Makes one host file readable at a DOS path: the installer's own file,
/// which may live outside every drive or have a host name DOS cannot show.
/// The host names it, never a script. DOS may open it for reading, find it
/// and read its attributes (read-only, archive), never change it; it is seen
/// while the medium that was inserted when it was mapped is in the drive.
/// False with a message when the DOS path is no 8.3 file name on a mapped
/// drive or the host file cannot be read.
bool MapReadOnlyHostFile(std::string_view dos_path, const std::string& host_path,
                         std::string& error);
/// The same for a file the machine holds itself (memory_file.h): a service
/// of the machine shows its file at a DOS path this way.
bool MapReadOnlyFile(std::string_view dos_path, std::unique_ptr<DriveFile> file,
                     std::string& error);

/// Begins or ends a batch: a run of DOS calls the installer makes on its own,
/// such as the files of one copy, while nothing else is to rearrange the
/// drives' directories. In a batch, each directory on the way of a path is
/// checked against the host at its first walk, not again at every call;
/// DOS's own changes are followed as ever, and a directory another process
/// moves meanwhile is walked afresh after the batch, or after the next wait
/// for a key (the person may change the host then). Batches nest.
void DosBeginBatch();
void DosEndBatch();

/// Closes every open DOS file, forgets the mapped host files and clears the
/// outcome (called by ResetDrives).
void ResetDosFiles();
/// Closes the DOS files that live on a drive (when it is remapped or reset).
void CloseDosFilesOnDrive(char letter);

}  // namespace platform
