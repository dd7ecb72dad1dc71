// The backend of a drive: what one medium is made of, beneath DOS. The DOS
// file services (dosfs.cpp) keep every DOS rule above this interface (handles,
// DOS errors, attributes as DOS shows them, the free-space budget, the faults
// a test injects, the sandbox's promises) and reach a medium only through it;
// a backend knows how entries are found, opened and changed on its kind of
// medium. A host directory (drive_hostdir.h) is the first; a FAT disk image
// and an overlay that keeps the changes of a dry run to itself are to be
// added beside it.
//
// An abstract class, because each backend has state of its own (a host
// directory its root descriptor and what it learnt of the host, an image its
// file and allocation table, an overlay the backend beneath it and the changes
// it holds) and an overlay wraps another backend: a struct of function
// pointers would need a context pointer beside it, a vtable made by hand.
//
// Errors are host error numbers (errno values, 0 for success): what a host
// directory meets, and what the reads and writes of an image file meet too.
// They become DOS errors only through the one table of host_errors.h.
//
// Entries and files are handed back only to the backend that made them. A
// change to a medium (the second group below, and the writes of a file) is
// asked for only by dosfs's ChangeDrive, the one place every change to a
// drive passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// DOS file attribute bits.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrDevice = 0x40,  // a device name found by a search (NUL, CON, ...)
};

/// Which file an entry is: two entries with the same id are one file (on a
/// host directory, and for the host files outside the drives, the device and
/// inode numbers).
struct DriveFileId {
  uint64_t volume = 0;
  uint64_t item = 0;
  bool operator==(const DriveFileId&) const = default;
};

/// What DOS sees of a file or a directory.
struct DriveStat {
  bool directory = false;  // else a regular file: nothing else exists for DOS
  bool read_only = false;  // a file that may not be written
  uint64_t size = 0;
  int64_t mtime = 0;   // seconds since the epoch
  uint32_t links = 1;  // names the file has on its medium: more than one is a shared file
  DriveFileId id;
};

/// How a walk ended.
enum class DriveWalk : uint8_t {
  kFound,        // the entry exists and DOS may see it
  kLastMissing,  // the directories exist, the last name does not: the entry is its place
  kPathMissing,  // a directory on the way does not exist or is no directory
  kError,        // the medium refused (the errno is returned beside)
};

/// How the last name of a walk is taken when it is a symbolic link.
enum class LastName : uint8_t {
  kFollow,  // the entry is what the link leads to: reading, writing, attributes
  kName,    // the entry is the name itself: erasing, replacing and renaming act on
            // the link, never on what it leads to
};

/// A place on a medium that a walk reached: an entry that is there, or the
/// place of a name that is not yet (DriveWalk::kLastMissing). A value: copies
/// are independent.
struct DriveEntry {
  DriveStat stat;         // found: what DOS sees there
  bool is_self = false;   // the directory the walk stands in (the root, or a link that
                          // ends in ".."): it has no name of its own to change
  bool is_link = false;   // taken with LastName::kName, the name is a link; stat is what
                          // it leads to
  bool dir_seen = false;  // the walk saw the directory holding the entry, so another
                          // name can be looked up there (ResolveBeside)
  std::shared_ptr<const void> place;  // the backend's own: where the entry is

  bool is_dir() const { return stat.directory; }
};

struct DriveListing {
  std::string dos_name;
  DriveEntry entry;
};

enum class FileAccess : uint8_t { kRead, kWrite, kReadWrite };

/// An open file of a medium. WriteAt may run on the writer thread while the
/// main thread waits for it, so a file's operations touch nothing but the file.
class DriveFile {
 public:
  DriveFile() = default;
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;
  virtual ~DriveFile() = default;

  /// Reads up to `count` bytes at `offset`; `done` is what was read (less at
  /// the end of the file). 0, or the errno that stopped the read.
  virtual int ReadAt(void* buffer, uint32_t count, uint64_t offset, uint32_t& done) = 0;
  /// Writes `length` bytes at `offset`; `done` is what was written. 0, or the
  /// errno that stopped the write.
  virtual int WriteAt(const void* data, uint64_t length, uint64_t offset, uint64_t& done) = 0;
  /// Copies up to `length` bytes at `source_offset` of `source` to `offset`
  /// of this file within the host, without passing them through the caller.
  /// Returns what was copied: less, or nothing, where the host stops or
  /// cannot copy between the two files; the caller reads and writes the rest.
  virtual uint64_t WriteFrom(DriveFile& source, uint64_t source_offset, uint64_t length,
                             uint64_t offset) = 0;
  /// Makes the file `size` bytes long.
  virtual int Resize(uint64_t size) = 0;
  virtual int Stat(DriveStat& stat) = 0;
  /// Sets the modification time.
  virtual int SetTime(int64_t mtime_seconds) = 0;
};

