#include "platform/dosfs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "common/dos_names.h"
#include "common/text.h"
#include "platform/changed_drives.h"
#include "platform/clock.h"
#include "platform/disk_formats.h"
#include "platform/drive_backend.h"
#include "platform/drive_hostdir.h"  // to open a mapped host file, and for batches
#include "platform/host_errors.h"
#include "platform/profile.h"
#include "platform/write_behind.h"

namespace platform {
namespace {

constexpr int kFirstHandle = 5;  // 0..4 are the standard handles
constexpr int kMaxOpenFiles = 250;
constexpr uint64_t kMaxDosPosition = 0xFFFFFFFFull;

struct OpenFile {
  bool in_use = false;
  bool device = false;                    // NUL, CON, ...: a bit bucket that reads as empty
  std::shared_ptr<DriveFile> host;        // the open file of the medium (null for a device)
  FileAccess access = FileAccess::kRead;  // what `host` was opened for
  char drive = 0;
  int medium = -1;
  OpenMode mode = OpenMode::kRead;
  uint16_t record_size = 1;
  uint64_t position = 0;
  uint64_t size = 0;      // kept up to date by our own writes
  bool mapped = false;    // a host file mapped read-only: nothing about it changes
  bool unnamed = false;   // made by DosCreateUnnamed and not named yet
  bool fresh = false;     // made new by this run and not put in place yet
  bool own_file = false;  // known to be the only host name of its file
  // The room of the file this one is to replace, counted as free meanwhile.
  uint64_t replaced_room = 0;
  bool stamp_set = false;
  bool written_after_stamp = false;
  uint16_t date = 0;
  uint16_t time = 0;
  int64_t stamp_seconds = 0;  // the stamp as host time
  std::string dos_path;
};

// A host file shown read-only at one DOS path (MapReadOnlyHostFile).
struct MappedFile {
  char drive = 0;
  int medium = -1;
  std::vector<std::string> names;
  std::shared_ptr<DriveFile> file;
};

// A write between DosWriteBegin and DosWriteEnd: what was asked, and what
// came of it once it is settled.
struct PendingWrite {
  bool active = false;        // begun, not yet ended
  bool transferring = false;  // with the writer thread, not yet settled
  int handle = -1;
  uint32_t count = 0;
  const char* data = nullptr;
  uint64_t allowed = 0;  // what the free space let through
  uint64_t clusters_before = 0;
  Medium* medium = nullptr;
  uint32_t result = 0;
  DosOutcome outcome;
};

struct DosFsState {
  std::vector<OpenFile> files = std::vector<OpenFile>(kMaxOpenFiles);
  std::vector<MappedFile> mapped_files;
  DosOutcome pending;
  PendingWrite write;
};

DosFsState Fs;

// ---- the pending outcome ----

void SetIoResult(uint16_t code) {
  if (Fs.pending.io_result == 0) Fs.pending.io_result = code;
}

void SetCritical(uint8_t code, char drive) {
  if (!Fs.pending.critical.occurred) {
    Fs.pending.critical.occurred = true;
    Fs.pending.critical.code = code;
    Fs.pending.critical.drive = static_cast<uint8_t>(drive - 'A');
  }
  SetIoResult(kDosFailOnInt24);
}

void Fail(const DosFailure& failure, char drive) {
  if (failure.critical) {
    SetCritical(failure.critical_code, drive);
  } else {
    SetIoResult(failure.dos_error);
  }
}

void FailHost(int host_errno, HostOp op, char drive) {
  Fail(HostErrorToDos(host_errno, op), drive);
}

// ---- the one place every change to a drive passes ----

// Every change DOS makes to what a drive holds (a file created, replaced,
// written, erased or renamed, its attributes or time set, a directory made
// or removed) is made here and nowhere else: the change, in DOS terms, goes
// to RecordDriveChange, where a change log hooks in, and then `make` asks the
// medium's backend for it, with every host step it takes (a shared file's
// copy of its own first, say). `make` returns whether the change was made,
// and sets the outcome when it was not. Two host steps that change nothing
// DOS sees are made outside: an unnamed file (DosCreateUnnamed), which is on
// no drive until it is put in place, and the stamp put back at a close, which
// was recorded when it was set. A dry run will not need this place: it puts
// an overlay backend beneath the drives.
template <typename Make>
bool ChangeDrive(const DriveChange& change, Make&& make) {
  RecordDriveChange(change);
  return make();
}

// The same where `make` returns an errno, which fails the call as the host
// operation `op`.
template <typename Make>
bool ChangeDrive(const DriveChange& change, HostOp op, Make&& make) {
  return ChangeDrive(change, [&] {
    const int err = make();
    if (err != 0) FailHost(err, op, change.drive);
    return err == 0;
  });
}

// ---- DOS names and paths ----

using common::AsciiUpper;

// DOS takes any code page 437 character above 127 in a name, as well as the
// letters, digits and these marks.
bool IsNameChar(char c, bool wildcards) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if (wildcards && (c == '?' || c == '*')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// A DOS name in its 8.3 form, upper case (accented letters too, as DOS makes
// them). Like DOS, a longer base or extension is cut to 8 and 3 characters,
// and a trailing dot is dropped.
bool ParseDosName(std::string_view text, bool wildcards, std::string& name) {
  size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  name.clear();
  for (char c : base.substr(0, 8)) {
    c = common::UpperChar(c);
    if (!IsNameChar(c, wildcards)) return false;
    name.push_back(c);
  }
  for (char c : base.substr(std::min<size_t>(8, base.size()))) {
    if (!IsNameChar(common::UpperChar(c), wildcards)) return false;
  }
  if (ext.empty()) return true;
  name.push_back('.');
  for (size_t i = 0; i < ext.size(); ++i) {
    char c = common::UpperChar(ext[i]);
    if (!IsNameChar(c, wildcards)) return false;
    if (i < 3) name.push_back(c);
  }
  return true;
}

using common::IsDeviceName;

bool HasWildcards(const std::string& name) {
  return name.find_first_of("?*") != std::string::npos;
}

struct DosPath {
  char drive = 0;
  std::vector<std::string> names;  // from the root
  bool device = false;             // the last name is a device

  std::string Text() const {
    std::string text(1, drive);
    text += ":\\";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i != 0) text += '\\';
      text += names[i];
    }
    return text;
  }
  std::vector<std::string> Parent() const {
    return std::vector<std::string>(names.begin(), names.end() - (names.empty() ? 0 : 1));
  }
};

enum class PathProblem : uint8_t { kNone, kInvalidDrive, kBadPath, kBadName };

Drive& DriveAt(char letter) {
  return Drives.drives[static_cast<size_t>(letter - 'A')];
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string_view> SplitDosPath(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

// Drive letter, the drive's current directory for a relative path, "." and
// ".." (which stops at the root), and every name checked as 8.3. Only the
// last name may hold wildcards, and only when asked.
PathProblem ParseDosPath(std::string_view text, bool wildcards, DosPath& path) {
  path = DosPath{};
  char letter = Drives.current_drive;
  if (text.size() >= 2 && text[1] == ':') {
    letter = AsciiUpper(text[0]);
    text.remove_prefix(2);
  }
  if (letter < 'A' || letter > 'Z' || !DriveAt(letter).mapped) return PathProblem::kInvalidDrive;
  path.drive = letter;
  bool absolute = !text.empty() && IsSeparator(text[0]);
  if (!absolute) {
    for (std::string_view part : SplitDosPath(DriveAt(letter).current_dir)) {
      path.names.emplace_back(part);
    }
  }
  std::vector<std::string_view> parts = SplitDosPath(text);
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!path.names.empty()) path.names.pop_back();
      continue;
    }
    std::string name;
    if (!ParseDosName(part, wildcards && last, name)) {
      return last ? PathProblem::kBadName : PathProblem::kBadPath;
    }
    if (IsDeviceName(name) && !HasWildcards(name)) {
      if (!last) return PathProblem::kBadPath;
      path.device = true;
    }
    path.names.push_back(std::move(name));
  }
  return PathProblem::kNone;
}

