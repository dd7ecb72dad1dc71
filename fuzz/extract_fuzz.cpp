// The extraction over libraries whose records lie. A sound library on the
// diskette in drive A holds a stored, a window and a dictionary file and one
// of a single byte repeated, which packs into almost nothing; the input
// changes its records' storage flags, stored sizes, unpacked sizes and data
// offsets and damages its stored bytes, and answers the questions. Whatever
// the fetch meets, it must end, touch nothing outside the drives, write no
// file larger than its record says, and leave the file that drive C held
// before either as it was or replaced by one of exactly its record's size.
//
// Input: one byte of answers (bit n: Y or N to the n-th question), then for
// each record 16 bytes: a byte XOR'ed into the storage flags, and the stored
// size, the unpacked size and the data offset, each a mode byte and a 32-bit
// value, least significant byte first (odd mode: the value itself; even: the
// value added to the sound one). The bytes after the records are XOR'ed into
// the stored bytes from the first on. An input of zeros is the sound library.
//
// The target changes into an empty working directory of its own at the first
// input: give it the corpus and the artifact prefix as absolute paths.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "format/catalogue.h"
#include "format/crc16.h"
#include "format/encode.h"
#include "install/catalogue.h"
#include "install/extract.h"
#include "platform/run_end.h"
#include "ui/screen.h"

#include "../tests/scenarios/sample_bytes.h"
#include "fuzz_machine.h"

namespace {

constexpr size_t kFieldBytes = 5;
constexpr size_t kRecordBytes = 1 + 3 * kFieldBytes;
// The file drive C holds before the fetch, and what it holds.
constexpr const char* kOldName = "WINDOW.TXT";
constexpr const char* kOldBytes = "old\r\n";

struct SoundLibrary {
  std::vector<format::LibraryFile> files;
  std::string data;  // the stored bytes of every file, in file order
};

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

void AddFile(SoundLibrary& library, const char* name, const std::vector<uint8_t>& bytes,
             format::PackMethod method) {
  const format::PackedFile packed = format::PackFile(bytes, method);
  format::LibraryFile file;
  format::FileRecord& r = file.Record;
  format::SetRecordFileName(r, name);
  r.StorageFlags = static_cast<uint8_t>(static_cast<uint8_t>(packed.type) |
                                        format::kStorageValidFlag | format::kStorageCrcFlag);
  r.StoredSize = static_cast<int32_t>(packed.bytes.size());
  r.UnpackedSize = static_cast<int32_t>(bytes.size());
  r.Crc = packed.type == format::PackingType::Stored
              ? format::Crc16Update(0, packed.bytes.data(), packed.bytes.size())
              : format::Crc16Update(0, bytes.data(), bytes.size());
  r.DataOffset = static_cast<int32_t>(library.data.size());
  r.ArchiveNumber = r.MediaNumber = 1;
  r.Date = (14 << 9) | (3 << 5) | 9;
  r.Attributes = 0x20;
  r.DefaultHandlingCode = format::kReplaceAlways;
  file.Number = static_cast<uint16_t>(library.files.size() + 1);
  library.files.push_back(file);
  library.data.append(packed.bytes.begin(), packed.bytes.end());
}

const SoundLibrary& Sound() {
  static const SoundLibrary* library = [] {
    auto* made = new SoundLibrary;
    AddFile(*made, "STORED.BIN", Bytes(scenario::Noise(3000, 1)), format::PackMethod::Stored);
    AddFile(*made, kOldName, Bytes(scenario::Words(9000, 2)), format::PackMethod::Window);
    AddFile(*made, "DICT.TXT", Bytes(scenario::Words(9000, 3)), format::PackMethod::Dictionary);
    AddFile(*made, "HUGE.DAT", std::vector<uint8_t>(200000, 'A'), format::PackMethod::Dictionary);
    return made;
  }();
  return *library;
}

int32_t Field(const uint8_t* at, int32_t sound) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[1 + i];
  const auto given = static_cast<int32_t>(value);
  if ((at[0] & 1) != 0) return given;
  return static_cast<int32_t>(static_cast<uint32_t>(sound) + value);
}