class DriveBackend {
 public:
  DriveBackend() = default;
  DriveBackend(const DriveBackend&) = delete;
  DriveBackend& operator=(const DriveBackend&) = delete;
  virtual ~DriveBackend() = default;

  // ---- Looking: nothing on the medium changes. ----

  /// Walks `names` (valid 8.3 names, upper case) from the root; all but the
  /// last must be directories. No names: the root itself. `error` is set for
  /// DriveWalk::kError.
  virtual DriveWalk Resolve(const std::vector<std::string>& names, LastName last, DriveEntry& entry,
                            int& error) = 0;
  /// Looks up one more name in the directory that holds `beside` (dir_seen),
  /// without walking there again: the second name of a rename in one
  /// directory. kPathMissing when `beside` has no seen directory.
  virtual DriveWalk ResolveBeside(const DriveEntry& beside, const std::string& name, LastName last,
                                  DriveEntry& entry, int& error) = 0;
  /// Makes a found directory the one its entry stands in (is_self), so that
  /// it can be listed.
  virtual int Descend(DriveEntry& dir) = 0;
  /// The entries DOS sees in the directory `dir` (is_self), one per DOS name,
  /// sorted by DOS name.
  virtual int List(const DriveEntry& dir, std::vector<DriveListing>& listing) = 0;
  /// The DOS attributes of a found entry (kAttrDirectory for a directory).
  virtual uint8_t Attributes(const DriveEntry& entry) = 0;
  /// The size of the medium and its free bytes, as its host sees them.
  virtual int Space(uint64_t& total_bytes, uint64_t& free_bytes) = 0;
  /// Opens a found file; a file replaced by something else since the walk is
  /// refused, so the file opened is the one of file.stat.
  virtual int Open(const DriveEntry& file, FileAccess access,
                   std::unique_ptr<DriveFile>& opened) = 0;
  /// False once the medium has shown that it makes no unnamed files.
  virtual bool MakesUnnamedFiles() const = 0;

  // ---- Changing: asked for only through dosfs's ChangeDrive. ----

  /// A new empty file at the place `missing`, open for reading and writing;
  /// EEXIST when something took the name meanwhile.
  virtual int Create(const DriveEntry& missing, std::unique_ptr<DriveFile>& created) = 0;
  /// Opens a found file for reading and writing, emptied.
  virtual int Truncate(const DriveEntry& file, std::unique_ptr<DriveFile>& opened) = 0;
  /// A new empty file that takes the place of the found name `entry`
  /// (LastName::kName) in one step: what a link led to, or the other names of
  /// a shared file, keep the file as it was.
  virtual int CreateOver(const DriveEntry& entry, std::unique_ptr<DriveFile>& created) = 0;
  /// A new file with no name yet in the directory of `beside` (found or
  /// missing): nothing is left of it if it is closed before it is named.
  /// EOPNOTSUPP where the medium makes none (then MakesUnnamedFiles is false).
  virtual int CreateUnnamed(const DriveEntry& beside, std::unique_ptr<DriveFile>& created) = 0;
  /// Names the unnamed file `file` at the place `missing`, never replacing.
  virtual int LinkUnnamed(DriveFile& file, const DriveEntry& missing) = 0;
  /// Puts the unnamed file `file`, made beside it, in place of the found name
  /// `target` (LastName::kName) in one step: the old or the new file stands
  /// under the name at every moment, and on failure nothing changed.
  virtual int ReplaceWithUnnamed(DriveFile& file, const DriveEntry& target) = 0;
  /// Renames `from` to the place `missing`; never replaces what appeared
  /// there meanwhile, where the medium can promise that.
  virtual int Rename(const DriveEntry& from, const DriveEntry& missing) = 0;
  /// Renames `from` over the found name `target` in one step.
  virtual int Replace(const DriveEntry& from, const DriveEntry& target) = 0;
  /// Gives a shared file (stat.links > 1) a file of its own under its name,
  /// with its bytes, attributes and times, in one step; the other names keep
  /// the file as it was. `entry` then shows the new file.
  virtual int GiveOwnFile(DriveEntry& entry) = 0;
  /// Removes a found name (LastName::kName: a link itself).
  virtual int Unlink(const DriveEntry& entry) = 0;
  virtual int MakeDir(const DriveEntry& missing) = 0;
  virtual int RemoveDir(const DriveEntry& dir) = 0;
  /// Sets read-only, hidden, system and archive of a found entry (whose
  /// file is its own).
  virtual int SetAttributes(const DriveEntry& entry, uint8_t attributes) = 0;
  /// Gives a file just made (or emptied) the attributes it was made with:
  /// hidden and system as asked, archive, read-only when asked. What the
  /// medium cannot keep is dropped; nothing fails.
  virtual void SetNewFileAttributes(DriveFile& file, uint8_t attributes, bool existed) = 0;
};

}  // namespace platform