uint16_t PathError(PathProblem problem, uint16_t bad_name_error) {
  return problem == PathProblem::kBadName ? bad_name_error : uint16_t{kDosPathNotFound};
}

// ---- drive state ----

Medium* InsertedMedium(Drive& drive) {
  if (drive.inserted < 0 || static_cast<size_t>(drive.inserted) >= drive.media.size())
    return nullptr;
  return &drive.media[static_cast<size_t>(drive.inserted)];
}

// Every access to a medium first meets the drive's condition: an empty or
// not-ready drive and an unformatted medium fail through the trap.
Medium* AccessDrive(char letter) {
  Drive& drive = DriveAt(letter);
  Medium* medium = InsertedMedium(drive);
  if (medium == nullptr || drive.fault == DriveFault::kNotReady) {
    SetCritical(kCritNotReady, letter);
    return nullptr;
  }
  if (drive.fault == DriveFault::kUnformatted) {
    SetCritical(kCritGeneralFailure, letter);
    return nullptr;
  }
  if (drive.fault == DriveFault::kDeviceError && !IsWriteCriticalCode(drive.fault_code)) {
    SetCritical(drive.fault_code, letter);
    return nullptr;
  }
  return medium;
}

bool MayChange(char letter, const Medium& medium) {
  Drive& drive = DriveAt(letter);
  if (medium.readonly || drive.fault == DriveFault::kWriteProtect ||
      drive.kind == DriveKind::kCdrom) {
    SetCritical(kCritWriteProtect, letter);
    return false;
  }
  if (drive.fault == DriveFault::kDeviceError && IsWriteCriticalCode(drive.fault_code)) {
    SetCritical(drive.fault_code, letter);
    return false;
  }
  return true;
}

uint64_t Clusters(uint64_t bytes, uint32_t cluster) {
  return (bytes + cluster - 1) / cluster;
}

uint64_t RoomOf(const Medium& medium, uint64_t bytes) {
  return Clusters(bytes, medium.cluster_bytes) * medium.cluster_bytes;
}

void ReleaseSpace(Medium& medium, uint64_t bytes) {
  if (medium.free_configured) medium.free_bytes += RoomOf(medium, bytes);
}

void TakeSpace(Medium& medium, uint64_t room) {
  if (medium.free_configured) medium.free_bytes -= std::min(medium.free_bytes, room);
}

// ---- handles ----

OpenFile* FileOf(int handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= kMaxOpenFiles) return nullptr;
  OpenFile& file = Fs.files[static_cast<size_t>(index)];
  return file.in_use ? &file : nullptr;
}

int FreeSlot() {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (!Fs.files[static_cast<size_t>(i)].in_use) return i;
  }
  return -1;
}

int OpenDevice(int slot, const DosPath& path, OpenMode mode, uint16_t record_size) {
  OpenFile& file = Fs.files[static_cast<size_t>(slot)];
  file = OpenFile{};
  file.in_use = true;
  file.device = true;
  file.drive = path.drive;
  file.mode = mode;
  file.record_size = record_size;
  file.dos_path = path.names.empty() ? std::string() : path.names.back();
  return slot + kFirstHandle;
}

uint64_t SizeOf(DriveFile& file) {
  DriveStat stat;
  return file.Stat(stat) == 0 ? stat.size : 0;
}

int AdoptFile(int slot, std::shared_ptr<DriveFile> host, FileAccess access, const DosPath& path,
              OpenMode mode, uint16_t record_size, uint64_t size) {
  Drive& drive = DriveAt(path.drive);
  OpenFile& file = Fs.files[static_cast<size_t>(slot)];
  file = OpenFile{};
  file.in_use = true;
  file.host = std::move(host);
  file.access = access;
  file.drive = path.drive;
  file.medium = drive.inserted;
  file.mode = mode;
  file.record_size = record_size;
  file.size = size;
  file.dos_path = path.Text();
  return slot + kFirstHandle;
}

// An open file lives on the medium it was opened on: with another medium in
// the drive (or none), the drive is not ready until that medium is back.
Medium* AccessFileMedium(const OpenFile& file) {
  if (DriveAt(file.drive).inserted != file.medium) {
    SetCritical(kCritNotReady, file.drive);
    return nullptr;
  }
  return AccessDrive(file.drive);
}

void CloseSlot(OpenFile& file) {
  // Writes after the stamp was set moved the host time on: put it back.
  if (file.host != nullptr && file.stamp_set && file.written_after_stamp)
    file.host->SetTime(file.stamp_seconds);
  // An unnamed file goes when it is closed, and its space with it; the
  // file it was to replace stays, and takes its room back.
  std::vector<Medium>& media = DriveAt(file.drive).media;
  if (file.medium >= 0 && static_cast<size_t>(file.medium) < media.size()) {
    Medium& medium = media[static_cast<size_t>(file.medium)];
    if (file.unnamed) ReleaseSpace(medium, file.size);
    TakeSpace(medium, file.replaced_room);
  }
  file = OpenFile{};
}

const MappedFile* MappedFileAt(const DosPath& path) {
  for (const MappedFile& file : Fs.mapped_files) {
    if (file.drive == path.drive && file.names == path.names &&
        DriveAt(path.drive).inserted == file.medium) {
      return &file;
    }
  }
  return nullptr;
}

// A mapped file is never changed: every change to it is refused.
bool RefuseMappedFile(const DosPath& path) {
  if (MappedFileAt(path) == nullptr) return false;
  SetIoResult(kDosAccessDenied);
  return true;
}

constexpr uint8_t kMappedFileAttributes = kAttrReadOnly | kAttrArchive;

// ---- resolving paths to entries of a medium ----

// Walks a parsed path on the inserted medium. Faults of the drive come
// first, as the drive is touched before any name is looked at.
struct Located {
  Medium* medium = nullptr;
  DriveEntry entry;
  DriveWalk walk = DriveWalk::kPathMissing;

  DriveBackend& backend() const { return *medium->backend; }
};

// A search reports plain errors in its record only: `search` keeps them out
// of the I/O result.
bool Locate(const DosPath& path, const std::vector<std::string>& names, Located& found,
            bool search = false, LastName last = LastName::kFollow) {
  found.medium = AccessDrive(path.drive);
  if (found.medium == nullptr) return false;
  int host_errno = 0;
  found.walk = found.backend().Resolve(names, last, found.entry, host_errno);
  if (found.walk == DriveWalk::kError) {
    DosFailure failure = HostErrorToDos(host_errno, HostOp::kLookup);
    if (failure.critical || !search) Fail(failure, path.drive);
    return false;
  }
  return true;
}

// Locates the name of a path itself, a link not followed: what erasing,
// replacing or renaming it acts on (entry.stat is still what DOS sees there).
bool LocateName(const DosPath& path, Located& found) {
  return Locate(path, path.names, found, false, LastName::kName);
}

// Locates a name that is about to be made: its directory must exist and the
// name must not (DOS makes nothing over an existing entry).
bool LocateNewName(const DosPath& path, Located& found) {
  if (!LocateName(path, found)) return false;
  if (found.walk == DriveWalk::kPathMissing) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  if (found.walk == DriveWalk::kFound) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  return true;
}

// ---- files that other names share ----

// DOS has no links: a file that other names share on its medium (one of them
// perhaps outside every drive) is changed only as a file of its own. It first
// gets a copy that takes its name, and the change is made there, so no other
// name of the file ever sees it.
bool IsShared(const DriveEntry& entry) {
  return !entry.is_dir() && entry.stat.links > 1;
}

