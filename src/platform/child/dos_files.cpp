// The child's files by handle and by name. Each process has a job file table
// of 20 entries; an entry names a device or a machine handle of dosfs.h,
// which entries of several processes (after an EXEC) or of one (after a
// duplicate) may share, as DOS shares a system file table entry. Every open,
// read, write and change is a dosfs call, so the drives' sandbox holds.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/child/dos_services.h"
#include "platform/child/services.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/profile.h"

namespace platform::child {
namespace {

constexpr uint16_t kInvalidAccessCode = 12;
constexpr uint8_t kCreatableAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The entry of a child handle; false for one out of range or closed.
bool EntryOf(const ChildProcess& p, uint16_t handle, int& entry) {
  if (handle >= p.handles.size() || p.handles[handle] == kHandleClosed) return false;
  entry = p.handles[handle];
  return true;
}

int FreeSlot(const ChildProcess& p) {
  for (size_t i = 0; i < p.handles.size(); ++i) {
    if (p.handles[i] == kHandleClosed) return static_cast<int>(i);
  }
  return -1;
}

void Hold(int entry) {
  if (IsMachineHandle(entry)) ++DosServices.files[entry].holders;
}

// The last entry that names a machine handle closes it.
void Release(int entry) {
  if (!IsMachineHandle(entry)) return;
  auto it = DosServices.files.find(entry);
  if (it != DosServices.files.end() && --it->second.holders > 0) return;
  if (it != DosServices.files.end()) DosServices.files.erase(it);
  DosClose(entry);
}

// The drive a path names, for the device information of its file.
char DriveOfPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return common::AsciiUpper(path[0]);
  return DosGetCurrentDrive();
}

// The device a path names ("CON", "C:\ANY\NUL.TXT", "LPT1"), which DOS opens
// in place of a file; empty for a file.
std::optional<int> DeviceNamed(std::string_view path) {
  if (!DosIsDeviceName(path)) return std::nullopt;
  std::string_view name = path.substr(path.find_last_of("\\/:") + 1);
  name = name.substr(0, name.find('.'));
  const std::string base = common::AsciiUpperCase(name);
  if (base == "CON") return kHandleCon;
  if (base == "AUX" || base.starts_with("COM")) return kHandleAux;
  if (base == "PRN" || base.starts_with("LPT")) return kHandlePrn;
  return kHandleNul;  // NUL, CLOCK$
}

// Gives an open device or machine handle the free slot: AX is the child's
// handle.
void GiveSlot(Regs& r, ChildProcess& p, int slot, int entry, char drive, bool no_inherit) {
  p.handles[static_cast<size_t>(slot)] = entry;
  if (IsMachineHandle(entry)) {
    SharedFile& file = DosServices.files[entry];
    file = SharedFile{};
    file.holders = 1;
    file.no_inherit = no_inherit;
    file.drive = drive;
  }
  r.ax = static_cast<uint16_t>(slot);
  r.Succeed();
}

enum class Opening : uint8_t { kOpen, kCreate, kCreateNew };

// Opens or creates by name into a free slot of the job file table.
void OpenIntoSlot(Regs& r, ChildProcess& p, std::string_view path, Opening how, OpenMode mode,
                  uint8_t attributes, bool no_inherit) {
  const int slot = FreeSlot(p);
  if (slot < 0) return r.Fail(kDosTooManyOpenFiles);
  if (std::optional<int> device = DeviceNamed(path)) {
    return GiveSlot(r, p, slot, *device, 0, false);
  }
  int handle = -1;
  switch (how) {
    case Opening::kOpen:
      handle = DosOpen(path, mode);
      break;
    case Opening::kCreate:
      handle = DosCreate(path, attributes);
      break;
    case Opening::kCreateNew:
      handle = DosCreateNew(path, attributes);
      break;
  }
  if (handle < 0)
    return FailWithOutcome(r, how == Opening::kOpen ? kDosFileNotFound : kDosAccessDenied);
  GiveSlot(r, p, slot, handle, DriveOfPath(path), no_inherit);
}

bool CreatableAttributes(uint16_t attributes) {
  return (attributes & (kAttrVolumeLabel | kAttrDirectory)) == 0;
}

void CreateFile(Regs& r, ChildMemory& m, ChildProcess& p, Opening how) {
  const std::optional<std::string> path = PathAt(m, r.ds, r.dx);
  if (!path || path->empty()) return r.Fail(kDosPathNotFound);
  if (!CreatableAttributes(r.cx)) return r.Fail(kDosAccessDenied);
  OpenIntoSlot(r, p, *path, how, OpenMode::kReadWrite,
               static_cast<uint8_t>(r.cx & kCreatableAttributes), false);
}

// 3Dh: AL bits 0-2 the access, bits 4-6 sharing (not kept: one program runs
// at a time), bit 7 not inherited by children.
void OpenFile(Regs& r, ChildMemory& m, ChildProcess& p) {
  const uint8_t access = r.al() & 0x07;
  if (access > 2) return r.Fail(kInvalidAccessCode);
  const std::optional<std::string> path = PathAt(m, r.ds, r.dx);
  if (!path) return r.Fail(kDosPathNotFound);
  if (path->empty()) return r.Fail(kDosFileNotFound);
  OpenIntoSlot(r, p, *path, Opening::kOpen, static_cast<OpenMode>(access), 0, (r.al() & 0x80) != 0);
}

void CloseFile(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  Release(entry);
  p.handles[r.bx] = kHandleClosed;
  r.Succeed();
}

void ReadFile(Regs& r, ChildMemory& m, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  const uint32_t buffer = Linear(r.ds, r.dx);
  r.ax = 0;
  r.Succeed();
  if (entry == kHandleCon) {
    // A Ctrl-C breaks the call: the child ends, or its INT 23h handler has
    // the call made again; what this one returns is not seen.
    if (std::optional<std::string> text = ReadConDevice(r.cx)) {
      m.Write(buffer, text->data(), text->size());
      r.ax = static_cast<uint16_t>(text->size());
    }
    return;
  }
  if (!IsMachineHandle(entry)) return;  // AUX, PRN and NUL read as empty
  std::vector<uint8_t> bytes(r.cx);
  const uint32_t done = DosRead(entry, bytes.data(), r.cx);
  if (PeekDosOutcome().io_result != kDosOk) return FailWithOutcome(r, kDosAccessDenied);
  m.Write(buffer, bytes.data(), done);
  r.ax = static_cast<uint16_t>(done);
}

// 40h: a count of 0 sets a file's size to its position. A full disk is no
// error: fewer bytes are written.
void WriteFile(Regs& r, ChildMemory& m, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  std::string bytes(r.cx, '\0');
  m.Read(Linear(r.ds, r.dx), bytes.data(), bytes.size());
  r.ax = r.cx;
  r.Succeed();
  if (entry == kHandleCon) {
    WriteConDevice(bytes);
    return;
  }
  if (!IsMachineHandle(entry)) return;
  const uint32_t done = DosWrite(entry, bytes.data(), r.cx);
  const uint16_t io = PeekDosOutcome().io_result;
  if (io != kDosOk && io != kRtDiskWriteError) return FailWithOutcome(r, kDosAccessDenied);
  if (auto it = DosServices.files.find(entry); it != DosServices.files.end())
    it->second.written = true;
  r.ax = static_cast<uint16_t>(done);
}

void EraseFile(Regs& r, ChildMemory& m) {
  const std::optional<std::string> path = PathAt(m, r.ds, r.dx);
  if (!path) return r.Fail(kDosPathNotFound);
  if (!DosErase(*path)) return FailWithOutcome(r, kDosFileNotFound);
  r.Succeed();
}

// 42h: CX:DX from the start (unsigned), or signed from the position or the end.
void SeekFile(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  if (r.al() > 2) return r.Fail(kDosInvalidFunction);
  const uint32_t raw = (uint32_t{r.cx} << 16) | r.dx;
  const int64_t offset = r.al() == 0 ? int64_t{raw} : int64_t{static_cast<int32_t>(raw)};
  uint32_t position = 0;
  if (IsMachineHandle(entry) &&
      !DosSeek(entry, offset, static_cast<SeekOrigin>(r.al()), &position)) {
    return FailWithOutcome(r, kDosSeekError);
  }
  r.ax = static_cast<uint16_t>(position);
  r.dx = static_cast<uint16_t>(position >> 16);
  r.Succeed();
}

void FileAttributes(Regs& r, ChildMemory& m) {
  const std::optional<std::string> path = PathAt(m, r.ds, r.dx);
  if (r.al() > 1) return r.Fail(kDosInvalidFunction);
  if (!path) return r.Fail(kDosPathNotFound);
  if (r.al() == 0) {
    uint8_t attributes = 0;
    if (!DosGetAttributes(*path, attributes)) return FailWithOutcome(r, kDosFileNotFound);
    r.cx = attributes;
    r.ax = attributes;
  } else if (r.cx > 0xFF || !DosSetAttributes(*path, static_cast<uint8_t>(r.cx))) {
    return FailWithOutcome(r, kDosAccessDenied);
  }
  r.Succeed();
}

// 45h: a second handle for the same open file.
void DuplicateHandle(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  const int slot = FreeSlot(p);
  if (slot < 0) return r.Fail(kDosTooManyOpenFiles);
  Hold(entry);
  p.handles[static_cast<size_t>(slot)] = entry;
  r.ax = static_cast<uint16_t>(slot);
  r.Succeed();
}

// 46h: CX is made to name BX's file, closing what CX named before.
void ForceDuplicate(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry) || r.cx >= p.handles.size()) return r.Fail(kDosInvalidHandle);
  if (r.cx != r.bx) {
    Hold(entry);
    if (p.handles[r.cx] != kHandleClosed) Release(p.handles[r.cx]);
    p.handles[r.cx] = entry;
  }
  r.Succeed();
}