// The records as the input has them, and the archive with its damage.
std::vector<format::LibraryFile> LyingRecords(const uint8_t* data, size_t size,
                                              std::string& archive) {
  const SoundLibrary& sound = Sound();
  std::vector<format::LibraryFile> files = sound.files;
  size_t at = 1;
  for (format::LibraryFile& file : files) {
    if (at + kRecordBytes > size) break;
    format::FileRecord& r = file.Record;
    r.StorageFlags = static_cast<uint8_t>(r.StorageFlags ^ data[at]);
    r.StoredSize = Field(data + at + 1, r.StoredSize);
    r.UnpackedSize = Field(data + at + 1 + kFieldBytes, r.UnpackedSize);
    r.DataOffset = Field(data + at + 1 + 2 * kFieldBytes, r.DataOffset);
    at += kRecordBytes;
  }
  archive = sound.data;
  for (size_t i = 0; at + i < size && i < archive.size(); ++i)
    archive[i] = static_cast<char>(archive[i] ^ data[at + i]);
  return files;
}

std::string Answers(uint8_t bits) {
  std::string keys;
  for (int n = 0; n < 8; ++n) keys += (bits >> n & 1) != 0 ? "Y " : "N ";
  return keys + "Enter Enter Enter";
}

off_t HostSize(const std::string& path, bool& exists) {
  struct stat st {};
  exists = stat(path.c_str(), &st) == 0;
  return exists ? st.st_size : 0;
}

std::string HostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// No file is larger than its record says; the old file is as it was or
// replaced by one that fits its record; nothing else is left in the directory.
void CheckTargets(const std::vector<format::LibraryFile>& files) {
  const std::string directory = fuzz_machine::Host().c + "/APP";
  size_t found = 0;
  for (const format::LibraryFile& file : files) {
    const std::string name = format::RecordFileName(file.Record);
    const std::string path = directory + "/" + name;
    bool exists = false;
    const off_t size = HostSize(path, exists);
    if (!exists) continue;
    ++found;
    const off_t allowed = std::max<int32_t>(file.Record.UnpackedSize, 0);
    if (name == kOldName && HostBytes(path) == kOldBytes) continue;
    if (size > allowed) Fail(name + " is larger than its record says");
    if (name == kOldName && size != allowed) Fail(name + " was replaced by an incomplete file");
  }
  if (fuzz_machine::Entries(directory).size() != found) Fail("a file was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_machine::ResetMachine(Answers(data[0]));
  std::string archive;
  const std::vector<format::LibraryFile> files = LyingRecords(data, size, archive);
  // Archive 1 goes on with its catalogue, which the extraction never reads.
  std::ofstream(fuzz_machine::Host().a + "/LIB.001", std::ios::binary)
      << archive << std::string(64, '\x1A');
  mkdir((fuzz_machine::Host().c + "/APP").c_str(), 0700);
  std::ofstream(fuzz_machine::Host().c + "/APP/" + kOldName, std::ios::binary) << kOldBytes;
  try {
    engine::ProbeSystem();
    ui::SetupMainScreen();
    engine::Loading.InstallerPath = "A:\\SETUP.EXE";
    engine::SetInstallationDirectory("C:\\APP");
    install::Library.Present = true;
    install::Library.Archive.BaseName = "LIB";
    install::Library.Positions.PvmPosition = static_cast<int32_t>(archive.size());
    install::Library.Files = files;
    for (format::LibraryFile& file : install::Library.Files)
      file.Record.QueueState = file.Record.DefaultHandlingCode;
    install::FetchQueuedFiles(true, false, false);
  } catch (const platform::RunEnd&) {
    // Every ending of a run comes here; nothing else may escape.
  }
  install::ResetExtraction();
  fuzz_machine::CheckNothingOutsideTheDrives();
  CheckTargets(files);
  return 0;
}
