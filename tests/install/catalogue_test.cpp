/*
 * Builds library files in memory with the format encoders, parses them back and compares the
 * result with the state they were built from. BuildFile lays out the bytes and records the
 * positions, and Parse hands both to the parser, so a test can alter either one in between and
 * check which message comes out. Later tests leave the bytes aside and check the directory list,
 * the archive file names and the choice among library sets. The tests that go through the run-wide
 * Library and engine state reset it before and after use, because it outlives a single test.
 */
#include "install/catalogue.h"
#include "engine/probe.h"
#include "engine/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "engine/script.h"
#include "platform/run_end.h"

namespace install {
namespace {

// A library file as a builder lays it out: optional [PVL] and data, then the
// catalogue, then the trailer. Returns the file and its trailer positions.
struct BuiltFile {
  // The whole file image; the positions below are byte indexes into it, so bytes inserted or
  // removed before a position would make it point elsewhere.
  std::string bytes;
  format::TrailerPositions positions;
};

// Appends the parts in file order and notes each position just before its part is added. With
// internal set and "DATA", the PVL header is at 8, the PVM header at 8 + 6 + 4 = 18, and two file
// records end at 18 + 6 + 2 * 47 = 118.
BuiltFile BuildFile(const format::LibraryState& library, bool internal,
                    const std::string& data = "") {
  BuiltFile file;
  file.bytes = "MZ-image";  // stands for the installer or the start of an archive
  if (internal) {
    // Stays at its default for an external library, where no PVL header is written.
    file.positions.PvlPosition = static_cast<int32_t>(file.bytes.size());
    file.bytes += "\x05[PVL]";
  }
  file.bytes += data;
  file.positions.PvmPosition = static_cast<int32_t>(file.bytes.size());
  // The catalogue opens with a 6-byte header followed by 47 bytes a file. This sum must agree with
  // what EncodeCatalogue writes, since the parser finds the product information by it.
  file.positions.EndOfFileRecords =
      file.positions.PvmPosition + static_cast<int32_t>(6 + 47 * library.Files.size());
  file.bytes += format::EncodeCatalogue(library);
  // The trailer holds the positions, so it can be encoded only once all of them are set.
  const auto trailer = format::EncodeTrailer(file.positions);
  file.bytes.append(trailer.begin(), trailer.end());
  return file;
}

// The number is left unset here; a caller that needs it sets it from the file's place in the list,
// as SampleLibrary does.
format::LibraryFile MakeFile(const std::string& name, uint16_t directory = 0) {
  format::LibraryFile file;
  format::SetRecordFileName(file.Record, name);
  // The packing type shares this byte with the flag bits, and RecordPackingType separates them
  // again.
  file.Record.StorageFlags = 0x88 | format::kStorageValidFlag | format::kStorageCrcFlag;
  file.Record.DirectoryNumber = directory;
  file.Record.ArchiveNumber = 1;
  file.Record.MediaNumber = 1;
  file.Record.DefaultHandlingCode = 0x82;
  return file;
}

// Most product fields get values that differ from the reset defaults where the tests check those,
// such as a drive requirement of 3 against 1, so a field that was not read or not reset shows up.
format::LibraryState SampleLibrary() {
  format::LibraryState library;
  library.Product.ProductName = "Star Pilot";
  library.Product.Version = "1.0";
  library.Product.ScriptName = "SETUP.INF";
  library.Product.MediaCheckByDiskId = 1;
  library.Product.DriveRequirement = 3;
  library.Product.SpaceRequired = 1234567;
  library.Product.DefaultDirectoryName = "STARPILO";
  library.Archive.BaseName = "STAR";
  for (const char* path : {"[DIR1]", "\\GAMES\\DATA"}) AddDirectory(library, path);
  // The two media are told apart in different ways, the first with a third field and the second
  // with a marker file, so both fields pass through the encoder.
  format::AddMedium(library, format::MediaRecord{"Disk 1", 0, "STAR1", "", 0, 0});
  format::AddMedium(library, format::MediaRecord{"Disk 2", 0, "", "DISK2.TAG", 0, 0});
  library.Files.push_back(MakeFile("README.TXT"));
  library.Files.push_back(MakeFile("GAME.EXE", 2));
  // Files are numbered from 1 in list order. The parser assigns the same numbers, so a lookup by
  // number 2 means GAME.EXE.
  for (size_t i = 0; i < library.Files.size(); ++i) {
    library.Files[i].Number = static_cast<uint16_t>(i + 1);
  }
  return library;
}

// The positions are passed in directly instead of being read from the trailer, so a test can give
// the parser positions that disagree with the bytes.
std::string Parse(const BuiltFile& file, bool internal, format::LibraryState& into) {
  format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
  return format::ParseCatalogue(source, file.positions, internal, into);
}

TEST(FileRecordTest, FieldsSitAtTheirOffsets) {
  format::FileRecord r;
  // Each byte of a multi-byte value is different, so a swapped byte order cannot pass: the low
  // byte 0x44 must come at offset 1 and the high byte 0x11 at offset 4.
  r.DataOffset = 0x11223344;
  r.StorageFlags = 0xC8;
  // Twelve characters are the longest 8.3 name. They fill offsets 6 to 17 and leave the zero byte
  // at 18, the last of the 13-byte field.
  format::SetRecordFileName(r, "ABCDEFGH.TXT");
  r.Attributes = 0x21;
  r.StoredSize = 0x01020304;
  r.Date = 0x1A2B;
  r.Time = 0x3C4D;
  r.Crc = 0xBEEF;
  r.ArchiveNumber = 3;
  r.MediaNumber = 4;
  r.UnpackedSize = 0x05060708;
  r.Groups = {7, 0, 255};
  r.DirectoryNumber = 0x0102;
  r.DefaultHandlingCode = 0x81;
  const auto b = format::EncodeFileRecord(r);
  EXPECT_EQ(b[0], 0x1A);
  EXPECT_EQ(b[1], 0x44);
  EXPECT_EQ(b[4], 0x11);
  EXPECT_EQ(b[5], 0xC8);
  EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 18), "ABCDEFGH.TXT");
  EXPECT_EQ(b[18], 0);
  EXPECT_EQ(b[19], 0x21);
  EXPECT_EQ(b[20], 0x04);
  EXPECT_EQ(b[24], 0x2B);  // the date word comes before the time word
  EXPECT_EQ(b[26], 0x4D);
  EXPECT_EQ(b[28], 0xEF);
  EXPECT_EQ(b[30], 3);
  EXPECT_EQ(b[31], 4);
  EXPECT_EQ(b[32], 1);
  // No field set above accounts for this byte; the encoder supplies it, and the unpacked size
  // starts only at the next offset.
  EXPECT_EQ(b[33], 0x08);
  EXPECT_EQ(b[40], 7);
  EXPECT_EQ(b[42], 255);
  EXPECT_EQ(b[43], 0x02);
  EXPECT_EQ(b[44], 0x01);
  EXPECT_EQ(b[45], 0x81);
  // The last byte of the record, at offset 46, which gives the 47 bytes that BuildFile counts for
  // a file.
  EXPECT_EQ(b[46], 0);
  EXPECT_EQ(format::DecodeFileRecord(b.data()), r);
  // The date forms the high word and the time the low word, so time stamps compare in order of
  // date first: 0x1A2B and 0x3C4D give 0x1A2B3C4D.
  EXPECT_EQ(format::RecordTimeStamp(r), 0x1A2B3C4Du);
  // The flag bit 0x40 is dropped from 0xC8, which leaves 0x88.
  EXPECT_EQ(format::RecordPackingType(r), 0x88);
}