void RenameFile(Regs& r, ChildMemory& m) {
  const std::optional<std::string> from = PathAt(m, r.ds, r.dx);
  const std::optional<std::string> to = PathAt(m, r.es, r.di);
  if (!from || !to) return r.Fail(kDosPathNotFound);
  if (!DosRenameFile(*from, *to)) return FailWithOutcome(r, kDosFileNotFound);
  r.Succeed();
}

void NowAsDos(uint16_t& date, uint16_t& time) {
  HostTimeToDos(static_cast<int64_t>(std::time(nullptr)), date, time);
}

// 57h: AL 0 gives CX the time and DX the date, AL 1 sets them.
void FileTime(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  if (r.al() > 1) return r.Fail(kDosInvalidFunction);
  if (r.al() == 0) {
    uint16_t date = 0;
    uint16_t time = 0;
    if (!IsMachineHandle(entry)) {
      NowAsDos(date, time);
    } else if (!DosGetFileTime(entry, date, time)) {
      return FailWithOutcome(r, kDosInvalidHandle);
    }
    r.cx = time;
    r.dx = date;
  } else if (IsMachineHandle(entry) && !DosSetFileTime(entry, r.dx, r.cx)) {
    return FailWithOutcome(r, kDosAccessDenied);
  }
  r.Succeed();
}

