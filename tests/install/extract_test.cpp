// The extraction engine over libraries laid out on the virtual diskettes of
// drive A: the slice loop with its three packing methods, media prompts and
// archives continued on the next diskette, target directories, the
// replacement rules and questions, the error questions and what they leave
// on the disk, the progress window and the extraction memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dispatch.h"
#include "format/crc16.h"
#include "format/encode.h"
#include "install/extract.h"
#include "install/install_fixture.h"
#include "install/selection.h"
#include "platform/drive_hostdir.h"
#include "platform/drives.h"
#include "ui/copy_window.h"

namespace install::testing {
namespace {

// The value is in the packed DOS form: years since 1980 from bit 9, the month from bit 5, the day
// in the low five bits. Packed dates therefore compare in calendar order as plain integers, and
// kLibraryDate + 1, used further down, is 18 May 2020.
constexpr uint16_t kLibraryDate = ((2020 - 1980) << 9) | (5 << 5) | 17;  // 17 May 2020
// Seconds are held in units of two, so the 12 stands for 24 seconds. An odd number of seconds
// could not be written here.
constexpr uint16_t kLibraryTime = (10 << 11) | (30 << 5) | 12;           // 10:30:24
// 2 January 2019, which as an integer is smaller than kLibraryDate, so a target with this stamp
// counts as older whatever its time is.
constexpr uint16_t kOlderDate = ((2019 - 1980) << 9) | (1 << 5) | 2;

// A library file to lay out: its record fields and contents.
struct Source {
  std::string name;
  std::string content;
  // The method asked of the packer. The type that ends up in the record is the one the packer
  // reports back.
  format::PackMethod method = format::PackMethod::Stored;
  // Becomes the record's default handling code, which QueueAll copies into the queue state. The
  // codes used here are 0x01 replace if newer, 0x02 replace always, 0x04 never replace, with 0x80
  // added to ask first.
  uint8_t handling = format::kReplaceAlways;
  // 0 is the installation directory itself. Other values count the AddDirectory calls from 1, so a
  // test has to keep its AddDirectory calls in the order these numbers expect.
  uint16_t directory = 0;
  // Decides whether the record carries the flag that has the checksum compared. The checksum
  // itself is filled in either way.
  bool crc = true;
  uint8_t attributes = platform::kAttrArchive;
};

// Text that packs well, and bytes that do not.
std::string Text(size_t size, unsigned seed = 1) {
  // Words are picked with the bare generator and a modulus, not with a standard distribution: the
  // output of mt19937 is fixed by the C++ standard, while that of the distributions is not. A seed
  // thus gives the same text, and the same packed size, everywhere.
  static const char* const kWords[] = {"disk ", "file ",    "setup ",  "drive ",
                                       "\r\n",  "library ", "medium ", "queue "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % 8];
  // The loop stops at or past the size, so the last word may be cut to make the length exact.
  // Tests count on that, for instance when 3000 bytes have to fill an archive exactly.
  text.resize(size);
  return text;
}

// Random bytes leave a packer next to nothing to save, so the stored size stays close to the given
// size. This is used where a test needs a known amount of data on a diskette or disk.
std::string Noise(size_t size, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The usual course of a test is Add for each file, AddDirectory where needed, WriteLibrary,
// QueueAll, Keys, Fetch, and then checks through the DOS helpers. Add only fills records and
// remembers the packed bytes; offsets, archive numbers and media exist after WriteLibrary, so a
// test that falsifies a record's place has to do so after that call.
class ExtractTest : public InstallTest {
 protected:
  // Extraction and copy window are global state, so they are reset here as well as in TearDown; a
  // test then starts clean even if something before it in the process left them open. A and C must
  // already be mapped when the part about named temporaries runs, because it walks the media of
  // drive C.
  void SetUp() override {
    InstallTest::SetUp();
    ResetExtraction();
    ui::ResetCopyWindow();
    // Names the installer on drive A, the drive whose diskettes the tests swap and which the media
    // prompts mention.
    engine::Loading.InstallerPath = "A:\\SETUP.EXE";
    Library.Present = true;
    Library.Archive.BaseName = "LIB";
    engine::SetInstallationDirectory("C:\\APP");
    if (NamedTemporaries()) {
      // The flag is what a backend would otherwise find out by trying: that the host cannot make a
      // file without a name. Setting it beforehand forces the named path on any host. The cast is
      // unchecked and relies on drive C being mapped to host directories, as MapDrives does.
      for (platform::Medium& medium : platform::Drives.drives['C' - 'A'].media)
        static_cast<platform::HostDirBackend&>(*medium.backend).learnt.no_unnamed_files = true;
    }
  }
  // The extraction and its window are put back before the base class takes down what it set up,
  // the reverse of the order in SetUp.
  void TearDown() override {
    ResetExtraction();
    ui::ResetCopyWindow();
    InstallTest::TearDown();
  }

  // Drive A holds three diskettes, a1 to a3; C is a fixed disk.
  void MapDrives() override {
    fs::create_directories(root_ / "a3");
    // Three mappings of the same letter make a stack of diskettes, in this order. The key script's
    // "{swap A 2}" then puts a2 in the drive, which is where WriteLibrary lays LIB.002.
    for (const char* medium : {"a1", "a2", "a3"}) Map("A=" + Host(medium) + ",floppy");
    Map("B=" + Host("b1") + ",floppy");
    Map("C=" + Host("c") + CDriveOptions());
  }
  // The result is appended directly to the mapping string, so an override has to begin with a
  // comma, as in ",free=65536,cluster=512".
  virtual std::string CDriveOptions() const { return ""; }
  /// Files are decoded into named temporary files, as on a drive that
  /// cannot make unnamed ones, instead of unnamed ones.
  virtual bool NamedTemporaries() const { return false; }

  /// Adds a file; its data is placed by WriteLibrary.
  format::LibraryFile& Add(const Source& source) {
    // The content is packed at once, but only the sizes, flags, checksum, stamp and attributes go
    // into the record. The data offset and the archive and media numbers stay open until
    // WriteLibrary. The record is returned so that a test can change it in the same statement, as
    // is done with Groups.
    const std::vector<uint8_t> bytes(source.content.begin(), source.content.end());
    const format::PackedFile packed = format::PackFile(bytes, source.method);
    format::LibraryFile& file = AddFile(source.name, static_cast<int32_t>(bytes.size()), {},
                                        source.handling, source.directory);
    format::FileRecord& r = file.Record;
    // The type is taken from the packer's answer and not from source.method, since a request for
    // Auto has no type of its own.
    r.StorageFlags =
        static_cast<uint8_t>(static_cast<uint8_t>(packed.type) | format::kStorageValidFlag |
                             (source.crc ? format::kStorageCrcFlag : 0));
    r.StoredSize = static_cast<int32_t>(packed.bytes.size());
    // The checksum covers the unpacked contents, starting from 0. For a file that ended up stored
    // it is taken over the bytes as they lie in the archive instead.
    r.Crc = format::Crc16Update(0, bytes.data(), bytes.size());
    if (packed.type == format::PackingType::Stored)
      r.Crc = format::Crc16Update(0, packed.bytes.data(), packed.bytes.size());
    r.Date = kLibraryDate;
    r.Time = kLibraryTime;
    r.Attributes = source.attributes;
    // Goes in at the same position the file has in Library.Files, which is how WriteLibrary finds
    // the bytes again. A file added to the library by another route would shift the two against
    // each other.
    stored_.emplace_back(packed.bytes.begin(), packed.bytes.end());
    contents_[source.name] = source.content;
    return file;
  }

  /// Lays the stored bytes out in file order: archive n (LIB.00n on
  /// diskette n) holds up to capacities[n-1] bytes of data, and a file that
  /// does not fit goes on at the start of the next archive. With more than
  /// one archive every diskette is a medium with a marker file DISKn.TAG.
  void WriteLibrary(std::vector<int64_t> capacities = {}) {
    // No list means one archive without a practical limit. A given list needs an entry for every
    // archive the data reaches, because the capacity is looked up by archive number without a
    // check; tests make the last one generous.
    if (capacities.empty()) capacities.push_back(INT64_MAX);
    archives_.assign(1, std::string());
    size_t archive = 0;
    for (size_t i = 0; i < Library.Files.size(); ++i) {
      format::FileRecord& r = Library.Files[i].Record;
      // A full archive is left before the file's position is noted, so a file starts where its
      // first byte really is. With capacities {5, 100}, "first" fills archive 1 exactly and
      // "second" gets archive 2, offset 0, instead of archive 1, offset 5.
      if (static_cast<int64_t>(archives_[archive].size()) >= capacities[archive]) {
        archives_.emplace_back();
        ++archive;
      }
      r.DataOffset = static_cast<int32_t>(archives_[archive].size());
      // Noted before the data is copied, so for a file that runs on they name the archive where it
      // begins. Archive n lies on diskette n, hence the one value for both numbers.
      r.ArchiveNumber = r.MediaNumber = static_cast<uint8_t>(archive + 1);
      const std::string& bytes = stored_[i];
      size_t done = 0;
      while (done < bytes.size()) {
        if (static_cast<int64_t>(archives_[archive].size()) >= capacities[archive]) {
          archives_.emplace_back();
          ++archive;
        }
        const auto room = static_cast<size_t>(capacities[archive] -
                                              static_cast<int64_t>(archives_[archive].size()));
        // Takes what still fits. With 10000 bytes of room and 30000 to place, the first round puts
        // 10000 here and the next round goes on with the remaining 20000 in a new archive at
        // offset 0.
        const size_t part = std::min(room, bytes.size() - done);
        archives_[archive] += bytes.substr(done, part);
        done += part;
      }
    }
    // The end of the file data in archive 1, and so the start of the catalogue. It has to be read
    // before the 64 filler bytes are added below, or it would point behind them.
    Library.Positions.PvmPosition = static_cast<int32_t>(archives_[0].size());
    // Archive 1 goes on with its catalogue, which the extraction never reads.
    archives_[0] += std::string(64, '\x1A');
    Library.Media.clear();
    // A library in one archive gets no media records unless with_media_ asks for them, and that
    // has to be set before this call.
    const bool media = archives_.size() > 1 || with_media_;
    for (size_t n = 0; n < archives_.size(); ++n) {
      const std::string disk = "a" + std::to_string(n + 1);
      // The number is appended to "LIB.00", which suits single digits; drive A has three diskettes
      // anyway.
      WriteHostFile(disk + "/LIB.00" + std::to_string(n + 1), archives_[n]);
      if (!media) continue;
      WriteHostFile(disk + "/DISK" + std::to_string(n + 1) + ".TAG", "");
      format::MediaRecord medium;
      medium.DiskName = "Disk " + std::to_string(n + 1);
      medium.MarkerFile = "DISK" + std::to_string(n + 1) + ".TAG";
      format::AddMedium(Library, medium);
    }
  }

  /// The run ended through the quit sequence (not for want of keys).
  void ExpectQuit(const ui::testing::Outcome& outcome) {
    // Both checks are needed: a script that runs out of keys also ends the run, with status 124,
    // and would otherwise pass for a quit by the user.
    EXPECT_TRUE(outcome.ended);
    EXPECT_NE(outcome.status, 124) << "the key script ran out";
  }

  // Queueing is nothing more than a non-zero queue state, here the file's own handling code. The
  // fetch sets the state back to 0, so a second fetch in one test needs this call again.
  void QueueAll() {
    for (format::LibraryFile& file : Library.Files)
      file.Record.QueueState = file.Record.DefaultHandlingCode;
  }

  // The fetch runs inside Run, which turns a quit or a fatal error into an Outcome the test can
  // look at. A question for which the script has no key also shows up there as an ended run.
  ui::testing::Outcome Fetch(bool thermometer = true, bool quiet = false,
                             bool one_per_line = false) {
    return Run([&] { FetchQueuedFiles(thermometer, quiet, one_per_line); });
  }

  // ---- the DOS side of drive C ----

  std::string ReadDos(const std::string& path) {
    // Reads through the DOS layer, the way the program would see the file. A missing file gives
    // the text "<missing>", so that absence can be compared with EXPECT_EQ like any content.
    const int handle = platform::DosOpen(path, platform::OpenMode::kRead);
    if (handle < 0) {
      // The failed open is expected here, so its outcome is collected at once and not left for the
      // next DOS call.
      platform::TakeDosOutcome();
      return "<missing>";
    }
    std::string content;
    char buffer[4096];
    while (const uint32_t n = platform::DosRead(handle, buffer, sizeof buffer))
      content.append(buffer, n);
    platform::DosClose(handle);
    return content;
  }

  // Makes the last directory of the path only, so its parent must exist. The result of that is
  // dropped because the directory may be there already. The stamp is set after the writing, while
  // the handle is open, and the attributes after the close, so that read-only does not get in the
  // way of filling the file.
  void WriteDos(const std::string& path, const std::string& content, uint16_t date, uint16_t time,
                uint8_t attributes = platform::kAttrArchive) {
    platform::DosMakeDir(path.substr(0, path.rfind('\\')));
    platform::TakeDosOutcome();
    const int handle = platform::DosCreate(path);
    // A fatal assertion leaves just this helper; the calling test runs on. It also requires the
    // function to return void.
    ASSERT_GE(handle, 0) << path;
    platform::DosWrite(handle, content.data(), static_cast<uint32_t>(content.size()));
    platform::DosSetFileTime(handle, date, time);
    platform::DosClose(handle);
    platform::DosSetAttributes(path, attributes);
    platform::TakeDosOutcome();
  }

  // On a failed open the two results stay untouched. ExpectInstalled therefore starts them at 0,
  // which cannot be mistaken for the library's stamp.
  void StampOf(const std::string& path, uint16_t& date, uint16_t& time) {
    const int handle = platform::DosOpen(path, platform::OpenMode::kRead);
    ASSERT_GE(handle, 0) << path;
    platform::DosGetFileTime(handle, date, time);
    platform::DosClose(handle);
  }

  uint8_t AttributesOf(const std::string& path) {
    // A starting value that none of the tests expects.
    uint8_t attributes = 0xFF;
    platform::DosGetAttributes(path, attributes);
    platform::TakeDosOutcome();
    return attributes;
  }

  /// Every file below the host directory of drive C, by relative name.
  std::vector<std::string> FilesOnC() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "c"))
      if (entry.is_regular_file())
        names.push_back(fs::relative(entry.path(), root_ / "c").string());
    // The order of a directory walk is unspecified, and callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Goes by the extension alone, so files a test itself put there under such names are counted
  // too. An unnamed temporary file has no directory entry and cannot appear here.
  std::vector<std::string> TemporaryFilesLeft() const {
    std::vector<std::string> left;
    for (const std::string& name : FilesOnC())
      if (name.ends_with(".$$$")) left.push_back(name);
    return left;
  }