// Before an open handle changes its file: a shared one is given its own file
// under the handle's name, and the handle goes on there with the same access.
// False with the outcome set when that cannot be done.
bool EnsureOwnFile(OpenFile& file) {
  if (file.own_file) return true;
  DriveStat stat;
  if (int err = file.host->Stat(stat)) {
    FailHost(err, HostOp::kWrite, file.drive);
    return false;
  }
  if (stat.links <= 1) {
    file.own_file = true;
    return true;
  }
  DosPath path;
  Located found;
  // The name must still show the handle's file.
  if (ParseDosPath(file.dos_path, false, path) != PathProblem::kNone ||
      !Locate(path, path.names, found) || found.walk != DriveWalk::kFound ||
      found.entry.stat.id != stat.id) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  std::unique_ptr<DriveFile> own;
  int err = found.backend().GiveOwnFile(found.entry);
  if (err == 0) err = found.backend().Open(found.entry, file.access, own);
  if (err != 0) {
    FailHost(err, HostOp::kWrite, file.drive);
    return false;
  }
  file.host = std::move(own);
  file.own_file = true;
  return true;
}

// Before a handle's file is written or stamped: it is a file of its own, and
// the stamp set on it is to be put back at the close.
bool StartChanging(OpenFile& file) {
  if (!EnsureOwnFile(file)) return false;
  file.written_after_stamp = true;
  return true;
}

// ---- searches ----

// The 11-character form DOS compares names in: base padded to 8, extension
// to 3; in a pattern "*" fills the rest of its part with "?".
std::string FcbForm(const std::string& name) {
  if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  auto pad = [](const std::string& part, size_t width) {
    std::string out;
    for (char c : part) {
      if (out.size() == width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out.push_back(c);
    }
    out.append(width - out.size(), ' ');
    return out;
  };
  return pad(base, 8) + pad(ext, 3);
}

bool FcbMatches(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::string LabelFcbForm(const std::string& label) {
  std::string form = label.substr(0, 11);
  form.append(11 - form.size(), ' ');
  return form;
}

std::string LabelSearchName(const std::string& label) {
  return label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
}

SearchRecord::Entry EntryFor(const std::string& name, uint8_t attr, const DriveStat& stat) {
  SearchRecord::Entry entry{name, attr, 0, 0, 0};
  if (!stat.directory) {
    entry.size = static_cast<uint32_t>(std::min<uint64_t>(stat.size, kMaxDosPosition));
  }
  HostTimeToDos(stat.mtime, entry.date, entry.time);
  return entry;
}

void TakeNextMatch(SearchRecord& record) {
  const SearchRecord::Entry& entry = record.pending[record.next++];
  record.name = entry.name;
  record.attr = entry.attr;
  record.size = entry.size;
  record.time = entry.time;
  record.date = entry.date;
  record.dos_error = kDosOk;
}

// Normal files always match; hidden, system and directory entries only when
// the mask asks for them.
bool AttributesPass(uint8_t attr, uint8_t mask) {
  uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

// Mapped files of the searched directory take the place of any host entry of
// the same name, in name order.
void AddMappedMatches(const DosPath& path, const std::string& pattern, SearchRecord& record) {
  std::vector<std::string> parent = path.Parent();
  for (const MappedFile& file : Fs.mapped_files) {
    if (file.drive != path.drive || DriveAt(path.drive).inserted != file.medium) continue;
    std::vector<std::string> file_parent(file.names.begin(), file.names.end() - 1);
    const std::string& name = file.names.back();
    if (file_parent != parent || !FcbMatches(pattern, FcbForm(name))) continue;
    DriveStat stat;
    if (file.file->Stat(stat) != 0) continue;
    auto& pending = record.pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const SearchRecord::Entry& e) {
                                   return e.name == name && e.attr != kAttrVolumeLabel;
                                 }),
                  pending.end());
    auto at = std::find_if(pending.begin(), pending.end(), [&](const SearchRecord::Entry& e) {
      return e.attr != kAttrVolumeLabel && e.name != "." && e.name != ".." && e.name > name;
    });
    pending.insert(at, EntryFor(name, kMappedFileAttributes, stat));
  }
}

// Returns false when the directory could not be read.
bool CollectMatches(const DosPath& path, Located& dir, uint8_t mask, SearchRecord& record) {
  const std::string& last = path.names.back();
  std::string pattern = FcbForm(last);
  bool at_root = path.names.size() == 1;
  const Medium& medium = *dir.medium;
  if ((mask & kAttrVolumeLabel) != 0 && at_root && medium.has_label &&
      FcbMatches(pattern, LabelFcbForm(medium.label))) {
    record.pending.push_back(
        EntryFor(LabelSearchName(medium.label), kAttrVolumeLabel, dir.entry.stat));
    record.pending.back().size = 0;
  }
  if (mask == kAttrVolumeLabel) return true;  // a label search finds the label alone
  if (!at_root && (mask & kAttrDirectory) != 0) {
    for (const char* dots : {".", ".."}) {
      if (FcbMatches(pattern, FcbForm(dots))) {
        record.pending.push_back(EntryFor(dots, kAttrDirectory, dir.entry.stat));
      }
    }
  }
  std::vector<DriveListing> listing;
  if (int err = dir.backend().List(dir.entry, listing)) {
    DosFailure failure = HostErrorToDos(err, HostOp::kLookup);
    if (failure.critical) Fail(failure, path.drive);
    return false;
  }
  for (const DriveListing& item : listing) {
    if (IsDeviceName(item.dos_name) || !FcbMatches(pattern, FcbForm(item.dos_name))) continue;
    uint8_t attr = dir.backend().Attributes(item.entry);
    if (!AttributesPass(attr, mask)) continue;
    record.pending.push_back(EntryFor(item.dos_name, attr, item.entry.stat));
  }
  AddMappedMatches(path, pattern, record);
  return true;
}

int64_t NowSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

bool ReadOnlyMedium(char letter, const Medium& medium) {
  return medium.readonly || DriveAt(letter).kind == DriveKind::kCdrom;
}

void RenameCurrentDirs(const DosPath& from, const DosPath& to) {
  Drive& drive = DriveAt(from.drive);
  std::string old_text = from.Text().substr(3);
  std::string new_text = to.Text().substr(3);
  const std::string& current = drive.current_dir;
  if (current == old_text) {
    drive.current_dir = new_text;
  } else if (current.size() > old_text.size() &&
             current.compare(0, old_text.size(), old_text) == 0 &&
             current[old_text.size()] == '\\') {
    drive.current_dir = new_text + current.substr(old_text.size());
  }
}

char DriveLetterOf(uint8_t drive_number) {
  char letter =
      drive_number == 0 ? Drives.current_drive : static_cast<char>('A' + drive_number - 1);
  if (letter < 'A' || letter > 'Z' || !DriveAt(letter).mapped) return 0;
  return letter;
}

// ---- writes ----

// The checks and bookkeeping of a write before its bytes go to the host.
// False when the write ends here (write.result and the outcome are set);
// else write.allowed bytes are to be written at the file's position.
bool PrepareWrite(int handle, const void* buffer, uint32_t count, PendingWrite& write) {
  write.handle = handle;
  write.count = count;
  write.data = static_cast<const char*>(buffer);
  write.result = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  if (file->device) {
    write.result = count;
    return false;
  }
  if (file->mode == OpenMode::kRead) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  Medium* medium = AccessFileMedium(*file);
  if (medium == nullptr || !MayChange(file->drive, *medium)) return false;
  if (Drive& drive = DriveAt(file->drive); drive.write_errors_pending > 0) {
    --drive.write_errors_pending;
    SetCritical(drive.write_error_code, file->drive);
    return false;
  }
  const uint32_t cluster = medium->cluster_bytes;
  const uint64_t clusters_before = Clusters(file->size, cluster);
  if (count == 0) {
    // DOS sets the file's size to the position on a write of no bytes.
    const bool cut =
        ChangeDrive({DriveChangeKind::kWrite, file->drive, file->dos_path, {}, 0}, [&] {
          if (!StartChanging(*file)) return false;
          const int err = file->host->Resize(file->position);
          if (err != 0) FailHost(err, HostOp::kWrite, file->drive);
          return err == 0;
        });
    if (!cut) return false;
    const uint64_t clusters_after = Clusters(file->position, cluster);
    if (medium->free_configured && clusters_after < clusters_before) {
      medium->free_bytes += (clusters_before - clusters_after) * cluster;
    }
    if (medium->free_configured && clusters_after > clusters_before) {
      medium->free_bytes -=
          std::min(medium->free_bytes, (clusters_after - clusters_before) * cluster);
    }
    file->size = file->position;
    return false;
  }
  uint64_t allowed = count;
  if (medium->free_configured) {
    // A configured free size is a budget of clusters: what does not fit is
    // not written, as DOS does on a full disk.
    const uint64_t free_clusters = medium->free_bytes / cluster;
    const uint64_t end = std::max(file->size, file->position + count);
    if (Clusters(end, cluster) - clusters_before > free_clusters) {
      const uint64_t max_end = (clusters_before + free_clusters) * cluster;
      allowed = max_end > file->position ? std::min<uint64_t>(count, max_end - file->position) : 0;
    }
  }
  if (file->position + allowed > kMaxDosPosition) {
    allowed = file->position >= kMaxDosPosition ? 0 : kMaxDosPosition - file->position;
  }
  write.allowed = allowed;
  write.clusters_before = clusters_before;
  write.medium = medium;
  return true;
}