// 5Ah: a new file of a made-up name in the directory DS:DX names, which
// gets the name appended (the caller leaves 13 bytes for it).
void CreateTemporaryFile(Regs& r, ChildMemory& m, ChildProcess& p) {
  const std::optional<std::string> dir = PathAt(m, r.ds, r.dx);
  if (!dir) return r.Fail(kDosPathNotFound);
  if (!CreatableAttributes(r.cx)) return r.Fail(kDosAccessDenied);
  std::string prefix = *dir;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':')
    prefix += '\\';
  constexpr int kTries = 64;
  for (int i = 0; i < kTries; ++i) {
    const uint32_t number = (static_cast<uint32_t>(NowMs()) << 8) + ++DosServices.temp_counter;
    char name[9];
    std::snprintf(name, sizeof name, "%08X", number);
    const std::string path = prefix + name;
    if (path.size() > 127) return r.Fail(kDosPathNotFound);
    OpenIntoSlot(r, p, path, Opening::kCreateNew, OpenMode::kReadWrite,
                 static_cast<uint8_t>(r.cx & kCreatableAttributes), false);
    if ((r.flags & kCarryFlag) != 0 && r.ax == kDosFileExists) {
      TakeDosOutcome();
      continue;
    }
    if ((r.flags & kCarryFlag) == 0) {
      m.Write(Linear(r.ds, r.dx) + static_cast<uint32_t>(dir->size()), path.data() + dir->size(),
              path.size() - dir->size() + 1);
    }
    return;
  }
  r.Fail(kDosFileExists);
}

void CommitFile(Regs& r, ChildProcess& p) {
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  r.Succeed();
}