  // Checks contents, date and time together. The name must be one given to Add: operator[] would
  // make an empty entry for any other, and the comparison would then be against an empty file.
  void ExpectInstalled(const std::string& path, const std::string& name) {
    EXPECT_EQ(ReadDos(path), contents_[name]) << path;
    uint16_t date = 0;
    uint16_t time = 0;
    StampOf(path, date, time);
    EXPECT_EQ(date, kLibraryDate) << path;
    EXPECT_EQ(time, kLibraryTime) << path;
  }

  // Packed bytes of each added file, at the index the file has in Library.Files.
  std::vector<std::string> stored_;
  // What was written to each LIB.00n, archive 1 with its filler at the end. Tests that damage the
  // library start from a copy of this.
  std::vector<std::string> archives_;
  // Unpacked contents by file name, the reference for what must arrive on drive C.
  std::map<std::string, std::string> contents_;
  // Asks WriteLibrary for a media record and a marker file even when there is one archive.
  bool with_media_ = false;
};

// ---- extraction proper ----

TEST_F(ExtractTest, EveryPackingMethodIntoEveryKindOfTargetDirectory) {
  // The directory numbers 1 to 3 below refer to the AddDirectory calls after the files. Empty
  // files come both stored and packed, because neither has a slice of data to drive the loop and
  // yet the target must be created, stamped and given its attributes.
  Add({"STORED.TXT", Text(10000, 1), format::PackMethod::Stored});
  Add({"DICT.TXT", Text(30000, 2), format::PackMethod::Dictionary, format::kReplaceAlways, 1});
  Add({"WINDOW.TXT", Text(30000, 3), format::PackMethod::Window, format::kReplaceAlways, 2});
  Add({"NOISE.BIN", Noise(9000), format::PackMethod::Auto, format::kReplaceAlways, 3});
  Add({"EMPTY.DAT", "", format::PackMethod::Stored, format::kReplaceAlways, 0, true,
       platform::kAttrReadOnly | platform::kAttrArchive});
  Add({"EMPTYD.DAT", "", format::PackMethod::Dictionary});
  Add({"NOCRC.TXT", Text(5000, 4), format::PackMethod::Window, format::kReplaceAlways, 0, false});
  AddDirectory("DOC");                           // below the installation directory
  AddDirectory("[InstallationDirectory]\\SUB");  // a variable, substituted strictly
  AddDirectory("\\SHARED");                      // from the installation drive's root
  WriteLibrary();
  QueueAll();

  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  ExpectInstalled("C:\\APP\\STORED.TXT", "STORED.TXT");
  ExpectInstalled("C:\\APP\\DOC\\DICT.TXT", "DICT.TXT");
  ExpectInstalled("C:\\APP\\SUB\\WINDOW.TXT", "WINDOW.TXT");
  ExpectInstalled("C:\\SHARED\\NOISE.BIN", "NOISE.BIN");
  ExpectInstalled("C:\\APP\\EMPTY.DAT", "EMPTY.DAT");
  ExpectInstalled("C:\\APP\\EMPTYD.DAT", "EMPTYD.DAT");
  ExpectInstalled("C:\\APP\\NOCRC.TXT", "NOCRC.TXT");
  EXPECT_EQ(AttributesOf("C:\\APP\\EMPTY.DAT"), platform::kAttrReadOnly | platform::kAttrArchive);
  EXPECT_EQ(AttributesOf("C:\\APP\\STORED.TXT"), platform::kAttrArchive);
  EXPECT_TRUE(TemporaryFilesLeft().empty());
  // A finished file is taken off the queue, so a later fetch would not bring it again.
  for (const format::LibraryFile& file : Library.Files) EXPECT_EQ(file.Record.QueueState, 0);
  EXPECT_EQ(Extraction.CurrentArchive, -1) << "the library is closed after the fetch";
}

// Both ways of decoding into a file that is put in place only when it is
// complete keep the same promises.
class TemporaryFileTest : public ExtractTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base SetUp reads this through the virtual call, so the parameter takes effect before the
  // test body runs.
  bool NamedTemporaries() const override { return GetParam(); }
};

