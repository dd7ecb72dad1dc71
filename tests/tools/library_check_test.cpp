// verify and extract on damaged libraries and on catalogues that name
// places outside the output directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "format/crc16.h"
#include "format/encode.h"
#include "format/script_section.h"
#include "install/catalogue.h"
#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

// A hand-made external library: records and data written as another
// builder might, so the tests can bend any field.
struct Crafted {
  format::LibraryState library;
  std::string data;

  void Add(const std::string& name, const std::string& bytes, uint16_t directory = 0,
           format::PackMethod method = format::PackMethod::Stored) {
    const auto packed = format::PackFile(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        method);
    format::LibraryFile file;
    format::SetRecordFileName(file.Record, name);
    file.Record.StorageFlags = static_cast<uint8_t>(packed.type) | format::kStorageCrcFlag;
    file.Record.DataOffset = static_cast<int32_t>(data.size());
    file.Record.StoredSize = static_cast<int32_t>(packed.bytes.size());
    file.Record.UnpackedSize = static_cast<int32_t>(bytes.size());
    file.Record.Crc =
        format::Crc16Update(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    file.Record.ArchiveNumber = 1;
    file.Record.MediaNumber = 1;
    file.Record.Date = (14 << 9) | (6 << 5) | 15;
    file.Record.Time = (10 << 11) | (20 << 5) | 15;
    file.Record.Attributes = 0x20;
    file.Record.DirectoryNumber = directory;
    file.Number = static_cast<uint16_t>(library.Files.size() + 1);
    data.append(reinterpret_cast<const char*>(packed.bytes.data()), packed.bytes.size());
    library.Files.push_back(file);
  }

  // Archive .001: data, catalogue, trailer.
  std::string Archive() const {
    format::TrailerPositions positions;
    positions.PvmPosition = static_cast<int32_t>(data.size());
    positions.EndOfFileRecords = static_cast<int32_t>(data.size() + 6 + 47 * library.Files.size());
    std::string file = data + format::EncodeCatalogue(library);
    const auto trailer = format::EncodeTrailer(positions);
    file.append(trailer.begin(), trailer.end());
    return file;
  }
};

class LibraryCheckTest : public ScratchTest {
 protected:
  std::string WriteSet(const Crafted& crafted, const std::string& name = "set/CRAFT.001") {
    crafted_size_ = crafted.Archive().size();
    WriteFile(Path(name), crafted.Archive());
    return P(name);
  }
  size_t crafted_size_ = 0;
};

format::FileRecord& Plain(Crafted& c) {
  return c.library.Files[1].Record;
}

Crafted Sample() {
  Crafted c;
  c.library.Archive.BaseName = "CRAFT";
  c.Add("GOOD.TXT", TextBytes(30000, 1), 0, format::PackMethod::Window);
  c.Add("PLAIN.BIN", RandomBytes(5000, 2));
  c.Add("DICT.TXT", TextBytes(20000, 5), 0, format::PackMethod::Dictionary);
  return c;
}

TEST_F(LibraryCheckTest, AHandMadeLibraryVerifiesAndExtracts) {
  const std::string set = WriteSet(Sample());
  const ToolResult verify = RunTool({"verify", set});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  const ToolResult extract = RunTool({"extract", set, "-o", P("out")});
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_TRUE(ReadFile(Path("out/DICT.TXT")) == TextBytes(20000, 5));
}

struct Damage {
  const char* name;
  void (*apply)(Crafted&);
  const char* problem;  // expected in stderr, after the file's name
};

class LibraryDamageTest : public LibraryCheckTest, public testing::WithParamInterface<Damage> {};

TEST_P(LibraryDamageTest, VerifyAndExtractNameTheFileAndTheProblem) {
  Crafted c = Sample();
  GetParam().apply(c);
  const std::string set = WriteSet(c);
  const ToolResult verify = RunTool({"verify", set});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.err.find("PLAIN.BIN (file 2): "), std::string::npos) << verify.err;
  EXPECT_NE(verify.err.find(GetParam().problem), std::string::npos) << verify.err;
  EXPECT_NE(verify.out.find("ok    GOOD.TXT"), std::string::npos) << verify.out;

