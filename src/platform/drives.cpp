/*
 * Keeps the state of the 26 DOS drive letters in one global table and turns option strings and
 * event strings into changes to it. An option string is parsed into DriveOptions, and
 * AddDriveMedium then opens the host directory and appends a medium to the letter's slot. Events
 * look up an already mapped drive and either change which medium is inserted or set a fault;
 * swaps, inserts and ejects all end in ChangeMedium. The queries at the end read the same table
 * through MappedDrive and InsertedMedium, so an unmapped letter or an empty drive gets a neutral
 * answer instead of an error.
 */
#include "platform/drives.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/excerpt.h"
#include "common/text.h"
#include "platform/dosfs.h"
#include "platform/drive_hostdir.h"

namespace platform {

DriveTable Drives;

namespace {

constexpr uint32_t kMaxClusters = 65535;  // what function 36h can report
constexpr uint32_t kMinClusterBytes = 512;
constexpr uint32_t kMaxClusterBytes = 32768;
constexpr size_t kMaxLabelLength = 11;

// Null means the character is no letter at all. An unmapped letter still yields its slot, which
// AddDriveMedium needs in order to fill it; code that wants a drive in use goes through
// MappedDrive.
Drive* DriveOf(char letter) {
  letter = common::AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  return &Drives.drives[static_cast<size_t>(letter - 'A')];
}

Drive* MappedDrive(char letter) {
  Drive* drive = DriveOf(letter);
  return drive != nullptr && drive->mapped ? drive : nullptr;
}

// Null for an empty drive (inserted is -1). The pointer leads into the media vector, so it must
// not be kept across a push_back in AddDriveMedium, which may move the elements.
const Medium* InsertedMedium(const Drive& drive) {
  if (drive.inserted < 0 || static_cast<size_t>(drive.inserted) >= drive.media.size())
    return nullptr;
  return &drive.media[static_cast<size_t>(drive.inserted)];
}

bool IsRemovableKind(DriveKind kind) {
  return kind == DriveKind::kFloppy || kind == DriveKind::kCdrom;
}

// Changes A to Z and no other bytes, so the result does not depend on the host's locale.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The words are views into the caller's text, which must outlive them. Runs of blanks give no
// empty words: at trailing blanks the inner loops stop with start equal to i, and nothing is
// pushed.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// "123", "64K", "10M", "1G".
bool ParseBytes(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t multiplier = 1;
  char last = common::AsciiUpper(text.back());
  if (last == 'K' || last == 'M' || last == 'G') {
    multiplier = last == 'K' ? 1024 : last == 'M' ? 1024 * 1024 : 1024ull * 1024 * 1024;
    text.remove_suffix(1);
  }
  // Tested again because a lone "K" is empty once its suffix is gone.
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Keeps number * 10 + 9 within 64 bits, so the next line cannot wrap whatever the digit is.
    if (number > (UINT64_MAX - 9) / 10) return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  // The suffix can overflow a number that fitted by itself, so this is tested by division before
  // multiplying. "64K" passes and gives 64 * 1024 = 65536. The output is written on success alone.
  if (number > UINT64_MAX / multiplier) return false;
  value = number * multiplier;
  return true;
}

bool IsLabelChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return true;
  // strchr also finds the terminating zero of its string, so a zero byte would count as allowed
  // without the second test.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// Upper-cases first, because IsLabelChar accepts no lower-case letters, and drops trailing blanks
// before measuring, so padding does not count towards the 11 characters. An empty text succeeds
// with an empty label, which AddDriveMedium treats as no label. On failure the label already holds
// the rejected text.
bool NormaliseLabel(std::string_view text, std::string& label, std::string& error) {
  label.clear();
  for (char c : text) label.push_back(common::AsciiUpper(c));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (label.size() > kMaxLabelLength) {
    error = "volume label longer than 11 characters: " + std::string(text);
    return false;
  }
  for (char c : label) {
    if (!IsLabelChar(c)) {
      error = "volume label with a character DOS does not allow: " + std::string(text);
      return false;
    }
  }
  return true;
}

bool IsPowerOfTwo(uint32_t value) {
  // A power of two has a single bit set, and subtracting 1 clears it: 4096 & 4095 is 0, while 4608
  // & 4607 leaves 4096. Zero needs its own test because it would pass the second one.
  return value != 0 && (value & (value - 1)) == 0;
}

// The smallest cluster that keeps the drive within the clusters DOS counts,
// as FORMAT chooses for a FAT16 disk.
uint32_t ClusterBytesForSize(uint64_t total_bytes) {
  // For 100 MB (104857600 bytes), 512 gives 204800 clusters and 1024 gives 102400, both too many;
  // 2048 gives 51200 and is chosen. A size of 0 stays at 512. Above what 32768 can cover the loop
  // stops anyway, and DriveSpaceOf caps the count.
  uint32_t cluster = kMinClusterBytes;
  while (cluster < kMaxClusterBytes && total_bytes / cluster > kMaxClusters) cluster *= 2;
  return cluster;
}

// Compares exactly, so the caller must pass a trimmed, lower-case word. The kind is left alone
// when nothing matches.
bool ParseKind(std::string_view word, DriveKind& kind) {
  static constexpr struct {
    const char* name;
    DriveKind kind;
  } kKinds[] = {{"floppy", DriveKind::kFloppy},
                {"fixed", DriveKind::kFixed},
                {"ram", DriveKind::kRam},
                {"remote", DriveKind::kRemote},
                {"cdrom", DriveKind::kCdrom}};
  for (const auto& entry : kKinds) {
    if (word == entry.name) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

// Options come in two shapes, bare words and name=value, and a name used in the wrong shape
// ("readonly=1", a bare "label") falls through to the error at the end. Given twice, the later
// option overwrites the earlier one.
bool ParseOneOption(std::string_view option, DriveOptions& options, std::string& error) {
  size_t equals = option.find('=');
  std::string name = LowerAscii(Trim(option.substr(0, equals)));
  std::string_view value =
      equals == std::string_view::npos ? std::string_view{} : Trim(option.substr(equals + 1));
  if (equals == std::string_view::npos) {
    if (name == "readonly") {
      options.readonly = true;
      return true;
    }
    if (ParseKind(name, options.kind)) {
      options.kind_given = true;
      return true;
    }
  } else if (name == "label") {
    options.label_given = true;
    return NormaliseLabel(value, options.label, error);
  } else if (name == "free" || name == "total" || name == "cluster") {
    uint64_t bytes = 0;
    if (!ParseBytes(value, bytes)) {
      error = "not a number of bytes: " + std::string(option);
      return false;
    }
    if (name == "free") options.free_bytes = bytes;
    if (name == "total") options.total_bytes = bytes;
    if (name == "cluster") {
      // The range is tested on the 64-bit value before the cast; otherwise 4294967808 (2^32 + 512)
      // would be cut down to 512 and accepted. A cluster of 0 fails here too, so the zero test
      // below names just free and total.
      if (bytes < kMinClusterBytes || bytes > kMaxClusterBytes ||
          !IsPowerOfTwo(static_cast<uint32_t>(bytes))) {
        error = "cluster size must be a power of two from 512 to 32768: " + std::string(option);
        return false;
      }
      options.cluster_bytes = static_cast<uint32_t>(bytes);
    }
    // In DriveOptions a size of 0 stands for the host's figures, so an explicit 0 could not be
    // told from an option that was not given.
    if ((name == "free" || name == "total") && bytes == 0) {
      error = "a drive size must be above 0: " + std::string(option);
      return false;
    }
    return true;
  }
  error = "unknown drive option: " + std::string(option);
  return false;
}

std::string AbsoluteHostPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed here after copying. If
  // the path cannot be resolved it is returned as given, and may then still be relative.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// The common end of swap, insert and eject. The index is not checked here: callers pass a valid
// one, or -1 for an empty drive. The generation rises even when the same medium goes back in, as
// on a swap with a single medium, so a change shows where the index alone would not. The drive's
// fault and error counts stay as they are.
void ChangeMedium(Drive& drive, int index) {
  drive.inserted = index;
  ++drive.insert_generation;
  drive.current_dir.clear();  // a new diskette starts at its root
  ResetHostDirCache();
}

std::string LetterText(char letter) {
  return std::string(1, common::AsciiUpper(letter));
}

bool EventDrive(std::string_view word, char& letter, Drive*& drive, std::string& error) {
  // Accepts "A" as well as "A:". A single character that is no letter passes the length test and
  // is reported below as a drive that is not mapped.
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) {
    error = "not a drive letter: " + common::Excerpt(word);
    return false;
  }
  letter = common::AsciiUpper(word[0]);
  drive = MappedDrive(letter);
  if (drive == nullptr) {
    error = "drive " + LetterText(letter) + " is not mapped";
    return false;
  }
  return true;
}

struct FaultName {
  const char* name;
  uint8_t code;  // the DOS critical-error code
};

// Names are in lower case because ApplyFaultEvent lowers the event's word before comparing.
constexpr FaultName kFaultNames[] = {
    {"unknownunit", kCritUnknownUnit},
    {"notready", kCritNotReady},
    {"unknowncommand", kCritUnknownCommand},
    {"readerror", kCritDataError},
    {"badrequest", kCritBadRequest},
    {"seekerror", kCritSeekError},
    {"unknownmedia", kCritUnknownMedia},
    {"sectornotfound", kCritSectorNotFound},
    {"nopaper", kCritOutOfPaper},
    {"writefault", kCritWriteFault},
    {"readfault", kCritReadFault},
    {"unformatted", kCritGeneralFailure},
    {"writeprotect", kCritWriteProtect},
};

// A fault that lasts: the three conditions of their own, or any other code.
void SetLastingFault(char letter, uint8_t code) {
  // Three codes have a DriveFault value of their own; the rest share kDeviceError, with the code
  // itself kept in the drive's fault_code.
  switch (code) {
    case kCritNotReady:
      SetDriveFault(letter, DriveFault::kNotReady);
      return;
    case kCritGeneralFailure:
      SetDriveFault(letter, DriveFault::kUnformatted);
      return;
    case kCritWriteProtect:
      SetDriveFault(letter, DriveFault::kWriteProtect);
      return;
    default:
      SetDeviceError(letter, code);
  }
}

bool ApplyFaultEvent(char letter, const std::vector<std::string_view>& words, std::string& error) {
  // Words 0 and 1 are the verb and the drive letter, already checked by ApplyDriveEvent. A missing
  // name becomes an empty string, which matches no entry and is reported as "(none given)".
  const std::string fault = words.size() > 2 ? LowerAscii(words[2]) : std::string();
  if (fault == "none" && words.size() == 3) {
    // The lasting fault, the read count and the write count are separate fields, so clearing takes
    // three calls. The write-fault code in the last one serves to select the write counter. "fault
    // A none 3" does not get here and is rejected as an unknown fault.
    SetDriveFault(letter, DriveFault::kNone);
    SetReadErrors(letter, 0);
    SetTransferErrors(letter, kCritWriteFault, 0);
    return true;
  }
  const FaultName* named = nullptr;
  for (const FaultName& entry : kFaultNames)
    if (fault == entry.name) named = &entry;
  if (named == nullptr || words.size() > 4) {
    error = "unknown drive fault: " +
            (fault.empty() ? std::string("(none given)") : common::Excerpt(fault));
    return false;
  }
  uint64_t count = 1;
  // The counters are 32 bits wide, so larger values are refused before the cast below. Since
  // ParseBytes does the reading, "2K" means 2048 errors, and a count of 0 cancels those pending in
  // that counter.
  if (words.size() > 3 && (!ParseBytes(words[3], count) || count > UINT32_MAX)) {
    error = "not a count: " + common::Excerpt(words[3]);
    return false;
  }
  // A data error is counted, as it always was; the others last unless counted.
  if (words.size() > 3 || named->code == kCritDataError) {
    SetTransferErrors(letter, named->code, static_cast<uint32_t>(count));
  } else {
    SetLastingFault(letter, named->code);
  }
  return true;
}

}  // namespace

// Open DOS files are reset first, while the media they may refer to still exist: assigning the
// empty table destroys the media and the backends they own.
void ResetDrives() {
  ResetDosFiles();
  Drives = DriveTable{};
  ResetHostDirs();
}

// Every check that can fail comes before the first change to the drive, so a refused medium leaves
// the table as it was. The cluster size in options is not checked here; a caller that fills
// DriveOptions itself must keep to the range that ParseOneOption enforces.
bool AddDriveMedium(char letter, std::string_view host_dir, const DriveOptions& options,
                    std::string& error) {
  Drive* drive = DriveOf(letter);
  letter = common::AsciiUpper(letter);
  if (drive == nullptr) {
    error = "not a drive letter: " + std::string(1, letter);
    return false;
  }
  if (host_dir.empty()) {
    error = "drive " + LetterText(letter) + ": no host directory given";
    return false;
  }
  // An explicit kind wins, then the kind of the drive already mapped, then the letter's default:
  // floppy for A and B, fixed for the others. A further medium given without a kind therefore
  // always passes the comparison below.
  DriveKind kind = options.kind_given                 ? options.kind
                   : drive->mapped                    ? drive->kind
                   : (letter == 'A' || letter == 'B') ? DriveKind::kFloppy
                                                      : DriveKind::kFixed;
  if (drive->mapped) {
    if (!IsRemovableKind(drive->kind)) {
      error = "drive " + LetterText(letter) + " is already mapped and takes no other medium";
      return false;
    }
    if (kind != drive->kind) {
      error = "drive " + LetterText(letter) + ": another medium cannot change the drive's kind";
      return false;
    }
    // A conflict needs a size on both sides. If the drive has none yet, a later medium may bring
    // one; it then applies to that medium and those added after it, while earlier media keep the
    // size chosen for them.
    if (options.cluster_bytes != 0 && drive->cluster_bytes != 0 &&
        options.cluster_bytes != drive->cluster_bytes) {
      error = "drive " + LetterText(letter) + ": another medium cannot change the cluster size";
      return false;
    }
  }
  std::string path(host_dir);
  int host_errno = 0;
  std::unique_ptr<HostDirBackend> backend = OpenHostDirBackend(path, host_errno);
  if (backend == nullptr) {
    error = "drive " + LetterText(letter) + ": no such directory: " + path;
    return false;
  }
  Medium medium;
  medium.backend = std::move(backend);
  medium.host_dir = AbsoluteHostPath(path);
  medium.readonly = options.readonly;
  // An empty "label=" counts as no label.
  medium.has_label = options.label_given && !options.label.empty();
  medium.label = options.label;
  medium.free_configured = options.free_bytes != 0;
  medium.total_bytes = options.total_bytes;
  if (options.cluster_bytes != 0) drive->cluster_bytes = options.cluster_bytes;
  uint64_t size_for_cluster = options.total_bytes;
  if (size_for_cluster == 0) {
    uint64_t host_total = 0, host_free = 0;
    medium.backend->Space(host_total, host_free);
    // Free space configured above the host's total also raises the size, in line with
    // DriveSpaceOf, which then reports a total no smaller than the free space.
    size_for_cluster = std::max(host_total, options.free_bytes);
  }
  medium.cluster_bytes =
      drive->cluster_bytes != 0 ? drive->cluster_bytes : ClusterBytesForSize(size_for_cluster);
  // Rounds down to whole clusters: 1000000 bytes with clusters of 4096 become 244 * 4096 = 999424.
  // Less than one cluster becomes 0, yet free_configured stays true, so the drive reads as full
  // rather than taking the host's figure.
  medium.free_bytes = options.free_bytes / medium.cluster_bytes * medium.cluster_bytes;

  bool first_medium = !drive->mapped;
  drive->mapped = true;
  drive->kind = kind;
  drive->media.push_back(std::move(medium));
  // A further medium just joins the set; the inserted one and the current directory stay until a
  // swap or insert.
  if (first_medium) {
    drive->inserted = 0;
    drive->current_dir.clear();
  }
  if (Drives.current_drive == 0) Drives.current_drive = letter;
  return true;
}

bool ParseDriveOption(std::string_view text, std::string& error) {
  text = Trim(text);
  size_t equals = text.find('=');
  // The first "=" must directly follow a one-character letter, which rejects "CD=x", "=x" and text
  // without any "=". Later ones, as in "label=NAME", do no harm because find returns the first.
  if (equals != 1) {
    error = "--drive needs L=PATH: " + std::string(text);
    return false;
  }
  char letter = common::AsciiUpper(text[0]);
  if (letter < 'A' || letter > 'Z') {
    error = "not a drive letter: " + std::string(text.substr(0, 1));
    return false;
  }
  std::string_view rest = text.substr(2);
  size_t comma = rest.find(',');
  std::string_view path = rest.substr(0, comma);
  DriveOptions options;
  // Each pass drops what has been handled and finds the next comma before looking at the option,
  // so skipping an empty one still moves on. For "A=disks,floppy,,label=GAME" the path is "disks"
  // and the passes see "floppy", an empty option and "label=GAME".
  while (comma != std::string_view::npos) {
    rest = rest.substr(comma + 1);
    comma = rest.find(',');
    std::string_view option = Trim(rest.substr(0, comma));
    if (option.empty()) continue;
    if (!ParseOneOption(option, options, error)) return false;
  }
  return AddDriveMedium(letter, path, options, error);
}

bool ApplyDriveEvent(std::string_view event, std::string& error) {
  std::vector<std::string_view> words = SplitWords(event);
  if (words.empty()) {
    error = "empty drive event";
    return false;
  }
  std::string verb = LowerAscii(words[0]);
  if (verb != "swap" && verb != "eject" && verb != "fault") {
    error = "unknown drive event: " + common::Excerpt(event);
    return false;
  }
  if (words.size() < 2) {
    error = "drive event without a drive: " + common::Excerpt(event);
    return false;
  }
  char letter = 0;
  Drive* drive = nullptr;
  if (!EventDrive(words[1], letter, drive, error)) return false;
  // Faults branch off before the removable test because fixed drives can have them too.
  if (verb == "fault") return ApplyFaultEvent(letter, words, error);
  if (!IsRemovableKind(drive->kind)) {
    error = "drive " + LetterText(letter) + " is not removable";
    return false;
  }
  if (verb == "eject") return EjectMedium(letter);
  if (words.size() < 3) return SwapToNextMedium(letter);
  uint64_t number = 0;
  // The medium number is checked here although InsertMedium checks it again, because that function
  // returns false without a message. The bounds also keep the cast to int below within range.
  if (!ParseBytes(words[2], number) || number < 1 || number > drive->media.size()) {
    error = "drive " + LetterText(letter) + " has no medium " + common::Excerpt(words[2]);
    return false;
  }
  return InsertMedium(letter, static_cast<int>(number));
}

bool SwapToNextMedium(char letter) {
  Drive* drive = MappedDrive(letter);
  if (drive == nullptr || !IsRemovableKind(drive->kind) || drive->media.empty()) return false;
  int count = static_cast<int>(drive->media.size());
  // With three media, index 2 is followed by (2 + 1) % 3 = 0, and an empty drive starts again at
  // 0. The test for an empty set above keeps the divisor from being 0.
  int next = drive->inserted < 0 ? 0 : (drive->inserted + 1) % count;
  ChangeMedium(*drive, next);
  return true;
}

bool InsertMedium(char letter, int number) {
  Drive* drive = MappedDrive(letter);
  if (drive == nullptr || !IsRemovableKind(drive->kind)) return false;
  if (number < 1 || static_cast<size_t>(number) > drive->media.size()) return false;
  ChangeMedium(*drive, number - 1);
  return true;
}

// Also succeeds on a drive that is already empty, and raises the generation once more.
bool EjectMedium(char letter) {
  Drive* drive = MappedDrive(letter);
  if (drive == nullptr || !IsRemovableKind(drive->kind)) return false;
  ChangeMedium(*drive, -1);
  return true;
}

// An unmapped letter is ignored without notice. Setting kNone leaves pending read and write errors
// in place; ApplyFaultEvent clears those separately.
void SetDriveFault(char letter, DriveFault fault) {
  if (Drive* drive = MappedDrive(letter)) drive->fault = fault;
}

void SetDeviceError(char letter, uint8_t code) {
  if (Drive* drive = MappedDrive(letter)) {
    drive->fault = DriveFault::kDeviceError;
    drive->fault_code = code;
  }
}

void SetReadErrors(char letter, uint32_t count) {
  SetTransferErrors(letter, kCritDataError, count);
}

void SetTransferErrors(char letter, uint8_t code, uint32_t count) {
  Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return;
  // Reads and writes have one counter each, with the code of the latest call. A new count replaces
  // the old one instead of adding to it: 3 seek errors set after 5 data errors leave 3 seek errors
  // pending. A lasting fault is not touched.
  if (IsWriteCriticalCode(code)) {
    drive->write_errors_pending = count;
    drive->write_error_code = code;
  } else {
    drive->read_errors_pending = count;
    drive->read_error_code = code;
  }
}

bool IsDriveMapped(char letter) {
  return MappedDrive(letter) != nullptr;
}

DriveKind DriveKindOf(char letter) {
  const Drive* drive = MappedDrive(letter);
  return drive != nullptr ? drive->kind : DriveKind::kFixed;
}

bool IsRemovableDrive(char letter) {
  const Drive* drive = MappedDrive(letter);
  return drive != nullptr && IsRemovableKind(drive->kind);
}

// A CD-ROM counts as remote here and as removable in IsRemovableDrive, so the two answers do not
// exclude each other.
bool IsRemoteDrive(char letter) {
  const Drive* drive = MappedDrive(letter);
  return drive != nullptr &&
         (drive->kind == DriveKind::kRemote || drive->kind == DriveKind::kCdrom);
}

bool IsReadOnlyDrive(char letter) {
  const Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return false;
  const Medium* medium = InsertedMedium(*drive);
  // The first two conditions belong to the drive, so they hold even when it is empty; the last
  // follows the inserted medium and can change with a swap.
  return drive->kind == DriveKind::kCdrom || drive->fault == DriveFault::kWriteProtect ||
         (medium != nullptr && medium->readonly);
}

std::string DriveVolumeLabel(char letter) {
  const Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return {};
  const Medium* medium = InsertedMedium(*drive);
  return medium != nullptr && medium->has_label ? medium->label : std::string();
}

int MediaCount(char letter) {
  const Drive* drive = MappedDrive(letter);
  return drive != nullptr ? static_cast<int>(drive->media.size()) : 0;
}

int CurrentMediumNumber(char letter) {
  const Drive* drive = MappedDrive(letter);
  return drive != nullptr && drive->inserted >= 0 ? drive->inserted + 1 : 0;
}

std::string DriveHostDirectory(char letter) {
  return std::string(DriveHostDirectoryView(letter));
}

std::string_view DriveHostDirectoryView(char letter) {
  const Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return {};
  const Medium* medium = InsertedMedium(*drive);
  return medium != nullptr ? std::string_view(medium->host_dir) : std::string_view();
}

bool DriveSpaceOf(char letter, DriveSpace& space) {
  const Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return false;
  const Medium* medium = InsertedMedium(*drive);
  if (medium == nullptr) return false;
  uint64_t total = medium->total_bytes;
  uint64_t free = medium->free_bytes;
  // The host is asked only when a figure is missing, and a configured one is never overwritten by
  // it. When just the free space is configured, the total is raised to at least that amount.
  if (total == 0 || !medium->free_configured) {
    uint64_t host_total = 0, host_free = 0;
    medium->backend->Space(host_total, host_free);
    if (total == 0) total = host_total;
    if (!medium->free_configured) free = host_free;
    if (medium->total_bytes == 0 && medium->free_configured) total = std::max(total, free);
  }
  uint32_t cluster = medium->cluster_bytes;
  space.bytes_per_sector = 512;
  space.sectors_per_cluster = cluster / 512;
  // The cap keeps the count within what DOS can be told: 65535 clusters of 32768 bytes are
  // 2147450880 bytes, just under 2 GB. Free clusters are capped by the total in turn, so free
  // never exceeds total. The divisor is not 0 because AddDriveMedium gives each medium a cluster
  // size.
  space.total_clusters = static_cast<uint32_t>(std::min<uint64_t>(total / cluster, kMaxClusters));
  space.free_clusters =
      static_cast<uint32_t>(std::min<uint64_t>(free / cluster, space.total_clusters));
  return true;
}

uint32_t DriveClusterBytes(char letter) {
  const Drive* drive = MappedDrive(letter);
  if (drive == nullptr) return 0;
  const Medium* medium = InsertedMedium(*drive);
  // An empty drive gives 0 even if a cluster size is configured for it, because the answer comes
  // from the medium.
  return medium != nullptr ? medium->cluster_bytes : 0;
}

}  // namespace platform