HostWrite HostJobOf(const PendingWrite& write) {
  const OpenFile& file = *FileOf(write.handle);
  HostWrite job;
  job.file = file.host.get();
  job.data = write.data;
  job.length = write.allowed;
  job.offset = file.position;
  return job;
}

// A prepared write goes to the host as one change: `hand_over` runs the job,
// or starts it on the writer thread. False when it was not handed over (the
// outcome is set).
template <typename HandOver>
bool WriteToDrive(const PendingWrite& write, HandOver&& hand_over) {
  OpenFile& file = *FileOf(write.handle);
  return ChangeDrive({DriveChangeKind::kWrite, file.drive, file.dos_path, {}, write.allowed}, [&] {
    if (!StartChanging(file)) return false;
    HostWrite job = HostJobOf(write);
    hand_over(job);
    return true;
  });
}

// What the host wrote, taken into the file and its medium; the outcome of a
// refused or short write is set. Returns the bytes written.
uint32_t CompleteWrite(const PendingWrite& write, const HostWrite& job) {
  OpenFile& file = *FileOf(write.handle);
  if (job.error != 0) FailHost(job.error, HostOp::kWrite, file.drive);
  file.position += job.done;
  file.size = std::max(file.size, file.position);
  Medium& medium = *write.medium;
  if (medium.free_configured) {
    const uint32_t cluster = medium.cluster_bytes;
    const uint64_t used = (Clusters(file.size, cluster) - write.clusters_before) * cluster;
    medium.free_bytes -= std::min(medium.free_bytes, used);
  }
  if (job.done < write.count && job.error == 0) SetIoResult(kRtDiskWriteError);
  return static_cast<uint32_t>(job.done);
}

// A write still going on beside the caller is finished before any other DOS
// call looks at a file or a medium: its result is kept for DosWriteEnd.
void SettlePendingWrite() {
  PendingWrite& write = Fs.write;
  if (!write.transferring) return;
  write.transferring = false;
  const HostWrite job = WaitHostWrite();
  const DosOutcome before = TakeDosOutcome();
  write.result = CompleteWrite(write, job);
  write.outcome = TakeDosOutcome();
  Fs.pending = before;
}

}  // namespace

// ---- outcome ----

DosOutcome TakeDosOutcome() {
  DosOutcome outcome = Fs.pending;
  Fs.pending = DosOutcome{};
  return outcome;
}

const DosOutcome& PeekDosOutcome() {
  return Fs.pending;
}

void RecordDriveChange(const DriveChange& change) {
  NoteDriveChanged(change.drive);
}

void ResetDosFiles() {
  SettlePendingWrite();
  for (OpenFile& file : Fs.files) {
    if (file.in_use) CloseSlot(file);
  }
  Fs = DosFsState{};
}

bool MapReadOnlyHostFile(std::string_view dos_path, const std::string& host_path,
                         std::string& error) {
  std::unique_ptr<DriveFile> host;
  if (OpenHostFileToRead(host_path, host) != 0) {
    error = "cannot read " + host_path;
    return false;
  }
  return MapReadOnlyFile(dos_path, std::move(host), error);
}

bool MapReadOnlyFile(std::string_view dos_path, std::unique_ptr<DriveFile> file,
                     std::string& error) {
  SettlePendingWrite();
  DosPath path;
  if (ParseDosPath(dos_path, false, path) != PathProblem::kNone || path.names.empty() ||
      path.device) {
    error = "not a DOS file name on a mapped drive: " + std::string(dos_path);
    return false;
  }
  MappedFile mapped;
  mapped.drive = path.drive;
  mapped.medium = DriveAt(path.drive).inserted;
  mapped.names = path.names;
  mapped.file = std::move(file);
  Fs.mapped_files.push_back(std::move(mapped));
  return true;
}

void DosBeginBatch() {
  HostTrustKeptDirs(true);
}

void DosEndBatch() {
  HostTrustKeptDirs(false);
}

void CloseDosFilesOnDrive(char letter) {
  SettlePendingWrite();
  for (OpenFile& file : Fs.files) {
    if (file.in_use && file.drive == letter) CloseSlot(file);
  }
}

// ---- files by handle ----

int DosOpen(std::string_view text, OpenMode mode, uint16_t record_size) {
  SettlePendingWrite();
  DosPath path;
  PathProblem problem = ParseDosPath(text, false, path);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosFileNotFound));
    return -1;
  }
  int slot = FreeSlot();
  if (slot < 0) {
    SetIoResult(kDosTooManyOpenFiles);
    return -1;
  }
  if (path.device) return OpenDevice(slot, path, mode, record_size);
  if (const MappedFile* mapped = MappedFileAt(path)) {
    if (AccessDrive(path.drive) == nullptr) return -1;
    if (mode != OpenMode::kRead) {
      SetIoResult(kDosAccessDenied);
      return -1;
    }
    // Every handle reads the one open host file: reads name their offset.
    int handle = AdoptFile(slot, mapped->file, FileAccess::kRead, path, mode, record_size,
                           SizeOf(*mapped->file));
    Fs.files[static_cast<size_t>(slot)].mapped = true;
    return handle;
  }
  Located found;
  if (!Locate(path, path.names, found)) return -1;
  if (found.walk == DriveWalk::kPathMissing) {
    SetIoResult(kDosPathNotFound);
    return -1;
  }
  if (found.walk == DriveWalk::kLastMissing) {
    SetIoResult(kDosFileNotFound);
    return -1;
  }
  if (found.entry.is_dir() || found.entry.is_self) {
    SetIoResult(kDosAccessDenied);
    return -1;
  }
  if (mode != OpenMode::kRead && found.entry.stat.read_only) {
    SetIoResult(kDosAccessDenied);
    return -1;
  }
  // A write-protected medium opens for writing as a diskette does; its
  // writes fail. The file itself is then only ever read.
  FileAccess access = FileAccess::kRead;
  if (!ReadOnlyMedium(path.drive, *found.medium)) {
    if (mode == OpenMode::kWrite) access = FileAccess::kWrite;
    if (mode == OpenMode::kReadWrite) access = FileAccess::kReadWrite;
  }
  std::unique_ptr<DriveFile> host;
  if (int err = found.backend().Open(found.entry, access, host)) {
    FailHost(err, HostOp::kOpen, path.drive);
    return -1;
  }
  // The file opened is the one the walk found: its size is known.
  return AdoptFile(slot, std::move(host), access, path, mode, record_size, found.entry.stat.size);
}

