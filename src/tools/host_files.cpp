/*
 * Gives the program its POSIX file access: regular files read with their DOS stamp, catalogue
 * names turned into host names, and output that takes its final name once it is complete. A
 * pending file goes from CreatePendingFile through WriteAll to CommitPendingFile, and
 * WriteHostFile runs that chain for a single path. For extraction, OpenOutputTree opens the root
 * and OpenOutputDirectory walks down from it one component at a time, in the form
 * SafeHostComponents returns. SourceStampOf and FinishOutputFile mirror each other, one reading
 * and the other setting date, time and attributes. Functions with an `error` argument fill it when
 * they return false or -1.
 */
#include "tools/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/cp437.h"
#include "common/dos_attributes.h"
#include "common/dos_names.h"
#include "common/text.h"

namespace tools {

namespace {

// Kept apart from the mask below because it maps to the owner's write permission, not to the
// extended attribute.
constexpr uint8_t kReadOnly = 0x01;
// 0x20 | 0x04 | 0x02: archive, system and hidden, the bits no host permission can stand for.
constexpr uint8_t kHiddenSystemArchive = 0x26;
constexpr uint8_t kArchive = 0x20;

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// The attribute bits kept in the host's DOS attribute, or -1 when it holds
// none (or the host keeps no extended attributes).
int ReadDosAttrib(int fd) {
  // A stored value longer than this makes fgetxattr fail, which then counts as no attribute.
  char buffer[64];
#if defined(__linux__)
  const ssize_t length = fgetxattr(fd, common::kDosAttribXattr, buffer, sizeof buffer);
#elif defined(__APPLE__)
  const ssize_t length = fgetxattr(fd, common::kDosAttribXattr, buffer, sizeof buffer, 0, 0);
#else
  const ssize_t length = -1;
#endif
  if (length < 0) return -1;
  // The value comes back without a terminating zero, so its length has to go with it.
  const auto stored =
      common::ParseDosAttribText(std::string_view(buffer, static_cast<size_t>(length)));
  return stored ? *stored : -1;
}

// Where the host keeps no extended attributes the bits are lost, as a copy
// to such a host loses them.
void WriteDosAttrib(int fd, uint8_t attributes) {
  const std::string text = common::DosAttribText(attributes);
#if defined(__linux__)
  fsetxattr(fd, common::kDosAttribXattr, text.data(), text.size(), 0);
#elif defined(__APPLE__)
  fsetxattr(fd, common::kDosAttribXattr, text.data(), text.size(), 0, 0);
#else
  (void)fd;
#endif
}

// One name part: upper-cased as the installer does, characters a host name
// cannot (or should not) hold replaced, device names made harmless.
std::string SafePart(std::string_view part, std::string& notes) {
  const std::string upper = common::UpperCase(part);
  std::string out;
  bool replaced = false;
  for (char c : upper) {
    // char may be signed; without the cast, bytes from 0x80 up would compare as negative and fall
    // under the control characters.
    const auto u = static_cast<uint8_t>(c);
    if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|' || u == 0x7F) {
      out += '_';
      replaced = true;
    } else if (u >= 0x80) {
      // One such byte becomes two or three bytes of UTF-8, so `out` can grow longer than `part`.
      out += common::Cp437Utf8(u);
    } else {
      out += c;
    }
  }
  if (replaced) notes += "characters a host name cannot hold were replaced by '_'; ";
  // The check looks at the upper-cased name before any replacement, while the prefix goes on the
  // replaced text; CON, say, is written as _CON.
  if (common::IsDeviceName(upper)) {
    out.insert(out.begin(), '_');
    notes += "the device name " + upper + " was written as " + out + "; ";
  }
  // The limit counts bytes. With the 24 characters CreatePendingFile appends, a name comes to 224
  // at most, below the usual host limit of 255.
  if (out.size() > 200) out.resize(200);
  return out;
}

}  // namespace