TEST(FileRecordTest, NameEndsAtItsZeroByte) {
  auto b = format::EncodeFileRecord(format::FileRecord{});
  // The bytes after the zero stand for remains of an earlier, longer name; they must not reach the
  // decoded name.
  const char field[13] = {'A', '.', 'B', 0, 'J', 'U', 'N', 'K', '.', 'X', 'Y', 'Z', 'Q'};
  std::copy(field, field + 13, b.begin() + 6);
  EXPECT_EQ(format::RecordFileName(format::DecodeFileRecord(b.data())), "A.B");
}

TEST(FileRecordTest, NameWithoutZeroByteTakesTheWholeField) {
  format::FileRecord r;
  // All 13 bytes are used and no zero ends the name, so reading must stop at the width of the
  // field.
  r.NameField.fill('N');
  EXPECT_EQ(format::RecordFileName(r), std::string(13, 'N'));
}

TEST(TextTest, LengthByteAboveTheWidthReadsAsTheWidth) {
  // The length byte claims 200, but the width passed in is 12. The letter M lies just beyond that
  // width and would show in the result if one byte too many were read.
  uint8_t bytes[14] = {200, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'};
  EXPECT_EQ(format::DecodeText(bytes, 12), "ABCDEFGHIJKL");
  // Encoding cuts the text to the width and stores the cut length, 12, not the length of the
  // original text.
  format::EncodeText("A LONGER NAME THAN TWELVE", 12, bytes);
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(format::DecodeText(bytes, 12), "A LONGER NAM");
}

TEST(CatalogueTest, ReadsWhatTheWriterWrote) {
  for (bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal" : "external");
    const format::LibraryState library = SampleLibrary();
    const BuiltFile file = BuildFile(library, internal, "DATA");
    format::LibraryState read;
    ASSERT_EQ(Parse(file, internal, read), "");
    EXPECT_TRUE(read.Present);
    EXPECT_EQ(read.Internal, internal);
    EXPECT_EQ(read.Positions, file.positions);
    EXPECT_EQ(read.Product, library.Product);
    EXPECT_EQ(read.Archive, library.Archive);
    ASSERT_EQ(read.Files.size(), 2u);
    EXPECT_EQ(read.Files[1].Record, library.Files[1].Record);
    EXPECT_EQ(read.Files[1].Number, 2);
    ASSERT_EQ(read.Directories.size(), 2u);
    EXPECT_EQ(read.Directories[1].Path, "\\GAMES\\DATA");
    EXPECT_EQ(read.Directories[1].Number, 2);
    // The writer's input does not decide this: a directory just read from a catalogue counts as
    // not yet made.
    EXPECT_EQ(read.Directories[1].CreationFlag, format::kDirectoryNotYetMade);
    ASSERT_EQ(read.Media.size(), 2u);
    EXPECT_EQ(read.Media[1].Record.MarkerFile, "DISK2.TAG");
    EXPECT_EQ(read.Media[1].Number, 2);
  }
}

TEST(CatalogueTest, NoDirectoriesAndNoMediaIsValid) {
  format::LibraryState library;
  library.Files.push_back(MakeFile("ONLY.DAT"));
  format::LibraryState read;
  ASSERT_EQ(Parse(BuildFile(library, false), false, read), "");
  EXPECT_EQ(read.Files.size(), 1u);
  EXPECT_TRUE(read.Directories.empty());
  EXPECT_TRUE(read.Media.empty());
}

TEST(CatalogueTest, FiveHundredDirectoriesAreReadAndFiveHundredOneAreRefused) {
  format::LibraryState library;
  // Every path is different, since an equal path would give back an existing number and the list
  // would stay short of 500.
  for (int i = 1; i <= 500; ++i) AddDirectory(library, "DIR" + std::to_string(i));
  ASSERT_EQ(library.Directories.size(), 500u);
  BuiltFile file = BuildFile(library, false);
  format::LibraryState read;
  ASSERT_EQ(Parse(file, false, read), "");
  EXPECT_EQ(read.Directories.size(), 500u);
  EXPECT_EQ(read.Directories[499].Path, "DIR500");

  // The count field sits right after the product and archive information.
  const size_t count_at = static_cast<size_t>(file.positions.EndOfFileRecords) + 263 + 107;
  // The count is stored low byte first: 501 is 0x1F5, so the bytes become 0xF5 and 0x01. Only the
  // count changes, so the refusal comes from the limit and not from the records.
  file.bytes[count_at] = static_cast<char>(501 & 0xFF);
  file.bytes[count_at + 1] = static_cast<char>(501 >> 8);
  EXPECT_EQ(Parse(file, false, read), "invalid directory information");
  // The same object was filled by the successful parse above, so this also shows that a failed
  // parse clears the mark left by an earlier one.
  EXPECT_FALSE(read.Present);
}

TEST(CatalogueTest, EqualDirectoryPathsInOtherCaseMakeOneDirectory) {
  format::LibraryState library;
  // Pushed straight into the list because AddDirectory would already merge the equal paths, and
  // the parser would then have no duplicate to deal with. The second differs in case and by a
  // trailing space.
  library.Directories.push_back({"\\Games", 1});
  library.Directories.push_back({"\\GAMES ", 2});
  library.Directories.push_back({"\\TOOLS", 3});
  format::LibraryState read;
  ASSERT_EQ(Parse(BuildFile(library, false), false, read), "");
  ASSERT_EQ(read.Directories.size(), 2u);
  EXPECT_EQ(read.Directories[0].Path, "\\Games");
  // The later record got no number: the next directory is number 2.
  EXPECT_EQ(read.Directories[1].Path, "\\TOOLS");
  EXPECT_EQ(read.Directories[1].Number, 2);
}

TEST(CatalogueTest, MediaOfEqualNamesMakeOneMedium) {
  format::LibraryState library;
  library.Directories.push_back({"Disk 1", 1});  // a directory of the same text is no medium
  library.Media.push_back({format::MediaRecord{"Disk 1", 0, "", "", 0, 0}, 1});
  // Equal to "Disk 1" under the text rule, which ignores case and treats a run of spaces as one.
  // The first record is kept, and "Disk 2" moves up to number 2.
  library.Media.push_back({format::MediaRecord{"DISK  1", 0, "", "", 0, 0}, 2});
  library.Media.push_back({format::MediaRecord{"Disk 2", 0, "", "", 0, 0}, 3});
  format::LibraryState read;
  ASSERT_EQ(Parse(BuildFile(library, false), false, read), "");
  ASSERT_EQ(read.Media.size(), 2u);
  EXPECT_EQ(read.Directories.size(), 1u);
  EXPECT_EQ(read.Media[1].Record.DiskName, "Disk 2");
  EXPECT_EQ(read.Media[1].Number, 2);
}

// One way to spoil a sound file and the message it must give. The damage is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct DamageCase {
  const char* name;
  bool internal;
  // Changes the built file (bytes or positions).
  void (*damage)(BuiltFile&);
  const char* message;
};

class CatalogueDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(CatalogueDamageTest, GivesTheFatalMessage) {
  BuiltFile file = BuildFile(SampleLibrary(), GetParam().internal, "DATA");
  GetParam().damage(file);
  format::LibraryState read;
  EXPECT_EQ(Parse(file, GetParam().internal, read), GetParam().message);
  EXPECT_FALSE(read.Present);
  // Several cases fail only after the file records were read, in the directories or the media, and
  // even then no files may remain in the result.
  EXPECT_TRUE(read.Files.empty());
}

// Offset of the media count byte: product information 263, archive information 107, directory
// count 2 and two directory records of 88, together 548 past the file records. It holds only for a
// library with two directories, as SampleLibrary has.
size_t MediaStart(const BuiltFile& f) {
  return static_cast<size_t>(f.positions.EndOfFileRecords) + 263 + 107 + 2 + 2 * 88;
}

// The cases follow the order in which the parser goes through the file. A PVL position equal to
// the file size is already beyond the end, and a PVM position one too low lands on the last byte
// of "DATA". Cuts are placed by record size: one byte for the media count, then 117 bytes a
// medium. The last case keeps both media whole and drops only the trailer, and is refused all the
// same.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueDamageTest,
    testing::Values(
        DamageCase{
            "pvl_beyond_end", true,
            [](BuiltFile& f) { f.positions.PvlPosition = static_cast<int32_t>(f.bytes.size()); },
            "invalid PVL header position"},
        DamageCase{
            "pvl_header_wrong", true,
            [](BuiltFile& f) { f.bytes[static_cast<size_t>(f.positions.PvlPosition) + 2] = 'Q'; },
            "invalid PVL header"},
        DamageCase{"pvm_beyond_end", false, [](BuiltFile& f) { f.positions.PvmPosition = 1 << 30; },
                   "seeking past end of file"},
        DamageCase{"pvm_negative", false, [](BuiltFile& f) { f.positions.PvmPosition = -5; },
                   "seeking PVM header"},
        DamageCase{"pvm_header_wrong", false, [](BuiltFile& f) { f.positions.PvmPosition -= 1; },
                   "invalid PVM header"},
        DamageCase{"records_end_beyond_file", false,
                   [](BuiltFile& f) { f.positions.EndOfFileRecords = 1 << 30; },
                   "reading PVM record"},
        DamageCase{"directory_count_too_large", false,
                   [](BuiltFile& f) {
                     // 370 is 263 + 107, the directory count right after the product and archive
                     // information.
                     const size_t at = static_cast<size_t>(f.positions.EndOfFileRecords) + 370;
                     f.bytes[at] = static_cast<char>(0xF5);
                     f.bytes[at + 1] = 0x01;
                   },
                   "invalid directory information"},
        DamageCase{"cut_in_directories", false,
                   [](BuiltFile& f) {
                     // 372 is where the first directory record starts, so the cut falls 12 bytes
                     // into the second 88-byte record.
                     f.bytes.resize(static_cast<size_t>(f.positions.EndOfFileRecords) + 372 + 100);
                   },
                   "invalid information"},
        DamageCase{"cut_after_last_directory", false,
                   [](BuiltFile& f) { f.bytes.resize(MediaStart(f)); }, "invalid information"},
        DamageCase{"cut_in_media", false,
                   [](BuiltFile& f) { f.bytes.resize(MediaStart(f) + 1 + 117 + 50); },
                   "invalid media information"},
        DamageCase{"trailer_missing_after_media", false,
                   [](BuiltFile& f) { f.bytes.resize(MediaStart(f) + 1 + 2 * 117); },
                   "invalid media information"}),
    [](const testing::TestParamInfo<DamageCase>& param_info) { return param_info.param.name; });