namespace {

enum class CreateKind : uint8_t {
  kTruncate,  // function 3Ch: an existing file is made empty
  kNew,       // function 5Bh: an existing name fails with 80
};

int CreateDosFile(std::string_view text, uint8_t attributes, uint16_t record_size,
                  CreateKind kind) {
  SettlePendingWrite();
  DosPath path;
  PathProblem problem = ParseDosPath(text, false, path);
  if (problem != PathProblem::kNone || path.names.empty()) {
    SetIoResult(kDosPathNotFound);
    return -1;
  }
  int slot = FreeSlot();
  if (slot < 0) {
    SetIoResult(kDosTooManyOpenFiles);
    return -1;
  }
  if (path.device) return OpenDevice(slot, path, OpenMode::kReadWrite, record_size);
  if (kind == CreateKind::kNew && MappedFileAt(path) != nullptr) {
    SetIoResult(kDosFileExists);
    return -1;
  }
  if (RefuseMappedFile(path)) return -1;
  Located found;
  if (!LocateName(path, found)) return -1;
  if (found.walk == DriveWalk::kPathMissing) {
    SetIoResult(kDosPathNotFound);
    return -1;
  }
  bool existed = found.walk == DriveWalk::kFound;
  if (existed && kind == CreateKind::kNew) {
    SetIoResult(kDosFileExists);
    return -1;
  }
  if (existed && (found.entry.is_dir() || found.entry.is_self || found.entry.stat.read_only)) {
    SetIoResult(kDosAccessDenied);
    return -1;
  }
  if (!MayChange(path.drive, *found.medium)) return -1;
  const std::string dos_path = path.Text();
  const DriveChangeKind change = existed ? DriveChangeKind::kReplace : DriveChangeKind::kCreate;
  DriveBackend& backend = found.backend();
  std::unique_ptr<DriveFile> host;
  const bool made = ChangeDrive({change, path.drive, dos_path, {}, attributes}, [&] {
    int err = 0;
    if (!existed) {
      err = backend.Create(found.entry, host);
    } else if (found.entry.is_link || IsShared(found.entry)) {
      // The name gets a new file: what a link led to, or the other names of
      // a shared file, keep the file as it was.
      err = backend.CreateOver(found.entry, host);
    } else {
      err = backend.Truncate(found.entry, host);
    }
    if (err != 0) {
      if (kind == CreateKind::kNew && err == EEXIST) {
        SetIoResult(kDosFileExists);  // an entry DOS does not see holds the name
      } else {
        FailHost(err, HostOp::kCreate, path.drive);
      }
      return false;
    }
    backend.SetNewFileAttributes(*host, attributes, existed);
    return true;
  });
  if (!made) return -1;
  if (existed) ReleaseSpace(*found.medium, found.entry.stat.size);
  // Created or truncated: empty.
  const int handle = AdoptFile(slot, std::move(host), FileAccess::kReadWrite, path,
                               OpenMode::kReadWrite, record_size, 0);
  OpenFile& file = Fs.files[static_cast<size_t>(slot)];
  file.own_file = true;
  file.fresh = kind == CreateKind::kNew;
  return handle;
}

}  // namespace

int DosCreate(std::string_view text, uint8_t attributes, uint16_t record_size) {
  return CreateDosFile(text, attributes, record_size, CreateKind::kTruncate);
}

int DosCreateNew(std::string_view text, uint8_t attributes, uint16_t record_size) {
  return CreateDosFile(text, attributes, record_size, CreateKind::kNew);
}

int DosCreateUnnamed(std::string_view text, uint16_t record_size) {
  SettlePendingWrite();
  DosPath path;
  if (ParseDosPath(text, false, path) != PathProblem::kNone || path.names.empty() || path.device ||
      MappedFileAt(path) != nullptr)
    return -1;
  const int slot = FreeSlot();
  if (slot < 0) return -1;
  // Only where the drive would raise no fault: whatever is wrong is left
  // to the named file the caller makes instead, to be met as usual.
  Drive& drive = DriveAt(path.drive);
  Medium* medium = InsertedMedium(drive);
  if (medium == nullptr || !medium->backend->MakesUnnamedFiles() || medium->readonly ||
      drive.fault != DriveFault::kNone || drive.kind == DriveKind::kCdrom)
    return -1;
  DriveBackend& backend = *medium->backend;
  DriveEntry entry;
  int host_errno = 0;
  // The file is made in the directory of the DOS name itself (a link is not
  // followed), where it is to take that name.
  const DriveWalk walk = backend.Resolve(path.names, LastName::kName, entry, host_errno);
  if (walk != DriveWalk::kLastMissing && walk != DriveWalk::kFound) return -1;
  std::unique_ptr<DriveFile> host;
  if (backend.CreateUnnamed(entry, host) != 0) return -1;
  backend.SetNewFileAttributes(*host, 0, false);
  const int handle = AdoptFile(slot, std::move(host), FileAccess::kReadWrite, path,
                               OpenMode::kReadWrite, record_size, 0);
  OpenFile& file = Fs.files[static_cast<size_t>(slot)];
  file.unnamed = true;
  file.fresh = true;
  file.own_file = true;
  return handle;
}

void DosWillReplace(int handle, std::string_view text) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr || !file->fresh) return;
  Medium* medium = AccessFileMedium(*file);
  DosPath path;
  if (medium == nullptr || !medium->free_configured ||
      ParseDosPath(text, false, path) != PathProblem::kNone || path.drive != file->drive ||
      path.device || path.names.empty())
    return;
  Located found;
  if (!LocateName(path, found) || found.walk != DriveWalk::kFound || found.entry.is_dir()) return;
  // DOS frees the clusters of a file created anew over it at once.
  TakeSpace(*medium, file->replaced_room);
  file->replaced_room = RoomOf(*medium, found.entry.stat.size);
  medium->free_bytes += file->replaced_room;
}

namespace {

// The entry of a named new file under its own name, when that name still
// holds the file of the handle.
bool LocateOwnName(const OpenFile& file, Located& self) {
  DosPath own;
  DriveStat stat;
  return ParseDosPath(file.dos_path, false, own) == PathProblem::kNone && LocateName(own, self) &&
         self.walk == DriveWalk::kFound && !self.entry.is_link && file.host->Stat(stat) == 0 &&
         self.entry.stat.id == stat.id;
}

}  // namespace

bool DosPutInPlace(int handle, std::string_view text, ReadOnlyTarget read_only) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr || !file->fresh) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  DosPath to;
  const PathProblem problem = ParseDosPath(text, false, to);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosAccessDenied));
    return false;
  }
  if (to.drive != file->drive) {
    SetIoResult(kDosNotSameDevice);
    return false;
  }
  if (to.device || to.names.empty() || RefuseMappedFile(to)) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  Medium* medium = AccessFileMedium(*file);
  if (medium == nullptr) return false;
  Located target;
  if (!LocateName(to, target)) return false;
  if (target.walk == DriveWalk::kPathMissing) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  const bool replaces = target.walk == DriveWalk::kFound;
  const DriveEntry& old = target.entry;
  if (replaces && (old.is_dir() || old.is_self ||
                   (old.stat.read_only && read_only == ReadOnlyTarget::kRefuse))) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (!MayChange(to.drive, *medium)) return false;
  Located self;
  if (!file->unnamed && !LocateOwnName(*file, self)) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  const std::string to_text = to.Text();
  const DriveChangeKind change = replaces ? DriveChangeKind::kReplace : DriveChangeKind::kCreate;
  DriveBackend& backend = target.backend();
  const bool put = ChangeDrive({change, to.drive, to_text, {}, kAttrArchive}, HostOp::kCreate, [&] {
    if (file->unnamed) {
      return replaces ? backend.ReplaceWithUnnamed(*file->host, old)
                      : backend.LinkUnnamed(*file->host, old);
    }
    return replaces ? backend.Replace(self.entry, old) : backend.Rename(self.entry, old);
  });
  if (!put) return false;
  // The replaced file's room, counted free since DosWillReplace, is free now.
  if (medium->free_configured) {
    const uint64_t freed = replaces ? RoomOf(*medium, old.stat.size) : 0;
    if (freed >= file->replaced_room) {
      medium->free_bytes += freed - file->replaced_room;
    } else {
      TakeSpace(*medium, file->replaced_room - freed);
    }
  }
  file->replaced_room = 0;
  file->unnamed = false;
  file->fresh = false;
  file->dos_path = to_text;
  return true;
}

