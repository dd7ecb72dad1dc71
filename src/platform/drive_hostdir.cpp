#include "platform/drive_hostdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

constexpr int kMaxLinkDepth = 16;
constexpr size_t kMaxCachedDirs = 256;
constexpr const char* kDosAttribName = "user.DOSATTRIB";

// Characters DOS allows in a name besides letters and digits.
bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The case-insensitive lookup reads a whole directory; its result is kept per
// directory until the directory's modification time changes, so extracting
// many new files into one directory does not read it once per file.
struct DirNameTable {
  struct timespec mtime {};
  std::unordered_map<std::string, std::string> dos_to_host;  // smallest host name per DOS name
};

struct HostDirState {
  std::map<std::pair<dev_t, ino_t>, DirNameTable> tables;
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

void AddSmallest(std::unordered_map<std::string, std::string>& table, std::string dos,
                 const std::string& host) {
  auto [it, inserted] = table.try_emplace(std::move(dos), host);
  if (!inserted && host < it->second) it->second = host;
}

// The table of a directory, read anew when the directory changed.
int DirTable(int dir_fd, const DirNameTable*& table) {
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return errno;
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto it = HostDirs.tables.find(key);
  if (it != HostDirs.tables.end() && SameTime(it->second.mtime, st.st_mtim)) {
    table = &it->second;
    return 0;
  }
  std::vector<std::string> names;
  if (int err = ReadDirNames(dir_fd, names)) return err;
  if (HostDirs.tables.size() >= kMaxCachedDirs) HostDirs.tables.clear();
  DirNameTable fresh;
  fresh.mtime = st.st_mtim;
  std::string dos;
  for (const std::string& host : names) {
    if (HostNameToDosName(host, dos)) AddSmallest(fresh.dos_to_host, dos, host);
  }
  table = &(HostDirs.tables[key] = std::move(fresh));
  return 0;
}

// After a change made here the table is either patched (a new upper-case
// name, which is always the smallest of its case variants) or dropped.
void NoteDirChanged(int dir_fd, const std::string* added_name) {
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return;
  auto it = HostDirs.tables.find(std::make_pair(st.st_dev, st.st_ino));
  if (it == HostDirs.tables.end()) return;
  if (added_name == nullptr) {
    HostDirs.tables.erase(it);
    return;
  }
  it->second.dos_to_host[*added_name] = *added_name;
  it->second.mtime = st.st_mtim;
}

// The host name that stands for `dos_name` in a directory. The upper-case
// spelling is tried first: it is the smallest of all its case variants.
int FindHostName(int dir_fd, const std::string& dos_name, std::string& host_name) {
  struct stat st;
  if (fstatat(dir_fd, dos_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    host_name = dos_name;
    return 0;
  }
  if (errno != ENOENT) return errno;
  const DirNameTable* table = nullptr;
  if (int err = DirTable(dir_fd, table)) return err;
  auto it = table->dos_to_host.find(dos_name);
  if (it == table->dos_to_host.end()) return ENOENT;
  host_name = it->second;
  return 0;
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

// The entry `host_name` of dirs.back(), links followed within the medium.
// Entries other than regular files and directories do not exist for DOS.
int ResolveEntry(HostDirStack dirs, const std::string& host_name, int depth, HostEntry& out) {
  struct stat st;
  if (fstatat(dirs.back()->fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return FollowLink(std::move(dirs), host_name, depth, out);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ENOENT;
  out.dirs = std::move(dirs);
  out.name = host_name;
  out.st = st;
  return 0;
}

bool IsWalkMiss(int err) {
  return err == ENOENT || err == ENOTDIR || err == ELOOP;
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

bool ParseAttribText(const char* text, size_t length, uint8_t& attributes) {
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  unsigned value = 0;
  size_t i = 2;
  for (; i < length && text[i] != '\0'; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    value = (value << 4) | digit;
    if (value > 0xFFFF) return false;
  }
  if (i == 2) return false;
  attributes = static_cast<uint8_t>(value & 0xFF);
  return true;
}

int GetXattrFd(int fd, char* buffer, size_t size, ssize_t& length) {
#if defined(__linux__)
  length = fgetxattr(fd, kDosAttribName, buffer, size);
#elif defined(__APPLE__)
  length = fgetxattr(fd, kDosAttribName, buffer, size, 0, 0);
#else
  (void)fd, (void)buffer, (void)size;
  length = -1;
  errno = ENOTSUP;
#endif
  return length < 0 ? errno : 0;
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
  if (host_name.empty() || host_name.size() > 12) return false;
  size_t dot = host_name.find('.');
  std::string_view base = host_name.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty())
    return false;  // "NAME." is no host name DOS makes
  dos_name.clear();
  for (char c : base) {
    if (!IsDosNameChar(c)) return false;
    dos_name.push_back(AsciiUpper(c));
  }
  if (!ext.empty()) {
    dos_name.push_back('.');
    for (char c : ext) {
      if (!IsDosNameChar(c)) return false;
      dos_name.push_back(AsciiUpper(c));
    }
  }
  return true;
}

HostWalk HostResolve(int root_fd, const std::vector<std::string>& dos_names, HostEntry& entry,
                     int& host_errno) {
  host_errno = 0;
  HostDirStack dirs;
  dirs.push_back(std::make_shared<HostDirRef>(root_fd, false));
  if (dos_names.empty()) {
    entry.dirs = std::move(dirs);
    entry.name.clear();
    if (fstat(root_fd, &entry.st) != 0) {
      host_errno = errno;
      return HostWalk::kHostError;
    }
    return HostWalk::kFound;
  }
  for (size_t i = 0; i < dos_names.size(); ++i) {
    bool last = i + 1 == dos_names.size();
    std::string host_name;
    int err = FindHostName(dirs.back()->fd, dos_names[i], host_name);
    if (err == 0) {
      HostEntry found;
      err = ResolveEntry(dirs, host_name, 0, found);
      if (err == 0) {
        if (last) {
          entry = std::move(found);
          return HostWalk::kFound;
        }
        if (!found.is_dir()) return HostWalk::kPathMissing;
        err = HostDescend(found);
        if (err == 0) {
          dirs = std::move(found.dirs);
          continue;
        }
      }
    }
    if (IsWalkMiss(err)) {
      if (!last) return HostWalk::kPathMissing;
      entry.dirs = std::move(dirs);
      entry.name = dos_names[i];
      entry.st = {};
      return HostWalk::kLastMissing;
    }
    host_errno = err;
    return HostWalk::kHostError;
  }
  return HostWalk::kPathMissing;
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
  std::unordered_map<std::string, std::string> smallest;
  std::string dos;
  for (const std::string& host : names) {
    if (HostNameToDosName(host, dos)) AddSmallest(smallest, dos, host);
  }
  std::vector<std::pair<std::string, std::string>> ordered(smallest.begin(), smallest.end());
  std::sort(ordered.begin(), ordered.end());
  for (auto& [dos_name, host_name] : ordered) {
    HostListing item;
    if (ResolveEntry(dir.dirs, host_name, 0, item.entry) != 0) continue;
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
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -EACCES;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int HostCreateFile(const HostEntry& parent, const std::string& name) {
  int fd = openat(parent.dir_fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
  if (fd < 0) return -errno;
  NoteDirChanged(parent.dir_fd(), &name);
  return fd;
}

int HostUnlink(const HostEntry& entry) {
  if (entry.is_self()) return EACCES;
  if (unlinkat(entry.dir_fd(), entry.name.c_str(), 0) != 0) return errno;
  NoteDirChanged(entry.dir_fd(), nullptr);
  return 0;
}

int HostRename(const HostEntry& from, const HostEntry& to_parent, const std::string& to_name) {
  if (from.is_self()) return EACCES;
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
  NoteDirChanged(from.dir_fd(), nullptr);
  NoteDirChanged(to_parent.dir_fd(), &to_name);
  return 0;
}

int HostMakeDir(const HostEntry& parent, const std::string& name) {
  if (mkdirat(parent.dir_fd(), name.c_str(), 0777) != 0) return errno;
  NoteDirChanged(parent.dir_fd(), &name);
  return 0;
}

int HostRemoveDir(const HostEntry& entry) {
  if (entry.is_self()) return EACCES;
  if (unlinkat(entry.dir_fd(), entry.name.c_str(), AT_REMOVEDIR) != 0) return errno;
  NoteDirChanged(entry.dir_fd(), nullptr);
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
  bool owned = false;
  int fd = OpenEntryForAttrib(entry, owned);
  if (fd < 0) return -fd;
  char buffer[128];
  ssize_t length = 0;
  int err = GetXattrFd(fd, buffer, sizeof buffer, length);
  if (owned) close(fd);
  if (err != 0) return NormaliseXattrError(err);
  if (!ParseAttribText(buffer, static_cast<size_t>(length), attributes)) return ENODATA;
  return 0;
}

int HostWriteDosAttribFd(int fd, uint8_t attributes) {
  char text[8];
  int length = std::snprintf(text, sizeof text, "0x%X", attributes);
#if defined(__linux__)
  int result = fsetxattr(fd, kDosAttribName, text, static_cast<size_t>(length), 0);
#elif defined(__APPLE__)
  int result = fsetxattr(fd, kDosAttribName, text, static_cast<size_t>(length), 0, 0);
#else
  (void)fd, (void)length;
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
  int result = fremovexattr(fd, kDosAttribName);
#elif defined(__APPLE__)
  int result = fremovexattr(fd, kDosAttribName, 0);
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

void ResetHostDirCache() {
  HostDirs.tables.clear();
}

}  // namespace platform
