#include "platform/drive_hostdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/cp437.h"
#include "common/dos_attributes.h"
#include "common/text.h"

namespace platform {
namespace {

constexpr int kMaxLinkDepth = 16;
constexpr size_t kMaxCachedTables = 256;
constexpr size_t kMaxOpenDirs = 64;

// Characters DOS allows in a name besides letters and digits: these marks
// and every code page 437 character above 127.
bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The host spelling of a DOS name: a code page 437 character above 127 is
// its Unicode form in UTF-8, as host tools show it.
std::string HostSpelling(const std::string& dos_name) {
  const bool ascii = std::all_of(dos_name.begin(), dos_name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? dos_name : common::Cp437ToUtf8(dos_name);
}

// A host name in code page 437: each character is ASCII or valid UTF-8 that
// the code page holds; false for anything else.
bool HostNameToCp437(std::string_view host_name, std::string& cp437) {
  cp437.clear();
  for (size_t at = 0; at < host_name.size();) {
    const size_t start = at;
    const char32_t c = common::NextUtf8(host_name, at);
    if (c < 0x80) {
      cp437.push_back(static_cast<char>(c));
      continue;
    }
    const int byte = common::UnicodeToCp437(c);
    // A lone byte above 127 is no UTF-8: NextUtf8 hands it back as itself.
    if (at - start < 2 || byte < 0x80) return false;
    cp437.push_back(static_cast<char>(byte));
  }
  return true;
}

using InodeKey = std::pair<dev_t, ino_t>;

InodeKey KeyOf(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

// The case-insensitive lookup reads a whole directory; its result is kept per
// directory until the directory's modification time changes, and the changes
// made here patch it, so extracting many new files into one directory reads
// it once. Each DOS name keeps its smallest host name and how many host names
// share it.
struct DosNameSlot {
  std::string host;
  uint32_t variants = 0;
};

struct DirNameTable {
  struct timespec mtime {};
  std::unordered_map<std::string, DosNameSlot> dos_to_host;
};

// A DOS directory reached from a medium's root through plain directories (no
// link on the way), kept open: dirs runs from the root, names[i] is the host
// name of dirs[i + 1] in dirs[i] and ids[i] the directory it was. st is the
// directory's stat when it was last checked; checked_in the trust
// period in which it was checked (0: none).
struct OpenDir {
  HostDirStack dirs;
  std::vector<std::string> names;
  std::vector<InodeKey> ids;
  struct stat st {};
  uint64_t checked_in = 0;
};

struct HostDirState {
  std::map<InodeKey, DirNameTable> tables;
  std::unordered_map<std::string, OpenDir> open_dirs;  // by OpenDirKey
  // While trust_depth > 0, a kept directory checked in the current period
  // (trust_period) is not checked again.
  int trust_depth = 0;
  uint64_t trust_period = 0;
  bool no_getxattrat = false;  // the kernel has no getxattrat
  // Hidden, system and archive bits of files where the host keeps no
  // extended attribute for them: kept for the run only.
  std::map<InodeKey, uint8_t> memory_attributes;
  // What the host showed of naming unnamed files, learnt at the first try:
  // whether /proc/self/fd may be used (unknown until asked), and whether a
  // descriptor may be linked directly.
  std::optional<bool> proc_fd_usable;
  bool link_from_descriptor = true;
  // The private names made so far, which keeps each one apart.
  unsigned private_names = 0;
};

HostDirState HostDirs;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int ReadDirNames(int dir_fd, std::vector<std::string>& names) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int saved = errno;
    close(fd);
    return saved;
  }
  while (struct dirent* d = readdir(dir)) names.emplace_back(d->d_name);
  closedir(dir);
  return 0;
}

void AddSmallest(std::unordered_map<std::string, DosNameSlot>& table, std::string dos,
                 const std::string& host) {
  DosNameSlot& slot = table[std::move(dos)];
  if (slot.variants++ == 0 || host < slot.host) slot.host = host;
}

// The table of a directory when it is in step with the directory's stat.
DirNameTable* FreshTable(const struct stat& dir_st) {
  auto it = HostDirs.tables.find(KeyOf(dir_st));
  if (it == HostDirs.tables.end() || !SameTime(it->second.mtime, dir_st.st_mtim)) return nullptr;
  return &it->second;
}

// Reads a directory's table anew. It is stamped with the modification time
// seen before the read, so a change during the read shows at the next look.
int ReadDirTable(int dir_fd, const struct stat& dir_st, const DirNameTable*& table) {
  std::vector<std::string> names;
  if (int err = ReadDirNames(dir_fd, names)) return err;
  if (HostDirs.tables.size() >= kMaxCachedTables) HostDirs.tables.clear();
  DirNameTable fresh;
  fresh.mtime = dir_st.st_mtim;
  std::string dos;
  for (const std::string& host : names) {
    if (HostNameToDosName(host, dos)) AddSmallest(fresh.dos_to_host, dos, host);
  }
  table = &(HostDirs.tables[KeyOf(dir_st)] = std::move(fresh));
  return 0;
}

// A change made here to a table; false when the table cannot follow it (a
// removed name that other host names shared).
bool PatchTable(DirNameTable& table, const std::string* added, const std::string* removed_host) {
  std::string dos;
  if (removed_host != nullptr && HostNameToDosName(*removed_host, dos)) {
    auto it = table.dos_to_host.find(dos);
    if (it != table.dos_to_host.end()) {
      if (it->second.variants > 1) return false;
      table.dos_to_host.erase(it);
    }
  }
  if (added != nullptr && HostNameToDosName(*added, dos))
    AddSmallest(table.dos_to_host, dos, *added);
  return true;
}

// After a change made here in the directory of `walk`, the directory's table
// is patched when it was in step with the directory as that walk saw it, and
// takes the new modification time; otherwise it is dropped.
void NoteDirChanged(const HostEntry& walk, const std::string* added,
                    const std::string* removed_host) {
  if (HostDirs.trust_depth > 0 && walk.dir_seen) {
    // In a batch the directory is not looked at again: the table keeps the
    // time the walk saw, which the change made old, so the first walk that
    // checks the directory after the batch reads it anew.
    auto it = HostDirs.tables.find(KeyOf(walk.dir_st));
    if (it == HostDirs.tables.end()) return;
    if (!SameTime(it->second.mtime, walk.dir_st.st_mtim) ||
        !PatchTable(it->second, added, removed_host))
      HostDirs.tables.erase(it);
    return;
  }
  struct stat now;
  if (fstat(walk.dir_fd(), &now) != 0) {
    if (walk.dir_seen) HostDirs.tables.erase(KeyOf(walk.dir_st));
    return;
  }
  auto it = HostDirs.tables.find(KeyOf(now));
  if (it == HostDirs.tables.end()) return;
  const bool in_step = walk.dir_seen && KeyOf(walk.dir_st) == KeyOf(now) &&
                       SameTime(it->second.mtime, walk.dir_st.st_mtim);
  if (!in_step || !PatchTable(it->second, added, removed_host)) {
    HostDirs.tables.erase(it);
    return;
  }
  it->second.mtime = now.st_mtim;
}

// The directories kept open no longer match their DOS paths (a directory
// was renamed or removed here): they are walked afresh.
void ForgetOpenDirs() {
  HostDirs.open_dirs.clear();
}

// The host name a table gives for `dos_name`, and its lstat.
int LookUpInTable(int dir_fd, const DirNameTable& table, const std::string& dos_name,
                  std::string& host_name, struct stat& st) {
  auto it = table.dos_to_host.find(dos_name);
  if (it == table.dos_to_host.end()) return ENOENT;
  host_name = it->second.host;
  if (fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

// The host name that stands for `dos_name` in a directory, and its lstat.
// A table in step with the directory answers at once, so a name that is not
// there (every file of a new installation) costs no host call. Otherwise
// the upper-case spelling is tried first: it is the smallest of all its
// case variants and the one new names are made with; the table, read
// anew, knows the others.
int LookUpName(int dir_fd, const struct stat& dir_st, const std::string& dos_name,
               std::string& host_name, struct stat& st) {
  if (const DirNameTable* table = FreshTable(dir_st))
    return LookUpInTable(dir_fd, *table, dos_name, host_name, st);
  const std::string spelling = HostSpelling(dos_name);
  if (fstatat(dir_fd, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    host_name = spelling;
    return 0;
  }
  if (errno != ENOENT) return errno;
  const DirNameTable* table = nullptr;
  if (int err = ReadDirTable(dir_fd, dir_st, table)) return err;
  auto it = table->dos_to_host.find(dos_name);
  if (it == table->dos_to_host.end() || it->second.host == spelling) return ENOENT;
  return LookUpInTable(dir_fd, *table, dos_name, host_name, st);
}

std::vector<std::string> SplitLinkTarget(const std::string& target) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= target.size()) {
    size_t slash = target.find('/', start);
    if (slash == std::string::npos) slash = target.size();
    parts.push_back(target.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

int ReadLink(int dir_fd, const std::string& name, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(dir_fd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      target = std::move(buffer);
      return 0;
    }
    if (buffer.size() >= 65536) return ENAMETOOLONG;
    buffer.resize(buffer.size() * 2);
  }
}

int DescendInto(HostDirStack& dirs, const std::string& name) {
  int fd = openat(dirs.back()->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  dirs.push_back(std::make_shared<HostDirRef>(fd, true));
  return 0;
}

int ResolveEntry(HostDirStack dirs, const std::string& host_name, int depth, HostEntry& out);
int ResolveStat(HostDirStack dirs, const std::string& host_name, const struct stat& st, int depth,
                HostEntry& out);

// Follows the link `name` in dirs.back(): its target is walked from there.
int FollowLink(HostDirStack dirs, const std::string& name, int depth, HostEntry& out) {
  if (depth >= kMaxLinkDepth) return ELOOP;
  std::string target;
  if (int err = ReadLink(dirs.back()->fd, name, target)) return err;
  // An absolute target names a host path: it is never followed.
  if (target.empty() || target[0] == '/') return ENOENT;
  std::vector<std::string> parts = SplitLinkTarget(target);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      if (part == "..") {
        if (dirs.size() == 1) return ENOENT;  // above the root: leaves the drive
        dirs.pop_back();
      }
      if (last) {
        out.dirs = std::move(dirs);
        out.name.clear();
        if (fstat(out.dir_fd(), &out.st) != 0) return errno;
        return 0;
      }
      continue;
    }
    if (last) return ResolveEntry(std::move(dirs), part, depth + 1, out);
    HostEntry middle;
    if (int err = ResolveEntry(dirs, part, depth + 1, middle)) return err;
    if (!middle.is_dir()) return ENOTDIR;
    if (int err = HostDescend(middle)) return err;
    dirs = std::move(middle.dirs);
  }
  return ENOENT;
}

// The entry `host_name` of dirs.back(), whose lstat is `st`, links followed
// within the medium. Entries other than regular files and directories do not
// exist for DOS.
int ResolveStat(HostDirStack dirs, const std::string& host_name, const struct stat& st, int depth,
                HostEntry& out) {
  if (S_ISLNK(st.st_mode)) return FollowLink(std::move(dirs), host_name, depth, out);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ENOENT;
  out.dirs = std::move(dirs);
  out.name = host_name;
  out.st = st;
  return 0;
}

int ResolveEntry(HostDirStack dirs, const std::string& host_name, int depth, HostEntry& out) {
  struct stat st;
  if (fstatat(dirs.back()->fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return ResolveStat(std::move(dirs), host_name, st, depth, out);
}

bool IsWalkMiss(int err) {
  return err == ENOENT || err == ENOTDIR || err == ELOOP;
}

// ---- walking to a directory ----

// A directory a walk stands in, with what it takes to keep it open.
struct WalkDir {
  OpenDir dir;
  bool plain = true;  // reached without a link: names and ids are filled
  struct stat st {};
};

std::string OpenDirKey(int root_fd, const std::vector<std::string>& names, size_t count) {
  std::string key = std::to_string(root_fd);
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    key += names[i];
  }
  return key;
}

// Whether an open directory still stands where it was reached: each level
// the entry its parent holds under the same host name, a directory, the one
// that was opened. `st` ends as the directory's stat.
bool StillInPlace(const OpenDir& dir, struct stat& st) {
  if (dir.names.empty()) return fstat(dir.dirs.front()->fd, &st) == 0;
  for (size_t i = 0; i < dir.names.size(); ++i) {
    if (fstatat(dir.dirs[i]->fd, dir.names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode) || KeyOf(st) != dir.ids[i]) return false;
  }
  return true;
}

// The trust period a check made now counts for (0: outside a batch).
uint64_t PeriodOfCheckNow() {
  return HostDirs.trust_depth > 0 ? HostDirs.trust_period : 0;
}

// A directory checked now: trusted for the rest of the period, if any.
void RememberOpenDir(const std::string& key, const OpenDir& dir, const struct stat& st) {
  if (HostDirs.open_dirs.size() >= kMaxOpenDirs) HostDirs.open_dirs.clear();
  OpenDir& kept = HostDirs.open_dirs[key] = dir;
  kept.st = st;
  kept.checked_in = PeriodOfCheckNow();
}

bool TrustedNow(const OpenDir& dir) {
  return HostDirs.trust_depth > 0 && dir.checked_in == HostDirs.trust_period;
}

// One DOS name further down from the directory of `walk`.
int StepInto(const std::string& dos_name, WalkDir& walk) {
  const int dir_fd = walk.dir.dirs.back()->fd;
  std::string host;
  struct stat st;
  if (int err = LookUpName(dir_fd, walk.st, dos_name, host, st)) return err;
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(dir_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    walk.dir.dirs.push_back(std::make_shared<HostDirRef>(fd, true));
    if (fstat(fd, &walk.st) != 0) return errno;
    walk.dir.names.push_back(std::move(host));
    walk.dir.ids.push_back(KeyOf(walk.st));
    return 0;
  }
  // A link is followed within the medium; where it leads is not kept open.
  HostEntry found;
  if (int err = ResolveStat(walk.dir.dirs, host, st, 0, found)) return err;
  if (!found.is_dir()) return ENOTDIR;
  if (int err = HostDescend(found)) return err;
  walk.dir.dirs = std::move(found.dirs);
  walk.dir.names.clear();
  walk.dir.ids.clear();
  walk.plain = false;
  walk.st = found.st;
  return 0;
}

// The directory named by the first `count` DOS names: an open one when it
// is still in place, else walked (and kept open when reached plainly).
// Returns 0 or the errno of the step that failed.
int WalkToDir(int root_fd, const std::vector<std::string>& names, size_t count, WalkDir& walk) {
  const std::string key = OpenDirKey(root_fd, names, count);
  auto it = HostDirs.open_dirs.find(key);
  if (it != HostDirs.open_dirs.end()) {
    if (TrustedNow(it->second)) {
      walk.dir = it->second;
      walk.st = it->second.st;
      walk.plain = true;
      return 0;
    }
    if (StillInPlace(it->second, walk.st)) {
      it->second.st = walk.st;
      it->second.checked_in = PeriodOfCheckNow();
      walk.dir = it->second;
      walk.plain = true;
      return 0;
    }
    // Something changed on the way: walked afresh from the parent, which
    // is checked in its turn.
    HostDirs.open_dirs.erase(it);
  }
  if (count == 0) {
    walk = WalkDir{};
    walk.dir.dirs.push_back(std::make_shared<HostDirRef>(root_fd, false));
    if (fstat(root_fd, &walk.st) != 0) return errno;
  } else {
    if (int err = WalkToDir(root_fd, names, count - 1, walk)) return err;
    if (int err = StepInto(names[count - 1], walk)) return err;
  }
  if (walk.plain) RememberOpenDir(key, walk.dir, walk.st);
  return 0;
}

// The last DOS name of a walk, in the directory `dirs` whose stat is dir_st.
HostWalk ResolveLast(const HostDirStack& dirs, const struct stat& dir_st,
                     const std::string& dos_name, HostEntry& entry, int& host_errno,
                     HostLast last) {
  std::string host;
  struct stat st;
  int err = LookUpName(dirs.back()->fd, dir_st, dos_name, host, st);
  if (err == 0) {
    HostEntry found;
    err = ResolveStat(dirs, host, st, 0, found);
    if (err == 0) {
      const bool link = S_ISLNK(st.st_mode);
      if (link && last == HostLast::kName) {
        // The name itself, with what DOS sees through it.
        entry = HostEntry{};
        entry.dirs = dirs;
        entry.name = std::move(host);
        entry.st = found.st;
        entry.is_link = true;
        entry.dir_seen = true;
      } else {
        entry = std::move(found);
        entry.is_link = false;
        // After a link the entry lies in another directory than the walk saw.
        entry.dir_seen = !link;
      }
      entry.dir_st = dir_st;
      return HostWalk::kFound;
    }
  }
  if (IsWalkMiss(err)) {
    entry = HostEntry{};
    entry.dirs = dirs;
    entry.name = HostSpelling(dos_name);
    entry.dir_seen = true;
    entry.dir_st = dir_st;
    return HostWalk::kLastMissing;
  }
  host_errno = err;
  return HostWalk::kHostError;
}

int OpenEntryForAttrib(const HostEntry& entry, bool& owned) {
  owned = false;
  if (entry.is_self()) return entry.dir_fd();
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (entry.is_dir()) flags |= O_DIRECTORY;
  int fd = openat(entry.dir_fd(), entry.name.c_str(), flags);
  if (fd < 0) return -errno;
  owned = true;
  return fd;
}

int GetXattrFd(int fd, char* buffer, size_t size, ssize_t& length) {
#if defined(__linux__)
  length = fgetxattr(fd, common::kDosAttribXattr, buffer, size);
#elif defined(__APPLE__)
  length = fgetxattr(fd, common::kDosAttribXattr, buffer, size, 0, 0);
#else
  (void)fd, (void)buffer, (void)size;
  length = -1;
  errno = ENOTSUP;
#endif
  return length < 0 ? errno : 0;
}

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
// getxattrat (Linux 6.13), which the C library may not name yet.
constexpr long kGetXattrAtCall = 464;
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
#endif

// The stored bits of a named entry read in one call, without opening it,
// where the kernel can: ENOSYS where it cannot (or EPERM where a filter
// refuses the call), and then the entry is opened.
int GetXattrAt(const HostEntry& entry, char* buffer, size_t size, ssize_t& length) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  if (HostDirs.no_getxattrat) return ENOSYS;
  XattrArgs args{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
  length = syscall(kGetXattrAtCall, entry.dir_fd(), entry.name.c_str(), AT_SYMLINK_NOFOLLOW,
                   common::kDosAttribXattr, &args, sizeof args);
  if (length >= 0) return 0;
  if (errno == ENOSYS) HostDirs.no_getxattrat = true;
  return errno;
#else
  (void)entry, (void)buffer, (void)size, (void)length;
  return ENOSYS;
#endif
}

int NormaliseXattrError(int err) {
#if defined(ENOATTR) && ENOATTR != ENODATA
  if (err == ENOATTR) return ENODATA;
#endif
  if (err == EOPNOTSUPP) return ENOTSUP;
  return err;
}

struct timespec ToTimespec(int64_t seconds) {
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = 0;
  return ts;
}

}  // namespace

HostDirRef::~HostDirRef() {
  if (owned && fd >= 0) close(fd);
}

bool HostNameToDosName(std::string_view host_name, std::string& dos_name) {
  std::string name;
  if (host_name.size() > 36 || !HostNameToCp437(host_name, name)) return false;
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  std::string_view base = std::string_view(name).substr(0, dot);
  std::string_view ext =
      dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;  // "NAME." is no host name DOS makes
  dos_name.clear();
  for (char c : base) {
    if (!IsDosNameChar(c)) return false;
    dos_name.push_back(common::UpperChar(c));
  }
  if (!ext.empty()) {
    dos_name.push_back('.');
    for (char c : ext) {
      if (!IsDosNameChar(c)) return false;
      dos_name.push_back(common::UpperChar(c));
    }
  }
  return true;
}

HostWalk HostResolve(int root_fd, const std::vector<std::string>& dos_names, HostEntry& entry,
                     int& host_errno, HostLast last) {
  host_errno = 0;
  WalkDir walk;
  const size_t dir_count = dos_names.empty() ? 0 : dos_names.size() - 1;
  if (int err = WalkToDir(root_fd, dos_names, dir_count, walk)) {
    if (IsWalkMiss(err)) return HostWalk::kPathMissing;
    host_errno = err;
    return HostWalk::kHostError;
  }
  if (dos_names.empty()) {
    entry = HostEntry{};
    entry.dirs = std::move(walk.dir.dirs);
    entry.st = walk.st;
    entry.dir_seen = true;
    entry.dir_st = walk.st;
    return HostWalk::kFound;
  }
  return ResolveLast(walk.dir.dirs, walk.st, dos_names.back(), entry, host_errno, last);
}

HostWalk HostResolveBeside(const HostEntry& beside, const std::string& dos_name, HostEntry& entry,
                           int& host_errno, HostLast last) {
  host_errno = 0;
  if (!beside.dir_seen || beside.dirs.empty()) return HostWalk::kPathMissing;
  return ResolveLast(beside.dirs, beside.dir_st, dos_name, entry, host_errno, last);
}

int HostDescend(HostEntry& entry) {
  if (entry.is_self()) return 0;
  if (int err = DescendInto(entry.dirs, entry.name)) return err;
  entry.name.clear();
  struct stat st;
  if (fstat(entry.dir_fd(), &st) != 0) return errno;
  entry.st = st;
  return 0;
}

int HostListDir(const HostEntry& dir, std::vector<HostListing>& listing) {
  listing.clear();
  std::vector<std::string> names;
  if (int err = ReadDirNames(dir.dir_fd(), names)) return err;
  std::unordered_map<std::string, DosNameSlot> smallest;
  std::string dos;
  for (const std::string& host : names) {
    if (HostNameToDosName(host, dos)) AddSmallest(smallest, dos, host);
  }
  std::vector<std::pair<std::string, DosNameSlot>> ordered(smallest.begin(), smallest.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [dos_name, slot] : ordered) {
    HostListing item;
    if (ResolveEntry(dir.dirs, slot.host, 0, item.entry) != 0) continue;
    item.dos_name = dos_name;
    listing.push_back(std::move(item));
  }
  return 0;
}

int HostOpenFile(const HostEntry& entry, int access_flags) {
  if (entry.is_self() || !S_ISREG(entry.st.st_mode)) return -EISDIR;
  // O_NONBLOCK keeps a file swapped for a FIFO from hanging the open; the
  // descriptor must then still be the regular file the walk found.
  int fd = openat(entry.dir_fd(), entry.name.c_str(),
                  access_flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || KeyOf(st) != KeyOf(entry.st)) {
    close(fd);
    return -EACCES;
  }
#if !defined(__linux__)
  // Linux ignores O_NONBLOCK on a regular file; elsewhere it is taken off.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
  return fd;
}

int HostCreateFile(const HostEntry& parent, const std::string& name) {
  int fd = openat(parent.dir_fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
  if (fd < 0) return -errno;
  NoteDirChanged(parent, &name, nullptr);
  return fd;
}

// An unnamed file is named from its descriptor where the kernel lets the
// process that opened it do so, else through its /proc entry, which needs
// no privilege.
bool UnnamedFilesCanBeLinked() {
  if (!HostDirs.proc_fd_usable) HostDirs.proc_fd_usable = access("/proc/self/fd", X_OK) == 0;
  return *HostDirs.proc_fd_usable;
}

int HostCreateUnnamed(const HostEntry& parent) {
#if defined(__linux__) && defined(O_TMPFILE)
  if (!UnnamedFilesCanBeLinked()) return -EOPNOTSUPP;
  // A kernel that does not know O_TMPFILE opens the directory itself, which
  // O_RDWR refuses with EISDIR.
  int fd = openat(parent.dir_fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EISDIR || errno == EINVAL ? -EOPNOTSUPP : -errno;
  return fd;
#else
  (void)parent;
  return -EOPNOTSUPP;
#endif
}

namespace {

// Links the unnamed file `fd` under `name` in `dir_fd` (never replacing).
int LinkUnnamedAt(int fd, int dir_fd, const char* name) {
  bool& from_descriptor = HostDirs.link_from_descriptor;
  int result = -1;
#if defined(__linux__) && defined(AT_EMPTY_PATH)
  if (from_descriptor) {
    result = linkat(fd, "", dir_fd, name, AT_EMPTY_PATH);
    if (result != 0 && (errno == EPERM || errno == ENOENT || errno == EINVAL))
      from_descriptor = false;
  }
#endif
  if (!from_descriptor) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    result = linkat(AT_FDCWD, path, dir_fd, name, AT_SYMLINK_FOLLOW);
  }
  return result == 0 ? 0 : errno;
}

int BeforeNaming() {
  return HostHooks.before_naming ? HostHooks.before_naming() : 0;
}

// A host name of our own beside a file, for the moment before it takes a
// name DOS sees: DOS never sees it (a leading dot), the process id keeps it
// apart from another run's, and it is only ever made where nothing is.
std::string PrivateName() {
  char name[48];
  std::snprintf(name, sizeof name, ".vantidor-%ld-%u.tmp", static_cast<long>(getpid()),
                ++HostDirs.private_names);
  return name;
}

constexpr int kPrivateNameTries = 100;

int LinkUnnamedPrivately(int fd, int dir_fd, std::string& private_name) {
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    private_name = PrivateName();
    const int err = LinkUnnamedAt(fd, dir_fd, private_name.c_str());
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Renames the private name over `target` and keeps the name table in step
// (the set of names DOS sees is the same). On failure the private name goes.
int RenamePrivateOver(const std::string& private_name, const HostEntry& target) {
  int err = BeforeNaming();
  if (err == 0 &&
      renameat(target.dir_fd(), private_name.c_str(), target.dir_fd(), target.name.c_str()) != 0)
    err = errno;
  if (err != 0) {
    unlinkat(target.dir_fd(), private_name.c_str(), 0);
    return err;
  }
  NoteDirChanged(target, nullptr, nullptr);
  return 0;
}

// A new file in the directory of `entry` under no name DOS sees: unnamed
// where the host can make one, else under a private name (then set).
int NewFileBeside(const HostEntry& entry, mode_t mode, std::string& private_name) {
  private_name.clear();
#if defined(__linux__) && defined(O_TMPFILE)
  if (UnnamedFilesCanBeLinked()) {
    const int fd = openat(entry.dir_fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EISDIR && errno != EINVAL && errno != EOPNOTSUPP) return -errno;
  }
#endif
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    private_name = PrivateName();
    const int fd = openat(entry.dir_fd(), private_name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

// Puts a file from NewFileBeside over the name of `entry` in one step; on
// failure the file is dropped (its descriptor stays for the caller to close).
int PlaceOver(int fd, const std::string& private_name, const HostEntry& entry) {
  if (private_name.empty()) return HostReplaceWithUnnamed(fd, entry);
  return RenamePrivateOver(private_name, entry);
}

int CopyBytes(int from, int to) {
  std::vector<char> buffer(64 * 1024);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put =
          pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), offset + done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
    offset += got;
  }
}

// What makes a copy the same file for DOS and for the host's user: the DOS
// attributes, the owner where we may give it, the permissions and the times.
int CopyFileProperties(int from, const struct stat& st, int to) {
  char attrib[128];
  ssize_t length = 0;
  if (GetXattrFd(from, attrib, sizeof attrib, length) == 0) {
#if defined(__linux__)
    if (fsetxattr(to, common::kDosAttribXattr, attrib, static_cast<size_t>(length), 0) != 0 &&
        errno != ENOTSUP && errno != EOPNOTSUPP)
      return errno;
#endif
  }
  // Only a privileged process may give a file away; without it the copy is ours.
  if (geteuid() == 0 && fchown(to, st.st_uid, st.st_gid) != 0 && errno != EPERM) return errno;
  if (fchmod(to, st.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return futimens(to, times) == 0 ? 0 : errno;
}

}  // namespace

int HostLinkUnnamed(int fd, const HostEntry& parent, const std::string& name) {
  int err = BeforeNaming();
  if (err == 0) err = LinkUnnamedAt(fd, parent.dir_fd(), name.c_str());
  if (err != 0) return err;
  NoteDirChanged(parent, &name, nullptr);
  return 0;
}

int HostReplaceWithUnnamed(int fd, const HostEntry& target) {
  if (target.is_self()) return EACCES;
  std::string private_name;
  if (int err = LinkUnnamedPrivately(fd, target.dir_fd(), private_name)) return err;
  return RenamePrivateOver(private_name, target);
}

int HostReplace(const HostEntry& from, const HostEntry& target) {
  if (from.is_self() || target.is_self()) return EACCES;
  int err = BeforeNaming();
  if (err == 0 &&
      renameat(from.dir_fd(), from.name.c_str(), target.dir_fd(), target.name.c_str()) != 0)
    err = errno;
  if (err != 0) return err;
  // The target's name stays; only the one renamed from goes.
  NoteDirChanged(from, nullptr, &from.name);
  if (from.dirs.back() != target.dirs.back()) NoteDirChanged(target, nullptr, nullptr);
  return 0;
}

int HostCreateOver(const HostEntry& entry) {
  if (entry.is_self()) return -EACCES;
  std::string private_name;
  const int fd = NewFileBeside(entry, 0666, private_name);
  if (fd < 0) return fd;
  if (int err = PlaceOver(fd, private_name, entry)) {
    close(fd);
    return -err;
  }
  return fd;
}

int HostGiveOwnFile(HostEntry& entry) {
  if (entry.is_self() || !S_ISREG(entry.st.st_mode) || entry.st.st_nlink <= 1) return 0;
  const int from = HostOpenFile(entry, O_RDONLY);
  if (from < 0) return -from;
  struct stat st;
  int err = fstat(from, &st) == 0 ? 0 : errno;
  std::string private_name;
  const int to = err == 0 ? NewFileBeside(entry, 0600, private_name) : -err;
  if (to < 0) err = -to;
  if (err == 0) err = CopyBytes(from, to);
  if (err == 0) err = CopyFileProperties(from, st, to);
  close(from);
  if (err == 0) err = PlaceOver(to, private_name, entry);
  if (err != 0) {
    if (to >= 0) {
      if (!private_name.empty()) unlinkat(entry.dir_fd(), private_name.c_str(), 0);
      close(to);
    }
    return err;
  }
  fstat(to, &entry.st);
  close(to);
  return 0;
}

int HostUnlink(const HostEntry& entry) {
  if (entry.is_self()) return EACCES;
  if (unlinkat(entry.dir_fd(), entry.name.c_str(), 0) != 0) return errno;
  NoteDirChanged(entry, nullptr, &entry.name);
  return 0;
}

int HostRename(const HostEntry& from, const HostEntry& to_parent, const std::string& to_name) {
  if (from.is_self()) return EACCES;
  if (int err = BeforeNaming()) return err;
    // The target was found absent; a name that appeared meanwhile is not replaced
    // where the host can promise that.
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  int result = renameat2(from.dir_fd(), from.name.c_str(), to_parent.dir_fd(), to_name.c_str(),
                         RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    result = renameat(from.dir_fd(), from.name.c_str(), to_parent.dir_fd(), to_name.c_str());
  }
#else
  int result = renameat(from.dir_fd(), from.name.c_str(), to_parent.dir_fd(), to_name.c_str());
#endif
  if (result != 0) return errno;
  const bool same_dir =
      from.dirs.back() == to_parent.dirs.back() ||
      (from.dir_seen && to_parent.dir_seen && KeyOf(from.dir_st) == KeyOf(to_parent.dir_st));
  if (same_dir) {
    NoteDirChanged(to_parent, &to_name, &from.name);
  } else {
    NoteDirChanged(from, nullptr, &from.name);
    NoteDirChanged(to_parent, &to_name, nullptr);
  }
  if (from.is_dir()) ForgetOpenDirs();
  return 0;
}

int HostMakeDir(const HostEntry& parent, const std::string& name) {
  if (mkdirat(parent.dir_fd(), name.c_str(), 0777) != 0) return errno;
  NoteDirChanged(parent, &name, nullptr);
  return 0;
}

int HostRemoveDir(const HostEntry& entry) {
  if (entry.is_self()) return EACCES;
  if (unlinkat(entry.dir_fd(), entry.name.c_str(), AT_REMOVEDIR) != 0) return errno;
  NoteDirChanged(entry, nullptr, &entry.name);
  HostDirs.tables.erase(KeyOf(entry.st));
  ForgetOpenDirs();
  return 0;
}

int HostSetWritable(const HostEntry& entry, bool writable) {
  mode_t mode = entry.st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{0222});
  bool owned = false;
  int fd = OpenEntryForAttrib(entry, owned);
  if (fd >= 0) {
    int result = fchmod(fd, mode) == 0 ? 0 : errno;
    if (owned) close(fd);
    return result;
  }
  // A file we may not read: change it by name without following a link.
  if (fchmodat(entry.dir_fd(), entry.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

int HostSetWritableFd(int fd, bool writable) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{0222});
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int HostSetTimes(const HostEntry& entry, int64_t mtime_seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = ToTimespec(mtime_seconds);
  const char* name = entry.is_self() ? "." : entry.name.c_str();
  if (utimensat(entry.dir_fd(), name, times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

int HostSetTimesFd(int fd, int64_t mtime_seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = ToTimespec(mtime_seconds);
  return futimens(fd, times) == 0 ? 0 : errno;
}

int HostReadDosAttrib(const HostEntry& entry, uint8_t& attributes) {
  char buffer[128];
  ssize_t length = 0;
  int err = entry.is_self() ? ENOSYS : GetXattrAt(entry, buffer, sizeof buffer, length);
  if (err == ENOSYS || err == EPERM) {
    bool owned = false;
    int fd = OpenEntryForAttrib(entry, owned);
    if (fd < 0) return -fd;
    err = GetXattrFd(fd, buffer, sizeof buffer, length);
    if (owned) close(fd);
  }
  if (err != 0) return NormaliseXattrError(err);
  const auto stored =
      common::ParseDosAttribText(std::string_view(buffer, static_cast<size_t>(length)));
  if (!stored) return ENODATA;
  attributes = *stored;
  return 0;
}

int HostWriteDosAttribFd(int fd, uint8_t attributes) {
  const std::string text = common::DosAttribText(attributes);
#if defined(__linux__)
  int result = fsetxattr(fd, common::kDosAttribXattr, text.data(), text.size(), 0);
#elif defined(__APPLE__)
  int result = fsetxattr(fd, common::kDosAttribXattr, text.data(), text.size(), 0, 0);
#else
  (void)fd;
  int result = -1;
  errno = ENOTSUP;
#endif
  return result == 0 ? 0 : NormaliseXattrError(errno);
}

int HostWriteDosAttrib(const HostEntry& entry, uint8_t attributes) {
  bool owned = false;
  int fd = OpenEntryForAttrib(entry, owned);
  if (fd < 0) return -fd;
  int err = HostWriteDosAttribFd(fd, attributes);
  if (owned) close(fd);
  return err;
}

int HostRemoveDosAttribFd(int fd) {
#if defined(__linux__)
  int result = fremovexattr(fd, common::kDosAttribXattr);
#elif defined(__APPLE__)
  int result = fremovexattr(fd, common::kDosAttribXattr, 0);
#else
  (void)fd;
  int result = -1;
  errno = ENOTSUP;
#endif
  if (result == 0) return 0;
  return NormaliseXattrError(errno);
}

int HostSpace(int fd, uint64_t& total_bytes, uint64_t& free_bytes, uint64_t& block_bytes) {
  struct statvfs vfs;
  if (fstatvfs(fd, &vfs) != 0) return errno;
  block_bytes = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  total_bytes = static_cast<uint64_t>(vfs.f_blocks) * block_bytes;
  free_bytes = static_cast<uint64_t>(vfs.f_bavail) * block_bytes;
  return 0;
}

HostTestHooks HostHooks;

void ResetHostDirCache() {
  HostDirs.open_dirs.clear();
  HostDirs.tables.clear();
}

void HostCheckKeptDirsAgain() {
  ++HostDirs.trust_period;
}

void HostTrustKeptDirs(bool trust) {
  if (trust) {
    if (HostDirs.trust_depth++ == 0) HostCheckKeptDirsAgain();
  } else if (HostDirs.trust_depth > 0 && --HostDirs.trust_depth == 0) {
    HostCheckKeptDirsAgain();
  }
}

void ResetHostDirs() {
  HostDirs = HostDirState{};
}

// ---- the backend ----

namespace {

// An open host file: the descriptor is closed with it.
class HostFile final : public DriveFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile() override { close(fd_); }

  int fd() const { return fd_; }

  int ReadAt(void* buffer, uint32_t count, uint64_t offset, uint32_t& done) override {
    char* out = static_cast<char*>(buffer);
    done = 0;
    while (done < count) {
      const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;
      done += static_cast<uint32_t>(n);
    }
    return 0;
  }

  int WriteAt(const void* data, uint64_t length, uint64_t offset, uint64_t& done) override {
    const char* bytes = static_cast<const char*>(data);
    done = 0;
    while (done < length) {
      const ssize_t n = pwrite(fd_, bytes + done, static_cast<size_t>(length - done),
                               static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<uint64_t>(n);
    }
    return 0;
  }

  uint64_t WriteFrom(DriveFile& source, uint64_t source_offset, uint64_t length,
                     uint64_t offset) override;

  int Resize(uint64_t size) override {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }

  int Stat(DriveStat& stat) override;

  int SetTime(int64_t mtime_seconds) override { return HostSetTimesFd(fd_, mtime_seconds); }

 private:
  int fd_;
};

DriveStat DriveStatOf(const struct stat& st) {
  DriveStat stat;
  stat.directory = S_ISDIR(st.st_mode);
  stat.read_only = (st.st_mode & 0222) == 0;
  stat.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  stat.mtime = static_cast<int64_t>(st.st_mtime);
  stat.links = static_cast<uint32_t>(std::min<uint64_t>(st.st_nlink, UINT32_MAX));
  stat.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return stat;
}

// What DOS sees of a host entry, and the entry itself as the place.
DriveEntry ToDriveEntry(HostEntry&& host, bool found) {
  DriveEntry entry;
  if (found) entry.stat = DriveStatOf(host.st);
  entry.is_self = host.is_self();
  entry.is_link = host.is_link;
  entry.dir_seen = host.dir_seen;
  entry.place = std::make_shared<const HostEntry>(std::move(host));
  return entry;
}

const HostEntry& HostOf(const DriveEntry& entry) {
  return *static_cast<const HostEntry*>(entry.place.get());
}

int HostFd(DriveFile& file) {
  return static_cast<HostFile&>(file).fd();
}

int Adopt(int fd_or_error, std::unique_ptr<DriveFile>& file) {
  if (fd_or_error < 0) return -fd_or_error;
  file = std::make_unique<HostFile>(fd_or_error);
  return 0;
}

DriveWalk DriveWalkOf(HostWalk walk) {
  switch (walk) {
    case HostWalk::kFound:
      return DriveWalk::kFound;
    case HostWalk::kLastMissing:
      return DriveWalk::kLastMissing;
    case HostWalk::kPathMissing:
      return DriveWalk::kPathMissing;
    case HostWalk::kHostError:
      break;
  }
  return DriveWalk::kError;
}

HostLast HostLastOf(LastName last) {
  return last == LastName::kName ? HostLast::kName : HostLast::kFollow;
}

DriveWalk WalkResult(HostWalk walk, HostEntry&& host, DriveEntry& entry) {
  if (walk == HostWalk::kFound || walk == HostWalk::kLastMissing) {
    entry = ToDriveEntry(std::move(host), walk == HostWalk::kFound);
  } else {
    entry = DriveEntry{};
  }
  return DriveWalkOf(walk);
}

// ---- DOS attributes ----

bool IsReadOnlyMode(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

// The bits kept beside the host's permissions: hidden, system, archive, and
// for a directory read-only too. A file with nothing stored is archived.
uint8_t StoredBitMask(bool is_dir) {
  return is_dir ? (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive)
                : (kAttrHidden | kAttrSystem | kAttrArchive);
}

uint8_t StoredBits(const HostEntry& entry, HostDirBackend::Learnt& learnt) {
  uint8_t mask = StoredBitMask(entry.is_dir());
  if (!learnt.no_xattrs) {
    uint8_t value = 0;
    int err = HostReadDosAttrib(entry, value);
    if (err == 0) return value & mask;
    if (err == ENOTSUP) learnt.no_xattrs = true;
  }
  auto it = HostDirs.memory_attributes.find(KeyOf(entry.st));
  if (it != HostDirs.memory_attributes.end()) return it->second & mask;
  return entry.is_dir() ? 0 : kAttrArchive;
}

bool XattrFallsBack(int err) {
  return err == ENOTSUP || err == EACCES || err == EPERM;
}

int WriteStoredBits(const HostEntry& entry, HostDirBackend::Learnt& learnt, uint8_t bits) {
  if (!learnt.no_xattrs) {
    int err = HostWriteDosAttrib(entry, bits);
    if (err == 0) {
      HostDirs.memory_attributes.erase(KeyOf(entry.st));
      return 0;
    }
    if (err == ENOTSUP) learnt.no_xattrs = true;
    if (!XattrFallsBack(err)) return err;
  }
  HostDirs.memory_attributes[KeyOf(entry.st)] = bits;
  return 0;
}

// A file just created (or truncated) gets its bits through its descriptor.
void StoreBitsOfNewFile(int fd, HostDirBackend::Learnt& learnt, uint8_t bits, bool existed) {
  bool plain = bits == kAttrArchive;
  // A new plain file has nothing to store, and nothing stale to clear unless
  // bits are kept in memory (for an inode number a removed file had).
  if (plain && !existed && HostDirs.memory_attributes.empty()) return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  HostDirs.memory_attributes.erase(KeyOf(st));
  if (plain && !existed) return;
  if (!learnt.no_xattrs) {
    int err = plain ? HostRemoveDosAttribFd(fd) : HostWriteDosAttribFd(fd, bits);
    if (err == 0 || (plain && err == ENODATA)) return;
    if (err == ENOTSUP) learnt.no_xattrs = true;
  }
  if (!plain) HostDirs.memory_attributes[KeyOf(st)] = bits;
}

// A name that went took the bits of its file with it, unless the file lives
// on under another name (or the name was a link).
void ForgetBitsOfRemoved(const HostEntry& entry) {
  if (!entry.is_link && entry.st.st_nlink <= 1) HostDirs.memory_attributes.erase(KeyOf(entry.st));
}

int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kWrite:
      return O_WRONLY;
    case FileAccess::kReadWrite:
      break;
  }
  return O_RDWR;
}

}  // namespace

uint64_t HostFile::WriteFrom(DriveFile& source, uint64_t source_offset, uint64_t length,
                             uint64_t offset) {
  uint64_t done = 0;
#if defined(__linux__)
  const auto* from = dynamic_cast<const HostFile*>(&source);
  if (from == nullptr) return 0;
  auto in = static_cast<off_t>(source_offset);
  auto out = static_cast<off_t>(offset);
  while (done < length) {
    const ssize_t n =
        copy_file_range(from->fd_, &in, fd_, &out, static_cast<size_t>(length - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
#else
  (void)source, (void)source_offset, (void)length, (void)offset;
#endif
  return done;
}

int HostFile::Stat(DriveStat& stat) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  stat = DriveStatOf(st);
  return 0;
}

HostDirBackend::~HostDirBackend() {
  if (root_fd_ >= 0) close(root_fd_);
}

DriveWalk HostDirBackend::Resolve(const std::vector<std::string>& names, LastName last,
                                  DriveEntry& entry, int& error) {
  HostEntry host;
  const HostWalk walk = HostResolve(root_fd_, names, host, error, HostLastOf(last));
  return WalkResult(walk, std::move(host), entry);
}

DriveWalk HostDirBackend::ResolveBeside(const DriveEntry& beside, const std::string& name,
                                        LastName last, DriveEntry& entry, int& error) {
  HostEntry host;
  const HostWalk walk = HostResolveBeside(HostOf(beside), name, host, error, HostLastOf(last));
  return WalkResult(walk, std::move(host), entry);
}

int HostDirBackend::Descend(DriveEntry& dir) {
  HostEntry host = HostOf(dir);
  if (int err = HostDescend(host)) return err;
  dir = ToDriveEntry(std::move(host), true);
  return 0;
}

int HostDirBackend::List(const DriveEntry& dir, std::vector<DriveListing>& listing) {
  listing.clear();
  std::vector<HostListing> host_listing;
  if (int err = HostListDir(HostOf(dir), host_listing)) return err;
  listing.reserve(host_listing.size());
  for (HostListing& item : host_listing) {
    listing.push_back({std::move(item.dos_name), ToDriveEntry(std::move(item.entry), true)});
  }
  return 0;
}

uint8_t HostDirBackend::Attributes(const DriveEntry& entry) {
  const HostEntry& host = HostOf(entry);
  uint8_t stored = StoredBits(host, learnt);
  if (host.is_dir()) return kAttrDirectory | stored;
  return static_cast<uint8_t>((IsReadOnlyMode(host.st) ? kAttrReadOnly : 0) | stored);
}

int HostDirBackend::Space(uint64_t& total_bytes, uint64_t& free_bytes) {
  uint64_t block_bytes = 0;
  return HostSpace(root_fd_, total_bytes, free_bytes, block_bytes);
}

int HostDirBackend::Open(const DriveEntry& file, FileAccess access,
                         std::unique_ptr<DriveFile>& opened) {
  return Adopt(HostOpenFile(HostOf(file), AccessFlags(access)), opened);
}

int HostDirBackend::Create(const DriveEntry& missing, std::unique_ptr<DriveFile>& created) {
  const HostEntry& place = HostOf(missing);
  return Adopt(HostCreateFile(place, place.name), created);
}

int HostDirBackend::Truncate(const DriveEntry& file, std::unique_ptr<DriveFile>& opened) {
  return Adopt(HostOpenFile(HostOf(file), O_RDWR | O_TRUNC), opened);
}

int HostDirBackend::CreateOver(const DriveEntry& entry, std::unique_ptr<DriveFile>& created) {
  return Adopt(HostCreateOver(HostOf(entry)), created);
}

int HostDirBackend::CreateUnnamed(const DriveEntry& beside, std::unique_ptr<DriveFile>& created) {
  const int err = Adopt(HostCreateUnnamed(HostOf(beside)), created);
  if (err == EOPNOTSUPP) learnt.no_unnamed_files = true;
  return err;
}

int HostDirBackend::LinkUnnamed(DriveFile& file, const DriveEntry& missing) {
  const HostEntry& place = HostOf(missing);
  return HostLinkUnnamed(HostFd(file), place, place.name);
}

int HostDirBackend::ReplaceWithUnnamed(DriveFile& file, const DriveEntry& target) {
  const HostEntry& old = HostOf(target);
  if (int err = HostReplaceWithUnnamed(HostFd(file), old)) return err;
  ForgetBitsOfRemoved(old);
  return 0;
}

int HostDirBackend::Rename(const DriveEntry& from, const DriveEntry& missing) {
  const HostEntry& place = HostOf(missing);
  return HostRename(HostOf(from), place, place.name);
}

int HostDirBackend::Replace(const DriveEntry& from, const DriveEntry& target) {
  const HostEntry& old = HostOf(target);
  if (int err = HostReplace(HostOf(from), old)) return err;
  ForgetBitsOfRemoved(old);
  return 0;
}

int HostDirBackend::GiveOwnFile(DriveEntry& entry) {
  HostEntry host = HostOf(entry);
  const InodeKey shared = KeyOf(host.st);
  if (int err = HostGiveOwnFile(host)) return err;
  auto it = HostDirs.memory_attributes.find(shared);
  if (it != HostDirs.memory_attributes.end())
    HostDirs.memory_attributes[KeyOf(host.st)] = it->second;
  entry = ToDriveEntry(std::move(host), true);
  return 0;
}

int HostDirBackend::Unlink(const DriveEntry& entry) {
  const HostEntry& host = HostOf(entry);
  if (int err = HostUnlink(host)) return err;
  ForgetBitsOfRemoved(host);
  return 0;
}

int HostDirBackend::MakeDir(const DriveEntry& missing) {
  const HostEntry& place = HostOf(missing);
  return HostMakeDir(place, place.name);
}

int HostDirBackend::RemoveDir(const DriveEntry& dir) {
  const HostEntry& host = HostOf(dir);
  if (int err = HostRemoveDir(host)) return err;
  HostDirs.memory_attributes.erase(KeyOf(host.st));
  return 0;
}

int HostDirBackend::SetAttributes(const DriveEntry& entry, uint8_t attributes) {
  const HostEntry& host = HostOf(entry);
  const uint8_t stored = attributes & StoredBitMask(host.is_dir());
  if (int err = WriteStoredBits(host, learnt, stored)) return err;
  const bool want_readonly = (attributes & kAttrReadOnly) != 0;
  if (!host.is_dir() && want_readonly != IsReadOnlyMode(host.st))
    return HostSetWritable(host, !want_readonly);
  return 0;
}

void HostDirBackend::SetNewFileAttributes(DriveFile& file, uint8_t attributes, bool existed) {
  const int fd = HostFd(file);
  const uint8_t bits =
      static_cast<uint8_t>((attributes & (kAttrHidden | kAttrSystem)) | kAttrArchive);
  StoreBitsOfNewFile(fd, learnt, bits, existed);
  if ((attributes & kAttrReadOnly) != 0) HostSetWritableFd(fd, false);
}

std::unique_ptr<HostDirBackend> OpenHostDirBackend(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_unique<HostDirBackend>(fd);
}

int OpenHostFileToRead(const std::string& path, std::unique_ptr<DriveFile>& file) {
  // O_NONBLOCK: a FIFO put in the file's place is refused, not waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  auto opened = std::make_unique<HostFile>(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  file = std::move(opened);
  return 0;
}

}  // namespace platform
