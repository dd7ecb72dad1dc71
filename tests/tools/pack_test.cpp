// pack -> verify -> extract round trips, and the layout over media.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "format/catalogue.h"
#include "tools/host_files.h"
#include "tools/library_builder.h"
#include "tools/library_file.h"
#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

// Drives the pack, list, verify and extract commands over small made-up file sets and checks exit
// status, messages and the bytes left on disk. The tests share one path: sources and a manifest go
// into the scratch directory, RunTool packs them into set/DISK1, DISK2 and so on, and the result
// is read back through the tools or the library code. Two fixtures hold a ready three-diskette
// set, one for reading it and one for packing over it. Many sizes follow from one number: a 360K
// medium has 362,496 bytes, or 354 clusters of 1,024, and a DISK.ID file takes one cluster.
struct Input {
  std::string name;
  std::string bytes;
};

// Each of the 3,000 rounds writes a run of byte 0x90 that grows from 1 to 300 and starts again,
// then ABC, up to six Z, one more 0x90 and a zero byte. So runs both shorter and longer than 255
// occur, and lone 0x90 bytes stand beside other data. The result is 475,494 bytes long.
std::string RunsWithEscapeBytes() {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    s += std::string(static_cast<size_t>(i % 300 + 1), static_cast<char>(0x90));
    s += "ABC";
    s += std::string(static_cast<size_t>(i % 7), 'Z');
    s += '\x90';
    // Appended as a char, so the zero byte really goes in; as a string literal it would end the
    // text at once and add nothing.
    s += '\x00';
  }
  return s;
}

// Alternates text, random bytes, one long run and 0x90 data, so the kind of content changes many
// times within one file. A round asks for 130,000 bytes; for 5 MB (5,242,880) that makes 41
// rounds, and resize cuts off the surplus. The seed grows with each round, so rounds differ, yet
// the file is the same on every run.
std::string MixedFile(size_t size) {
  std::string s;
  uint32_t seed = 1;
  while (s.size() < size) {
    s += TextBytes(70000, seed);
    s += RandomBytes(30000, seed + 100);
    s += std::string(20000, static_cast<char>(seed));
    s += RunsWithEscapeBytes().substr(0, 10000);
    ++seed;
  }
  s.resize(size);
  return s;
}

// The order matters: the round trip test puts odd positions (ONE.DAT, RANDOM.BIN, MIXED.BIN) into
// a subdirectory and then names some of the paths by hand. Adding or moving an entry changes those
// paths and the expected count of 6 files. The list is built once and shared by all the method
// cases.
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"EMPTY.DAT", ""},
      {"ONE.DAT", "X"},
      {"RUNS.DAT", RunsWithEscapeBytes()},
      {"RANDOM.BIN", RandomBytes(70000, 7)},
      {"TEXT.TXT", TextBytes(200000, 3)},
      {"MIXED.BIN", MixedFile(5 * 1024 * 1024)},
  };
  return inputs;
}