// 6Ch: BL the access of 3Dh, CX the attributes of a new file, DL what to do:
// low nibble when the file exists (0 fail, 1 open, 2 replace), high nibble
// when it does not (0 fail, 1 create). CX comes back 1 opened, 2 created,
// 3 replaced.
void ExtendedOpen(Regs& r, ChildMemory& m, ChildProcess& p) {
  if (r.al() != 0) return r.Fail(kDosInvalidFunction);
  const uint8_t access = r.bl() & 0x07;
  const uint8_t if_exists = r.dl() & 0x0F;
  const uint8_t if_missing = r.dl() >> 4;
  if (access > 2) return r.Fail(kInvalidAccessCode);
  if (if_exists > 2 || if_missing > 1 || r.dh() != 0) return r.Fail(kDosInvalidFunction);
  const std::optional<std::string> path = PathAt(m, r.ds, r.si);
  if (!path) return r.Fail(kDosPathNotFound);
  if (path->empty()) return r.Fail(kDosFileNotFound);
  const bool no_inherit = (r.bl() & 0x80) != 0;
  const auto attributes = static_cast<uint8_t>(r.cx & kCreatableAttributes);
  const bool device = DeviceNamed(*path).has_value();
  uint8_t present = 0;
  const bool exists = device || DosGetAttributes(*path, present);
  if (!exists) {
    const uint16_t missing = PeekDosOutcome().io_result;
    if (missing != kDosFileNotFound) return FailWithOutcome(r, kDosPathNotFound);
    TakeDosOutcome();
    if (if_missing == 0) return r.Fail(kDosFileNotFound);
    if (!CreatableAttributes(r.cx)) return r.Fail(kDosAccessDenied);
    OpenIntoSlot(r, p, *path, Opening::kCreateNew, static_cast<OpenMode>(access), attributes,
                 no_inherit);
    if ((r.flags & kCarryFlag) == 0) r.cx = 2;
    return;
  }
  if (if_exists == 0) return r.Fail(kDosFileExists);
  if (if_exists == 2 && !device) {
    OpenIntoSlot(r, p, *path, Opening::kCreate, OpenMode::kReadWrite, attributes, no_inherit);
    if ((r.flags & kCarryFlag) == 0) r.cx = 3;
    return;
  }
  OpenIntoSlot(r, p, *path, Opening::kOpen, static_cast<OpenMode>(access), 0, no_inherit);
  if ((r.flags & kCarryFlag) == 0) r.cx = 1;
}

// ---- IOCTL ----

uint16_t DeviceInformation(int entry) {
  switch (entry) {
    case kHandleCon:
      // A character device that is standard input and output, cooked or raw.
      return static_cast<uint16_t>(0x80D3 | (DosServices.con_raw ? 0x20 : 0));
    case kHandleNul:
      return 0x8084;
    case kHandlePrn:
      return 0xA8C0;
    case kHandleAux:
      return 0x80C0;
    default: {
      // A file: its drive (0 = A), and bit 6 while nothing was written.
      const auto it = DosServices.files.find(entry);
      const SharedFile file = it != DosServices.files.end() ? it->second : SharedFile{};
      const uint16_t drive = file.drive >= 'A' ? static_cast<uint16_t>(file.drive - 'A') : 0;
      return static_cast<uint16_t>(drive | (file.written ? 0 : 0x40));
    }
  }
}

void InputReady(Regs& r, int entry) {
  bool ready = false;
  if (entry == kHandleCon) {
    ready = !DosServices.con_input.empty() || DosServices.pending_scan || ChildKeyPressed();
  } else if (IsMachineHandle(entry)) {
    uint32_t position = 0;
    uint32_t size = 0;
    ready = DosFilePosition(entry, position) && DosFileSize(entry, size) && position < size;
  }
  r.set_al(ready ? 0xFF : 0x00);
}

char DriveLetterOf(uint8_t drive_number) {
  return drive_number == 0 ? DosGetCurrentDrive() : static_cast<char>('A' + drive_number - 1);
}

void DriveQuery(Regs& r) {
  const char letter = DriveLetterOf(r.bl());
  switch (r.al()) {
    case 0x08: {
      bool removable = false;
      if (!DosIoctlIsRemovable(r.bl(), removable)) return FailWithOutcome(r, kDosInvalidDrive);
      r.ax = removable ? 0 : 1;
      break;
    }
    case 0x09: {
      bool remote = false;
      if (!DosIoctlIsRemote(r.bl(), remote)) return FailWithOutcome(r, kDosInvalidDrive);
      const bool subst = Profile.subst[static_cast<size_t>(letter - 'A')] != 0;
      r.dx = static_cast<uint16_t>((remote ? 0x1000 : 0) | (subst ? 0x8000 : 0));
      break;
    }
    default:  // 0Eh, 0Fh: each drive has one letter
      if (letter < 'A' || letter > 'Z' || !IsDriveMapped(letter)) return r.Fail(kDosInvalidDrive);
      r.set_al(0);
      break;
  }
  r.Succeed();
}