const char* NonRegularKind(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

InputFile::~InputFile() {
  if (fd >= 0) close(fd);
}

bool OpenInputFile(const std::string& path, InputFile& file, std::string& error) {
  // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file
  // reads the same either way, and the flag is cleared at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot be read (" + ErrnoText(errno) + ")";
    return false;
  }
  struct stat st {};
  // Type and size are taken from the open descriptor, so they belong to the file that will be read
  // even if the path is renamed meanwhile.
  if (fstat(fd, &st) != 0) {
    // The message is built before close, which may change errno.
    error = path + ": cannot be read (" + ErrnoText(errno) + ")";
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": cannot be read (" + NonRegularKind(st.st_mode) + ", not a regular file)";
    close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A reused InputFile gives up its old descriptor only here, once the new file has passed every
  // check; a failed open leaves it as it was.
  if (file.fd >= 0) close(file.fd);
  file.fd = fd;
  file.size = static_cast<int64_t>(st.st_size);
  file.path = path;
  return true;
}

// The division rounds down: 10,239 is still shown in bytes, while 10,240 and 11,263 both give 10
// KB.
std::string SizeText(int64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  return common::GroupThousands(bytes / 1024) + " KB";
}

// pread leaves the descriptor's own offset alone, so reads at any position can share one
// descriptor, as those from the spool do.
bool ReadAt(int fd, int64_t position, uint8_t* buffer, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, buffer + got, count - got,
                            static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The end of the file is no error: the result is true with `got` short, and a caller that
    // needs every byte must compare the two counts.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool ReadHostFile(const std::string& path, int64_t limit, const std::string& what,
                  std::vector<uint8_t>& bytes, std::string& error) {
  InputFile file;
  if (!OpenInputFile(path, file, error)) return false;
  if (file.size > limit) {
    error = path + ": is " + SizeText(file.size) + "; " + what + " is at most " + SizeText(limit);
    return false;
  }
  // An empty file gives a count of 0, for which ReadAt returns without touching the pointer.
  bytes.resize(static_cast<size_t>(file.size));
  size_t got = 0;
  if (!ReadAt(file.fd, 0, bytes.data(), bytes.size(), got)) {
    error = path + ": read failed (" + ErrnoText(errno) + ")";
    return false;
  }
  // A file that shrinks meanwhile is read as far as it goes.
  bytes.resize(got);
  return true;
}

// stat follows links, so a link and its target have one identity. False mostly means that nothing
// has that name, and callers take it so.
bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : dir_fd(other.dir_fd),
      name(std::move(other.name)),
      temp_name(std::move(other.temp_name)),
      fd(other.fd) {
  // Leaves the source's destructor nothing to close or unlink. A moved-from string may keep its
  // text, so it is cleared explicitly; otherwise the temporary file could vanish while its new
  // owner still needs it.
  other.fd = -1;
  other.temp_name.clear();
}

// Unlinking goes through dir_fd, so that descriptor must stay open until the file is committed,
// discarded or destroyed.
PendingFile::~PendingFile() {
  DiscardPendingFile(*this);
}

bool CreatePendingFile(int dir_fd, const std::string& name, const std::string& shown,
                       PendingFile& file, std::string& error) {
  DiscardPendingFile(file);
  // Atomic and shared by all calls, so that each attempt on any thread gets its own number. The
  // factor 40503 is odd, so different counts give different suffixes until 32 bits wrap, and a
  // retry after EEXIST tries a new name.
  static std::atomic<uint32_t> counter{0};
  static const uint32_t seed = std::random_device{}();
  // A name no catalogue and no DOS 8.3 name can have: two dots, a long
  // extension.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".vantidor-build-%08x",
                  seed ^ (static_cast<uint32_t>(getpid()) * 2654435761u) ^ (counter++ * 40503u));
    const std::string temp = name + suffix;
    const int fd =
        openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // O_EXCL guarantees that the file is new: an existing file or link of that name gives EEXIST
    // instead of being opened.
    if (fd >= 0) {
      file.dir_fd = dir_fd;
      file.name = name;
      file.temp_name = temp;
      file.fd = fd;
      return true;
    }
    // Another name helps only against a name already taken; any other failure would just repeat.
    if (errno != EEXIST) {
      error = shown + ": cannot be created (" + ErrnoText(errno) + ")";
      return false;
    }
  }
  error = shown + ": no free temporary name beside it";
  return false;
}