// Lets one chosen read fail while the bytes stay sound, so the message depends only on the step
// reached. Reads 5 to 7 share one message, so the archive information and the directory count
// report as product information.
TEST(CatalogueTest, FailedReadsGiveTheMessageOfTheirStep) {
  const BuiltFile file = BuildFile(SampleLibrary(), true, "DATA");
  // Reads in order: PVL header, PVM header, 2 records, product, archive,
  // directory count, 2 directories, media count, 2 media.
  const std::vector<std::pair<int, std::string>> cases = {{1, "reading PVL header"},
                                                          {2, "reading PVM header"},
                                                          {3, "reading PVM record"},
                                                          {5, "reading product information"},
                                                          {6, "reading product information"},
                                                          {7, "reading product information"},
                                                          {8, "reading directory information"},
                                                          {10, "reading media count"},
                                                          {11, "reading media information"}};
  for (const auto& [failing_read, message] : cases) {
    SCOPED_TRACE(failing_read);
    format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
    int reads = 0;
    // A lambda cannot portably capture a structured binding, so the number is copied into an
    // ordinary variable first.
    const int failing = failing_read;
    // Copied before source.Read is replaced; calling source.Read from inside the new function
    // would call itself without end.
    auto read = source.Read;
    source.Read = [&reads, failing, read](uint8_t* buffer, size_t count, size_t& got) {
      // Counting starts at 1 because the increment comes first. When the chosen read is reached,
      // the real one is not called, so buffer and got stay untouched.
      return ++reads != failing && read(buffer, count, got);
    };
    format::LibraryState into;
    EXPECT_EQ(format::ParseCatalogue(source, file.positions, true, into), message);
  }
}