std::string TemporariesName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Named" : "Unnamed";
}

class NamedTemporaryTest : public ExtractTest {
 protected:
  bool NamedTemporaries() const override { return true; }
};

// Two names of the temporary pattern are already taken by files that must survive. One library
// file is new and the other replaces an existing one, so that both ways into place have to find
// another free name.
TEST_F(NamedTemporaryTest, AFileNamedLikeATemporaryFileIsLeftAlone) {
  WriteDos("C:\\APP\\~VTD0000.$$$", "the user's", kOlderDate, 0);
  WriteDos("C:\\APP\\~VTD0001.$$$", "the user's too", kOlderDate, 0);
  Add({"ONE.TXT", Text(5000)});
  Add({"TWO.TXT", "two"});
  WriteLibrary();
  WriteDos("C:\\APP\\TWO.TXT", "old", kOlderDate, 0);
  QueueAll();
  ASSERT_FALSE(Fetch().ended);
  EXPECT_EQ(ReadDos("C:\\APP\\~VTD0000.$$$"), "the user's");
  EXPECT_EQ(ReadDos("C:\\APP\\~VTD0001.$$$"), "the user's too");
  ExpectInstalled("C:\\APP\\ONE.TXT", "ONE.TXT");
  ExpectInstalled("C:\\APP\\TWO.TXT", "TWO.TXT");
  EXPECT_EQ(TemporaryFilesLeft().size(), 2u) << "the two that were there";
}

// There are two independent ways to be fetched: ONE.TXT is queued itself, TWO.TXT belongs to group
// 5, which is selected. THREE.TXT has neither and must stay away, which is why QueueAll is not
// used.
TEST_F(ExtractTest, OnlyQueuedFilesAndFilesOfSelectedGroupsAreFetched) {
  Add({"ONE.TXT", "one"});
  Add({"TWO.TXT", "two"}).Record.Groups = {5, 0, 0};
  Add({"THREE.TXT", "three"});
  WriteLibrary();
  File("ONE.TXT").Record.QueueState = format::kReplaceAlways;
  SelectGroup(5);
  ASSERT_FALSE(Fetch().ended);
  EXPECT_EQ(ReadDos("C:\\APP\\ONE.TXT"), "one");
  EXPECT_EQ(ReadDos("C:\\APP\\TWO.TXT"), "two");
  EXPECT_EQ(ReadDos("C:\\APP\\THREE.TXT"), "<missing>");
}

// SPLIT.BIN is stored, so its 30000 bytes fall into 10000 on diskette 2 and 20000 on diskette 3.
// One prompt thus comes between two files and the other in the middle of a file. LAST.TXT begins
// at offset 20000 of the third archive and needs no prompt of its own.
TEST_F(ExtractTest, FileContinuesFromArchiveTwoIntoArchiveThreeAfterThePrompt) {
  const std::string big = Noise(30000, 3);
  Add({"FIRST.TXT", Text(3000)});
  Add({"SPLIT.BIN", big});
  Add({"LAST.TXT", Text(2000, 9)});
  // Archive 1 holds FIRST.TXT alone, SPLIT.BIN starts on archive 2 and runs
  // on into archive 3, where LAST.TXT follows it.
  WriteLibrary({3000, 10000, 1000000});
  ASSERT_EQ(archives_.size(), 3u);
  ASSERT_EQ(File("SPLIT.BIN").Record.ArchiveNumber, 2);
  QueueAll();
  Keys("{swap A 2} Enter {swap A 3} Enter");

  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows(" Please insert the Disk 2 media into drive A."));
  EXPECT_TRUE(AnyFrameShows(" Please insert the Disk 3 media into drive A."));
  ExpectInstalled("C:\\APP\\FIRST.TXT", "FIRST.TXT");
  ExpectInstalled("C:\\APP\\SPLIT.BIN", "SPLIT.BIN");
  ExpectInstalled("C:\\APP\\LAST.TXT", "LAST.TXT");
  EXPECT_EQ(Queue.CurrentMedium, 3);
}

TEST_F(ExtractTest, WrongDiskettePromptsAgainUntilTheRightOneIsIn) {
  Add({"FIRST.TXT", "first"});
  Add({"SECOND.TXT", "second"});
  // The 5 bytes of "first" fill archive 1, so the second file begins on diskette 2 and forces
  // exactly one change of diskette.
  WriteLibrary({5, 100});
  QueueAll();
  // The diskette still in the drive is disk 1: the identification shows the
  // "Incorrect media" box; the user then inserts disk 2 and keeps the drive.
  Keys("Enter {swap A 2} Enter");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("Incorrect media"));
  EXPECT_EQ(ReadDos("C:\\APP\\SECOND.TXT"), "second");
}