bool CommitPendingFile(PendingFile& file, const std::string& shown, std::string& error) {
  if (file.fd >= 0) {
    const int fd = file.fd;
    // Cleared before close, so that a failed close is not followed by a second one in
    // DiscardPendingFile. temp_name stays set, which lets the discard still remove the file.
    file.fd = -1;
    if (close(fd) != 0) {
      error = shown + ": cannot be written (" + ErrnoText(errno) + ")";
      return false;
    }
  }
  if (renameat(file.dir_fd, file.temp_name.c_str(), file.dir_fd, file.name.c_str()) != 0) {
    error = shown + ": cannot be replaced (" + ErrnoText(errno) + ")";
    return false;
  }
  // An empty temp_name marks the file as committed; the destructor then has nothing to remove.
  file.temp_name.clear();
  return true;
}

// May be called repeatedly: after a commit or an earlier discard both fields are empty and nothing
// happens.
void DiscardPendingFile(PendingFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.temp_name.empty()) unlinkat(file.dir_fd, file.temp_name.c_str(), 0);
  file.temp_name.clear();
}

namespace {

// The directory of a path, opened; -1 with `error`.
int OpenParentDirectory(const std::filesystem::path& path, std::string& error) {
  // A bare file name has no parent part and belongs to the current directory.
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) error = parent.string() + ": cannot be opened (" + ErrnoText(errno) + ")";
  return fd;
}

}  // namespace

bool WriteHostFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::filesystem::path target(path);
  const int dir_fd = OpenParentDirectory(target, error);
  if (dir_fd < 0) return false;
  PendingFile file;
  bool ok = CreatePendingFile(dir_fd, target.filename().string(), path, file, error);
  if (ok &&
      !WriteAll(file.fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) {
    // WriteAll knows no path, so its message gets one here.
    error = path + ": " + error;
    ok = false;
  }
  ok = ok && CommitPendingFile(file, path, error);
  // Must come before close(dir_fd). Left to the destructor, the unlink would run on a descriptor
  // that is already closed.
  DiscardPendingFile(file);
  close(dir_fd);
  return ok;
}

bool MakeMarkerFile(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  struct stat st {};
  // lstat does not follow links, so a link of that name is refused even when it points to a
  // regular file.
  if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  error = path + ": the marker file cannot be made (" +
          (errno == EEXIST ? std::string("something other than a file has that name")
                           : ErrnoText(errno)) +
          ")";
  return false;
}

common::DosStamp HostTimeToDosStamp(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // A time the host cannot show counts as before 1980.
  return common::CalendarToDosStamp(localtime_r(&t, &tm) != nullptr ? tm : std::tm{});
}

std::optional<int64_t> DosStampToHostTime(uint16_t date, uint16_t time) {
  std::optional<std::tm> tm = common::DosStampToCalendar(date, time);
  // -1 can serve as the failure value because no DOS date, the first being in 1980, lies one
  // second before the epoch.
  const std::time_t t = tm ? std::mktime(&*tm) : -1;
  return t != -1 ? std::optional<int64_t>(t) : std::nullopt;
}

SourceStamp SourceStampOf(int fd) {
  struct stat st {};
  SourceStamp stamp;
  // When fstat fails, date and time keep their zeros.
  if (fstat(fd, &st) == 0) {
    const common::DosStamp modified = HostTimeToDosStamp(static_cast<int64_t>(st.st_mtime));
    stamp.date = modified.date;
    stamp.time = modified.time;
  }
  stamp.attributes = HostFileAttributes(fd);
  return stamp;
}

uint8_t HostFileAttributes(int fd) {
  struct stat st {};
  uint8_t attributes = kArchive;
  const int stored = ReadDosAttrib(fd);
  // A stored value replaces the default altogether, so a file can come out without the archive
  // bit. Its read-only bit is masked off, since the permission decides that: a stored 0x23 gives
  // 0x22 for mode 0644 and 0x23 for mode 0444.
  if (stored >= 0) attributes = static_cast<uint8_t>(stored & kHiddenSystemArchive);
  if (fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) attributes |= kReadOnly;
  return attributes;
}