TEST(CatalogueTest, OpenSeekAndCloseFailures) {
  const BuiltFile file = BuildFile(SampleLibrary(), true);
  format::LibraryState into;
  {
    format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
    source.Open = [] { return false; };
    EXPECT_EQ(format::ParseCatalogue(source, file.positions, true, into), "unable to open source");
  }
  {
    format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
    // Every seek fails, so the first one the parser makes decides the message: the PVL header for
    // an internal library, the PVM header for an external one.
    source.Seek = [](int64_t) { return false; };
    EXPECT_EQ(format::ParseCatalogue(source, file.positions, true, into),
              "seeking past end of file");
    EXPECT_EQ(format::ParseCatalogue(source, file.positions, false, into), "seeking PVM header");
  }
  {
    format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
    // The content parses without trouble, yet a failed close still makes the whole read fail.
    source.Close = [] { return false; };
    EXPECT_EQ(format::ParseCatalogue(source, file.positions, true, into), "unable to close source");
  }
}

TEST(CatalogueTest, HeadersCompareWithoutRegardToCase) {
  BuiltFile file = BuildFile(SampleLibrary(), true);
  // Index 0 of a header is its length byte and index 1 the bracket, so offset 2 is the P of [PVL]
  // and offset 4 the M of [PVM].
  file.bytes[static_cast<size_t>(file.positions.PvlPosition) + 2] = 'p';
  file.bytes[static_cast<size_t>(file.positions.PvmPosition) + 4] = 'm';
  format::LibraryState read;
  EXPECT_EQ(Parse(file, true, read), "");
}

