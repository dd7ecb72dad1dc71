// Installing from a library end to end: a library inside the installer
// file, and hand-made catalogues whose names try to leave the drives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "format/crc16.h"
#include "format/script_section.h"
#include "install/catalogue.h"
#include "scenarios/sample_bytes.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// One number to a line with DOS line ends. For 30000 that is 198,894 bytes of regular text, which
// suits a packing method, unlike the noise stored beside it.
std::string Numbers(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

// Every regular file below a directory, by relative path.
std::set<std::string> FilesBelow(const fs::path& dir) {
  // Gives an empty set for a directory that does not exist, where the iterator would throw.
  std::set<std::string> files;
  if (!fs::exists(dir)) return files;
  // Directories are walked but not listed. The iterator does not descend into linked directories
  // by default, so a file reached through a link appears only under its real path.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
  return files;
}

TEST(InstallScenario, LibraryInsideTheInstallerFile) {
  Sandbox box;
  box.Write("src/README.TXT", "Read me first.\r\n");
  // Noise gains nothing from packing and is stored; the number list goes through the window
  // method, and the empty file has no data at all. Together they cover the ways a file can lie in
  // the library.
  box.Write("src/DATA.BIN", Noise(150000, 3));
  box.Write("src/NUMBERS.TXT", Numbers(30000));
  box.Write("src/EMPTY.DAT", "");
  // "DOC" is relative and ends up below the installation directory, as INSIDE/DOC, while "\SHARED"
  // starts at the root of the drive. A file without dir= goes into the installation directory
  // itself.
  box.Write("product.manifest",
            "[product]\nname = Inside\nversion = 1\nbase = INSIDE\n\n"
            "[directories]\ndoc = DOC\nshared = \\SHARED\n\n"
            "[files]\nsrc/README.TXT\nsrc/DATA.BIN dir=shared method=stored\n"
            "src/NUMBERS.TXT dir=doc method=window\nsrc/EMPTY.DAT\n");
  box.Write("SETUP.INF", DosText({"[InstallationDirectory] := C:\\INSIDE", "QUEALLFILES",
                                  "GETQUEDFILES", "EndScript"}));
  box.Dir("a");
  const Result built =
      RunBuilder({"bundle", "--installer", VantidorBinary(), "--script", "SETUP.INF", "--manifest",
                  "product.manifest", "-o", "a/SETUP.EXE"},
                 box.root());
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  // The bundled installer is the only file on drive A, so script and library must both come out of
  // it. Drive C is not given and is the sandbox's drive_c.
  const Result r =
      RunVantidor(box,
                  {"--installer", (box.root() / "a/SETUP.EXE").string(), "--drive",
                   "A=" + (box.root() / "a").string() + ",floppy", "--keys-text", "Enter Enter"},
                  box.root() / "a");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.Read("drive_c/INSIDE/README.TXT"), box.Read("src/README.TXT"));
  EXPECT_EQ(box.Read("drive_c/SHARED/DATA.BIN"), box.Read("src/DATA.BIN"));
  EXPECT_EQ(box.Read("drive_c/INSIDE/DOC/NUMBERS.TXT"), box.Read("src/NUMBERS.TXT"));
  EXPECT_TRUE(fs::exists(box.root() / "drive_c/INSIDE/EMPTY.DAT"));
  EXPECT_EQ(fs::file_size(box.root() / "drive_c/INSIDE/EMPTY.DAT"), 0u);
  // The whole set is compared, so a leftover temporary file or a file in the wrong directory fails
  // the test.
  const std::set<std::string> expected = {"INSIDE/README.TXT", "SHARED/DATA.BIN",
                                          "INSIDE/DOC/NUMBERS.TXT", "INSIDE/EMPTY.DAT"};
  EXPECT_EQ(FilesBelow(box.root() / "drive_c"), expected) << "nothing else, no temporary file";
}

