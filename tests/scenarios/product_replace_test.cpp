// A file that drive C already holds: the manifest's handling (replace, newer,
// never, each with or without asking), replacement inquiry on and off, and
// read-only targets, seen as the user sees them: the questions on the
// screen, then the file's bytes, date and attributes afterwards. Then what
// may stand under a target's name on the host (a link, a name in lower
// case, a hard link to a file outside the drive) and a replacement on a
// nearly full disk: the user's other files never change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

enum class Existing { kNone, kOlder, kSameStamp, kNewer };

struct ReplaceCase {
  const char* what;
  const char* handling;
  Existing existing;
  bool read_only;
  bool inquiry;
  const char* keys;
  std::vector<std::string> questions;  // in the order they are asked
  bool replaced;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.what;
}

const char kPresent[] = "File C:\\APP\\DATA.TXT is already present. ";
const char kShallReplace[] = "Shall we replace it? ";
const char kShallReplaceNewer[] = "Shall we replace it with a newer version? ";
const char kReadOnly[] = "File C:\\APP\\DATA.TXT is read-only.  Replace it?";

time_t LibraryStamp() {
  return LocalStamp(1995, 1, 1, 10, 0, 0);
}

time_t ExistingStamp(Existing existing) {
  switch (existing) {
    case Existing::kOlder:
      return LocalStamp(1994, 12, 31, 23, 59, 58);
    case Existing::kNewer:
      return LocalStamp(1995, 1, 1, 10, 0, 2);
    default:
      return LibraryStamp();
  }
}

class ProductReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ProductReplaceTest, ExistingTarget) {
  const ReplaceCase& c = GetParam();
  Product product;
  product.Source("DATA.TXT", "new data\r\n", LibraryStamp());
  ASSERT_TRUE(product.Pack(std::string("[product]\nname = Replace\nversion = 1\nbase = REPL\n"
                                       "[files]\nsrc/DATA.TXT handling=") +
                           c.handling + "\n"));
  std::vector<std::string> script = {"[VANTIDOREXITCODE] := 1",
                                     "[InstallationDirectory] := C:\\APP"};
  if (!c.inquiry) script.push_back("SETREPLACEMENTINQUIRY OFF");
  script.insert(script.end(),
                {"QUEALLFILES", "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
  product.Script(script);
  if (c.existing != Existing::kNone)
    product.OnDriveC("APP/DATA.TXT", "old data\r\n", ExistingStamp(c.existing), c.read_only);

  const Result r = product.Install(c.keys);
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();

  // Each question on its own frame, in order, and no other question.
  size_t frame = 0;
  for (const std::string& question : c.questions) {
    while (frame < r.frames.size() && !r.frames[frame].Contains(question)) ++frame;
    EXPECT_LT(frame, r.frames.size()) << "not asked (in this order): " << question;
  }
  size_t asked = 0;
  for (const std::string& question : c.questions)
    asked += (question == kPresent || question == kReadOnly) ? 1 : 0;
  size_t shown = 0;
  for (const Frame& f : r.frames) shown += (f.Contains(kPresent) || f.Contains(kReadOnly)) ? 1 : 0;
  EXPECT_EQ(shown, asked) << "questions asked";
  if (!c.questions.empty() && c.questions.front() == kPresent) {
    EXPECT_FALSE(
        r.AnyFrameContains(c.questions[1] == kShallReplace ? kShallReplaceNewer : kShallReplace));
  }

  if (c.replaced) {
    EXPECT_EQ(product.OnC("APP/DATA.TXT"), "new data\r\n");
    EXPECT_EQ(product.StampOnC("APP/DATA.TXT"), LibraryStamp());
    EXPECT_EQ(product.AttributesOnC("APP/DATA.TXT"), "A");
  } else {
    EXPECT_EQ(product.OnC("APP/DATA.TXT"), "old data\r\n");
    EXPECT_EQ(product.StampOnC("APP/DATA.TXT"), ExistingStamp(c.existing));
    EXPECT_EQ(product.AttributesOnC("APP/DATA.TXT"), c.read_only ? "RA" : "A");
  }
  EXPECT_EQ(product.FilesOnC(), std::set<std::string>{"APP/DATA.TXT"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Handling, ProductReplaceTest,
    ::testing::Values(
        ReplaceCase{"replace", "replace", Existing::kNewer, false, true, "", {}, true},
        ReplaceCase{"replace_ask_yes",
                    "replace,ask",
                    Existing::kOlder,
                    false,
                    true,
                    "Y",
                    {kPresent, kShallReplace},
                    true},
        ReplaceCase{"replace_ask_no",
                    "replace,ask",
                    Existing::kOlder,
                    false,
                    true,
                    "N",
                    {kPresent, kShallReplace},
                    false},
        ReplaceCase{"newer_over_older", "newer", Existing::kOlder, false, true, "", {}, true},
        ReplaceCase{"newer_same_stamp", "newer", Existing::kSameStamp, false, true, "", {}, false},
        ReplaceCase{"newer_over_newer", "newer", Existing::kNewer, false, true, "", {}, false},
        ReplaceCase{"newer_ask_no",
                    "newer,ask",
                    Existing::kOlder,
                    false,
                    true,
                    "N",
                    {kPresent, kShallReplaceNewer},
                    false},
        ReplaceCase{"newer_ask_same_stamp_asks_nothing",
                    "newer,ask",
                    Existing::kSameStamp,
                    false,
                    true,
                    "",
                    {},
                    false},
        ReplaceCase{"never", "never", Existing::kOlder, false, true, "", {}, false},
        ReplaceCase{
            "never_ask_asks_nothing", "never,ask", Existing::kOlder, false, true, "", {}, false},
        ReplaceCase{"never_but_absent", "never", Existing::kNone, false, true, "", {}, true},
        ReplaceCase{
            "inquiry_off_replace_ask", "replace,ask", Existing::kNewer, false, false, "", {}, true},
        ReplaceCase{
            "inquiry_off_newer_ask", "newer,ask", Existing::kOlder, false, false, "", {}, true},
        ReplaceCase{
            "read_only_yes", "replace", Existing::kOlder, true, true, "Y", {kReadOnly}, true},
        ReplaceCase{
            "read_only_no", "replace", Existing::kOlder, true, true, "N", {kReadOnly}, false},
        ReplaceCase{"read_only_newer_reads_its_stamp",
                    "newer",
                    Existing::kOlder,
                    true,
                    true,
                    "Y",
                    {kReadOnly},
                    true},
        ReplaceCase{"read_only_same_stamp_is_skipped",
                    "newer",
                    Existing::kSameStamp,
                    true,
                    true,
                    "",
                    {},
                    false},
        ReplaceCase{"read_only_ask_yes_then_no",
                    "replace,ask",
                    Existing::kOlder,
                    true,
                    true,
                    "Y N",
                    {kPresent, kShallReplace, kReadOnly},
                    false}),
    [](const auto& test) { return std::string(test.param.what); });

// ---- what stands under the target's name ----

const char kNewA[] = "new A\r\n";
const char kNotes[] = "notes\r\n";

// The product: A.TXT, replacing whatever is there, into C:\APP.
void PackA(Product& product) {
  product.Source("A.TXT", kNewA);
  ASSERT_TRUE(product.Pack(
      "[product]\nname = Links\nversion = 1\nbase = LINKS\n[files]\nsrc/A.TXT handling=replace\n"));
  product.ScriptInstallingAllTo("C:\\APP");
}

struct NameCase {
  const char* what;
  const char* host_name;  // the name under C:\APP as the host spells it
  const char* link;       // its link target, or null for a plain file
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.what;
}

class TargetNameTest : public ::testing::TestWithParam<NameCase> {};

// The name itself is replaced: a link by the new file (what it led to stays
// as it was), a name in lower case keeps its spelling, and no second file
// appears beside it.
TEST_P(TargetNameTest, IsReplacedItselfAndNothingElseChanges) {
  const NameCase& c = GetParam();
  Product product;
  PackA(product);
  product.OnDriveC("NOTES.TXT", kNotes, SourceStamp());
  product.OnDriveC("APP/KEEP.TXT", "keep", SourceStamp());
  const fs::path name = product.HostPathOnC(std::string("APP/") + c.host_name);
  if (c.link != nullptr) {
    ASSERT_EQ(symlink(c.link, name.c_str()), 0);
  } else {
    product.OnDriveC(std::string("APP/") + c.host_name, "old A\r\n", SourceStamp());
  }

  const Result r = product.Install("Enter");
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_FALSE(fs::is_symlink(name)) << "the link itself was replaced";
  EXPECT_EQ(product.OnC(std::string("APP/") + c.host_name), kNewA);
  EXPECT_EQ(product.OnC("NOTES.TXT"), kNotes);
  EXPECT_EQ(product.FilesOnC(), (std::set<std::string>{std::string("APP/") + c.host_name,
                                                       "APP/KEEP.TXT", "NOTES.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TargetNameTest,
    ::testing::Values(NameCase{"a_link_to_a_file_of_the_drive", "A.TXT", "../NOTES.TXT"},
                      NameCase{"a_link_in_lower_case", "a.txt", "../NOTES.TXT"},
                      NameCase{"a_link_beside_it", "A.TXT", "KEEP.TXT"},
                      NameCase{"a_file_in_lower_case", "a.txt", nullptr}),
    [](const auto& test) { return std::string(test.param.what); });

// DOS has no hard links. A name on drive C whose host file is also a file
// outside every drive is never changed in place: the outside file keeps its
// bytes, permissions and times, whether the name is a target (read-only or
// not) or the name of a test file that the media check (835CF96H.R5G in the
// root) or the write test (CFGX89RG.7X3) would make; those two take another
// free name and leave the user's file where it is.
struct HardLinkCase {
  const char* what;
  const char* name_on_c;
  bool read_only;
  const char* keys;
  const char* bytes_after;  // of the name on C
};

void PrintTo(const HardLinkCase& c, std::ostream* os) {
  *os << c.what;
}

class HardLinkTest : public ::testing::TestWithParam<HardLinkCase> {};

TEST_P(HardLinkTest, TheFileOutsideNeverChanges) {
  const HardLinkCase& c = GetParam();
  Product product;
  PackA(product);
  product.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\APP",
                  "IF DIRECTORYALLOWABLE C:\\APP THEN", "QUEALLFILES", "GETQUEDFILES",
                  "[VANTIDOREXITCODE] := 0", "ENDIF", "EndScript"});
  product.OnDriveC("APP/KEEP.TXT", "keep", SourceStamp());
  const fs::path outside = product.box().Write("outside/USER.TXT", "the user's\r\n");
  if (c.read_only) chmod(outside.c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(stat(outside.c_str(), &before), 0);
  fs::create_hard_link(outside, product.HostPathOnC(c.name_on_c));

  const Result r = product.Install(c.keys);
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  struct stat after {};
  ASSERT_EQ(stat(outside.c_str(), &after), 0);
  EXPECT_EQ(product.box().Read("outside/USER.TXT"), "the user's\r\n");
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(product.OnC(c.name_on_c), c.bytes_after);
  EXPECT_EQ(product.OnC("APP/A.TXT"), kNewA);
  EXPECT_EQ(product.FilesOnC(), (std::set<std::string>{c.name_on_c, "APP/A.TXT", "APP/KEEP.TXT"}))
      << "no test file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Names, HardLinkTest,
    ::testing::Values(
        HardLinkCase{"the_target", "APP/A.TXT", false, "Enter", kNewA},
        HardLinkCase{"a_read_only_target", "APP/A.TXT", true, "Y Enter", kNewA},
        HardLinkCase{"the_media_test_file", "835CF96H.R5G", false, "Enter", "the user's\r\n"},
        HardLinkCase{"the_write_test_file", "APP/CFGX89RG.7X3", false, "Enter", "the user's\r\n"}),
    [](const auto& test) { return std::string(test.param.what); });

// A file replaced on a disk with less free room than the new file takes: DOS
// overwrites it in place, so what it needs is the room of one copy.
TEST(ReplaceOnAFullDisk, NeedsRoomForOneCopyAndKeepsTheOldFileWhenEvenThatIsMissing) {
  for (const bool too_large : {false, true}) {
    SCOPED_TRACE(too_large ? "larger than the old file and the free room" : "as large as the old");
    Product product;
    product.Source("BIG.DAT", Noise(too_large ? 200 * 1024 : 100 * 1024, 5));
    ASSERT_TRUE(product.Pack(
        "[product]\nname = Full\nversion = 1\nbase = FULL\n[files]\nsrc/BIG.DAT method=stored\n"));
    product.ScriptInstallingAllTo("C:\\APP");
    const std::string old = Noise(100 * 1024, 6);
    product.OnDriveC("APP/BIG.DAT", old, SourceStamp());
    // No to trying the write again, then no to going on.
    const Result r =
        product.Install(too_large ? "N N Enter" : "Enter", product.DriveC(",free=60K"));
    EXPECT_EQ(r.AnyFrameContains("Error (65h) error writing to file. Try again?"), too_large);
    EXPECT_EQ(r.status, too_large ? 1 : 0) << LastScreen(r).Text();
    EXPECT_TRUE(product.OnC("APP/BIG.DAT") == (too_large ? old : product.SourceBytes("BIG.DAT")));
    EXPECT_EQ(product.FilesOnC(), std::set<std::string>{"APP/BIG.DAT"});
  }
}

}  // namespace
}  // namespace scenario