bool DosDiscardNew(int handle) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr || !file->fresh) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  // A named one goes while it is still open, so that its room and that of
  // the file it was to replace are counted back together; an unnamed one
  // goes when it is closed.
  Located self;
  if (!file->unnamed && LocateOwnName(*file, self)) {
    const bool erased = ChangeDrive({DriveChangeKind::kErase, file->drive, file->dos_path},
                                    [&] { return self.backend().Unlink(self.entry) == 0; });
    if (erased) ReleaseSpace(*self.medium, file->size);
  }
  CloseSlot(*file);
  return true;
}

uint32_t DosRead(int handle, void* buffer, uint32_t count) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return 0;
  }
  if (file->device) return 0;
  if (file->mode == OpenMode::kWrite) {
    SetIoResult(kDosAccessDenied);
    return 0;
  }
  if (AccessFileMedium(*file) == nullptr) return 0;
  Drive& drive = DriveAt(file->drive);
  if (drive.read_errors_pending > 0) {
    --drive.read_errors_pending;
    SetCritical(drive.read_error_code, file->drive);
    return 0;
  }
  uint32_t done = 0;
  if (int err = file->host->ReadAt(buffer, count, file->position, done))
    FailHost(err, HostOp::kRead, file->drive);
  file->position += done;
  return done;
}

uint32_t DosWrite(int handle, const void* buffer, uint32_t count) {
  SettlePendingWrite();
  PendingWrite write;
  if (!PrepareWrite(handle, buffer, count, write)) return write.result;
  HostWrite job;
  const bool handed_over = WriteToDrive(write, [&](const HostWrite& ready) {
    job = ready;
    RunHostWrite(job);
  });
  return handed_over ? CompleteWrite(write, job) : 0;
}

void DosWriteBegin(int handle, const void* buffer, uint32_t count) {
  SettlePendingWrite();
  Fs.write = PendingWrite{};
  PendingWrite& write = Fs.write;
  write.active = true;
  // The outcome of this write is kept aside until DosWriteEnd reports it.
  const DosOutcome before = TakeDosOutcome();
  if (PrepareWrite(handle, buffer, count, write)) {
    WriteToDrive(write, [&](HostWrite job) {
      if (StartHostWrite(job)) {
        write.transferring = true;
      } else {
        RunHostWrite(job);
        write.result = CompleteWrite(write, job);
      }
    });
  }
  if (!write.transferring) write.outcome = TakeDosOutcome();
  Fs.pending = before;
}

uint32_t DosWriteEnd(int handle) {
  SettlePendingWrite();
  if (!Fs.write.active || Fs.write.handle != handle) {
    SetIoResult(kDosInvalidHandle);
    return 0;
  }
  Fs.write.active = false;
  // As if the write had set its outcome now: an earlier error still comes first.
  const DosOutcome& outcome = Fs.write.outcome;
  if (outcome.critical.occurred)
    SetCritical(outcome.critical.code, static_cast<char>('A' + outcome.critical.drive));
  if (outcome.io_result != 0) SetIoResult(outcome.io_result);
  return Fs.write.result;
}

namespace {

// An open file on the medium it was opened on, in a drive that would raise
// no fault: the host may reach it without DOS's own checks.
bool HostReachable(const OpenFile* file) {
  if (file == nullptr || file->device || file->host == nullptr) return false;
  const Drive& drive = DriveAt(file->drive);
  return drive.inserted == file->medium && drive.fault == DriveFault::kNone;
}

}  // namespace

uint32_t DosCopyData(int from, int to, uint32_t count) {
  SettlePendingWrite();
  OpenFile* source = FileOf(from);
  OpenFile* target = FileOf(to);
  if (count == 0 || !HostReachable(source) || !HostReachable(target) ||
      source->mode == OpenMode::kWrite || target->mode == OpenMode::kRead ||
      DriveAt(source->drive).read_errors_pending > 0 ||
      DriveAt(target->drive).write_errors_pending > 0)
    return 0;
  const Drive& target_drive = DriveAt(target->drive);
  if (target_drive.media[static_cast<size_t>(target->medium)].readonly ||
      target_drive.kind == DriveKind::kCdrom)
    return 0;
  PendingWrite write;
  if (!PrepareWrite(to, nullptr, count, write)) return 0;
  HostWrite job;
  const bool handed_over = WriteToDrive(write, [&](const HostWrite& ready) {
    job = ready;
    job.done = job.file->WriteFrom(*source->host, source->position, job.length, job.offset);
  });
  if (!handed_over) return 0;
  source->position += job.done;
  // What the host left is for a read and a write, not a full disk.
  if (job.done < job.length) write.count = static_cast<uint32_t>(job.done);
  return CompleteWrite(write, job);
}

bool DosSeek(int handle, int64_t offset, SeekOrigin origin, uint32_t* new_position) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = static_cast<int64_t>(file->position);
  if (origin == SeekOrigin::kEnd && !file->device) {
    DriveStat stat;
    if (file->host->Stat(stat) == 0) file->size = stat.size;
    base = static_cast<int64_t>(file->size);
  }
  int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > kMaxDosPosition) {
    SetIoResult(kDosSeekError);
    return false;
  }
  file->position = file->device ? 0 : static_cast<uint64_t>(target);
  if (new_position != nullptr) *new_position = static_cast<uint32_t>(file->position);
  return true;
}

bool DosFileSize(int handle, uint32_t& size) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  if (!file->device) {
    DriveStat stat;
    if (file->host->Stat(stat) == 0) file->size = stat.size;
  }
  size = file->device ? 0 : static_cast<uint32_t>(std::min(file->size, kMaxDosPosition));
  return true;
}

bool DosFilePosition(int handle, uint32_t& position) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  position = static_cast<uint32_t>(file->position);
  return true;
}

uint16_t DosRecordSize(int handle) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  return file != nullptr ? file->record_size : 0;
}

bool DosClose(int handle) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  CloseSlot(*file);
  return true;
}

bool DosGetFileTime(int handle, uint16_t& date, uint16_t& time) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  if (file->stamp_set) {
    date = file->date;
    time = file->time;
    return true;
  }
  DriveStat stat;
  int64_t seconds = NowSeconds();
  if (!file->device && file->host->Stat(stat) == 0) seconds = stat.mtime;
  HostTimeToDos(seconds, date, time);
  return true;
}

bool DosSetFileTime(int handle, uint16_t date, uint16_t time) {
  SettlePendingWrite();
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    SetIoResult(kDosInvalidHandle);
    return false;
  }
  if (file->device) return true;
  if (file->mapped) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  Medium* medium = AccessFileMedium(*file);
  if (medium == nullptr || !MayChange(file->drive, *medium)) return false;
  // DOS takes any stamp; one that names no time of day (month 13, hour 24)
  // leaves the file the time the host gave it.
  const std::optional<int64_t> seconds = DosTimeToHost(date, time);
  if (!seconds) return true;
  const DriveChange change{
      DriveChangeKind::kSetTime, file->drive, file->dos_path, {}, (uint64_t{date} << 16) | time};
  const bool stamped = ChangeDrive(change, [&] {
    if (!EnsureOwnFile(*file)) return false;
    if (int err = file->host->SetTime(*seconds)) {
      FailHost(err, HostOp::kAttributes, file->drive);
      return false;
    }
    return true;
  });
  if (!stamped) return false;
  // Kept and put on again at the close, after any later writes.
  file->stamp_set = true;
  file->written_after_stamp = false;
  file->date = date;
  file->time = time;
  file->stamp_seconds = *seconds;
  return true;
}

// ---- files by name ----