  const ToolResult extract = RunTool({"extract", set, "-o", P("out")});
  EXPECT_EQ(extract.status, 1);
  EXPECT_NE(extract.err.find(GetParam().problem), std::string::npos) << extract.err;
  EXPECT_FALSE(fs::exists(Path("out/PLAIN.BIN")));  // a failed file is not left behind
  EXPECT_TRUE(fs::exists(Path("out/GOOD.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/DICT.TXT")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryDamageTest,
    testing::Values(
        Damage{"flipped_data_byte",
               [](Crafted& c) { c.data[static_cast<size_t>(Plain(c).DataOffset) + 100] ^= 0x40; },
               "CRC error"},
        Damage{"bad_marker", [](Crafted& c) { Plain(c).Marker = 0x1B; },
               "invalid header marker 0x1B"},
        Damage{"unknown_packing_type", [](Crafted& c) { Plain(c).StorageFlags = 0xC0; },
               "unrecognized packing type 0x80"},
        Damage{"offset_beyond_archive", [](Crafted& c) { Plain(c).DataOffset = 1 << 30; },
               "invalid header offset"},
        Damage{"negative_offset", [](Crafted& c) { Plain(c).DataOffset = -4; },
               "invalid header offset"},
        Damage{"stored_bytes_past_data_area", [](Crafted& c) { Plain(c).StoredSize = 1 << 20; },
               "incomplete library"},
        Damage{"unpacked_size_wrong", [](Crafted& c) { Plain(c).UnpackedSize = 4999; },
               "decodes to 5000 bytes; the record says 4999"},
        Damage{"media_number_unknown",
               [](Crafted& c) {
                 format::AddMedium(c.library, format::MediaRecord{"Disk 1", 0, "", "", 0, 0});
                 Plain(c).MediaNumber = 2;
               },
               "unknown media number reference 2"},
        Damage{"archive_missing",
               [](Crafted& c) {
                 format::AddMedium(c.library, format::MediaRecord{"Disk 1", 0, "", "", 0, 0});
                 format::AddMedium(c.library, format::MediaRecord{"Disk 2", 0, "", "", 0, 0});
                 Plain(c).ArchiveNumber = 2;
                 Plain(c).MediaNumber = 2;
               },
               "missing file archives: CRAFT.002"}),
    [](const testing::TestParamInfo<Damage>& param_info) { return param_info.param.name; });

TEST_F(LibraryCheckTest, DamagedPackedStreamsAreReportedNotCrashedOn) {
  for (auto method : {format::PackMethod::Window, format::PackMethod::Dictionary}) {
    for (size_t at : {0u, 1u, 2u, 5u, 40u, 300u}) {
      Crafted c;
      c.library.Archive.BaseName = "CRAFT";
      c.Add("PACKED.TXT", TextBytes(50000, 8), 0, method);
      ASSERT_GT(c.data.size(), at);
      c.data[at] = static_cast<char>(c.data[at] ^ 0xFF);
      const std::string set = WriteSet(c);
      const ToolResult verify = RunTool({"verify", set});
      EXPECT_EQ(verify.status, 1) << "byte " << at;
      EXPECT_NE(verify.err.find("PACKED.TXT (file 1): "), std::string::npos) << verify.err;
    }
  }
}

TEST_F(LibraryCheckTest, EveryTruncationOfAnArchiveIsReported) {
  const std::string full = Sample().Archive();
  for (size_t cut = 0; cut < full.size(); cut += full.size() / 97 + 1) {
    WriteFile(Path("cut/CRAFT.001"), full.substr(0, cut));
    const ToolResult verify = RunTool({"verify", P("cut/CRAFT.001")});
    EXPECT_EQ(verify.status, 1) << cut;
    EXPECT_NE(verify.err.find(P("cut/CRAFT.001")), std::string::npos) << cut << verify.err;
  }
}

TEST_F(LibraryCheckTest, CatalogueCutShortUnderAnIntactTrailerNamesTheReadersMessage) {
  Crafted c = Sample();
  format::AddDirectory(c.library, "DATA");
  format::AddDirectory(c.library, "MORE");
  std::string archive = c.Archive();
  const std::string trailer = archive.substr(archive.size() - 29);
  // Drop the second directory record and what follows, keep the trailer.
  const size_t directories = c.data.size() + 6 + 47 * 3 + 263 + 107 + 2;
  WriteFile(Path("cut/CRAFT.001"), archive.substr(0, directories + 88 + 10) + trailer);
  const ToolResult r = RunTool({"list", P("cut/CRAFT.001")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the catalogue cannot be read: invalid information"), std::string::npos)
      << r.err;
}

TEST_F(LibraryCheckTest, SplitFileWithATruncatedSecondArchive) {
  Crafted c;
  c.library.Archive.BaseName = "CRAFT";
  format::AddMedium(c.library, format::MediaRecord{"Disk 1", 0, "", "", 0, 0});
  format::AddMedium(c.library, format::MediaRecord{"Disk 2", 0, "", "", 0, 0});
  const std::string bytes = RandomBytes(9000, 4);
  c.Add("SPLIT.BIN", bytes);
  // The first 4000 stored bytes stay in .001, the rest goes to .002.
  const std::string second = c.data.substr(4000);
  c.data.resize(4000);
  WriteSet(c);
  WriteFile(Path("set/CRAFT.002"), second);
  EXPECT_EQ(RunTool({"verify", P("set/CRAFT.001")}).status, 0);
  WriteFile(Path("set/CRAFT.002"), second.substr(0, 3000));
  const ToolResult r = RunTool({"verify", P("set/CRAFT.001")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("SPLIT.BIN (file 1): "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("past the last medium"), std::string::npos) << r.err;
}

TEST_F(LibraryCheckTest, NotALibrary) {
  WriteFile(Path("plain.txt"), "just some text that is long enough to be searched for a trailer");
  ToolResult r = RunTool({"list", P("plain.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no trailer found"), std::string::npos) << r.err;
  WriteFile(Path("bare.exe"), "MZ" + std::string(100, 'x') + std::string(16, '\0'));
  r = RunTool({"verify", P("bare.exe")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a bare installer"), std::string::npos) << r.err;
  r = RunTool({"extract", P("nothing.001")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing.001: cannot be opened"), std::string::npos) << r.err;
}

TEST_F(LibraryCheckTest, BytesAfterTheTrailerAreFoundPast) {
  std::string archive = Sample().Archive() + std::string(128, '\x1A');
  WriteFile(Path("pad/CRAFT.001"), archive);
  const ToolResult r = RunTool({"list", P("pad/CRAFT.001")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("128 bytes follow the trailer"), std::string::npos) << r.out;
  EXPECT_EQ(RunTool({"verify", P("pad/CRAFT.001")}).status, 0);
}

// Every file must land below the output directory, whatever the catalogue says.
TEST_F(LibraryCheckTest, ExtractionStaysBelowTheOutputDirectory) {
  Crafted c;
  c.library.Archive.BaseName = "CRAFT";
  const std::vector<std::string> paths = {
      "..\\..\\ESCAPE", "C:\\..",  "\\ABS\\PATH", "/etc/CRONTAB",     "D:ROOTLESS",   "PRN\\SUB",
      "A/../../B",      "AUX.TXT", "..",          "\x01\x7F?*:<>|\"", "[DIR1]\\DATA", "\x8E\x99"};
  for (const auto& path : paths) format::AddDirectory(c.library, path);
  for (uint16_t d = 1; d <= paths.size(); ++d) c.Add("F" + std::to_string(d) + ".TXT", "data", d);
  for (const char* name : {"..", "CON", "NUL.TXT", "A\\B.TXT", "../X", "/ETC", "C:X"}) {
    c.Add(name, "name");
  }
  const std::string set = WriteSet(c);
  const ToolResult r = RunTool({"extract", set, "-o", P("out/here")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("'.' and '..' parts were dropped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the drive C: was dropped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the device name CON was written as _CON"), std::string::npos) << r.err;

  // Nothing appeared anywhere but below out/here.
  std::vector<std::string> outside;
  for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string p = it->path().string();
    if (p.rfind(P("out/here"), 0) != 0 && p != P("out") && p.rfind(P("set"), 0) != 0) {
      outside.push_back(p);
    }
  }
  EXPECT_TRUE(outside.empty()) << outside.front();
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(Path("out/here"));
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) ++files;
  }
  EXPECT_EQ(files, c.library.Files.size());
  EXPECT_TRUE(fs::exists(Path("out/here/ESCAPE/F1.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/here/_PRN/SUB/F6.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/here/_NUL.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/here/A_B.TXT")));
  EXPECT_TRUE(fs::exists(Path("out/here/\xC3\x84\xC3\x96/F12.TXT")));  // CP437 shown as UTF-8
}

TEST_F(LibraryCheckTest, ExtractionDoesNotFollowLinksInTheOutputDirectory) {
  Crafted c;
  c.library.Archive.BaseName = "CRAFT";
  format::AddDirectory(c.library, "SUB");
  c.Add("INSUB.TXT", "new", 1);
  c.Add("LINKED.TXT", "new");
  const std::string set = WriteSet(c);
  WriteFile(Path("elsewhere/KEEP.TXT"), "old");
  fs::create_directories(Path("out"));
  fs::create_directory_symlink(Path("elsewhere"), Path("out/SUB"));
  fs::create_symlink(Path("elsewhere/KEEP.TXT"), Path("out/LINKED.TXT"));

  const ToolResult r = RunTool({"extract", set, "-o", P("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("INSUB.TXT (file 1): "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("elsewhere/INSUB.TXT")));
  EXPECT_EQ(ReadFile(Path("elsewhere/KEEP.TXT")), "old");
  // The link itself was replaced by the extracted file.
  EXPECT_FALSE(fs::is_symlink(Path("out/LINKED.TXT")));
  EXPECT_EQ(ReadFile(Path("out/LINKED.TXT")), "new");
}

TEST_F(LibraryCheckTest, ArchiveBaseNameCannotLeadOutOfTheSet) {
  Crafted c = Sample();
  c.library.Archive.BaseName = "../OUT";
  format::AddMedium(c.library, format::MediaRecord{"Disk 1", 0, "", "", 0, 0});
  format::AddMedium(c.library, format::MediaRecord{"Disk 2", 0, "", "", 0, 0});
  Plain(c).ArchiveNumber = 2;
  Plain(c).MediaNumber = 2;
  Plain(c).DataOffset = 0;
  WriteFile(Path("OUT.002"), RandomBytes(5000, 2));  // beside the set's directory
  const ToolResult r = RunTool({"verify", WriteSet(c)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing file archives: CRAFT.002"), std::string::npos) << r.err;
}

// Two records that land on one host path would overwrite each other: both
// are refused, named together, and the other files are extracted.
TEST_F(LibraryCheckTest, RecordsThatMapToOnePathAreBothRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> directories;
    std::vector<std::pair<std::string, uint16_t>> files;  // name, directory
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"relative_and_rooted_directory",
       {"DATA", "\\DATA"},
       {{"X.TXT", 1}, {"X.TXT", 2}},
       "DATA/X.TXT"},
      {"drive_dropped", {"C:\\"}, {{"X.TXT", 0}, {"X.TXT", 1}}, "X.TXT"},
      {"dots_dropped", {"..\\B", "B"}, {{"X.TXT", 1}, {"X.TXT", 2}}, "B/X.TXT"},
      {"characters_replaced", {}, {{"A?.TXT", 0}, {"A*.TXT", 0}}, "A_.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Crafted crafted;
    crafted.library.Archive.BaseName = "CRAFT";
    for (const auto& path : c.directories) format::AddDirectory(crafted.library, path);
    for (const auto& [name, directory] : c.files) crafted.Add(name, name + " data", directory);
    crafted.Add("OTHER.TXT", "other");
    const std::string set = WriteSet(crafted, std::string("set-") + c.name + "/CRAFT.001");
    const std::string out = std::string("out-") + c.name;
    const ToolResult r = RunTool({"extract", set, "-o", P(out)});
    EXPECT_EQ(r.status, 1);
    const std::string both = c.files[0].first + " (file 1) and " + c.files[1].first +
                             " (file 2) would both be written as " + c.shown +
                             "; neither is extracted";
    EXPECT_NE(r.err.find(both), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("1 of 3 files extracted"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(Path(out + "/" + c.shown)));
    EXPECT_EQ(ReadFile(Path(out + "/OTHER.TXT")), "other");
  }
}

// A file is written under a temporary name and takes its own only once it
// has passed its checks: a failing file leaves the file of that name as it
// was, and nothing else behind.
TEST_F(LibraryCheckTest, AFileThatFailsItsCheckLeavesTheOldFileAsItWas) {
  Crafted c = Sample();
  c.data[static_cast<size_t>(Plain(c).DataOffset) + 100] ^= 0x40;
  const std::string set = WriteSet(c);
  WriteFile(Path("out/PLAIN.BIN"), "the user's own file");
  const ToolResult r = RunTool({"extract", set, "-o", P("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLAIN.BIN (file 2): CRC error"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Path("out/PLAIN.BIN")), "the user's own file");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("out"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DICT.TXT", "GOOD.TXT", "PLAIN.BIN"}));
}

TEST_F(LibraryCheckTest, ReextractionReplacesReadOnlyFiles) {
  Crafted c;
  c.library.Archive.BaseName = "CRAFT";
  c.Add("RO.TXT", "first");
  c.library.Files[0].Record.Attributes = 0x21;
  const std::string set = WriteSet(c);
  ASSERT_EQ(RunTool({"extract", set, "-o", P("out")}).status, 0);
  ASSERT_EQ(RunTool({"extract", set, "-o", P("out")}).status, 0);
  EXPECT_EQ(ReadFile(Path("out/RO.TXT")), "first");
}

// A stamp that names no time of day (here month 13, which a host calendar
// would roll into January of the next year) is said, and the file keeps the
// time of its extraction; the other files keep their stamps.
TEST_F(LibraryCheckTest, AStampWithNoTimeOfDayIsSaidAndLeavesTheTimeOfExtraction) {
  Crafted c = Sample();
  Plain(c).Date = (14 << 9) | (13 << 5) | 15;
  const std::string set = WriteSet(c);
  const std::time_t before = std::time(nullptr);
  const ToolResult r = RunTool({"extract", set, "-o", P("out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: PLAIN.BIN (file 2): the stamp 1994-13-15 10:20:30 names no time of "
                       "day; the file keeps the time of its extraction"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("GOOD.TXT"), std::string::npos) << r.err;
  struct stat plain {};
  ASSERT_EQ(stat(Path("out/PLAIN.BIN").c_str(), &plain), 0);
  EXPECT_GE(plain.st_mtime, before - 2) << "not a time in 1995";
  struct stat good {};
  ASSERT_EQ(stat(Path("out/GOOD.TXT").c_str(), &good), 0);
  std::tm local{};
  const std::time_t good_time = good.st_mtime;
  ASSERT_NE(localtime_r(&good_time, &local), nullptr);
  EXPECT_EQ(local.tm_year + 1900, 1994);
  EXPECT_EQ(local.tm_mon + 1, 6);
  EXPECT_EQ(local.tm_mday, 15);
}

}  // namespace
}  // namespace tools_test
