// Libraries whose records lie about their files' sizes, as a damaged or
// hostile diskette brings them: a record that says a file is far smaller
// than its stream makes it, and records whose stored size cuts a stream
// short. The installer writes no more than a record says, and a stream that
// does not fit its record is one extraction error, whatever the method and
// wherever the cut falls; the file that drive C held stays.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "format/catalogue.h"
#include "format/script_section.h"
#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

const time_t kOldStamp = LocalStamp(1990, 1, 1, 8, 0, 0);
const std::string kOld = "old\r\n";

struct LieCase {
  const char* what;
  const char* file;
  void (*edit)(format::FileRecord&);
  const char* keys;
  int status;
  std::string left;  // what drive C holds under the file's name afterwards
  bool small_disk;   // drive C has room for what the records say, not for HUGE.DAT
};

void PrintTo(const LieCase& c, std::ostream* os) {
  *os << c.what;
}

// HUGE.DAT (8 MB of one byte, a few hundred stored bytes) is new on drive C;
// WINDOW.TXT and DICT.TXT replace older files there.
class ProductLyingRecordTest : public ::testing::TestWithParam<LieCase> {
 protected:
  void SetUp() override {
    product_.Source("HUGE.DAT", std::string(size_t{8} << 20, 'A'));
    product_.Source("WINDOW.TXT", Words(40000, 1));
    product_.Source("DICT.TXT", Words(60000, 2));
    product_.Source("LAST.TXT", "last\r\n");
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Lies\nversion = 1\nbase = LIES\n"
                      "[medium]\nname = Lies Disk\n"
                      "[files]\nsrc/HUGE.DAT method=dictionary\nsrc/WINDOW.TXT method=window\n"
                      "src/DICT.TXT method=dictionary\nsrc/LAST.TXT\n"));
    product_.ScriptInstallingAllTo("C:\\APP");
    for (const char* name : {"WINDOW.TXT", "DICT.TXT"})
      product_.OnDriveC(std::string("APP/") + name, kOld, kOldStamp);
  }

  // Changes one record of the catalogue of LIES.001, which keeps its size.
  void EditRecord(const std::string& name, void (*edit)(format::FileRecord&)) {
    const fs::path path = product_.Medium(1) / "LIES.001";
    std::string archive;
    {
      std::ifstream in(path, std::ios::binary);
      archive.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto positions =
        format::DecodeTrailerPositions(reinterpret_cast<const uint8_t*>(archive.data()) +
                                       archive.size() - format::kEmptyTrailerSize);
    format::CatalogueSource source = format::MemoryCatalogueSource(archive);
    format::LibraryState library;
    ASSERT_EQ(format::ParseCatalogue(source, positions, false, library), "");
    const std::string before = format::EncodeCatalogue(library);
    const auto at = static_cast<size_t>(positions.PvmPosition);
    ASSERT_EQ(archive.compare(at, before.size(), before), 0)
        << "the catalogue reads back as written";
    bool found = false;
    for (format::LibraryFile& file : library.Files) {
      if (format::RecordFileName(file.Record) != name) continue;
      edit(file.Record);
      found = true;
    }
    ASSERT_TRUE(found) << name;
    archive.replace(at, before.size(), format::EncodeCatalogue(library));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << archive;
  }

  Product product_;
};

TEST_P(ProductLyingRecordTest, NothingPastTheRecordIsWrittenAndTheStreamIsOneExtractionError) {
  const LieCase& c = GetParam();
  EditRecord(c.file, c.edit);
  const Result r = product_.Install(c.keys, product_.DriveC(c.small_disk ? ",free=1048576" : ""));
  EXPECT_EQ(r.status, c.status) << LastScreen(r).Text();
  const std::string error =
      "Error in extraction of C:\\APP\\" + std::string(c.file) + ". Continue?";
  int asked = 0;
  for (const Frame& frame : r.frames) asked += frame.Contains(error) ? 1 : 0;
  EXPECT_EQ(asked, 1) << "asked once";
  EXPECT_FALSE(r.AnyFrameContains("Error at extraction point 1"));
  EXPECT_FALSE(r.AnyFrameContains("error writing to file")) << "the disk had room for the record";
  EXPECT_EQ(product_.OnC(std::string("APP/") + c.file), c.left);
  if (c.status == 0) {
    // The CRC question followed, and the other files came.
    EXPECT_GT(FirstFrameShowing(r, "Crc error in extraction of C:\\APP\\" + std::string(c.file)),
              FirstFrameShowing(r, error));
    EXPECT_EQ(product_.OnC("APP/LAST.TXT"), "last\r\n");
  } else {
    EXPECT_TRUE(r.AnyFrameContains("Some files were selected but not installed."));
  }
  for (const char* name : {"WINDOW.TXT", "DICT.TXT"}) {
    const std::string now = product_.OnC(std::string("APP/") + name);
    EXPECT_TRUE(now == kOld || now == product_.SourceBytes(name)) << name << " was damaged";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ProductLyingRecordTest,
    ::testing::Values(
        // Y to the extraction error and to the CRC question: the new file
        // stays as far as its record allows.
        LieCase{"huge_file_said_to_be_one_byte", "HUGE.DAT",
                [](format::FileRecord& r) { r.UnpackedSize = 1; }, "Y Y", 0, "A", true},
        LieCase{"huge_file_said_to_be_one_byte_stop", "HUGE.DAT",
                [](format::FileRecord& r) { r.UnpackedSize = 1; }, "N Enter", 1, "<missing>", true},
        LieCase{"window_stream_cut_to_a_third", "WINDOW.TXT",
                [](format::FileRecord& r) { r.StoredSize /= 3; }, "Y Y", 0, kOld, false},
        LieCase{"dictionary_stream_cut_within_a_slice", "DICT.TXT",
                [](format::FileRecord& r) { r.StoredSize = 4096 + 1500; }, "Y Y", 0, kOld, false},
        LieCase{"dictionary_stream_cut_by_eight_bytes", "DICT.TXT",
                [](format::FileRecord& r) { r.StoredSize -= 8; }, "Y Y", 0, kOld, false},
        LieCase{"window_stream_cut_stop", "WINDOW.TXT",
                [](format::FileRecord& r) { r.StoredSize /= 2; }, "N Enter", 1, kOld, false}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace scenario