bool DosErase(std::string_view text) {
  SettlePendingWrite();
  DosPath path;
  PathProblem problem = ParseDosPath(text, false, path);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosFileNotFound));
    return false;
  }
  if (path.device || path.names.empty() || RefuseMappedFile(path)) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  // The name goes, a link itself and never what it leads to.
  Located found;
  if (!LocateName(path, found)) return false;
  if (found.walk != DriveWalk::kFound) {
    SetIoResult(found.walk == DriveWalk::kLastMissing ? kDosFileNotFound : kDosPathNotFound);
    return false;
  }
  if (found.entry.is_dir() || found.entry.is_self || found.entry.stat.read_only) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (!MayChange(path.drive, *found.medium)) return false;
  const std::string dos_path = path.Text();
  const bool erased = ChangeDrive({DriveChangeKind::kErase, path.drive, dos_path}, HostOp::kRemove,
                                  [&] { return found.backend().Unlink(found.entry); });
  if (!erased) return false;
  ReleaseSpace(*found.medium, found.entry.stat.size);
  return true;
}

bool DosRenameFile(std::string_view old_text, std::string_view new_text) {
  SettlePendingWrite();
  DosPath from;
  DosPath to;
  PathProblem problem = ParseDosPath(old_text, false, from);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosFileNotFound));
    return false;
  }
  problem = ParseDosPath(new_text, false, to);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosAccessDenied));
    return false;
  }
  if (from.drive != to.drive) {
    SetIoResult(kDosNotSameDevice);
    return false;
  }
  if (from.device || to.device || from.names.empty() || to.names.empty() ||
      RefuseMappedFile(from) || RefuseMappedFile(to)) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  // The name is renamed, a link itself and never what it leads to.
  Located source;
  if (!LocateName(from, source)) return false;
  if (source.walk != DriveWalk::kFound) {
    SetIoResult(source.walk == DriveWalk::kLastMissing ? kDosFileNotFound : kDosPathNotFound);
    return false;
  }
  Located target;
  if (from.Parent() == to.Parent() && source.entry.dir_seen) {
    // The same directory: the new name is looked up where the old one was.
    int host_errno = 0;
    target.medium = source.medium;
    target.walk = source.backend().ResolveBeside(source.entry, to.names.back(), LastName::kName,
                                                 target.entry, host_errno);
    if (target.walk == DriveWalk::kError) {
      Fail(HostErrorToDos(host_errno, HostOp::kLookup), to.drive);
      return false;
    }
  } else if (!LocateName(to, target)) {
    return false;
  }
  if (target.walk == DriveWalk::kPathMissing) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  // A directory is renamed where it stands; it cannot move. Nor can a link,
  // whose target is read from where it stands.
  bool moves = (source.entry.is_dir() || source.entry.is_link) && from.Parent() != to.Parent();
  if (target.walk == DriveWalk::kFound || source.entry.is_self || moves) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (!MayChange(from.drive, *source.medium)) return false;
  const std::string from_text = from.Text();
  const std::string to_text = to.Text();
  const bool renamed =
      ChangeDrive({DriveChangeKind::kRename, from.drive, from_text, to_text}, HostOp::kRename,
                  [&] { return source.backend().Rename(source.entry, target.entry); });
  if (!renamed) return false;
  if (source.entry.is_dir()) RenameCurrentDirs(from, to);
  return true;
}

bool DosGetAttributes(std::string_view text, uint8_t& attributes) {
  SettlePendingWrite();
  DosPath path;
  PathProblem problem = ParseDosPath(text, false, path);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosFileNotFound));
    return false;
  }
  if (path.device) {
    SetIoResult(kDosFileNotFound);
    return false;
  }
  if (path.names.empty()) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  if (MappedFileAt(path) != nullptr) {
    if (AccessDrive(path.drive) == nullptr) return false;
    attributes = kMappedFileAttributes;
    return true;
  }
  Located found;
  if (!Locate(path, path.names, found)) return false;
  if (found.walk != DriveWalk::kFound) {
    SetIoResult(found.walk == DriveWalk::kLastMissing ? kDosFileNotFound : kDosPathNotFound);
    return false;
  }
  attributes = found.backend().Attributes(found.entry);
  return true;
}

bool DosSetAttributes(std::string_view text, uint8_t attributes) {
  SettlePendingWrite();
  DosPath path;
  PathProblem problem = ParseDosPath(text, false, path);
  if (problem != PathProblem::kNone) {
    SetIoResult(PathError(problem, kDosFileNotFound));
    return false;
  }
  if (path.device || RefuseMappedFile(path)) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (path.names.empty()) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  Located found;
  if (!Locate(path, path.names, found)) return false;
  if (found.walk != DriveWalk::kFound) {
    SetIoResult(found.walk == DriveWalk::kLastMissing ? kDosFileNotFound : kDosPathNotFound);
    return false;
  }
  DriveEntry& entry = found.entry;
  DriveBackend& backend = found.backend();
  uint8_t allowed = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  if (entry.is_dir()) allowed |= kAttrDirectory;
  if ((attributes & ~allowed) != 0 || entry.is_self) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (!MayChange(path.drive, *found.medium)) return false;
  // Nothing to change leaves a shared file as it is; a change is made in a
  // file of the name's own.
  const bool shared = IsShared(entry);
  if (shared && backend.Attributes(entry) == attributes) return true;
  const std::string dos_path = path.Text();
  return ChangeDrive({DriveChangeKind::kSetAttributes, path.drive, dos_path, {}, attributes},
                     HostOp::kAttributes, [&] {
                       if (shared) {
                         if (int err = backend.GiveOwnFile(entry)) return err;
                       }
                       return backend.SetAttributes(entry, attributes);
                     });
}

bool DosIsDeviceName(std::string_view text) {
  DosPath path;
  return ParseDosPath(text, false, path) == PathProblem::kNone && path.device;
}

namespace {

// Which file a path names (a mapped file included), looked up without
// touching a drive that has a fault; false for none, a directory or a device.
bool FileIdOf(std::string_view text, DriveFileId& id) {
  DosPath path;
  if (ParseDosPath(text, false, path) != PathProblem::kNone || path.device || path.names.empty())
    return false;
  DriveStat stat;
  if (const MappedFile* mapped = MappedFileAt(path)) {
    if (mapped->file->Stat(stat) != 0) return false;
    id = stat.id;
    return true;
  }
  Drive& drive = DriveAt(path.drive);
  const Medium* medium = InsertedMedium(drive);
  if (medium == nullptr || drive.fault != DriveFault::kNone) return false;
  DriveEntry entry;
  int host_errno = 0;
  if (medium->backend->Resolve(path.names, LastName::kFollow, entry, host_errno) !=
          DriveWalk::kFound ||
      entry.is_dir() || entry.is_self)
    return false;
  id = entry.stat.id;
  return true;
}

}  // namespace

bool DosIsSameFile(std::string_view path, std::string_view other_path) {
  SettlePendingWrite();
  DriveFileId id;
  DriveFileId other_id;
  return FileIdOf(path, id) && FileIdOf(other_path, other_id) && id == other_id;
}

// ---- searches ----

bool DosFindFirst(std::string_view pattern, uint8_t attr_mask, SearchRecord& record) {
  SettlePendingWrite();
  record = SearchRecord{};
  DosPath path;
  PathProblem problem = ParseDosPath(pattern, true, path);
  if (problem != PathProblem::kNone || path.names.empty()) {
    record.dos_error = problem == PathProblem::kBadName ? kDosFileNotFound : kDosPathNotFound;
    return false;
  }
  record.drive = path.drive;
  bool critical_before = Fs.pending.critical.occurred;
  auto failed = [&](uint16_t plain_error) {
    bool device_error = Fs.pending.critical.occurred && !critical_before;
    record.dos_error = device_error ? uint16_t{kDosFailOnInt24} : plain_error;
    record.pending.clear();
    return false;
  };
  Located dir;
  if (!Locate(path, path.Parent(), dir, true)) return failed(kDosPathNotFound);
  if (dir.walk != DriveWalk::kFound || !dir.entry.is_dir() ||
      dir.backend().Descend(dir.entry) != 0) {
    return failed(kDosPathNotFound);
  }
  if (path.device) {
    // A device is found in every directory that exists.
    std::string name = path.names.back().substr(0, path.names.back().find('.'));
    DriveStat now;
    now.mtime = NowSeconds();
    record.pending.push_back(EntryFor(name, kAttrDevice, now));
  } else if (!CollectMatches(path, dir, attr_mask, record)) {
    return failed(kDosPathNotFound);
  }
  if (record.pending.empty()) {
    return failed(HasWildcards(path.names.back()) ? kDosNoMoreFiles : kDosFileNotFound);
  }
  TakeNextMatch(record);
  return true;
}

