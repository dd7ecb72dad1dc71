// A drive backed by a host directory: walking DOS names to host entries
// without ever leaving the medium's root, listing a directory as DOS sees it,
// and the host calls that change a medium. Everything here works on open
// directory descriptors (openat and friends with O_NOFOLLOW), never on host
// path strings, so neither a name nor a symbolic link nor a directory swapped
// for a link by another process can lead outside the root.
//
// A symbolic link inside a medium is followed while it stays inside: its
// target must be relative, and its ".." steps walk back up the directories
// this walk came through, stopping at the root. A link that would leave (an
// absolute target, or ".." above the root) is not followed: DOS does not see
// the name at all.
//
// Directories reached through plain directory entries stay open between walks,
// by medium root and DOS path. A walk that reuses one first checks, one stat
// per level, that every directory on the way is still the entry its parent
// holds under that name (the open descriptor keeps its inode number from
// passing to another directory), so a directory moved, removed, made again
// or swapped for a link by another process is walked afresh; within a run
// of calls the installer makes on its own (HostTrustKeptDirs: the files of
// one copy), once per run. Each directory's table of host names is kept
// while its modification time says nothing else changed it, and is patched
// by the changes made here.
//
// DOS has no links: the backend reports how many host names a file has
// (DriveStat::links), and a file that others share is changed only in a copy
// of its own (GiveOwnFile, CreateOver), so no other name ever sees a change.
// Hidden, system and archive are kept in an extended attribute; where the
// host keeps none, they last for the run, by inode, in memory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_backend.h"

namespace platform {

/// A medium that is a host directory. It holds the directory's descriptor
/// and what it learnt of the host. The directories kept open (by root and DOS
/// path) and the name tables (by inode) are one store for the process, which
/// bounds the descriptors held and lets a change of media drop them all at
/// once (ResetHostDirCache).
class HostDirBackend final : public DriveBackend {
 public:
  /// What the host showed it cannot do here, learnt at the first refusal.
  struct Learnt {
    bool no_xattrs = false;         // no extended attributes: DOS bits live in memory
    bool no_unnamed_files = false;  // no O_TMPFILE here
  };

  explicit HostDirBackend(int root_fd) : root_fd_(root_fd) {}
  ~HostDirBackend() override;

  DriveWalk Resolve(const std::vector<std::string>& names, LastName last, DriveEntry& entry,
                    int& error) override;
  DriveWalk ResolveBeside(const DriveEntry& beside, const std::string& name, LastName last,
                          DriveEntry& entry, int& error) override;
  int Descend(DriveEntry& dir) override;
  int List(const DriveEntry& dir, std::vector<DriveListing>& listing) override;
  uint8_t Attributes(const DriveEntry& entry) override;
  int Space(uint64_t& total_bytes, uint64_t& free_bytes) override;
  int Open(const DriveEntry& file, FileAccess access, std::unique_ptr<DriveFile>& opened) override;
  bool MakesUnnamedFiles() const override { return !learnt.no_unnamed_files; }

  int Create(const DriveEntry& missing, std::unique_ptr<DriveFile>& created) override;
  int Truncate(const DriveEntry& file, std::unique_ptr<DriveFile>& opened) override;
  int CreateOver(const DriveEntry& entry, std::unique_ptr<DriveFile>& created) override;
  int CreateUnnamed(const DriveEntry& beside, std::unique_ptr<DriveFile>& created) override;
  int LinkUnnamed(DriveFile& file, const DriveEntry& missing) override;
  int ReplaceWithUnnamed(DriveFile& file, const DriveEntry& target) override;
  int Rename(const DriveEntry& from, const DriveEntry& missing) override;
  int Replace(const DriveEntry& from, const DriveEntry& target) override;
  int GiveOwnFile(DriveEntry& entry) override;
  int Unlink(const DriveEntry& entry) override;
  int MakeDir(const DriveEntry& missing) override;
  int RemoveDir(const DriveEntry& dir) override;
  int SetAttributes(const DriveEntry& entry, uint8_t attributes) override;
  void SetNewFileAttributes(DriveFile& file, uint8_t attributes, bool existed) override;

  Learnt learnt;