// The first file is complete before the prompt appears and stays on the disk after the quit; the
// second has not been started and leaves nothing behind.
TEST_F(ExtractTest, EscapeAtTheMediaPromptAsksWhetherToGoOnTrying) {
  Add({"FIRST.TXT", "first"});
  Add({"SECOND.TXT", "second"});
  WriteLibrary({5, 100});
  QueueAll();
  // Esc: "Media is necessary.  Continue trying?" N, then the quit is confirmed.
  Keys("Esc N Y Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_TRUE(AnyFrameShows("Media is necessary.  Continue trying?"));
  EXPECT_TRUE(AnyFrameShows("Please confirm that you wish to quit installing."));
  EXPECT_EQ(ReadDos("C:\\APP\\FIRST.TXT"), "first");
  EXPECT_EQ(ReadDos("C:\\APP\\SECOND.TXT"), "<missing>");
}

TEST_F(ExtractTest, DirectoriesAreMadeOnceAndTheInstallationDirectoryAgainWhenChosenAnew) {
  Add({"A.TXT", "a"});
  Add({"B.TXT", "b", format::PackMethod::Stored, format::kReplaceAlways, 1});
  AddDirectory("DOC\\DEEP");
  WriteLibrary();
  QueueAll();
  ASSERT_FALSE(Fetch().ended);
  EXPECT_EQ(ReadDos("C:\\APP\\A.TXT"), "a");
  EXPECT_EQ(ReadDos("C:\\APP\\DOC\\DEEP\\B.TXT"), "b");

  // The DOC\DEEP entry was already used by the first fetch. The second one has to create both
  // levels below the new directory and not take them for done.
  engine::SetInstallationDirectory("C:\\OTHER\\PLACE");
  QueueAll();
  ASSERT_FALSE(Fetch().ended);
  EXPECT_EQ(ReadDos("C:\\OTHER\\PLACE\\A.TXT"), "a");
  EXPECT_EQ(ReadDos("C:\\OTHER\\PLACE\\DOC\\DEEP\\B.TXT"), "b")
      << "a relative directory goes below the new installation directory";
}

// The replacement question for BETA.TXT stops the fetch at a known point, so the frame shown with
// it can be examined. Both files are 8000 bytes unpacked; with one finished the queue stands at
// 8000 of 16000, half of the 50 blocks, even though BETA.TXT is packed.
TEST_F(ExtractTest, ProgressWindowAndFileListWhileAQuestionWaits) {
  Add({"ALPHA.TXT", Text(8000)});
  Add({"BETA.TXT", Text(8000, 5), format::PackMethod::Dictionary,
       format::kReplaceAlways | format::kAskBeforeReplacing});
  WriteLibrary();
  WriteDos("C:\\APP\\BETA.TXT", "old", kOlderDate, 0);
  QueueAll();
  Keys("Y");
  ASSERT_FALSE(Fetch().ended);
  // The rows of a frame are indexed from 0, so screen row 7 is rows[6] and screen row 20 is
  // rows[19].
  const ui::testing::Frame frame = FrameAt(1);
  // Rows 7 to 15: the file list; rows 18 to 22: the progress window.
  EXPECT_NE(frame.rows[6].find("Getting the necessary files.  Press a key to interrupt."),
            std::string::npos)
      << frame.rows[6];
  EXPECT_NE(frame.rows[7].find("  C:\\APP\\ALPHA.TXT"), std::string::npos) << frame.rows[7];
  EXPECT_NE(frame.rows[17].find("PROGRESS INDICATOR"), std::string::npos) << frame.rows[17];
  EXPECT_NE(frame.rows[18].find("Current File/Current Queue"), std::string::npos) << frame.rows[18];
  // ALPHA.TXT is done (its bar full) and half the queue: 25 of 50 blocks.
  auto blocks = [](const std::string& row) {
    // The block is one character of several UTF-8 bytes. Searching on from at + 1 is enough, since
    // a UTF-8 sequence cannot match from its middle.
    size_t n = 0;
    for (size_t at = row.find("\u2584"); at != std::string::npos; at = row.find("\u2584", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(blocks(frame.rows[19]), 50u);
  EXPECT_EQ(blocks(frame.rows[20]), 25u);
  EXPECT_EQ(frame.Attr(20, 14), ui::Look.PopupAttr);
  // After the fetch both windows are gone.
  EXPECT_FALSE(ui::CopyWindowIsOpen());
  EXPECT_EQ(ui::testing::Row(20).find("\u2584"), std::string::npos);
}

TEST_F(ExtractTest, OnePerLineEndsTheLineBeforeEveryName) {
  Add({"ALPHA.TXT", "a"});
  Add({"GAMMA.TXT", "c", format::PackMethod::Stored,
       format::kReplaceAlways | format::kAskBeforeReplacing});
  WriteLibrary();
  WriteDos("C:\\APP\\GAMMA.TXT", "old", kOlderDate, 0);
  QueueAll();
  Keys("Y");
  ASSERT_FALSE(Fetch(true, false, true).ended);
  const ui::testing::Frame frame = FrameAt(1);
  // The first interior row stays empty; the question box covers the rest
  // of the window from its column 12 on.
  EXPECT_EQ(frame.rows[7].find("C:\\APP"), std::string::npos) << frame.rows[7];
  // The 6 is a byte offset, not a column: three blanks, then a frame character of three UTF-8
  // bytes, which puts the fifth screen column at byte 6.
  EXPECT_EQ(frame.rows[8].find("  C:\\APP"), 6u) << "column 5, after the frame" << frame.rows[8];
}

// Quiet wins over the thermometer argument, which is on here: neither window is opened. The
// replacement question is not a matter of listing and still comes.
TEST_F(ExtractTest, QuietFetchListsNothing) {
  Add({"ALPHA.TXT", "a"});
  Add({"BETA.TXT", "b", format::PackMethod::Stored,
       format::kReplaceAlways | format::kAskBeforeReplacing});
  WriteLibrary();
  WriteDos("C:\\APP\\BETA.TXT", "old", kOlderDate, 0);
  QueueAll();
  Keys("Y");
  ASSERT_FALSE(Fetch(true, true, false).ended);
  EXPECT_FALSE(AnyFrameShows("PROGRESS INDICATOR"));
  EXPECT_FALSE(AnyFrameShows("Getting the necessary files."));
  EXPECT_EQ(ReadDos("C:\\APP\\BETA.TXT"), "b");
}

// ---- replacing existing files ----

struct ReplacementCase {
  const char* what;
  // The low bits choose the rule and 0x80 asks before replacing.
  uint8_t code;
  // When false, the ask bit is passed over and the rule alone decides: 0x82 replaces without a
  // question.
  bool inquiry;
  uint16_t existing_date;  // against kLibraryDate; the times are equal
  // Empty where no question may appear. Should one come up all the same, the script has no key for
  // it and the run ends, which the test reports.
  const char* keys;
  bool replaced;
  const char* question;  // second line of the question, or "" for none
};

class ReplacementTest : public ExtractTest,
                        public ::testing::WithParamInterface<ReplacementCase> {};

// The existing file gets the library's time, so the date alone settles which is newer. The queue
// state must be 0 in both outcomes, since a file that was kept is dealt with just as one that was
// replaced.
TEST_P(ReplacementTest, ExistingTarget) {
  const ReplacementCase& c = GetParam();
  Add({"OLD.TXT", "new contents", format::PackMethod::Stored, c.code});
  WriteLibrary();
  WriteDos("C:\\APP\\OLD.TXT", "old contents", c.existing_date, kLibraryTime);
  Extraction.ReplacementInquiry = c.inquiry;
  QueueAll();
  Keys(c.keys);
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(ReadDos("C:\\APP\\OLD.TXT"), c.replaced ? "new contents" : "old contents");
  const std::string question = c.question;
  EXPECT_EQ(AnyFrameShows("File C:\\APP\\OLD.TXT is already present."), !question.empty());
  if (!question.empty()) {
    EXPECT_TRUE(AnyFrameShows(question));
  }
  EXPECT_EQ(File("OLD.TXT").Record.QueueState, 0) << "unqueued, replaced or not";
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// The ask bit does not override the rule. With 0x81 an existing file of 2019 is older than the
// library's, and the user is asked about a newer version; with equal stamps there is nothing newer
// and the file is skipped without a question. 0x84 never replaces and so has nothing to ask
// either.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplacementTest,
    ::testing::Values(
        ReplacementCase{"always", 0x02, true, kLibraryDate, "", true, ""},
        ReplacementCase{"never", 0x04, true, kOlderDate, "", false, ""},
        ReplacementCase{"newer_library", 0x01, true, kOlderDate, "", true, ""},
        ReplacementCase{"same_stamp", 0x01, true, kLibraryDate, "", false, ""},
        ReplacementCase{"existing_newer", 0x01, true, kLibraryDate + 1, "", false, ""},
        ReplacementCase{"ask_no", 0x82, true, kLibraryDate, "N", false, "Shall we replace it? "},
        ReplacementCase{"ask_yes", 0x82, true, kLibraryDate, "Y", true, "Shall we replace it? "},
        ReplacementCase{"ask_newer", 0x81, true, kOlderDate, "N", false,
                        "Shall we replace it with a newer version? "},
        ReplacementCase{"ask_same_stamp_skips_silently", 0x81, true, kLibraryDate, "", false, ""},
        ReplacementCase{"inquiry_off", 0x82, false, kLibraryDate, "", true, ""},
        ReplacementCase{"ask_never", 0x84, true, kOlderDate, "", false, ""}),
    [](const auto& test) { return std::string(test.param.what); });

struct UnknownCodeCase {
  uint8_t code;
  const char* notice;
};

// A code that fits no rule is noticed when the target exists, so the tests put an old file there
// first.
class UnknownCodeTest : public ExtractTest,
                        public ::testing::WithParamInterface<UnknownCodeCase> {};

// NEXT.TXT also has an old file on the disk, so finding "next" there afterwards proves that the
// library was opened again and read, not just that the run went on.
TEST_P(UnknownCodeTest, ClosesTheLibraryAndOffersToQuit) {
  Add({"ODD.TXT", "new", format::PackMethod::Stored, GetParam().code});
  Add({"NEXT.TXT", "next"});
  WriteLibrary();
  WriteDos("C:\\APP\\ODD.TXT", "old", kOlderDate, 0);
  WriteDos("C:\\APP\\NEXT.TXT", "old", kOlderDate, 0);
  QueueAll();
  // The notice, then the quit confirmation declined: the installation goes
  // on without the file, with the library opened again for the next one.
  Keys("Enter N");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows(GetParam().notice));
  EXPECT_TRUE(AnyFrameShows("Please confirm that you wish to quit installing."));
  EXPECT_EQ(ReadDos("C:\\APP\\ODD.TXT"), "old");
  EXPECT_EQ(ReadDos("C:\\APP\\NEXT.TXT"), "next");
}

TEST_P(UnknownCodeTest, QuitsWhenConfirmed) {
  Add({"ODD.TXT", "new", format::PackMethod::Stored, GetParam().code});
  WriteLibrary();
  WriteDos("C:\\APP\\ODD.TXT", "old", kOlderDate, 0);
  QueueAll();
  Keys("Enter Y Enter");
  ExpectQuit(Fetch());
  EXPECT_EQ(ReadDos("C:\\APP\\ODD.TXT"), "old");
}

// 0x03 sets two replacement rules at once. 0x42 has a valid rule, 0x02, together with a bit
// outside the rules and the ask bit, which gives the other notice.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownCodeTest,
                         ::testing::Values(UnknownCodeCase{0x03, "Unrecognized replacement code."},
                                           UnknownCodeCase{0x42, "Unrecognized handling code."}));

class ReadOnlyTest : public ExtractTest, public ::testing::WithParamInterface<bool> {};

// The file's code is replace always, and still the read-only attribute brings a question of its
// own. After a yes the target has the library's attributes, so read-only is gone; after a no both
// contents and attributes are as before.
TEST_P(ReadOnlyTest, TargetIsReplacedOnlyWhenTheUserSaysSo) {
  const bool yes = GetParam();
  WriteDos("C:\\APP\\RO.TXT", "old", kOlderDate, 0, platform::kAttrReadOnly);
  Add({"RO.TXT", "new"});
  WriteLibrary();
  QueueAll();
  Keys(yes ? "Y" : "N");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("File C:\\APP\\RO.TXT is read-only.  Replace it?"));
  EXPECT_EQ(ReadDos("C:\\APP\\RO.TXT"), yes ? "new" : "old");
  EXPECT_EQ(AttributesOf("C:\\APP\\RO.TXT"),
            yes ? platform::kAttrArchive : platform::kAttrReadOnly);
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOnlyTest, ::testing::Bool());

// ---- failures: what the user is asked and what stays on the disk ----

TEST_F(ExtractTest, DataErrorOnTheSourceIsRetriedThenAskedAbout) {
  Add({"DATA.TXT", Text(6000), format::PackMethod::Dictionary});
  WriteLibrary();
  QueueAll();
  // 16 failing reads: 15 silent retries, the guarded read's question (Y),
  // one more failure and its question again (N), then the extraction's own
  // question, which names the data error: Y reads again, and that read
  // succeeds.
  std::string error;
  ASSERT_TRUE(platform::ApplyDriveEvent("fault A readerror 16", error)) << error;
  Keys("Y N Y");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("We had a problem reading a buffer.  Try again?"));
  EXPECT_TRUE(AnyFrameShows("DOS CRC error reading library. Try again?"));
  ExpectInstalled("C:\\APP\\DATA.TXT", "DATA.TXT");
}