TEST(CatalogueTest, ReadCatalogueFillsTheRunLibrary) {
  // Library is shared by the whole run, so whatever another test left in it must go first.
  ResetLibrary();
  const BuiltFile file = BuildFile(SampleLibrary(), false);
  format::CatalogueSource source = format::MemoryCatalogueSource(file.bytes);
  ReadCatalogue(source, file.positions, false);
  EXPECT_TRUE(Library.Present);
  EXPECT_EQ(FileByNumber(2)->Record.DirectoryNumber, 2);
  // Numbers run from 1 to the count; 0 and the number just past the end both give null, not the
  // nearest entry.
  EXPECT_EQ(FileByNumber(3), nullptr);
  EXPECT_EQ(FileByNumber(0u), nullptr);
  EXPECT_EQ(MediumByNumber(2)->Record.DiskName, "Disk 2");
  EXPECT_EQ(MediumByNumber(3), nullptr);
  ResetLibrary();
  EXPECT_FALSE(Library.Present);
  // The sample had 3 here and 1234567 for the space, so these values can only come from the reset.
  EXPECT_EQ(Library.Product.DriveRequirement, 1);
  EXPECT_EQ(Library.Product.SpaceRequired, 0);
  EXPECT_TRUE(Library.Files.empty());
}

TEST(DirectoryListTest, AddingAnEqualPathGivesTheExistingNumber) {
  format::LibraryState library;
  EXPECT_EQ(AddDirectory(library, "C:\\APPS"), 1);
  EXPECT_EQ(AddDirectory(library, "C:\\TOOLS"), 2);
  // The existing number comes back and nothing is added, so file records that refer to a directory
  // by number keep their meaning.
  EXPECT_EQ(AddDirectory(library, "c:\\apps"), 1);
  EXPECT_EQ(DirectoryNumberByPath(library, " C:\\Tools "), 2);
  // 0 means not found, which is why directory numbers start at 1.
  EXPECT_EQ(DirectoryNumberByPath(library, "C:\\OTHER"), 0);
}

// The lookup need not use SameText itself, but it must agree with it on every pair, whether equal
// or not. Texts with a zero byte are built with an explicit length, since a plain literal would
// end at that byte.
TEST(DirectoryListTest, EqualPathRuleAgreesWithSameText) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"C:\\A  B", "c:\\a b"},
      {" A", "A "},
      {"AB", "A B"},
      {"", "   "},
      {"A", ""},
      {"\x82T\xE9", "\x90T\xE9"},
      {std::string("A\0B", 3), std::string("A\0B", 3)},
      {std::string("A\0B", 3), std::string("A\0C", 3)},
      {"x  ", "X"},
      {"A B C", "A  B  C "}};
  for (const auto& [a, b] : pairs) {
    format::LibraryState library;
    AddDirectory(library, a);
    EXPECT_EQ(DirectoryNumberByPath(library, b) == 1, common::SameText(a, b)) << a << " | " << b;
  }
}

TEST(DirectoryListTest, AddingBeyondFiveHundredFails) {
  format::LibraryState library;
  for (int i = 1; i <= 500; ++i) ASSERT_EQ(AddDirectory(library, "D" + std::to_string(i)), i);
  EXPECT_EQ(AddDirectory(library, "ONE MORE"), 0);
  // A full list still finds a path it already holds: the search comes before the limit is applied.
  EXPECT_EQ(AddDirectory(library, "D7"), 7);
}