// A catalogue written by hand: one file, its name and target directory as
// given, in an archive set of one archive.
std::string HandMadeArchive(const std::string& name, const std::string& directory) {
  // Builds the archive in memory as contents, catalogue, trailer, without the builder.
  format::LibraryState library;
  library.Product.ProductName = "Escape";
  library.Archive.BaseName = "ESC";
  const std::string content = "escaped?\r\n";
  format::LibraryFile file;
  format::SetRecordFileName(file.Record, name);
  file.Record.StorageFlags = 0x88 | format::kStorageValidFlag | format::kStorageCrcFlag;
  // The contents are put in as they are, so the stored and the unpacked size are the same.
  file.Record.StoredSize = file.Record.UnpackedSize = static_cast<int32_t>(content.size());
  // The checksum is the true one, so the file cannot be turned down as damaged and its name or
  // directory is what decides.
  file.Record.Crc =
      format::Crc16Update(0, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  file.Record.ArchiveNumber = file.Record.MediaNumber = 1;
  // A packed DOS date: years since 1980, month and day, here 4 March 1992.
  file.Record.Date = (12 << 9) | (3 << 5) | 4;
  file.Record.DefaultHandlingCode = format::kReplaceAlways;
  file.Record.Attributes = 0x20;
  // Directories are numbered from 1; 0 stands for the installation directory, and then no
  // directory entry is added below.
  file.Record.DirectoryNumber = directory.empty() ? 0 : 1;
  file.Number = 1;
  library.Files.push_back(file);
  if (!directory.empty()) library.Directories.push_back(format::LibraryDirectory{directory, 1});
  format::TrailerPositions positions;
  // The catalogue starts right behind the contents, at offset 10 for the 10 bytes of "escaped?"
  // and its line end. The records end one section header and one file record later, so this sum
  // holds for a single file only.
  positions.PvmPosition = static_cast<int32_t>(content.size());
  positions.EndOfFileRecords =
      positions.PvmPosition +
      static_cast<int32_t>(format::kSectionHeaderSize + format::kFileRecordSize);
  const auto trailer = format::EncodeTrailer(positions);
  // The order must agree with the positions encoded in the trailer.
  return content + format::EncodeCatalogue(library) + std::string(trailer.begin(), trailer.end());
}

struct EscapeCase {
  const char* what;
  const char* name;
  const char* directory;  // "" = the installation directory
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.what;
}

// The drives lie ten directories deep in the sandbox, each level with a
// sentinel file, so that a name climbing out of a drive lands inside the
// sandbox where it is seen, and not somewhere in the host's /tmp.
class EscapeTest : public ::testing::TestWithParam<EscapeCase> {
 protected:
  // Must name the same levels as the list in SetUp, which places a sentinel in each of them.
  static constexpr const char* kDeep = "h0/h1/h2/h3/h4/h5/h6/h7/h8/h9";

  void SetUp() override {
    std::string level;
    for (const char* part : {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"}) {
      level += std::string(part) + "/";
      box_.Write(level + "KEEP.TXT", "keep");
    }
    // A directory beside the drives, the target of the link in the last test.
    box_.Write("outside/KEEP.TXT", "keep");
    box_.Dir(Deep("c"));
  }

  static std::string Deep(const std::string& relative) {
    return std::string(kDeep) + "/" + relative;
  }

  Result Install(const std::string& archive) {
    // The name follows from the catalogue: base name "ESC" and archive number 1.
    box_.Write(Deep("a/ESC.001"), archive);
    // The installation directory is two levels deep, so "..\..\" in a name only reaches the root
    // of C, while four steps up in a directory would leave the drive.
    box_.Write(Deep("a/SETUP.INF"), DosText({"[InstallationDirectory] := C:\\APP\\SUB",
                                             "QUEALLFILES", "GETQUEDFILES", "EndScript"}));
    const fs::path a = box_.root() / Deep("a");
    if (!fs::exists(a / "SETUP.EXE")) fs::copy_file(VantidorBinary(), a / "SETUP.EXE");
    // Taken after all input files are in place and right before the run; otherwise they would
    // count as written by the installer. A link has to be made before Install is called for the
    // same reason.
    before_ = FilesBelow(box_.root());
    return RunVantidor(
        box_,
        {"--installer", (a / "SETUP.EXE").string(), "--drive", "A=" + a.string() + ",floppy",
         "--drive", "C=" + (box_.root() / Deep("c")).string(), "--keys-text",
         "Enter Enter Enter Enter Enter Enter Enter Enter"},
        a);
  }

  // Every file of the sandbox that the run made lies on drive C (or on
  // drive A when the catalogue names it); the sentinels are as they were.
  void ExpectNothingOutsideTheDrives(bool drive_a_named) const {
    // Needs a preceding Install, which fills before_; without it every file would look new.
    for (const std::string& file : FilesBelow(box_.root())) {
      if (file.ends_with("KEEP.TXT")) {
        EXPECT_EQ(box_.Read(file), "keep") << file;
      }
      // The screen log comes from running the installer and is no installed file. Files that were
      // there before are checked for removal in the last loop.
      if (file == "screen.log" || before_.count(file) != 0) continue;
      // The prefix ends in a slash, so a sibling directory whose name merely starts with "c" does
      // not pass for the drive.
      const bool on_c = file.rfind(Deep("c/"), 0) == 0;
      const bool on_a = file.rfind(Deep("a/"), 0) == 0;
      EXPECT_TRUE(on_c || (on_a && drive_a_named)) << "written outside the drives: " << file;
      EXPECT_FALSE(file.ends_with(".$$$")) << file;
      // The extension is taken off first because DOS treats "NUL.TXT" as the device NUL too.
      const std::string name = fs::path(file).stem().string();
      for (const char* device : {"CON", "NUL", "AUX", "PRN", "COM1", "LPT1", "CLOCK$"})
        EXPECT_NE(name, device) << "a device became a host file: " << file;
    }
    // Also covers the sentinels: one that was erased is no longer listed, so the loop above could
    // not miss it.
    for (const std::string& file : before_)
      EXPECT_TRUE(fs::exists(box_.root() / file)) << "removed: " << file;
  }

  Sandbox box_;
  std::set<std::string> before_;
};

TEST_P(EscapeTest, InstallsNothingOutsideTheDrives) {
  const EscapeCase& c = GetParam();
  const Result r = Install(HandMadeArchive(c.name, c.directory));
  // Only a range is asked for, since a bad name may be refused or installed under a changed one.
  // What counts is where files end up.
  EXPECT_GE(r.status, 0) << r.err;
  EXPECT_LT(r.status, 128) << "no crash: " << r.err;
  // Files on drive A are allowed only for a directory that names that drive.
  ExpectNothingOutsideTheDrives(std::string(c.directory).rfind("A:", 0) == 0);
}

// Paths that climb out, by backslash or slash, from the installation directory or from a root, and
// DOS device names with and without an extension, each tried as file name or as directory.
INSTANTIATE_TEST_SUITE_P(
    Names, EscapeTest,
    ::testing::Values(EscapeCase{"dot_dot_name", "..\\..\\X.TXT", ""},
                      EscapeCase{"drive_in_name", "C:\\..\\Y.TXT", ""},
                      EscapeCase{"slash_name", "../../Z.TXT", ""},
                      EscapeCase{"device_name", "CON", ""},
                      EscapeCase{"device_with_extension", "NUL.TXT", ""},
                      EscapeCase{"clock_device", "CLOCK$", ""},
                      EscapeCase{"port_with_extension", "LPT1.DOC", ""},
                      EscapeCase{"dot_dot_directory", "F.TXT", "..\\..\\..\\..\\OUT"},
                      EscapeCase{"far_dot_dot_directory", "F.TXT",
                                 "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\OUT"},
                      EscapeCase{"root_dot_dot_directory", "F.TXT", "C:\\..\\..\\UP"},
                      EscapeCase{"slash_directory", "F.TXT", "C:/../../UP"},
                      EscapeCase{"slash_rooted_directory", "F.TXT", "/../../../ROOTED"},
                      EscapeCase{"other_drive_directory", "F.TXT", "A:\\..\\..\\A"},
                      EscapeCase{"device_directory", "F.TXT", "C:\\AUX\\IN"},
                      EscapeCase{"device_with_extension_directory", "F.TXT", "C:\\COM1.DIR"}),
    [](const auto& test) { return std::string(test.param.what); });

// A link that someone left on drive C, pointing out of it: the installation
// goes through the drive's own names and never through the link.
TEST_F(EscapeTest, LinkOnTheDriveLeadingOutIsNotFollowed) {
  // The link stands where the script's C:\APP would be. Followed, it would put SUB and the file
  // into "outside".
  fs::create_directory_symlink(box_.root() / "outside", box_.root() / Deep("c/APP"));
  const Result r = Install(HandMadeArchive("F.TXT", ""));
  EXPECT_GE(r.status, 0) << r.err;
  EXPECT_LT(r.status, 128) << "no crash: " << r.err;
  ExpectNothingOutsideTheDrives(false);
  // Checked on its own because FilesBelow lists no directories: an empty SUB made through the link
  // would go unnoticed there.
  EXPECT_FALSE(fs::exists(box_.root() / "outside/SUB")) << r.Last().Text();
}

}  // namespace
}  // namespace scenario