// A known local time on an even second.
int64_t KnownTime() {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 15 June 1994, 10:20:30. DOS keeps
  // seconds in steps of two, so an odd second could not come back unchanged.
  tm.tm_year = 94;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  // -1 lets mktime work out whether summer time applies; a fixed 0 would move the result by an
  // hour in zones that have it in June.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

// Sets access and modification time alike. A failed ASSERT here ends just this helper; the calling
// test goes on with the failure recorded.
void SetTime(const fs::path& path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If stat fails, the
// zeroed structure gives 0.
int64_t ModificationTime(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<int64_t>(st.st_mtime);
}

// Not a mere query: on success the file now carries the attribute. The value is the four
// characters 0x22 without a closing zero, meaning hidden (0x02) plus archive (0x20). It returns
// false where the file system takes no user attributes.
bool HostKeepsDosAttrib(const fs::path& path) {
  return setxattr(path.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
}

// HostFileAttributes works on an open descriptor. Opening read-only is enough and also works for
// the file set to mode 0444.
uint8_t DosAttributesOf(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  const uint8_t attributes = tools::HostFileAttributes(fd);
  close(fd);
  return attributes;
}

class PackRoundTripTest : public ScratchTest, public testing::WithParamInterface<const char*> {};

// Runs once for each method, which the manifest sets as the default for the product. Content,
// time, directory and DOS attributes all have to survive packing and extracting.
TEST_P(PackRoundTripTest, VerifiesAndExtractsByteIdenticalWithDateAndAttributes) {
  const std::string method = GetParam();
  std::string manifest = "[product]\nname = Round Trip\nbase = TRIP\nmethod = " + method +
                         "\n[directories]\nsub = SUB\\DEEPER\n[files]\n";
  const int64_t when = KnownTime();
  for (size_t i = 0; i < Inputs().size(); ++i) {
    const Input& input = Inputs()[i];
    WriteFile(Path("src/" + input.name), input.bytes);
    // Steps of two seconds give every file its own time and keep each one even: 10:20:30, :32 and
    // so on up to :40.
    SetTime(Path("src/" + input.name), when + static_cast<int64_t>(2 * i));
    manifest += "src/" + input.name + (i % 2 ? " dir=sub" : "") + "\n";
  }
  // Comes after the file is written, since mode 0444 would bar writing. Neither chmod nor the
  // attribute set next changes the modification time.
  chmod(Path("src/ONE.DAT").c_str(), 0444);
  const bool hidden = HostKeepsDosAttrib(Path("src/TEXT.TXT"));
  WriteFile(Path("trip.man"), manifest);

  ToolResult pack = RunTool({"pack", P("trip.man"), "-o", P("set")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  ToolResult verify = RunTool({"verify", P("set/DISK1/TRIP.001")});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("6 files checked, 0 failed"), std::string::npos) << verify.out;
  ToolResult extract = RunTool({"extract", P("set/DISK1/TRIP.001"), "-o", P("out")});
  ASSERT_EQ(extract.status, 0) << extract.err;

  for (size_t i = 0; i < Inputs().size(); ++i) {
    const Input& input = Inputs()[i];
    SCOPED_TRACE(input.name);
    const fs::path extracted = Path(std::string(i % 2 ? "out/SUB/DEEPER/" : "out/") + input.name);
    EXPECT_TRUE(ReadFile(extracted) == input.bytes);
    EXPECT_EQ(ModificationTime(extracted), when + static_cast<int64_t>(2 * i));
  }
  // 0x21 is archive (0x20) plus read-only (0x01), which stems from mode 0444. A file with nothing
  // special set shows 0x20 alone.
  EXPECT_EQ(DosAttributesOf(Path("out/SUB/DEEPER/ONE.DAT")), 0x21);  // read-only kept
  EXPECT_EQ(DosAttributesOf(Path("out/RUNS.DAT")), 0x20);
  // Checked just where the host could store the attribute; elsewhere there was nothing to pack.
  if (hidden) {
    EXPECT_EQ(DosAttributesOf(Path("out/TEXT.TXT")), 0x22);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, PackRoundTripTest,
                         testing::Values("stored", "dictionary", "window", "auto"));

class PackMediaTest : public ScratchTest {
 protected:
  // Three 360K diskettes; B runs from medium 1 into 2, C from 2 into 3.
  void PackThreeDiskettes() {
    // The sizes make the splits: A leaves about 22,000 bytes of diskette 1, less the catalogue and
    // DISK.ID, so B starts there and goes on in 2. The total of 840,000 is more than two diskettes
    // hold, so C runs on into 3.
    WriteFile(Path("src/A.BIN"), RandomBytes(340000, 1));
    WriteFile(Path("src/B.BIN"), RandomBytes(200000, 2));
    WriteFile(Path("src/C.BIN"), RandomBytes(300000, 3));
    std::string manifest = "[product]\nname = Three\nversion = 2\nbase = THREE\n";
    for (int i = 1; i <= 3; ++i) {
      manifest += "[medium]\nname = Disk " + std::to_string(i) +
                  "\ncapacity = 360K\nlabel = THREE" + std::to_string(i) + "\n";
    }
    // The text goes on from the last [medium] section the loop wrote, so the marker belongs to
    // Disk 3 alone.
    manifest +=
        "marker = LAST.TAG\n[files]\nsrc/A.BIN method=stored\nsrc/B.BIN method=stored\n"
        "src/C.BIN method=auto\n";
    WriteFile(Path("three.man"), manifest);
    const ToolResult pack = RunTool({"pack", P("three.man"), "-o", P("set")});
    ASSERT_EQ(pack.status, 0) << pack.err;
    pack_out_ = pack.out;
  }
  // What pack printed, kept so that a test can check the commands it advises.
  std::string pack_out_;
};

TEST_F(PackMediaTest, FileSplitAcrossArchivesTwoAndThreeListsVerifiesAndExtracts) {
  PackThreeDiskettes();
  for (int i = 1; i <= 3; ++i) {
    const fs::path disk = Path("set/DISK" + std::to_string(i));
    const fs::path archive = disk / ("THREE.00" + std::to_string(i));
    ASSERT_TRUE(fs::exists(archive)) << archive;
    // Each diskette's files fit it: the archive and DISK.ID in whole clusters.
    EXPECT_LE(tools::ClusterRounded(fs::file_size(archive), 1024) + 1024, 362496u) << archive;
    // DISK.ID holds three CRLF lines: product name, version and medium name.
    EXPECT_EQ(ReadFile(disk / "DISK.ID"), "Three\r\n2\r\nDisk " + std::to_string(i) + "\r\n");
  }
  EXPECT_TRUE(fs::exists(Path("set/DISK3/LAST.TAG")));
  EXPECT_NE(pack_out_.find("--drive A=" + P("set/DISK2") + ",label=THREE2"), std::string::npos)
      << pack_out_;

  // The installer's own reader gets the catalogue and the placement.
  tools::LibraryFileSet set;
  std::string error;
  // Just the path of archive 1 is given; the other two have to be found from it.
  ASSERT_TRUE(tools::OpenLibrary(P("set/DISK1/THREE.001"), set, error)) << error;
  const auto& files = set.catalogue.Files;
  // An ASSERT, because the checks below index up to files[2].
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(set.catalogue.Media.size(), 3u);
  EXPECT_EQ(set.catalogue.Media[2].Record.MarkerFile, "LAST.TAG");
  EXPECT_EQ(files[1].Record.ArchiveNumber, 1);
  // C starts in archive 2 and DataOffset counts from the start of that archive. Its first part is
  // size 2 minus the offset and its second part is the whole of archive 3, so offset plus stored
  // size must equal both sizes together.
  EXPECT_EQ(files[2].Record.ArchiveNumber, 2);
  EXPECT_EQ(files[2].Record.MediaNumber, 2);
  // Archive 2 is full to its end where C goes on into archive 3.
  EXPECT_EQ(files[2].Record.DataOffset + files[2].Record.StoredSize,
            static_cast<int32_t>(fs::file_size(Path("set/DISK2/THREE.002")) +
                                 fs::file_size(Path("set/DISK3/THREE.003"))));
  const tools::FileDecodeResult c = tools::DecodeLibraryFile(set, files[2], nullptr);
  EXPECT_TRUE(c.ok) << c.problem;
  // The extra parentheses are needed: without them the macro would take the comma inside the
  // braces as a separator between arguments.
  EXPECT_EQ(c.archives, (std::vector<int>{2, 3}));

  const ToolResult list = RunTool({"list", P("set/DISK1/THREE.001")});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("C.BIN"), std::string::npos);
  EXPECT_NE(list.out.find("Disk 3  label THREE3  marker LAST.TAG"), std::string::npos) << list.out;
  EXPECT_EQ(RunTool({"verify", P("set/DISK1/THREE.001")}).status, 0);
  ASSERT_EQ(RunTool({"extract", P("set/DISK1/THREE.001"), "-o", P("out")}).status, 0);
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) {
    EXPECT_TRUE(ReadFile(Path(std::string("out/") + name)) ==
                ReadFile(Path(std::string("src/") + name)))
        << name;
  }
}

// A later archive holds no catalogue: the commands name archive 1.
TEST_F(PackMediaTest, ALaterArchiveNamesTheFirst) {
  PackThreeDiskettes();
  for (const char* command : {"list", "verify", "extract"}) {
    SCOPED_TRACE(command);
    // extract is given no -o here, and the message about the archive is still the one expected.
    const ToolResult r = RunTool({command, P("set/DISK2/THREE.002")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(P("set/DISK2/THREE.002") +
                         ": archive 2 of a set holds data only; the catalogue is in archive 1: "
                         "use " +
                         P("set/DISK1/THREE.001")),
              std::string::npos)
        << r.err;
  }
  // With no archive 1 to be found beside it, the message can give just the name THREE.001, worked
  // out from THREE.003, and no path.
  fs::create_directories(Path("alone"));
  fs::copy_file(Path("set/DISK3/THREE.003"), Path("alone/THREE.003"));
  const ToolResult r = RunTool({"list", P("alone/THREE.003")});
  EXPECT_NE(r.err.find("archive 3 of a set holds data only; the catalogue is in THREE.001 on the "
                       "set's first medium"),
            std::string::npos)
      << r.err;
}

// Just the archives are copied, without DISK.ID or marker, so reading must depend on neither, nor
// on the DISK1 to DISK3 directories.
TEST_F(PackMediaTest, SetCopiedIntoOneDirectoryReadsToo) {
  PackThreeDiskettes();
  fs::create_directories(Path("flat"));
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "THREE.00" + std::to_string(i);
    fs::copy_file(Path("set/DISK" + std::to_string(i) + "/" + name), Path("flat/" + name));
  }
  EXPECT_EQ(RunTool({"verify", P("flat/THREE.001")}).status, 0);
}

// count = auto: as many media as the files need, each named with its
// number, the reserve on the first alone.
TEST_F(ScratchTest, CountAutoMakesTheMediaTheFilesNeed) {
  // 900,000 bytes are more than two media hold (724,992) and, even with the reserve, less than
  // three, so auto must stop at exactly three.
  for (int i = 1; i <= 3; ++i)
    WriteFile(Path("src/F" + std::to_string(i) + ".BIN"), RandomBytes(300000, i));
  WriteFile(Path("a.man"),
            "[product]\nname = Auto\nbase = AUTO\n[medium]\nname = Auto Disk #\n"
            "capacity = 360K\nlabel = AUTO#\nreserve = 20000\ncount = auto\n"
            "[files]\nsrc/*.BIN method=stored\n");
  const ToolResult pack = RunTool({"pack", P("a.man"), "-o", P("set")});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_TRUE(fs::exists(Path("set/DISK3/AUTO.003"))) << pack.out;
  EXPECT_FALSE(fs::exists(Path("set/DISK4"))) << pack.out;
  // The manifest has no version, so the second line is there but empty.
  EXPECT_EQ(ReadFile(Path("set/DISK3/DISK.ID")), "Auto\r\n\r\nAuto Disk 3\r\n");
  EXPECT_LE(tools::ClusterRounded(fs::file_size(Path("set/DISK1/AUTO.001")), 1024) + 1024 + 20000,
            362496u);
  // DISK.ID leaves at most 361,472 bytes for an archive, and the bound of 360,448 is one cluster
  // below that. Had the reserve counted here too, the most would be 341,472 and the check would
  // fail.
  EXPECT_GT(fs::file_size(Path("set/DISK2/AUTO.002")), 362496u - 2048);  // no reserve there
  const ToolResult list = RunTool({"list", P("set/DISK1/AUTO.001")});
  EXPECT_NE(list.out.find("Auto Disk 3  label AUTO3"), std::string::npos) << list.out;
  EXPECT_EQ(RunTool({"verify", P("set/DISK1/AUTO.001")}).status, 0);

  // Without a capacity, one medium holds everything.
  WriteFile(Path("one.man"),
            "[medium]\nname = Only\ncount = auto\n[files]\nsrc/*.BIN method=stored\n");
  ASSERT_EQ(RunTool({"pack", P("one.man"), "-o", P("one")}).status, 0);
  EXPECT_FALSE(fs::exists(Path("one/DISK2")));
  // Without a product section the first two lines are empty. The medium name has no # to replace,
  // so the number is added at the end: Only becomes Only 1.
  EXPECT_EQ(ReadFile(Path("one/DISK1/DISK.ID")), "\r\n\r\nOnly 1\r\n");
}

TEST_F(ScratchTest, CountAutoStopsAtTheLargestSet) {
  // 27 MB is 28,311,552 bytes, while 255 media of 100,000 bytes have 25,500,000, so the set cannot
  // fit even at its largest.
  WriteFile(Path("src/HUGE.BIN"), RandomBytes(size_t{27} << 20, 5));
  WriteFile(Path("a.man"),
            "[medium]\nname = D#\ncapacity = 100000\ncount = auto\n"
            "[files]\nsrc/HUGE.BIN method=stored\n");
  const ToolResult r = RunTool({"pack", P("a.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the files do not fit the 255 media of the manifest: "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(255 media are the most a set has; use a larger capacity)"),
            std::string::npos)
      << r.err;
  // The refusal comes before any directory is made.
  EXPECT_FALSE(fs::exists(Path("set/DISK1")));
}

TEST_F(ScratchTest, PackRefusesAMediumTooSmallForTheCatalogue) {
  WriteFile(Path("src/A.TXT"), "data");
  // The four bytes of data would fit easily; the catalogue is what the 1,024 bytes cannot take.
  WriteFile(Path("small.man"), "[medium]\nname = Tiny\ncapacity = 1024\n[files]\nsrc/A.TXT\n");
  const ToolResult r = RunTool({"pack", P("small.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("medium 1 (Tiny) is too small for the catalogue"), std::string::npos)
      << r.err;
}

TEST_F(ScratchTest, PackSaysHowMuchDoesNotFit) {
  WriteFile(Path("src/BIG.BIN"), RandomBytes(400000, 9));
  // One medium and no count = auto: 400,000 stored bytes have no second medium to run on into.
  WriteFile(Path("big.man"),
            "[medium]\nname = One\ncapacity = 360K\n[files]\nsrc/BIG.BIN method=stored\n");
  const ToolResult r = RunTool({"pack", P("big.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("do not fit the 1 media"), std::string::npos) << r.err;
}

TEST_F(ScratchTest, PackReportsManifestAndSourceProblemsWithStatusOne) {
  // src/A.TXT is not written in this test, yet the complaint is about the name: the manifest is
  // checked before its sources are opened.
  WriteFile(Path("bad.man"), "[files]\nsrc/A.TXT name=a-long-name.txt\n");
  ToolResult r = RunTool({"pack", P("bad.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.man:2: 'a-long-name.txt' does not fit a DOS 8.3 file name"),
            std::string::npos)
      << r.err;
  WriteFile(Path("missing.man"), "[files]\nsrc/NOFILE.TXT\n");
  r = RunTool({"pack", P("missing.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.man:2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("NOFILE.TXT: cannot be read"), std::string::npos) << r.err;
}

TEST_F(ScratchTest, ReservedRoomAndDiskIdCountAgainstTheFirstMedium) {
  WriteFile(Path("src/A.BIN"), RandomBytes(300000, 4));
  WriteFile(Path("r.man"),
            "[medium]\nname = D1\ncapacity = 360K\nreserve = 100000\n[medium]\nname = D2\n"
            "capacity = 360K\n[files]\nsrc/A.BIN method=stored\n");
  ASSERT_EQ(RunTool({"pack", P("r.man"), "-o", P("set")}).status, 0);
  // The manifest gives no base name, so the archive takes R from r.man.
  const uint64_t first = fs::file_size(Path("set/DISK1/R.001"));
  EXPECT_LE(tools::ClusterRounded(first, 1024) + 1024 + 100000, 362496u);
  // Reserve and DISK.ID leave 261,472 bytes on D1. An archive above 250,000 shows that the file
  // was split to fill that room and not moved whole to D2.
  EXPECT_GT(first, 250000u);
  EXPECT_EQ(RunTool({"verify", P("set/DISK1/R.001")}).status, 0);
}

// A marker file that has the name of another file of its medium, of an
// archive of the set or of an input would empty that file: pack refuses it
// before it writes anything, and the file keeps its bytes.
TEST_F(ScratchTest, PackRefusesAMarkerThatNamesAnotherFile) {
  struct Case {
    const char* marker;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"SET.001", "the marker file SET.001 of medium 1 has the name of archive SET.001 of the set"},
      {"set.002", "the marker file SET.002 of medium 1 has the name of archive SET.002 of the set"},
      {"DISK.ID", "the marker file DISK.ID of medium 1 has the name of the medium's DISK.ID file"},
      {"NOTES.TXT", "out/DISK1/NOTES.TXT: is the source on line 12 of"},
      {"M.MAN", "out/DISK1/M.MAN: is the manifest; it cannot also be written as a marker file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    // Starts each case in a fresh scratch directory, so nothing written for one marker can affect
    // the next. The test framework still calls TearDown once more at the end.
    TearDown();
    SetUp();
    // The notes and the manifest lie in out/DISK1, where medium 1 is written, so a marker of the
    // same name would land right on them.
    WriteFile(Path("out/DISK1/NOTES.TXT"), "the user's notes");
    WriteFile(Path("src/BIG.BIN"), RandomBytes(400000, 1));  // on two media
    // Sources are looked up from the directory of the manifest, so NOTES.TXT needs no path, while
    // BIG.BIN lies elsewhere and is given in full, quoted.
    const std::string manifest =
        "[product]\nname = Set\nbase = SET\n[medium]\nname = One\ncapacity = 360K\nmarker = " +
        std::string(c.marker) + "\n[medium]\nname = Two\n[files]\n\"" + P("src/BIG.BIN") +
        "\" method=stored\nNOTES.TXT\n";
    WriteFile(Path("out/DISK1/M.MAN"), manifest);
    const std::string before = ReadFile(Path("out/DISK1/M.MAN"));
    const ToolResult r = RunTool({"pack", P("out/DISK1/M.MAN"), "-o", P("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("out/DISK1/NOTES.TXT")), "the user's notes");
    EXPECT_EQ(ReadFile(Path("out/DISK1/M.MAN")), before);
    EXPECT_FALSE(fs::exists(Path("out/DISK1/SET.001")));
  }
}

TEST_F(ScratchTest, AnExistingFileNamedAsTheMarkerIsLeftAsItIs) {
  WriteFile(Path("src/A.TXT"), "data");
  WriteFile(Path("m.man"), "[medium]\nname = One\nmarker = TAG.TXT\n[files]\nsrc/A.TXT\n");
  // A marker file by itself does not count as an earlier set, so this pack succeeds without
  // --force.
  WriteFile(Path("set/DISK1/TAG.TXT"), "kept");
  ASSERT_EQ(RunTool({"pack", P("m.man"), "-o", P("set")}).status, 0);
  EXPECT_EQ(ReadFile(Path("set/DISK1/TAG.TXT")), "kept");
}

class PackRepackTest : public ScratchTest {
 protected:
  // A set of three 360K diskettes in set/.
  void PackThree() {
    // 980,000 stored or nearly incompressible bytes are more than two diskettes hold and fit on
    // three.
    WriteFile(Path("src/A.BIN"), RandomBytes(340000, 1));
    WriteFile(Path("src/B.BIN"), RandomBytes(340000, 2));
    WriteFile(Path("src/C.BIN"), RandomBytes(300000, 3));
    WriteFile(Path("r.man"), Manifest(3, "src/A.BIN\nsrc/B.BIN\nsrc/C.BIN\n"));
    ASSERT_EQ(RunTool({"pack", P("r.man"), "-o", P("set")}).status, 0);
    ASSERT_TRUE(fs::exists(Path("set/DISK3/R.003")));
    // Archive i ends up in before_[i - 1]; the tests compare against these bytes after later
    // packs.
    for (int i = 1; i <= 3; ++i) before_.push_back(Archive(i));
  }
  // Each entry in files must end with its own newline. The manifest sets no base, so the archives
  // are called R after r.man.
  static std::string Manifest(int media, const std::string& files) {
    std::string text = "[product]\nname = Repack\n";
    for (int i = 1; i <= media; ++i) {
      text += "[medium]\nname = Disk " + std::to_string(i) + "\ncapacity = 360K\n";
    }
    return text + "[files]\n" + files;
  }
  // Reads the bytes as they are on disk now. The fixed R.00 prefix limits i to one digit.
  std::string Archive(int i) const {
    return ReadFile(Path("set/DISK" + std::to_string(i) + "/R.00" + std::to_string(i)));
  }
  // Names in set/ and below that are not archives, DISK.ID or directories.
  std::vector<std::string> Strays() const {
    std::vector<std::string> strays;
    for (auto it = fs::recursive_directory_iterator(Path("set"));
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      // rfind with position 0 tests for a prefix, so R.001 to R.009 pass. A temporary file left by
      // pack would be listed here.
      if (!it->is_directory() && name != "DISK.ID" && name.rfind("R.00", 0) != 0) {
        strays.push_back(it->path().string());
      }
    }
    return strays;
  }
  std::vector<std::string> before_;
};

// A pack that fails part of the way leaves the earlier set as it was: the
// new archives wait under temporary names until all of them are whole.
TEST_F(PackRepackTest, APackThatFailsLeavesTheEarlierSetWhole) {
  PackThree();
  WriteFile(Path("src/D.BIN"), RandomBytes(300000, 4));
  WriteFile(Path("set/DISK4"), "a file where the fourth medium's directory goes");
  // D.BIN goes first, so every archive of the new set would differ from the old one. The total of
  // 1,280,000 bytes is more than three diskettes hold, so DISK4 is needed, where a plain file
  // stands in the way.
  WriteFile(Path("r.man"), Manifest(4, "src/D.BIN\nsrc/A.BIN\nsrc/B.BIN\nsrc/C.BIN\n"));
  const ToolResult r = RunTool({"pack", P("r.man"), "-o", P("set"), "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("DISK4: cannot be created"), std::string::npos) << r.err;
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Archive(i) == before_[i - 1]) << i;
  // The blocking file itself is the one stray expected; anything more would be a temporary file
  // left behind.
  EXPECT_EQ(Strays(), std::vector<std::string>{P("set/DISK4")});
  EXPECT_EQ(RunTool({"verify", P("set/DISK1/R.001")}).status, 0);
}

// A set packed where an earlier one lies is refused, with nothing written,
// unless --force: then the earlier set's archives and DISK.ID files go (a
// shorter set leaves no old last archive to be taken for part of it), and
// every other file stays.
TEST_F(PackRepackTest, AnEarlierSetIsReplacedOnlyWithForceAndOnlyItsOwnFiles) {
  PackThree();
  WriteFile(Path("set/DISK1/SETUP.EXE"), "the vendor's installer");
  WriteFile(Path("set/DISK3/README.TXT"), "the vendor's notes");
  // Counts as part of an earlier set through its place and number, although its base name is OLD.
  // R.001 in NOTES has a fitting name but lies in no DISK directory, so it stays.
  WriteFile(Path("set/DISK2/OLD.002"), "archive 2 of a set with another base name");
  WriteFile(Path("set/NOTES/R.001"), "not a medium directory");
  WriteFile(Path("r.man"), Manifest(2, "src/A.BIN\nsrc/B.BIN\n"));
  const ToolResult r = RunTool({"pack", P("r.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  // Seven files in all: three archives, three DISK.ID and OLD.002. One is named and the other 6
  // are counted.
  EXPECT_NE(r.err.find(P("set") + ": holds an earlier set (" + P("set/DISK1/R.001") +
                       " and 6 more files of it); pack writes a set over it only when given "
                       "--force"),
            std::string::npos)
      << r.err;
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Archive(i) == before_[i - 1]) << i;

  const ToolResult forced = RunTool({"pack", P("r.man"), "-o", P("set"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(RunTool({"verify", P("set/DISK1/R.001")}).status, 0);
  EXPECT_FALSE(fs::exists(Path("set/DISK3/R.003")));
  EXPECT_FALSE(fs::exists(Path("set/DISK3/DISK.ID")));
  EXPECT_FALSE(fs::exists(Path("set/DISK2/OLD.002")));
  EXPECT_EQ(ReadFile(Path("set/DISK1/SETUP.EXE")), "the vendor's installer");
  EXPECT_EQ(ReadFile(Path("set/DISK3/README.TXT")), "the vendor's notes");
  EXPECT_EQ(ReadFile(Path("set/NOTES/R.001")), "not a medium directory");

  // A medium directory that only held the set's files goes with them.
  fs::remove(Path("set/DISK3/README.TXT"));
  // Packs three diskettes again so that DISK3 holds nothing but files of the set; the pack for one
  // diskette must then remove DISK2 and DISK3 whole.
  WriteFile(Path("r.man"), Manifest(3, "src/A.BIN\nsrc/B.BIN\nsrc/C.BIN\n"));
  ASSERT_EQ(RunTool({"pack", P("r.man"), "-o", P("set"), "--force"}).status, 0);
  WriteFile(Path("r.man"), Manifest(1, "src/A.BIN\n"));
  ASSERT_EQ(RunTool({"pack", P("r.man"), "-o", P("set"), "--force"}).status, 0);
  EXPECT_FALSE(fs::exists(Path("set/DISK3")));
  EXPECT_FALSE(fs::exists(Path("set/DISK2")));
  EXPECT_TRUE(fs::exists(Path("set/DISK1/R.001")));
}

// --force never removes an input: a source kept where the earlier set's
// archive lies stops the pack before it writes.
TEST_F(PackRepackTest, ForceRemovesNoInput) {
  PackThree();
  // The new set has two media, so --force would delete R.003 as a leftover, but here it is also a
  // source.
  WriteFile(Path("r.man"), Manifest(2, "src/A.BIN\nset/DISK3/R.003 name=DATA.BIN\n"));
  const ToolResult r = RunTool({"pack", P("r.man"), "-o", P("set"), "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(P("set/DISK3/R.003") + ": is the source on line "), std::string::npos)
      << r.err;
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Archive(i) == before_[i - 1]) << i;
}

// Every file the tool reads must be a regular file: a FIFO would block for
// ever, a device read for ever or as empty, a directory as nothing. Each is
// refused by name, through the program (with a guard so a hang fails).
TEST_F(ScratchTest, InputsThatAreNoRegularFilesAreRefusedByName) {
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  fs::create_directories(Path("dir"));
  WriteFile(Path("src/A.TXT"), "a");
  // Writes m-fifo.man, m-zero.man and m-dir.man, each naming one odd source. /dev/zero contains
  // slashes, so its manifest gets a short name. name=X.DAT gives every entry a valid DOS name,
  // leaving the kind of file as the one fault.
  for (const char* source : {"fifo", "/dev/zero", "dir"}) {
    WriteFile(
        Path(std::string("m-") + (source[0] == '/' ? "zero" : source) + ".man"),
        std::string("[files]\n\"") + (source[0] == '/' ? source : P(source)) + "\" name=X.DAT\n");
  }
  WriteFile(Path("SETUP.INF"), "EndScript\r\n");
  struct Case {
    std::string args;
    std::string message;
  };
  // Covers each way in: a source, the manifest, an archive to list, verify or extract, an
  // installer and a script. An archive cannot be opened, the others cannot be read, as the
  // commands word it.
  const std::vector<Case> cases = {
      {"pack " + P("m-fifo.man") + " -o " + P("o"),
       P("fifo") + ": cannot be read (a FIFO, not a regular file)"},
      {"pack " + P("m-zero.man") + " -o " + P("o"),
       "/dev/zero: cannot be read (a device, not a regular file)"},
      {"pack " + P("m-dir.man") + " -o " + P("o"),
       P("dir") + ": cannot be read (a directory, not a regular file)"},
      {"pack " + P("fifo") + " -o " + P("o"),
       P("fifo") + ": cannot be read (a FIFO, not a regular file)"},
      {"pack /dev/zero -o " + P("o"), "/dev/zero: cannot be read (a device, not a regular file)"},
      {"pack " + P("dir") + " -o " + P("o"),
       P("dir") + ": cannot be read (a directory, not a regular file)"},
      {"list " + P("fifo"), P("fifo") + ": cannot be opened (a FIFO, not a regular file)"},
      {"verify /dev/zero", "/dev/zero: cannot be opened (a device, not a regular file)"},
      {"extract " + P("dir") + " -o " + P("o"),
       P("dir") + ": cannot be opened (a directory, not a regular file)"},
      {"bundle --installer " + P("fifo") + " --script " + P("SETUP.INF") + " -o " + P("o.exe"),
       P("fifo") + ": cannot be read (a FIFO, not a regular file)"},
      {"bundle --installer " + std::string(VANTIDOR_BINARY) + " --script /dev/zero -o " +
           P("o.exe"),
       "/dev/zero: cannot be read (a device, not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    // timeout ends a hanging command with status 124, which fails the check for 1. The program run
    // here is the build tool; VANTIDOR_BINARY above is the installer it is given to bundle.
    const std::string command =
        "timeout 60 " + std::string(VANTIDOR_BUILD_BINARY) + " " + c.args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

// Bytes this process has read so far (all threads).
int64_t BytesReadByThisProcess() {
  // The file consists of pairs such as rchar: 1234, read one by one until rchar turns up. Where it
  // does not exist the first read fails and the result is -1. rchar also counts bytes that came
  // from the page cache.
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// A source over 2 GB is refused from its size, before a byte of it is read.
TEST_F(ScratchTest, ASourceTooLargeIsRefusedBeforeItIsRead) {
  const int fd = open(P("HUGE.BIN").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 3 GB is 3,221,225,472 bytes, well over the limit of 2 GB (2,147,483,648).
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);  // sparse: no disk space
  close(fd);
  WriteFile(Path("huge.man"), "[files]\nHUGE.BIN method=stored\n");
  // Taken after the setup, so that just the pack is measured. The measure needs RunTool to work
  // within this process, since reads of a running child do not count here.
  const int64_t before = BytesReadByThisProcess();
  if (before < 0) GTEST_SKIP() << "no /proc/self/io";
  const ToolResult r = RunTool({"pack", P("huge.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("HUGE.BIN: larger than a library file can be (2 GB)"), std::string::npos)
      << r.err;
  // The 1 MB allowance covers the manifest and other small reads; reading even a small part of the
  // source would exceed it.
  EXPECT_LT(BytesReadByThisProcess() - before, int64_t{1} << 20);
}

TEST_F(ScratchTest, ManifestAndScriptLengthsAreBounded) {
  WriteFile(Path("src/A.TXT"), "a");
  // The line has 9,015 characters. Its name is no valid 8.3 name either, but the length is what
  // gets reported.
  WriteFile(Path("long.man"), "[files]\nsrc/A.TXT name=" + std::string(9000, 'A') + "\n");
  ToolResult r = RunTool({"pack", P("long.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("long.man:2: the line is longer than 8192 characters"), std::string::npos)
      << r.err;
  const int fd = open(P("big.man").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 70 MB is 71,680 KB, just above the limit of 65,536 KB; the file is sparse and takes no room.
  ASSERT_EQ(ftruncate(fd, off_t{70} << 20), 0);
  close(fd);
  r = RunTool({"pack", P("big.man"), "-o", P("set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.man: is 71,680 KB; a manifest is at most 65,536 KB"), std::string::npos)
      << r.err;
  // 2 << 20 is 2,097,152 bytes, or 2,048 KB, twice what a script may have.
  WriteFile(Path("BIG.INF"), std::string(2 << 20, ';'));
  r = RunTool(
      {"bundle", "--installer", VANTIDOR_BINARY, "--script", P("BIG.INF"), "-o", P("O.EXE")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("BIG.INF: is 2,048 KB; a script is at most 1,024 KB"), std::string::npos)
      << r.err;
}

// An exception in a helper thread (out of memory while packing, say) ends
// up in the calling thread, where the tool turns it into its message.
TEST(ForEachOnCoresTest, AnExceptionInAnyThreadIsRethrownToTheCaller) {
  // Atomic because the calls may run on several threads at once.
  std::atomic<int> done{0};
  EXPECT_THROW(tools::ForEachOnCores(64,
                                     [&](size_t i) {
                                       if (i == 40) throw std::bad_alloc();
                                       ++done;
                                     }),
               std::bad_alloc);
  // Index 40 throws before it counts, so 63 is the most that can be reached; how many of the
  // others run is left open.
  EXPECT_LT(done.load(), 64);
  std::vector<int> seen(100, 0);
  // Each index writes an element of its own, so no lock is needed. It also shows that a call after
  // a failed one still visits every index.
  tools::ForEachOnCores(100, [&](size_t i) { seen[i] = 1; });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 100);
}

// Reserve and DISK.ID are weighed against what is left, so no reserve, even
// the largest number a manifest can hold, wraps round into room to spare.
TEST_F(ScratchTest, AReserveLargerThanTheMediumLeavesNoRoom) {
  WriteFile(Path("src/A.TXT"), "data");
  // The first value takes the medium exactly. The others lie just below 2^64: adding the 1,024
  // bytes of DISK.ID to 18446744073709551000 in 64 bits would wrap round to 408 and look like
  // plenty of room.
  for (const char* reserve : {"362496", "18446744073709551000", "18446744073709551615"}) {
    SCOPED_TRACE(reserve);
    // Without DISK.ID the reserve alone must use up the medium, so 362,496 is tested right at the
    // edge, where nothing is left.
    for (const char* disk_id : {"no", "yes"}) {
      WriteFile(Path("r.man"), std::string("[product]\ndisk-id = ") + disk_id +
                                   "\n[medium]\nname = D1\ncapacity = 360K\nreserve = " + reserve +
                                   "\n[files]\nsrc/A.TXT\n");
      const ToolResult r = RunTool({"pack", P("r.man"), "-o", P("set")});
      EXPECT_EQ(r.status, 1) << disk_id;
      EXPECT_NE(r.err.find("medium 1 (D1) is too small: its DISK.ID and reserve take all of its "
                           "362,496 bytes"),
                std::string::npos)
          << r.err;
    }
  }
}

}  // namespace
}  // namespace tools_test