// The old file survives because decoding goes into a temporary file and the target is touched only
// at the end. Run for named and unnamed temporaries, as cleaning up differs between them.
TEST_P(TemporaryFileTest, GivingUpAfterAReadErrorKeepsTheOldFile) {
  Add({"DATA.TXT", Text(6000), format::PackMethod::Dictionary});
  WriteLibrary();
  WriteDos("C:\\APP\\DATA.TXT", "old data", kOlderDate, 0);
  QueueAll();
  // The read fails for good: N to both retry questions, N to "Continue installing?".
  std::string error;
  // 100 failures outlast all the retries on this path, unlike the 16 of the test above, so no read
  // gets through.
  ASSERT_TRUE(platform::ApplyDriveEvent("fault A readerror 100", error)) << error;
  Keys("N N N Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_TRUE(AnyFrameShows("Continue installing?"));
  EXPECT_EQ(ReadDos("C:\\APP\\DATA.TXT"), "old data");
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// Putting the new file in place never leaves a moment with neither file:
// at each host step that gives a file a name, the target still holds the old
// bytes whole. A step that fails leaves the old file as it was, and ends as
// a failed create of the target does.
TEST_P(TemporaryFileTest, ReplacingNeverLeavesTheNameWithoutTheOldOrTheNewFile) {
  // The value is what the host hook returns: 0 lets the step go ahead, an errno value makes it
  // fail.
  for (const int refusal : {0, EACCES}) {
    SCOPED_TRACE(refusal == 0 ? "put in place" : "refused by the host");
    ResetExtraction();
    // The second round begins with an empty list again. Its bytes come from stored_[0], which
    // dates from the first round, so both rounds must add the same contents with the same method.
    Library.Files.clear();
    Add({"DATA.TXT", Text(6000), format::PackMethod::Window});
    WriteLibrary();
    WriteDos("C:\\APP\\DATA.TXT", "old data", kOlderDate, 0);
    QueueAll();
    int steps = 0;
    // Installed after WriteDos, so the steps counted are those of the fetch. The hook looks at the
    // host file directly and does not go through the DOS layer, which is in the middle of an
    // operation at that moment.
    platform::HostHooks.before_naming = [&] {
      ++steps;
      EXPECT_EQ(ReadHostFile("c/APP/DATA.TXT"), "old data");
      return refusal;
    };
    // The keys serve the refused round, with its fatal message and quit. The successful round asks
    // nothing and leaves them unused.
    Keys("Enter Enter Enter");
    const auto outcome = Fetch();
    // The hook refers to locals of this round, so it has to be gone before they are, and before an
    // assertion can leave the function.
    platform::HostHooks = {};
    EXPECT_GE(steps, 1);
    if (refusal == 0) {
      ASSERT_FALSE(outcome.ended) << outcome.fatal;
      ExpectInstalled("C:\\APP\\DATA.TXT", "DATA.TXT");
    } else {
      ExpectQuit(outcome);
      // The host's EACCES arrives as DOS error 5, access denied.
      EXPECT_EQ(outcome.fatal, "Code is 0005 while creating a file (1)");
      EXPECT_EQ(ReadDos("C:\\APP\\DATA.TXT"), "old data");
    }
    // Lists every file on the drive and not just those ending in .$$$, so a leftover under any
    // name is caught.
    EXPECT_EQ(FilesOnC(), std::vector<std::string>{"APP/DATA.TXT"}) << "nothing else is left";
  }
}

// Whether the user goes on, and whether temporary files are named.
class CrcErrorTest : public ExtractTest,
                     public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  bool NamedTemporaries() const override { return std::get<1>(GetParam()); }
};

// The data is good and the recorded checksum is wrong. Going on therefore puts the complete new
// contents in place of the old file, in contrast to an extraction error, after which the old file
// stays even when the user goes on.
TEST_P(CrcErrorTest, IsAskedAbout) {
  const bool go_on = std::get<0>(GetParam());
  WriteDos("C:\\APP\\CRC.TXT", "old", kOlderDate, 0);
  Add({"CRC.TXT", Text(9000), format::PackMethod::Window});
  Add({"AFTER.TXT", "after"});
  WriteLibrary();
  // An exclusive or with a non-zero value cannot leave the checksum as it was, so the mismatch is
  // certain.
  File("CRC.TXT").Record.Crc ^= 0x0101;
  QueueAll();
  Keys(go_on ? "Y" : "N Enter");
  const auto outcome = Fetch();
  EXPECT_TRUE(AnyFrameShows("Crc error in extraction of C:\\APP\\CRC.TXT. Continue?"));
  if (!go_on) {
    ExpectQuit(outcome);
    EXPECT_EQ(ReadDos("C:\\APP\\CRC.TXT"), "old") << "the old file stays when the user stops";
    EXPECT_EQ(ReadDos("C:\\APP\\AFTER.TXT"), "<missing>");
  } else {
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
    EXPECT_EQ(ReadDos("C:\\APP\\CRC.TXT"), contents_["CRC.TXT"]);
    EXPECT_EQ(ReadDos("C:\\APP\\AFTER.TXT"), "after");
  }
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, CrcErrorTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param) ? "GoOn" : "Stop") +
                                  (std::get<1>(test.param) ? "Named" : "Unnamed");
                         });