// Parts are dropped, not resolved: C:\WIN\..\A.TXT loses its drive, its leading backslash and the
// '..', and gives WIN and A.TXT. A path of nothing but such parts gives an empty list.
std::vector<std::string> SafeHostComponents(std::string_view dos_path, std::string& notes) {
  std::vector<std::string> components;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    notes += "the drive " + std::string(rest.substr(0, 2)) + " was dropped; ";
    rest.remove_prefix(2);
  }
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    notes += "the path was taken as relative to the output directory; ";
  }
  bool dropped_dots = false;
  while (!rest.empty()) {
    const size_t slash = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, slash);
    // Without the test for npos, slash + 1 would wrap to 0 and the last part would be read again
    // for ever.
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      if (!dropped_dots) notes += "'.' and '..' parts were dropped; ";
      dropped_dots = true;
      continue;
    }
    components.push_back(SafePart(part, notes));
  }
  return components;
}

std::string SafeHostName(std::string_view dos_name, std::string& notes) {
  // Separators become '_' here, so A\B comes out as the single name A_B.
  std::string name = SafePart(dos_name, notes);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty() || name == "." || name == "..") {
    notes += "the name '" + std::string(dos_name) + "' was written as '_'; ";
    name = "_";
  }
  return name;
}

OutputTree::~OutputTree() {
  if (root_fd >= 0) close(root_fd);
}

bool OpenOutputTree(const std::string& directory, OutputTree& tree, std::string& error) {
  std::error_code ec;
  // Its error code is not looked at: when the directory is missing afterwards, the open below
  // fails and gives the reason.
  std::filesystem::create_directories(directory, ec);
  tree.root = directory;
  tree.root_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tree.root_fd < 0) {
    error = directory + ": cannot be opened as the output directory (" + ErrnoText(errno) + ")";
    return false;
  }
  return true;
}

int OpenOutputDirectory(const OutputTree& tree, const std::vector<std::string>& components,
                        std::string& error) {
  // A duplicate, so that the caller can close the result even when `components` is empty, without
  // closing the root.
  int fd = dup(tree.root_fd);
  if (fd < 0) {
    error = tree.root + ": " + ErrnoText(errno);
    return -1;
  }
  std::string shown = tree.root;
  for (const auto& part : components) {
    shown += "/" + part;
    // Whatever already has the name is accepted for now; the openat below refuses it when it is a
    // link or not a directory.
    if (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = shown + ": cannot be created (" + ErrnoText(errno) + ")";
      close(fd);
      return -1;
    }
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved because close may overwrite it before the message is built.
    const int err = errno;
    close(fd);
    if (next < 0) {
      error = shown + ": is not a directory that can be used (" + ErrnoText(err) + ")";
      return -1;
    }
    fd = next;
  }
  return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t count, std::string& error) {
  while (count > 0) {
    const ssize_t written = write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = "write failed (" + ErrnoText(errno) + ")";
      return false;
    }
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool FinishOutputFile(int fd, uint16_t date, uint16_t time, uint8_t attributes,
                      std::string& error) {
  bool ok = true;
  // Hidden, system and a missing archive bit live in the extended attribute;
  // it is set before the file may become read-only, which would forbid it.
  if ((attributes & kHiddenSystemArchive) != kArchive) {
    WriteDosAttrib(fd, attributes & kHiddenSystemArchive);
  }
  // A stamp that names no time of day leaves the time of the extraction.
  if (const std::optional<int64_t> modified = DosStampToHostTime(date, time)) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time alone. The stamp must follow the last write to the file, which would
    // move the modification time again.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(*modified);
    times[1].tv_nsec = 0;
    if (futimens(fd, times) != 0) {
      error = "cannot set the date and time (" + ErrnoText(errno) + ")";
      ok = false;
    }
  }
  if (ok && (attributes & kReadOnly) != 0 && fchmod(fd, 0444) != 0) {
    error = "cannot make the file read-only (" + ErrnoText(errno) + ")";
    ok = false;
  }
  return ok;
}

}  // namespace tools