 private:
  int root_fd_;
};

/// The backend of the host directory `path`; null, with the errno, when it
/// cannot be opened as a directory.
std::unique_ptr<HostDirBackend> OpenHostDirBackend(const std::string& path, int& error);

/// A host file opened for reading only, wherever it lies (the installer's own
/// file, which the host names, never a script). 0, or an errno (EISDIR for
/// anything but a regular file).
int OpenHostFileToRead(const std::string& path, std::unique_ptr<DriveFile>& file);

// ---- The host operations the backend is made of. ----

/// An open host directory, shared by the walks that pass through it.
struct HostDirRef {
  int fd = -1;
  bool owned = false;  // the medium's root belongs to the medium
  HostDirRef(int descriptor, bool owns) : fd(descriptor), owned(owns) {}
  HostDirRef(const HostDirRef&) = delete;
  HostDirRef& operator=(const HostDirRef&) = delete;
  ~HostDirRef();
};
using HostDirStack = std::vector<std::shared_ptr<HostDirRef>>;

/// A host entry reached from a medium's root, links resolved. `dirs` runs
/// from the root to the directory holding the entry; when `name` is empty the
/// entry is dirs.back() itself (the root, or a link that ends in "..").
struct HostEntry {
  HostDirStack dirs;
  std::string name;
  struct stat st {};
  /// dirs.back() as the walk saw it, when it did (not after a link): lets a
  /// change made in that directory keep its name table in step.
  bool dir_seen = false;
  struct stat dir_st {};
  /// Taken with HostLast::kName, the name is a symbolic link: dirs and name
  /// are the link's own place, st what it leads to (what DOS sees there).
  bool is_link = false;
  int dir_fd() const { return dirs.back()->fd; }
  bool is_dir() const { return S_ISDIR(st.st_mode); }
  bool is_self() const { return name.empty(); }
};

enum class HostWalk : uint8_t {
  kFound,        // the entry exists and DOS may see it
  kLastMissing,  // the directories exist; the last name does not (entry.name = the DOS name)
  kPathMissing,  // a directory on the way does not exist or is not a directory
  kHostError,    // the host refused (the errno is returned beside)
};

/// The DOS 8.3 name (upper case) of a host name, or false when the host name
/// does not fit 8.3 and stays invisible: longer parts, more than one dot, a
/// leading dot, characters DOS forbids, or anything outside ASCII that is not
/// the UTF-8 of a code page 437 character (that character is then the DOS
/// name's, and new names above 127 are made in that form on the host).
bool HostNameToDosName(std::string_view host_name, std::string& dos_name);

/// How the last name of a walk is taken when it is a symbolic link.
enum class HostLast : uint8_t {
  kFollow,  // the entry is the file the link leads to: reading, writing, attributes
  kName,    // the entry is the name itself: erasing, replacing and renaming act on the
            // link, never on what it leads to
};

/// Walks `dos_names` (valid 8.3 names, upper case) from `root_fd`. All but
/// the last must be directories. `host_errno` is set for kHostError.
HostWalk HostResolve(int root_fd, const std::vector<std::string>& dos_names, HostEntry& entry,
                     int& host_errno, HostLast last = HostLast::kFollow);

/// Resolves one more DOS name in the directory that holds `beside` (a walk's
/// result with dir_seen), without walking there again: the second name of a
/// rename in the same directory. kPathMissing when `beside` has no seen
/// directory.
HostWalk HostResolveBeside(const HostEntry& beside, const std::string& dos_name, HostEntry& entry,
                           int& host_errno, HostLast last = HostLast::kFollow);

/// Makes a found directory entry the top of its own stack (name empty), so it
/// can be listed or used as the parent of new entries. Returns 0 or an errno.
int HostDescend(HostEntry& entry);

struct HostListing {
  std::string dos_name;
  HostEntry entry;
};

/// The entries of directory `dir` (is_self) that DOS sees: regular files and
/// directories, links resolved within the medium, one per DOS name (the
/// smallest host name wins when several differ only in case), sorted by DOS
/// name. Returns 0 or an errno.
int HostListDir(const HostEntry& dir, std::vector<HostListing>& listing);

/// Opens a found regular file (O_RDONLY/O_WRONLY/O_RDWR, maybe O_TRUNC);
/// returns the descriptor or -errno. A file replaced by something else (a
/// file of another kind, or another file) between the walk and the open is
/// refused, so the descriptor is the file of entry.st.
int HostOpenFile(const HostEntry& entry, int access_flags);
/// Creates a new regular file `name` in directory `parent` (is_self) with
/// O_EXCL; returns the descriptor or -errno.
int HostCreateFile(const HostEntry& parent, const std::string& name);
/// A new regular file with no name yet in the directory `parent` stands in
/// (O_TMPFILE): nothing is left of it if it is closed, or the process ends,
/// before HostLinkUnnamed names it. Returns the descriptor or -errno
/// (-EOPNOTSUPP where the host cannot make one).
int HostCreateUnnamed(const HostEntry& parent);
/// Gives the unnamed file `fd` the new name `name` in directory `parent`
/// (never replacing a file). 0 or errno.
int HostLinkUnnamed(int fd, const HostEntry& parent, const std::string& name);
/// Puts the unnamed file `fd`, made in the directory of `target`, in place
/// of the found name `target` (HostLast::kName) in one step: it is linked
/// under a private name first, which is then renamed over the target, so
/// the old or the new file stands under the name at every moment. A process
/// killed between the two steps leaves the complete new file under the
/// private name, which DOS does not see. 0 or errno; on failure nothing
/// changed.
int HostReplaceWithUnnamed(int fd, const HostEntry& target);
/// Renames `from` over the found name `target` of the same directory in one step.
int HostReplace(const HostEntry& from, const HostEntry& target);
/// A new empty regular file that takes the place of the found name `entry`
/// (HostLast::kName) in one step, for a name whose file must not be changed
/// in place (a link, or a file other host names share). The descriptor
/// (read and write) or -errno.
int HostCreateOver(const HostEntry& entry);
/// Gives the regular file `entry` a host file of its own when other host
/// names share it (st_nlink > 1): its bytes, permissions, DOS attributes and
/// times are copied to a new file beside it, which then takes its name in one
/// step; the other names keep the file as it was. entry.st becomes the new
/// file's. 0 or errno (then nothing changed).
int HostGiveOwnFile(HostEntry& entry);
int HostUnlink(const HostEntry& entry);  // 0 or errno
/// Renames to a name found missing: never replaces what appeared there meanwhile,
/// where the host can promise that.
int HostRename(const HostEntry& from, const HostEntry& to_parent, const std::string& to_name);
int HostMakeDir(const HostEntry& parent, const std::string& name);
int HostRemoveDir(const HostEntry& entry);
/// Gives or takes the host write permission (DOS read-only).
int HostSetWritable(const HostEntry& entry, bool writable);
int HostSetWritableFd(int fd, bool writable);
int HostSetTimes(const HostEntry& entry, int64_t mtime_seconds);
int HostSetTimesFd(int fd, int64_t mtime_seconds);

/// The hidden/system/archive (and, for directories, read-only) bits kept in
/// the extended attribute "user.DOSATTRIB" as the text "0x" + hex digits (the
/// form Samba also begins its value with). Return 0, ENODATA when nothing is
/// stored, ENOTSUP when the host keeps no extended attributes, or an errno.
int HostReadDosAttrib(const HostEntry& entry, uint8_t& attributes);
int HostWriteDosAttrib(const HostEntry& entry, uint8_t attributes);
int HostWriteDosAttribFd(int fd, uint8_t attributes);
int HostRemoveDosAttribFd(int fd);

/// Size and free space of the file system under a descriptor.
int HostSpace(int fd, uint64_t& total_bytes, uint64_t& free_bytes, uint64_t& block_bytes);

/// Tests only: runs before each host call that gives a new file a name DOS
/// sees (a link or a rename); a nonzero errno makes that call fail as if the
/// host had refused it.
struct HostTestHooks {
  std::function<int()> before_naming;
};
extern HostTestHooks HostHooks;

/// Begins (true) or ends a run of calls that no other process is to take
/// part in; runs nest. During one, a kept directory is checked against the
/// host once, at its first walk, and trusted after that: the changes made
/// here keep it and its name table in step, and what another process does
/// to it is seen after the run (or after HostCheckKeptDirsAgain).
void HostTrustKeptDirs(bool trust);
/// Every kept directory is checked again at its next walk (its name table
/// read anew if the directory changed since it was checked).
void HostCheckKeptDirsAgain();

/// Forgets the open directories and the cached case-insensitive name tables
/// (a change of media).
void ResetHostDirCache();
/// Forgets them, the DOS bits kept in memory for the run and what was learnt
/// of naming unnamed files (drives reset).
void ResetHostDirs();

}  // namespace platform