bool DosFindNext(SearchRecord& record) {
  SettlePendingWrite();
  if (record.next >= record.pending.size() || record.drive == 0) {
    record.dos_error = kDosNoMoreFiles;
    return false;
  }
  if (AccessDrive(record.drive) == nullptr) {
    record.dos_error = kDosFailOnInt24;
    return false;
  }
  TakeNextMatch(record);
  return true;
}

// ---- drives and directories ----

char DosGetCurrentDrive() {
  return Drives.current_drive;
}

bool DosSetCurrentDrive(char letter) {
  SettlePendingWrite();
  letter = AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z' || !DriveAt(letter).mapped) return false;
  Drives.current_drive = letter;
  return true;
}

bool DosGetCurrentDir(uint8_t drive_number, std::string& path) {
  SettlePendingWrite();
  char letter = DriveLetterOf(drive_number);
  if (letter == 0) {
    SetIoResult(kDosInvalidDrive);
    return false;
  }
  path = DriveAt(letter).current_dir;
  return true;
}

bool DosChangeDir(std::string_view text) {
  SettlePendingWrite();
  DosPath path;
  if (ParseDosPath(text, false, path) != PathProblem::kNone || path.device) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  Located found;
  if (!Locate(path, path.names, found)) return false;
  if (found.walk != DriveWalk::kFound || !found.entry.is_dir()) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  DriveAt(path.drive).current_dir = path.Text().substr(3);
  return true;
}

bool DosMakeDir(std::string_view text) {
  SettlePendingWrite();
  DosPath path;
  if (ParseDosPath(text, false, path) != PathProblem::kNone) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  if (path.device || path.names.empty()) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  Located found;
  if (!LocateNewName(path, found)) return false;
  Medium& medium = *found.medium;
  if (!MayChange(path.drive, medium)) return false;
  // A directory takes one cluster; a full disk has no room for it.
  if (medium.free_configured && medium.free_bytes < medium.cluster_bytes) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  const std::string dos_path = path.Text();
  const bool made = ChangeDrive({DriveChangeKind::kMakeDir, path.drive, dos_path}, HostOp::kMakeDir,
                                [&] { return found.backend().MakeDir(found.entry); });
  if (!made) return false;
  if (medium.free_configured) medium.free_bytes -= medium.cluster_bytes;
  return true;
}

bool DosRemoveDir(std::string_view text) {
  SettlePendingWrite();
  DosPath path;
  if (ParseDosPath(text, false, path) != PathProblem::kNone || path.device) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  if (path.names.empty() || DriveAt(path.drive).current_dir == path.Text().substr(3)) {
    SetIoResult(kDosRemoveCurrentDir);
    return false;
  }
  // A directory that is a link is never removed: what goes would be the
  // directory it leads to, which has a name of its own.
  Located found;
  if (!LocateName(path, found)) return false;
  if (found.walk != DriveWalk::kFound || !found.entry.is_dir()) {
    SetIoResult(kDosPathNotFound);
    return false;
  }
  if (found.entry.is_self || found.entry.is_link) {
    SetIoResult(kDosAccessDenied);
    return false;
  }
  if (!MayChange(path.drive, *found.medium)) return false;
  const std::string dos_path = path.Text();
  const bool removed =
      ChangeDrive({DriveChangeKind::kRemoveDir, path.drive, dos_path}, HostOp::kRemove,
                  [&] { return found.backend().RemoveDir(found.entry); });
  if (!removed) return false;
  ReleaseSpace(*found.medium, 1);
  return true;
}

bool DosGetFreeSpace(uint8_t drive_number, DriveSpace& space) {
  SettlePendingWrite();
  char letter = DriveLetterOf(drive_number);
  if (letter == 0) {
    SetIoResult(kDosInvalidDrive);
    return false;
  }
  if (AccessDrive(letter) == nullptr) return false;
  return DriveSpaceOf(letter, space);
}

bool DosGetDriveParameters(uint8_t drive_number, DriveParameters& parameters) {
  SettlePendingWrite();
  char letter = DriveLetterOf(drive_number);
  DriveKind kind = letter != 0 ? DriveAt(letter).kind : DriveKind::kFixed;
  if (letter == 0 || kind == DriveKind::kRemote || kind == DriveKind::kCdrom) {
    SetIoResult(kDosInvalidDrive);
    return false;
  }
  Medium* medium = AccessDrive(letter);
  if (medium == nullptr) return false;
  if (const char real = Profile.subst[static_cast<size_t>(letter - 'A')]; real != 0) {
    // A SUBST drive answers with the block of its real drive, whose number
    // tells the two apart.
    parameters = DriveParameters{};
    parameters.drive_number = static_cast<uint8_t>(real - 'A');
    parameters.media_descriptor = 0xF8;
    parameters.fat_count = DriveKindOf(real) == DriveKind::kRam ? 1 : 2;
    return true;
  }
  if (kind == DriveKind::kFloppy) {
    parameters = RemovableMediumParameters(medium->total_bytes);
    parameters.drive_number = static_cast<uint8_t>(letter - 'A');
    return true;
  }
  parameters = DriveParameters{};
  parameters.drive_number = static_cast<uint8_t>(letter - 'A');
  DriveSpace space;
  DriveSpaceOf(letter, space);
  parameters.media_descriptor = 0xF8;
  parameters.fat_count = kind == DriveKind::kRam ? 1 : 2;
  parameters.sectors_per_cluster = static_cast<uint16_t>(space.sectors_per_cluster);
  parameters.highest_cluster =
      static_cast<uint16_t>(std::min<uint32_t>(space.total_clusters + 1, 0xFFFF));
  parameters.sectors_per_fat =
      static_cast<uint16_t>((uint64_t{space.total_clusters} + 2) * 2 / 512 + 1);
  return true;
}

namespace {

/// The profile's "ioctl.L": an old device driver fails one or both queries.
bool IoctlQueryFails(char letter, IoctlAnswer failing) {
  const IoctlAnswer answer = Profile.ioctl[static_cast<size_t>(letter - 'A')];
  return answer == failing || answer == IoctlAnswer::kBothFail;
}

}  // namespace

bool DosIoctlIsRemovable(uint8_t drive_number, bool& removable) {
  SettlePendingWrite();
  char letter = DriveLetterOf(drive_number);
  if (letter == 0) {
    SetIoResult(kDosInvalidDrive);
    return false;
  }
  if (IsRemoteDrive(letter) || IoctlQueryFails(letter, IoctlAnswer::kRemovableQueryFails)) {
    SetIoResult(kDosInvalidFunction);
    return false;
  }
  removable = IsRemovableDrive(letter);
  return true;
}

bool DosIoctlIsRemote(uint8_t drive_number, bool& remote) {
  SettlePendingWrite();
  char letter = DriveLetterOf(drive_number);
  if (letter == 0) {
    SetIoResult(kDosInvalidDrive);
    return false;
  }
  if (IoctlQueryFails(letter, IoctlAnswer::kRemoteQueryFails)) {
    SetIoResult(kDosInvalidFunction);
    return false;
  }
  remote = IsRemoteDrive(letter);
  return true;
}

bool DosGetVolumeLabel(char letter, std::string& label) {
  SettlePendingWrite();
  label.clear();
  SearchRecord record;
  std::string pattern(1, AsciiUpper(letter));
  pattern += ":\\*.*";
  if (DosFindFirst(pattern, kAttrVolumeLabel, record)) {
    label = record.name;
    return true;
  }
  return record.dos_error == kDosNoMoreFiles || record.dos_error == kDosFileNotFound;
}

}  // namespace platform