TEST(DirectoryListTest, VariablePathIsSubstitutedOnceAndKept) {
  format::LibraryState library;
  // The stored path has two backslashes after the variable; the result below has one, so doubled
  // separators are joined after the substitution.
  AddDirectory(library, "[DIR1]\\\\DATA");
  std::string dir1 = "C:\\GAME";
  int calls = 0;
  const format::Substituter substitute = [&](const std::string& text) {
    ++calls;
    std::string out = text;
    if (out.rfind("[DIR1]", 0) == 0) out.replace(0, 6, dir1);
    return out;
  };
  EXPECT_EQ(DirectoryByNumber(library, 1, substitute), "C:\\GAME\\DATA");
  dir1 = "D:\\ELSEWHERE";
  // The variable has changed, but the first result was kept in the library, so files of one
  // directory cannot end up in two places.
  EXPECT_EQ(DirectoryByNumber(library, 1, substitute), "C:\\GAME\\DATA");
  EXPECT_EQ(calls, 1);
  // A number without a directory gives this word as its path, so a caller cannot tell a bad number
  // by an empty result.
  EXPECT_EQ(DirectoryByNumber(library, 2, substitute), "none");
}

// The number becomes a three-digit extension, so 1 gives .001 and 12 gives .012. Number 0 stands
// for the installer itself, whose path comes back as it is.
TEST(ArchiveNameTest, JoinsInstallerDirectoryBaseAndNumber) {
  EXPECT_EQ(format::ArchiveFileName("A:\\SETUP.EXE", "STAR", 1), "A:\\STAR.001");
  EXPECT_EQ(format::ArchiveFileName("C:\\INST\\DISK1\\SETUP.EXE", "STAR", 12),
            "C:\\INST\\DISK1\\STAR.012");
  EXPECT_EQ(format::ArchiveFileName("A:\\\\SETUP.EXE", "STAR", 255), "A:\\STAR.255");
  EXPECT_EQ(format::ArchiveFileName("A:\\SETUP.EXE", "STAR", 0), "A:\\SETUP.EXE");
  // A bare name means the current directory.
  EXPECT_EQ(format::ArchiveFileName("VANTIDOR.EXE", "STAR", 2), "STAR.002");
  EXPECT_EQ(format::LibrarySearchPattern("A:\\SETUP.EXE"), "A:\\*.001");
  EXPECT_EQ(format::LibrarySearchPattern("VANTIDOR.EXE"), "*.001");
}

// The run form takes no path or base name; it reads them from the engine state and Library, so all
// four resets are needed before the values are set.
TEST(ArchiveNameTest, RunFormUsesInstallerPathAndCatalogueBase) {
  engine::ResetScriptState();
  ResetLibrary();
  engine::ResetVariables();
  engine::ResetProbeResults();
  engine::Loading.InstallerPath = "B:\\INSTALL.EXE";
  engine::ProbeResults.StartDrive = 'B';  // the probe's answer for an installer on B
  Library.Archive.BaseName = "PROD";
  EXPECT_EQ(ArchiveFileName(0), "B:\\INSTALL.EXE");
  EXPECT_EQ(ArchiveFileName(3), "B:\\PROD.003");
  // A diskette found in another drive at the media prompt is read there.
  engine::Variables.InstallFromDriveOverride = 'A';
  EXPECT_EQ(ArchiveFileName(0), "B:\\INSTALL.EXE");
  EXPECT_EQ(ArchiveFileName(3), "A:\\PROD.003");
  engine::ResetVariables();
  engine::ResetProbeResults();
  engine::ResetScriptState();
  ResetLibrary();
}

// Finding several sets is not an error: the first name in the given order is used, and Multiple
// only tells the caller to show the notice.
TEST(LibrarySearchTest, TwoSetsUseTheFirstAndAskForTheNotice) {
  const auto none = format::ChooseLibrarySet({});
  EXPECT_FALSE(none.Found);
  const auto one = format::ChooseLibrarySet({"GAME.001"});
  EXPECT_TRUE(one.Found);
  EXPECT_FALSE(one.Multiple);
  const auto two = format::ChooseLibrarySet({"GAME.001", "OTHER.001"});
  EXPECT_TRUE(two.Found);
  EXPECT_TRUE(two.Multiple);
  EXPECT_EQ(two.FirstName, "GAME.001");
  EXPECT_EQ(format::kMultipleLibrarySetsNotice, "Directory contains multiple library sets!");
}

}  // namespace
}  // namespace install
