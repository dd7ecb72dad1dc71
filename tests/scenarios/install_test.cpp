// Installing from a library end to end: a library inside the installer
// file, and hand-made catalogues whose names try to leave the drives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "engine/script_section.h"
#include "install/catalogue.h"
#include "install/crc16.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::string Numbers(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

// Every regular file below a directory, by relative path.
std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
  return files;
}

TEST(InstallScenario, LibraryInsideTheInstallerFile) {
  Sandbox box;
  box.Write("src/README.TXT", "Read me first.\r\n");
  box.Write("src/DATA.BIN", Noise(150000, 3));
  box.Write("src/NUMBERS.TXT", Numbers(30000));
  box.Write("src/EMPTY.DAT", "");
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
  const std::set<std::string> expected = {"INSIDE/README.TXT", "SHARED/DATA.BIN",
                                          "INSIDE/DOC/NUMBERS.TXT", "INSIDE/EMPTY.DAT"};
  EXPECT_EQ(FilesBelow(box.root() / "drive_c"), expected) << "nothing else, no temporary file";
}

// A catalogue written by hand: one file, its name and target directory as
// given, in an archive set of one archive.
std::string HandMadeArchive(const std::string& name, const std::string& directory) {
  install::LibraryState library;
  library.Product.ProductName = "Escape";
  library.Archive.BaseName = "ESC";
  const std::string content = "escaped?\r\n";
  install::LibraryFile file;
  install::SetRecordFileName(file.Record, name);
  file.Record.StorageFlags = 0x88 | install::kStorageValidFlag | install::kStorageCrcFlag;
  file.Record.StoredSize = file.Record.UnpackedSize = static_cast<int32_t>(content.size());
  file.Record.Crc =
      install::Crc16Update(0, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  file.Record.ArchiveNumber = file.Record.MediaNumber = 1;
  file.Record.Date = (12 << 9) | (3 << 5) | 4;
  file.Record.DefaultHandlingCode = install::kReplaceAlways;
  file.Record.Attributes = 0x20;
  file.Record.DirectoryNumber = directory.empty() ? 0 : 1;
  file.Number = 1;
  library.Files.push_back(file);
  if (!directory.empty()) library.Directories.push_back(install::LibraryDirectory{directory, 1});
  engine::TrailerPositions positions;
  positions.PvmPosition = static_cast<int32_t>(content.size());
  positions.EndOfFileRecords =
      positions.PvmPosition +
      static_cast<int32_t>(install::kSectionHeaderSize + install::kFileRecordSize);
  const auto trailer = engine::EncodeTrailer(positions);
  return content + install::EncodeCatalogue(library) + std::string(trailer.begin(), trailer.end());
}

struct EscapeCase {
  const char* what;
  const char* name;
  const char* directory;  // "" = the installation directory
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, InstallsNothingOutsideTheDrives) {
  const EscapeCase& c = GetParam();
  Sandbox box;
  box.Write("outside/KEEP.TXT", "keep");
  box.Write("a/ESC.001", HandMadeArchive(c.name, c.directory));
  box.Write("a/SETUP.INF", DosText({"[InstallationDirectory] := C:\\APP\\SUB", "QUEALLFILES",
                                    "GETQUEDFILES", "EndScript"}));
  fs::copy_file(VantidorBinary(), box.root() / "a/SETUP.EXE");
  const std::set<std::string> before_a = FilesBelow(box.root() / "a");

  const Result r = RunVantidor(box,
                               {"--installer", (box.root() / "a/SETUP.EXE").string(), "--drive",
                                "A=" + (box.root() / "a").string() + ",floppy", "--keys-text",
                                "Enter Enter Enter Enter Enter Enter Enter Enter"},
                               box.root() / "a");
  EXPECT_GE(r.status, 0) << r.err;
  EXPECT_LT(r.status, 128) << "no crash: " << r.err;
  // The sandbox holds the two drives, the sentinel and the transcript alone.
  for (const auto& entry : fs::directory_iterator(box.root())) {
    const std::string top = entry.path().filename().string();
    EXPECT_TRUE(top == "a" || top == "drive_c" || top == "outside" || top == "screen.log") << top;
  }
  EXPECT_EQ(FilesBelow(box.root() / "outside"), std::set<std::string>{"KEEP.TXT"});
  EXPECT_EQ(box.Read("outside/KEEP.TXT"), "keep");
  for (const std::string& file : FilesBelow(box.root() / "drive_c"))
    EXPECT_FALSE(file.ends_with(".$$$")) << file;
  // Drive A may have been written to only when the catalogue names it.
  if (std::string(c.directory).rfind("A:", 0) != 0) {
    EXPECT_EQ(FilesBelow(box.root() / "a"), before_a);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapeTest,
    ::testing::Values(EscapeCase{"dot_dot_name", "..\\..\\X.TXT", ""},
                      EscapeCase{"drive_in_name", "C:\\..\\Y.TXT", ""},
                      EscapeCase{"slash_name", "../../Z.TXT", ""},
                      EscapeCase{"device_name", "CON", ""},
                      EscapeCase{"device_with_extension", "NUL.TXT", ""},
                      EscapeCase{"dot_dot_directory", "F.TXT", "..\\..\\..\\..\\OUT"},
                      EscapeCase{"root_dot_dot_directory", "F.TXT", "C:\\..\\..\\UP"},
                      EscapeCase{"slash_directory", "F.TXT", "C:/../../UP"},
                      EscapeCase{"other_drive_directory", "F.TXT", "A:\\..\\..\\A"},
                      EscapeCase{"device_directory", "F.TXT", "C:\\AUX\\IN"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace scenario