// The recorded checksum is wrong in every bit, and no keys are given: had it been compared, the
// question would have ended the run.
TEST_F(ExtractTest, StoredFileWithoutCrcFlagIsNotChecked) {
  Add({"PLAIN.TXT", "plain", format::PackMethod::Stored, format::kReplaceAlways, 0, false});
  WriteLibrary();
  File("PLAIN.TXT").Record.Crc ^= 0xFFFF;
  QueueAll();
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(ReadDos("C:\\APP\\PLAIN.TXT"), "plain");
}

// The key is pressed while the extraction is at work, not at a prompt. After N the fetch takes up
// where it was, which the complete second file shows.
TEST_F(ExtractTest, KeyDuringExtractionAsksWhetherToStop) {
  Add({"ONE.TXT", Text(20000)});
  Add({"TWO.TXT", Text(20000, 2)});
  WriteLibrary();
  QueueAll();
  Keys("{busy Space} N");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("Do you wish to stop installing?"));
  EXPECT_EQ(ReadDos("C:\\APP\\TWO.TXT"), contents_["TWO.TXT"]);
}

// There was no ONE.TXT before, so the unfinished data must not appear under that name nor stay
// behind as a temporary file.
TEST_P(TemporaryFileTest, StoppingRemovesTheUnfinishedFile) {
  Add({"ONE.TXT", Text(20000)});
  WriteLibrary();
  QueueAll();
  Keys("{busy Space} Y Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_EQ(ReadDos("C:\\APP\\ONE.TXT"), "<missing>") << "no half file under the target name";
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// Switching the query off also shortens the window title, which then no longer invites a key
// press.
TEST_F(ExtractTest, WithoutInterruptionAKeyDoesNothing) {
  Add({"ONE.TXT", Text(20000)});
  Add({"TWO.TXT", "two", format::PackMethod::Stored,
       format::kReplaceAlways | format::kAskBeforeReplacing});
  WriteLibrary();
  WriteDos("C:\\APP\\TWO.TXT", "old", kOlderDate, 0);
  QueueAll();
  ui::Prompts.StopQueryEnabled = false;
  // The busy key is never looked for; it is typed at the replacement question
  // and answers nothing there, so "Y" answers it.
  Keys("{busy Space} Y");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_FALSE(AnyFrameShows("Do you wish to stop installing?"));
  EXPECT_TRUE(AnyFrameShows("Getting the necessary files."));
  EXPECT_FALSE(AnyFrameShows("Press a key to interrupt."));
  EXPECT_EQ(ReadDos("C:\\APP\\ONE.TXT"), contents_["ONE.TXT"]);
}

class FullDiskTest : public TemporaryFileTest {
 protected:
  // 65536 bytes in clusters of 512 are 128 clusters for everything a test puts on drive C.
  std::string CDriveOptions() const override { return ",free=65536,cluster=512"; }
};

// 100000 bytes exceed the whole disk, so even the room of the 20000-byte old file would not help
// and the write is bound to fail partway.
TEST_P(FullDiskTest, DiskFillingUpKeepsTheOldFile) {
  const std::string old = Text(20000, 11);
  Add({"BIG.DAT", Noise(100000), format::PackMethod::Stored});
  WriteLibrary();
  WriteDos("C:\\APP\\BIG.DAT", old, kOlderDate, 0);
  QueueAll();
  // Try the write again once, then give up and stop.
  Keys("Y N N Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_TRUE(AnyFrameShows("Error (65h) error writing to file. Try again?"));
  EXPECT_TRUE(AnyFrameShows("Continue installing?"));
  EXPECT_EQ(ReadDos("C:\\APP\\BIG.DAT"), old);
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// Replacing a file needs no room for both copies: while the new one is
// written, the one it replaces counts as free, as DOS's overwrite in place
// frees it. Afterwards the disk has the room it had and the clusters the
// smaller file gave up.
TEST_P(FullDiskTest, ReplacingAFileNeedsRoomForOneCopy) {
  Add({"BIG.DAT", Noise(50000), format::PackMethod::Stored});
  WriteLibrary();
  WriteDos("C:\\APP\\BIG.DAT", Noise(60000, 3), kOlderDate, 0);
  platform::DriveSpace space;
  // Drive numbers count from 1 for A here, so 3 is drive C.
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  const uint64_t free_before = space.free_bytes();
  ASSERT_LT(free_before, 50000u) << "no room for the new copy beside the old one";
  QueueAll();
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_FALSE(AnyFrameShows("error writing to file"));
  ExpectInstalled("C:\\APP\\BIG.DAT", "BIG.DAT");
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  // Files take whole clusters: 60000 bytes need 118 (117.2 rounded up) and 50000 need 98 (97.7
  // rounded up). The exchange therefore gives back 20 clusters, 10240 bytes, and a temporary file
  // still holding space would show as a smaller number.
  EXPECT_EQ(space.free_bytes(), free_before + (118 - 98) * 512) << "clusters of 512 bytes";
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Temporaries, TemporaryFileTest, ::testing::Bool(), TemporariesName);
// A derived suite does not inherit the values of its base, so FullDiskTest has to be instantiated
// for itself.
INSTANTIATE_TEST_SUITE_P(Temporaries, FullDiskTest, ::testing::Bool(), TemporariesName);

// A byte of the stored data changed: whatever the decoder makes of it, the
// user is asked, and the file that was there before is either still there
// or was replaced by the right contents.
struct DamageCase {
  format::PackMethod method;
  // 0.0 is the first stored byte and 1.0 the last, because the test scales it by the stored size
  // less one.
  double where;  // fraction of the stored bytes
};

class DamagedLibraryTest : public ExtractTest, public ::testing::WithParamInterface<DamageCase> {};

// Some changes need not alter what is decoded, so the new contents are accepted too, provided they
// are exactly right. If the old file is still there, the run must have ended with one of the two
// questions.
TEST_P(DamagedLibraryTest, EndsWithAQuestionAndLosesNothing) {
  const DamageCase& c = GetParam();
  Add({"DAMAGED.TXT", Text(40000, 21), c.method});
  Add({"AFTER.TXT", "after"});
  WriteLibrary();
  WriteDos("C:\\APP\\DAMAGED.TXT", "old", kOlderDate, 0);
  const int32_t stored = File("DAMAGED.TXT").Record.StoredSize;
  // DAMAGED.TXT is added first and starts at offset 0, so a position in its stored bytes is also
  // the position in archive 1. A file put before it would break this.
  const auto at = static_cast<size_t>(c.where * (stored - 1));
  std::string damaged = archives_[0];
  // 0x5A is not zero, so the byte really changes whatever it was.
  damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
  WriteHostFile("a1/LIB.001", damaged);
  QueueAll();
  Keys("N N N N");
  const auto outcome = Fetch();
  const std::string now = ReadDos("C:\\APP\\DAMAGED.TXT");
  EXPECT_TRUE(now == "old" || now == contents_["DAMAGED.TXT"]);
  if (now == "old") {
    ExpectQuit(outcome);
    EXPECT_TRUE(AnyFrameShows("Crc error in extraction of C:\\APP\\DAMAGED.TXT. Continue?") ||
                AnyFrameShows("Error in extraction of C:\\APP\\DAMAGED.TXT. Continue?"));
  }
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Bytes, DamagedLibraryTest,
                         ::testing::Values(DamageCase{format::PackMethod::Dictionary, 0.0},
                                           DamageCase{format::PackMethod::Dictionary, 0.37},
                                           DamageCase{format::PackMethod::Dictionary, 1.0},
                                           DamageCase{format::PackMethod::Window, 0.0},
                                           DamageCase{format::PackMethod::Window, 0.001},
                                           DamageCase{format::PackMethod::Window, 0.61},
                                           DamageCase{format::PackMethod::Window, 1.0}));

// ---- records that do not fit their stream ----

const char* MethodName(format::PackMethod method) {
  // The results become part of test names, where googletest allows letters and digits. There is no
  // default branch, so a compiler can warn when a method is added and not handled.
  switch (method) {
    case format::PackMethod::Stored:
      return "Stored";
    case format::PackMethod::Window:
      return "Window";
    case format::PackMethod::Dictionary:
      return "Dictionary";
    case format::PackMethod::Auto:
      break;
  }
  return "Auto";
}

// A record whose stored size cuts its stream short, at a point given by the
// stored size: wherever the cut falls, it is one extraction error, asked
// once; the old file stays, and with the CRC bit the CRC question follows.
struct Cut {
  const char* what;
  // Gets the true stored size and returns the shortened one. A plain function pointer is enough
  // because none of the lambdas captures anything.
  int32_t (*stored)(int32_t stored_size);
};

// The cuts fall inside the first slice, on a slice boundary, within the second slice and close to
// the end, where the slice loop has different amounts of input in hand.
const Cut kCuts[] = {
    {"FirstByte", [](int32_t) { return 1; }},
    {"AThird", [](int32_t n) { return n / 3; }},
    {"OneSlice", [](int32_t) { return static_cast<int32_t>(format::kSliceSize); }},
    {"MidSlice",
     [](int32_t) { return static_cast<int32_t>(format::kSliceSize + format::kSliceSize / 2 + 7); }},
    {"EightBytesShort", [](int32_t n) { return n - 8; }},
};

// Found by googletest through argument-dependent lookup. Without it a failing case would be
// printed as raw bytes, pointers included.
void PrintTo(const Cut& cut, std::ostream* os) {
  *os << cut.what;
}

class CutStreamTest
    : public ExtractTest,
      public ::testing::WithParamInterface<std::tuple<format::PackMethod, Cut, bool>> {};

// CUT.TXT keeps its whole stream in the archive; just the record is shortened. AFTER.TXT has its
// own offset, so it must come out right even though the file before it failed.
TEST_P(CutStreamTest, IsOneExtractionErrorAndTheOldFileStays) {
  const auto& [method, cut, crc] = GetParam();
  WriteDos("C:\\APP\\CUT.TXT", "old", kOlderDate, 0);
  // The file before it lets the helpers decode CUT.TXT ahead, where they can.
  Add({"FIRST.TXT", Text(3000, 30), method});
  // The noise at the end does not pack, which helps the stored stream to the length the cuts need.
  Add({"CUT.TXT", Text(60000, 31) + Noise(6000, 32), method, format::kReplaceAlways, 0, crc});
  Add({"AFTER.TXT", "after"});
  WriteLibrary();
  format::FileRecord& record = File("CUT.TXT").Record;
  // More than three slices make each entry of kCuts a real cut: a third is then longer than one
  // slice, and the middle of the second slice lies well before the end.
  ASSERT_GT(record.StoredSize, static_cast<int32_t>(3 * format::kSliceSize));
  record.StoredSize = cut.stored(record.StoredSize);
  QueueAll();
  // With the CRC flag there is a second question and a second Y. A missing key would end the run.
  Keys(crc ? "Y Y" : "Y");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  const std::string error = "Error in extraction of C:\\APP\\CUT.TXT. Continue?";
  const std::string crc_error = "Crc error in extraction of C:\\APP\\CUT.TXT. Continue?";
  EXPECT_EQ(FramesShowing(error), 1);
  EXPECT_FALSE(AnyFrameShows("Error at extraction point 1"));
  if (crc) {
    EXPECT_EQ(FramesShowing(crc_error), 1);
    const auto frames = Frames();
    const auto shows = [](const std::string& text) {
      // The text is captured by value because the returned function outlives the parameter.
      return [text](const ui::testing::Frame& frame) {
        return std::any_of(frame.rows.begin(), frame.rows.end(), [&](const std::string& row) {
          return row.find(text) != std::string::npos;
        });
      };
    };
    // Both searches run over the same copy of the frames, so their iterators may be compared. A
    // question that was missing would give end() and could slip through here; the counts checked
    // above rule that out.
    EXPECT_LT(std::find_if(frames.begin(), frames.end(), shows(error)),
              std::find_if(frames.begin(), frames.end(), shows(crc_error)))
        << "the CRC question comes after the extraction error";
  } else {
    EXPECT_FALSE(AnyFrameShows(crc_error));
  }
  // Going on past an extraction error means going on with the next file. The incomplete result is
  // thrown away where there is an old file to keep.
  EXPECT_EQ(ReadDos("C:\\APP\\CUT.TXT"), "old");
  ExpectInstalled("C:\\APP\\FIRST.TXT", "FIRST.TXT");
  EXPECT_EQ(ReadDos("C:\\APP\\AFTER.TXT"), "after");
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Records, CutStreamTest,
                         ::testing::Combine(::testing::Values(format::PackMethod::Window,
                                                              format::PackMethod::Dictionary),
                                            ::testing::ValuesIn(kCuts), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(MethodName(std::get<0>(test.param))) +
                                  std::get<1>(test.param).what +
                                  (std::get<2>(test.param) ? "WithCrc" : "WithoutCrc");
                         });

// N ends the run at the first question, so although the record has the CRC flag its question does
// not follow, and the next file is not reached.
TEST_F(ExtractTest, NToTheErrorOfACutStreamEndsTheInstallationAndTheOldFileStays) {
  WriteDos("C:\\APP\\CUT.TXT", "old", kOlderDate, 0);
  Add({"CUT.TXT", Text(30000, 33), format::PackMethod::Dictionary});
  Add({"AFTER.TXT", "after"});
  WriteLibrary();
  File("CUT.TXT").Record.StoredSize /= 2;
  QueueAll();
  Keys("N Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_EQ(FramesShowing("Error in extraction of C:\\APP\\CUT.TXT. Continue?"), 1);
  EXPECT_FALSE(AnyFrameShows("Crc error in extraction of"));
  EXPECT_EQ(ReadDos("C:\\APP\\CUT.TXT"), "old");
  EXPECT_EQ(ReadDos("C:\\APP\\AFTER.TXT"), "<missing>");
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// A record that says its file is far smaller than the stream makes it, on a
// disk with room for what the record says and not for what the stream
// gives: nothing past the record's size is written, and it is an extraction
// error. The old file stays; a new one stays as far as the record allows.
class LyingUnpackedSizeTest
    : public ExtractTest,
      public ::testing::WithParamInterface<std::tuple<format::PackMethod, bool>> {
 protected:
  // Room for 65536 bytes, far more than the 1000 of the record and far less than the 300000 the
  // stream yields.
  std::string CDriveOptions() const override { return ",free=65536,cluster=512"; }
};

TEST_P(LyingUnpackedSizeTest, WritingStopsAtTheRecordsSize) {
  const auto& [method, old_file] = GetParam();
  if (old_file) WriteDos("C:\\APP\\BIG.TXT", "old", kOlderDate, 0);
  Add({"FIRST.TXT", Text(3000, 40), method});
  Add({"BIG.TXT", Text(300000, 41), method});
  Add({"AFTER.TXT", "after"});
  WriteLibrary();
  File("BIG.TXT").Record.UnpackedSize = 1000;
  QueueAll();
  // Y to the extraction error, Y to the CRC question that follows.
  Keys("Y Y");
  const auto outcome = Fetch();
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(FramesShowing("Error in extraction of C:\\APP\\BIG.TXT. Continue?"), 1);
  // Writing the whole stream would fill the disk and raise this question, so its absence shows
  // that output stopped in time.
  EXPECT_FALSE(AnyFrameShows("error writing to file"));
  // With no old file to keep, the new one stays with its first 1000 bytes.
  EXPECT_EQ(ReadDos("C:\\APP\\BIG.TXT"), old_file ? "old" : contents_["BIG.TXT"].substr(0, 1000));
  ExpectInstalled("C:\\APP\\FIRST.TXT", "FIRST.TXT");
  EXPECT_EQ(ReadDos("C:\\APP\\AFTER.TXT"), "after");
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Records, LyingUnpackedSizeTest,
                         ::testing::Combine(::testing::Values(format::PackMethod::Stored,
                                                              format::PackMethod::Window,
                                                              format::PackMethod::Dictionary),
                                            ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(MethodName(std::get<0>(test.param))) +
                                  (std::get<1>(test.param) ? "OverAnOldFile" : "NewFile");
                         });

// ---- fatal faults of the library ----

struct FaultCase {
  const char* what;
  // Changes the library in memory, after the archive is written and the queue filled, so the files
  // on the diskette remain sound.
  void (*damage)(format::LibraryState&);
  // Compared with the whole fatal text, not searched for within it.
  const char* message;
};

class LibraryFaultTest : public ExtractTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LibraryFaultTest, IsReportedAsAFatalScriptError) {
  Add({"ONE.TXT", Text(5000)});
  // Gives the library one medium, so that number 1 is known and the case with number 2 refers to
  // one that does not exist.
  with_media_ = true;
  WriteLibrary();
  QueueAll();
  GetParam().damage(Library);
  Keys("Enter Enter Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_EQ(outcome.fatal, GetParam().message);
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// The offset case points to 1048576, far behind an archive of 5064 bytes (5000 of data and 64 of
// filler). In the archive case the base name changes after writing, so no file on the diskette
// bears it.
INSTANTIATE_TEST_SUITE_P(
    Faults, LibraryFaultTest,
    ::testing::Values(
        FaultCase{"marker", [](format::LibraryState& l) { l.Files[0].Record.Marker = 0x1B; },
                  "invalid header marker"},
        FaultCase{"media_number",
                  [](format::LibraryState& l) { l.Files[0].Record.MediaNumber = 2; },
                  "unknown media number reference"},
        FaultCase{"offset", [](format::LibraryState& l) { l.Files[0].Record.DataOffset = 1 << 20; },
                  "invalid header offset"},
        FaultCase{"archive", [](format::LibraryState& l) { l.Archive.BaseName = "NONE"; },
                  "missing file archives"},
        FaultCase{"packing", [](format::LibraryState& l) { l.Files[0].Record.StorageFlags = 0xB8; },
                  "Unrecognized packing type"}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(ExtractTest, UndefinedInstallationDirectory) {
  Add({"ONE.TXT", "one"});
  WriteLibrary();
  QueueAll();
  // Takes back the directory set in SetUp.
  engine::Variables.InstallationDirectory.clear();
  // With DIRECTORYINQUIRY OFF nobody is asked for one.
  Selection.DirectoryInquiry = false;
  Keys("Enter Enter");
  EXPECT_EQ(Fetch().fatal, "undefined installation directory");
}

// Directory 7 is used without a single AddDirectory call, so there is no entry to build a path
// from.
TEST_F(ExtractTest, MissingDirectoryNodeIsADirectoryNameProblem) {
  Add({"ONE.TXT", "one", format::PackMethod::Stored, format::kReplaceAlways, 7});
  WriteLibrary();
  QueueAll();
  Keys("Enter Enter");
  const auto outcome = Fetch();
  ExpectQuit(outcome);
  EXPECT_TRUE(AnyFrameShows("Directory name problem."));
}

// The 5000 stored bytes are followed by 64 of filler. A size of 5100 passes the end of the data
// and the end of the file at 5064, and there is no further archive to go on with.
TEST_F(ExtractTest, DataEndingBeforeTheStoredSizeIsAnIncompleteLibrary) {
  Add({"ONE.TXT", Text(5000)});
  WriteLibrary();
  File("ONE.TXT").Record.StoredSize += 100;  // runs into the catalogue
  QueueAll();
  Keys("Enter Enter");
  EXPECT_EQ(Fetch().fatal, "incomplete library");
}

// ---- pieces ----

TEST(ExtractPieces, DosErrorKinds) {
  // In the words with a kind of their own the low byte is 0x53 and the high byte tells them apart;
  // the other two are shown as hexadecimal numbers. The plain "Error (65h)" is the one seen when
  // the disk is full.
  const std::pair<uint16_t, const char*> cases[] = {
      {0x0065, "Error (65h)"}, {0x0000, "Error (00h)"},          {0x0453, "DOS CRC"},
      {0x0653, "DOS seek"},    {0x0853, "\"Sector not found\""}, {0x0A53, "DOS write"},
      {0x0B53, "DOS read"},    {0x0C53, "General failure"},
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(DosErrorKind(word), kind) << std::hex << word;
}

// The scale has 50 blocks. 1 of 100 is 0.5 and rounds up to 1, 1 of 101 is just below and gives 0,
// 1 of 3 is 16.67 and gives 17. A total of 0 counts as finished. The last case needs more than 32
// bits for done times 50.
TEST(ExtractPieces, ThermometerRoundsHalvesUpAndIsFullForNothing) {
  struct Case {
    uint32_t done, total;
    int length;
  };
  for (const Case c : {Case{0, 0, 50}, Case{5, 0, 50}, Case{0, 100, 0}, Case{1, 100, 1},
                       Case{1, 101, 0}, Case{1, 3, 17}, Case{99, 100, 50}, Case{49, 100, 25},
                       Case{100, 100, 50}, Case{4000000000u, 4000000000u, 50}})
    EXPECT_EQ(ThermometerLength(c.done, c.total), c.length) << c.done << "/" << c.total;
}

// The date decides first and the time counts only between equal dates: a later day wins at time 0
// against an earlier day at 500. Equal stamps are not newer, which is why such files are skipped.
TEST(ExtractPieces, StampNewerOnlyWhenStrictlyLater) {
  EXPECT_TRUE(LibraryStampIsNewer(10, 0, 9, 500));
  EXPECT_TRUE(LibraryStampIsNewer(10, 5, 10, 4));
  EXPECT_FALSE(LibraryStampIsNewer(10, 5, 10, 5));
  EXPECT_FALSE(LibraryStampIsNewer(9, 900, 10, 0));
}

// ---- extraction memory ----

struct MemoryCase {
  uint32_t free;
  const char* notice;  // "" when the memory is reserved
};

class MemoryTest : public ExtractTest, public ::testing::WithParamInterface<MemoryCase> {};

// Each shortage has its own notice and ends the run; the flag must then still say that nothing is
// reserved. 54309 and 54310 are one byte apart and mark the exact limit.
TEST_P(MemoryTest, Thresholds) {
  platform::Profile.free_memory = GetParam().free;
  Keys("Enter Enter Enter");
  const auto outcome = Run([] { ReserveExtractionMemory(); });
  const std::string notice = GetParam().notice;
  EXPECT_EQ(outcome.ended, !notice.empty());
  if (!notice.empty()) {
    EXPECT_TRUE(AnyFrameShows(notice));
  }
  EXPECT_EQ(Extraction.Memory.Reserved, notice.empty());
}

INSTANTIATE_TEST_SUITE_P(Free, MemoryTest,
                         ::testing::Values(MemoryCase{9999, "Not enough memory for extraction."},
                                           MemoryCase{50213, "Not enough memory for variables"},
                                           MemoryCase{54309, "Not enough memory for input buffer"},
                                           MemoryCase{54310, ""}));

// Besides the work area two buffers of one slice each are taken from the free memory. A second
// reservation changes nothing, and one release gives everything back, so the calls are not
// counted.
TEST_F(ExtractTest, MemoryIsKeptUntilReleased) {
  platform::Profile.free_memory = 100000;
  ReserveExtractionMemory();
  EXPECT_EQ(Extraction.Memory.WorkArea.size(), format::kExtractionWorkAreaSize);
  // The sizes are converted before the subtraction to keep the arithmetic signed, like the value
  // it is compared with.
  const int64_t left =
      100000 - static_cast<int64_t>(format::kExtractionWorkAreaSize + 2 * format::kSliceSize);
  EXPECT_EQ(LargestFreeBlock(), left);
  ReserveExtractionMemory();
  EXPECT_EQ(LargestFreeBlock(), left) << "reserved once";
  ReleaseExtractionMemory();
  EXPECT_FALSE(Extraction.Memory.Reserved);
  EXPECT_EQ(LargestFreeBlock(), 100000);
}

// SplitWords makes the line the current instruction, which the handler then receives. OFF goes
// first so that the later true is the work of the handler; the lower-case "on" shows that case
// does not matter.
TEST_F(ExtractTest, SetReplacementInquiryReadsOnAndOff) {
  engine::SplitWords("SETREPLACEMENTINQUIRY OFF");
  HandleSETREPLACEMENTINQUIRY(engine::CurrentInstruction());
  EXPECT_FALSE(Extraction.ReplacementInquiry);
  engine::SplitWords("SETREPLACEMENTINQUIRY on");
  HandleSETREPLACEMENTINQUIRY(engine::CurrentInstruction());
  EXPECT_TRUE(Extraction.ReplacementInquiry);
}

}  // namespace
}  // namespace install::testing