void Ioctl(Regs& r, ChildProcess& p) {
  const uint8_t function = r.al();
  if (function == 0x08 || function == 0x09 || function == 0x0E || function == 0x0F)
    return DriveQuery(r);
  if (function > 0x01 && function != 0x06 && function != 0x07) return r.Fail(kDosInvalidFunction);
  int entry = 0;
  if (!EntryOf(p, r.bx, entry)) return r.Fail(kDosInvalidHandle);
  switch (function) {
    case 0x00:
      r.dx = DeviceInformation(entry);
      r.ax = r.dx;
      break;
    case 0x01:
      if (IsMachineHandle(entry) || r.dh() != 0) return r.Fail(kDosInvalidFunction);
      if (entry == kHandleCon) DosServices.con_raw = (r.dl() & 0x20) != 0;
      break;
    case 0x06:
      InputReady(r, entry);
      break;
    default:  // 07h: output is always ready
      r.set_al(0xFF);
      break;
  }
  r.Succeed();
}

}  // namespace

bool AnswerHandleCall(Regs& r, ChildMemory& m, ChildProcess& p) {
  switch (r.ah()) {
    case 0x3C:
      CreateFile(r, m, p, Opening::kCreate);
      return true;
    case 0x3D:
      OpenFile(r, m, p);
      return true;
    case 0x3E:
      CloseFile(r, p);
      return true;
    case 0x3F:
      ReadFile(r, m, p);
      return true;
    case 0x40:
      WriteFile(r, m, p);
      return true;
    case 0x41:
      EraseFile(r, m);
      return true;
    case 0x42:
      SeekFile(r, p);
      return true;
    case 0x43:
      FileAttributes(r, m);
      return true;
    case 0x44:
      Ioctl(r, p);
      return true;
    case 0x45:
      DuplicateHandle(r, p);
      return true;
    case 0x46:
      ForceDuplicate(r, p);
      return true;
    case 0x56:
      RenameFile(r, m);
      return true;
    case 0x57:
      FileTime(r, p);
      return true;
    case 0x5A:
      CreateTemporaryFile(r, m, p);
      return true;
    case 0x5B:
      CreateFile(r, m, p, Opening::kCreateNew);
      return true;
    case 0x68:
      CommitFile(r, p);
      return true;
    case 0x6C:
      ExtendedOpen(r, m, p);
      return true;
    default:
      return false;
  }
}

void OpenStandardHandles(ChildProcess& p) {
  p.handles.fill(kHandleClosed);
  p.handles[0] = p.handles[1] = p.handles[2] = kHandleCon;
  p.handles[3] = kHandleAux;
  p.handles[4] = kHandlePrn;
}

void InheritHandles(const ChildProcess& parent, ChildProcess& child) {
  for (size_t i = 0; i < parent.handles.size(); ++i) {
    const int entry = parent.handles[i];
    const auto it = DosServices.files.find(entry);
    const bool kept_back = it != DosServices.files.end() && it->second.no_inherit;
    child.handles[i] = kept_back ? kHandleClosed : entry;
    if (!kept_back) Hold(entry);
  }
}

void LendStandardHandles(StandardHandles standard, ChildProcess& child) {
  const int given[2] = {standard.input, standard.output};
  for (size_t i = 0; i < 2; ++i) {
    if (given[i] == kHandleClosed) continue;
    if (child.handles[i] != kHandleClosed) Release(child.handles[i]);
    child.handles[i] = given[i];
    Hold(given[i]);  // the caller's
    Hold(given[i]);  // the child's
  }
}

void TakeBackStandardHandles(StandardHandles standard) {
  for (const int entry : {standard.input, standard.output}) {
    const auto it = DosServices.files.find(entry);
    if (it != DosServices.files.end() && --it->second.holders <= 0) DosServices.files.erase(it);
  }
}

void CloseProcessHandles(ChildProcess& p) {
  for (int& entry : p.handles) {
    if (entry != kHandleClosed) Release(entry);
    entry = kHandleClosed;
  }
  // Its searches and its DTA end with it.
  std::erase_if(DosServices.searches, [&](const auto& item) { return item.second.psp == p.psp; });
  DosServices.dta_pointers.erase(p.psp);
}

}  // namespace platform::child
