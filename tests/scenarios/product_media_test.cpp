// A product on three diskettes, as the user meets it: files that run from
// one diskette into the next, the prompts for each diskette, the wrong
// diskette with the "Incorrect media" box, another drive typed there, a
// write-protected target drive and a source diskette with data errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

// The character searched for takes three bytes in UTF-8 and its first byte does not recur inside
// it, so moving on by one byte still counts each character once. The result is a number of
// characters, where row.size() would give bytes; a row without any gives 0.
int BarLength(const std::string& row) {
  int count = 0;
  for (size_t at = row.find("\u2584"); at != std::string::npos; at = row.find("\u2584", at + 1))
    ++count;
  return count;
}

// BIG1.BIN runs from diskette 1 into 2, BIG2.BIN from 2 into 3. Diskette 2
// is known by its volume label, diskette 3 by its marker file.
class SplitProduct : public ::testing::Test {
 protected:
  // The capacities force both splits, because stored files keep their full size. BIG1.BIN has
  // 150000 bytes and diskette 1 takes 100000, so at least 50000 go to diskette 2. That leaves at
  // most 50000 there for BIG2.BIN, and at least 100000 of its bytes must come from diskette 3.
  // Making a file smaller or a capacity larger can remove a prompt that the key scripts of the
  // tests wait for.
  void SetUp() override {
    product_.Source("BIG1.BIN", Noise(150000, 1), LocalStamp(1993, 2, 3, 4, 5, 6));
    product_.Source("SMALL.TXT", "small\r\n", LocalStamp(1993, 2, 3, 4, 5, 8));
    product_.Source("BIG2.BIN", Noise(150000, 2), LocalStamp(1993, 2, 4, 23, 59, 58));
    ASSERT_TRUE(product_.Pack(
        "[product]\nname = Split\nversion = 1\nbase = SPLIT\ndisk-id = no\n"
        "[medium]\nname = Split One\ncapacity = 100000\n"
        "[medium]\nname = Split Two\ncapacity = 100000\nlabel = SPLITTWO\n"
        "[medium]\nname = Split Three\ncapacity = 200000\nmarker = THREE.TAG\n"
        "[files]\nsrc/BIG1.BIN method=stored\nsrc/SMALL.TXT\nsrc/BIG2.BIN method=stored\n"));
    // Without a third volume the later prompts would never come, so a changed packing stops the
    // test here and not in a puzzling key sequence.
    ASSERT_TRUE(fs::exists(product_.Medium(3) / "SPLIT.003"));
    // The exit code is 1 from the first line and becomes 0 only after GETQUEDFILES has returned,
    // so status 0 shows that the script ran to its end, and a user who quits leaves 1.
    product_.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\SPLIT",
                     "QUEALLFILES", "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
  }

  void ExpectEverythingInstalled(const Result& r) {
    EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
    for (const char* name : {"BIG1.BIN", "SMALL.TXT", "BIG2.BIN"}) {
      // Comparing inside EXPECT_TRUE prints just the name on a mismatch; EXPECT_EQ would dump
      // 150000 bytes of noise twice.
      EXPECT_TRUE(product_.OnC(std::string("SPLIT/") + name) == product_.SourceBytes(name)) << name;
      struct stat source {};
      stat((product_.box().root() / "src" / name).c_str(), &source);
      // DOS file times count in steps of two seconds. The stamps given in SetUp have even seconds,
      // so they can survive the installation unchanged.
      EXPECT_EQ(product_.StampOnC(std::string("SPLIT/") + name), source.st_mtime) << name;
    }
  }

  Product product_;
};

TEST_F(SplitProduct, FileGoesOnFromTheNextDisketteAfterItsPrompt) {
  // Each swap stands before the Enter that answers its prompt, so the wanted diskette is already
  // in the drive when the installer looks. One swap and one Enter belong to each of the two
  // prompts.
  const Result r = product_.Install("{swap A 2} Enter {swap A 3} Enter");
  ExpectEverythingInstalled(r);

  const int two = FirstFrameShowing(r, " Please insert the Split Two media into drive A.");
  const int three = FirstFrameShowing(r, " Please insert the Split Three media into drive A.");
  // These two stop the test on failure because both values index r.frames below, and a negative
  // one cast to size_t would point far outside it.
  ASSERT_GE(two, 0);
  ASSERT_GT(three, two);
  EXPECT_FALSE(r.AnyFrameContains("Split One media")) << "diskette 1 is in the drive at the start";
  EXPECT_FALSE(r.AnyFrameContains("Incorrect media"));
  // Diskette 2 is asked for in the middle of BIG1.BIN: listed alone, its bar part-way.
  const Frame& asking = r.frames[static_cast<size_t>(two)];
  EXPECT_TRUE(asking.Contains("  C:\\SPLIT\\BIG1.BIN"));
  EXPECT_FALSE(asking.Contains("SMALL.TXT"));
  EXPECT_GT(BarLength(asking.rows[19]), 0);
  // At most 100000 of the 150000 bytes can have been read from diskette 1, so the bar has started
  // but must stay short of 50 characters.
  EXPECT_LT(BarLength(asking.rows[19]), 50);
  EXPECT_TRUE(r.frames[static_cast<size_t>(three)].Contains("  C:\\SPLIT\\BIG2.BIN"));
}

struct WrongCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores; two rows of one table must not share it.
  const char* what;
  const char* keys;
  std::vector<std::string> box;  // the lines of the "Incorrect media" box after its heading
};
// GoogleTest finds this overload through the parameter's namespace and uses it to describe a
// failing case; without it the struct would be printed as raw bytes.
void PrintTo(const WrongCase& c, std::ostream* os) {
  *os << c.what;
}

// SplitProduct already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base and make the fixture ambiguous.
class ProductWrongDisketteTest : public SplitProduct,
                                 public ::testing::WithParamInterface<WrongCase> {};

TEST_P(ProductWrongDisketteTest, IncorrectMediaBoxSaysWhatIsWantedUntilItIsIn) {
  const WrongCase& c = GetParam();
  const Result r = product_.Install(c.keys);
  ExpectEverythingInstalled(r);
  const int wrong = FirstFrameShowing(r, " Incorrect media. Please insert the following media ");
  ASSERT_GE(wrong, 0);
  const Frame& frame = r.frames[static_cast<size_t>(wrong)];
  int row = frame.RowOf(" Incorrect media. Please insert the following media ");
  for (const std::string& line : c.box) {
    // The lines must follow the heading directly and without gaps. If RowOf gives 10, row becomes
    // 11 and rows[10] is searched for the first line, rows[11] for the second. A line may stand
    // anywhere in its row, so the frame drawn around the box does not matter.
    ++row;
    EXPECT_NE(frame.rows[static_cast<size_t>(row - 1)].find(line), std::string::npos)
        << "row " << row << " should hold \"" << line << "\"\n"
        << frame.Text();
  }
  EXPECT_TRUE(frame.Contains(" To use another drive, enter the drive letter below. "));
  EXPECT_TRUE(frame.Contains(" To quit trying, press <Esc>. "));
  EXPECT_TRUE(frame.Contains("[A]")) << "the drive letter waits in the answer field";
}

// Both rows press Enter three times, once more than an installation without a mistake. The extra
// Enter comes before the swap and brings up the box; the swap and Enter after it satisfy the box.
// The mistake must not cost anything: the test body expects all three files complete in both rows.
INSTANTIATE_TEST_SUITE_P(
    Diskettes, ProductWrongDisketteTest,
    ::testing::Values(
        // Enter at the prompt for diskette 2 while diskette 1 is still in.
        WrongCase{"wrong_volume_label",
                  "Enter {swap A 2} Enter {swap A 3} Enter",
                  {" into drive A.", "", "   Disk name: Split Two", "   Volume Label: SPLITTWO"}},
        // Enter at the prompt for diskette 3 while diskette 2 is still in.
        WrongCase{"missing_marker_file",
                  "{swap A 2} Enter Enter {swap A 3} Enter",
                  {" into drive A.", "", "   Disk name: Split Three", "   With file: THREE.TAG"}}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(SplitProduct, EscAtTheIncorrectMediaBoxAsksWhetherToGoOnTrying) {
  // Esc, then N to "go on trying?" and Y to the quit confirmation.
  const Result r = product_.Install("Enter Esc N Y Enter");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.AnyFrameContains("Media is necessary.  Continue trying?"));
  EXPECT_TRUE(r.AnyFrameContains("Please confirm that you wish to quit installing."));
  // The part of BIG1.BIN already read from diskette 1 must not stay behind under any name.
  EXPECT_EQ(product_.FilesOnC(), std::set<std::string>{}) << "BIG1.BIN was never finished";
}

TEST_F(SplitProduct, DriveLetterTypedInTheIncorrectMediaBoxIsWhereTheDisketteIsRead) {
  // Diskette 3 is in drive B; the user says so at the "Incorrect media" box.
  std::vector<std::string> drive_b = {"--drive", "B=" + product_.Medium(3).string() + ",floppy"};
  // The first Enter accepts diskette 2. The second answers the prompt for diskette 3 too early and
  // opens the box, where B takes the place of the offered A. Diskette 3 is never put into drive A,
  // so the end of BIG2.BIN can come only from drive B.
  const Result r = product_.Install("{swap A 2} Enter Enter B Enter", drive_b);
  EXPECT_TRUE(r.AnyFrameContains("[B]"));
  ASSERT_FALSE(r.AnyFrameContains("missing file archives")) << LastScreen(r).Text();
  ExpectEverythingInstalled(r);
}

// ---- the target drive ----

struct TargetCase {
  const char* what;
  // When true, APP/OLD.TXT is put on drive C beforehand, which both creates the directory and
  // gives a file that must come through untouched.
  bool directory_exists;
  const char* protection;  // "event": write-protected by a key-script event; "option": --drive
  const char* keys;
  // Each text has to appear on some frame; their order is not checked.
  std::vector<std::string> shown;
  int status;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.what;
}

class ProductProtectedTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ProductProtectedTargetTest, WriteProtectionIsReportedUntilItIsRemovedOrTheUserQuits) {
  const TargetCase& c = GetParam();
  Product product;
  product.Source("ONE.TXT", "one\r\n");
  ASSERT_TRUE(
      product.Pack("[product]\nname = Target\nversion = 1\nbase = TARGET\n"
                   "[files]\nsrc/ONE.TXT\n"));
  // PRESSANYKEY holds the script before anything is written, so a fault at the front of the keys
  // is in force when the fetch starts. The first Enter of each key script is used up here.
  product.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\APP", "PRESSANYKEY",
                  "QUEALLFILES", "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
  if (c.directory_exists) product.OnDriveC("APP/OLD.TXT", "old\r\n", SourceStamp());
  // Only "option" changes the drive's settings; with "event" the drive starts writable and the
  // keys do the protecting. Protection by event can be lifted with {fault C none}, and those cases
  // end with status 0. The option cases never lift it and end with 1.
  const bool by_option = std::string(c.protection) == "option";
  const Result r = product.Install(c.keys, product.DriveC(by_option ? ",readonly" : ""));
  EXPECT_EQ(r.status, c.status) << LastScreen(r).Text();
  for (const std::string& text : c.shown) EXPECT_TRUE(r.AnyFrameContains(text)) << text;
  // OnC gives "<missing>" for a file that is not there, so a failed installation must not leave
  // even an empty ONE.TXT.
  EXPECT_EQ(product.OnC("APP/ONE.TXT"), c.status == 0 ? "one\r\n" : "<missing>");
  if (c.directory_exists) {
    EXPECT_EQ(product.OnC("APP/OLD.TXT"), "old\r\n");
  }
}

// In the first row, Enter one passes PRESSANYKEY, Enters two and three answer the message while
// the protection is still on, and the last follows its removal. In the third row, N declines to
// quit and the installer tries the drive again.
INSTANTIATE_TEST_SUITE_P(
    Targets, ProductProtectedTargetTest,
    ::testing::Values(TargetCase{"removed_at_the_third_message",
                                 true,
                                 "event",
                                 "{fault C writeprotect} Enter Enter Enter {fault C none} Enter",
                                 {"Media is write protected; please correct the situation."},
                                 0},
                      TargetCase{"esc_and_quit",
                                 true,
                                 "option",
                                 "Enter Esc Y Enter",
                                 {"Media is write protected; please correct the situation.",
                                  "Please confirm that you wish to quit installing.",
                                  "Some files were selected but not installed."},
                                 1},
                      TargetCase{"esc_and_go_on_checks_again",
                                 true,
                                 "event",
                                 "{fault C writeprotect} Enter Esc N {fault C none} Enter",
                                 {"Please confirm that you wish to quit installing."},
                                 0},
                      // Without its directory the first write is the directory's: the
                      // guarded creation retries, asks, and the answer N ends it.
                      TargetCase{"directory_cannot_be_made",
                                 false,
                                 "option",
                                 "Enter N Enter Enter",
                                 {"We had a problem creating directory.  Try again?",
                                  "Unable to create directory C:\\APP."},
                                 1}),
    [](const auto& test) { return std::string(test.param.what); });

// ---- data errors on the source diskette ----

struct ReadErrorCase {
  const char* what;
  // How many reads of drive A fail before reading works again.
  int failing_reads;
  // Pressed after the Enter that passes PRESSANYKEY, so they answer the questions only.
  const char* keys;
  int guarded_questions;  // "We had a problem reading a buffer."
  bool library_question;  // "Error (..) error reading library. Try again?"
};
void PrintTo(const ReadErrorCase& c, std::ostream* os) {
  *os << c.what;
}

class ProductSourceReadErrorTest : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ProductSourceReadErrorTest, FifteenSilentRetriesThenTheQuestions) {
  const ReadErrorCase& c = GetParam();
  Product product;
  product.Source("DATA.BIN", Noise(20000, 7));
  ASSERT_TRUE(
      product.Pack("[product]\nname = Reads\nversion = 1\nbase = READS\n"
                   "[medium]\nname = Reads Disk\n[files]\nsrc/DATA.BIN\n"));
  product.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\APP", "PRESSANYKEY",
                  "QUEALLFILES", "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
  // For 15 failing reads this gives "{fault A readerror 15} Enter Y". The fault precedes the Enter
  // that lets the script go on to its fetch, so the failures fall on the reading of DATA.BIN.
  const Result r = product.Install("{fault A readerror " + std::to_string(c.failing_reads) +
                                   "} Enter " + c.keys);
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(product.OnC("APP/DATA.BIN") == product.SourceBytes("DATA.BIN"));
  int guarded = 0;
  // A frame counts once however often it holds the text, so two questions in a row are told apart
  // by their frames.
  for (const Frame& frame : r.frames)
    guarded += frame.Contains("We had a problem reading a buffer.  Try again?") ? 1 : 0;
  EXPECT_EQ(guarded, c.guarded_questions);
  // Checked in both directions: the first two rows must never get as far as this second question.
  EXPECT_EQ(r.AnyFrameContains("error reading library. Try again?"), c.library_question);
}

// Fourteen failures pass unseen and the next read succeeds. The fifteenth brings the question, and
// after Y the following read works. With sixteen, the read after Y fails and asks at once, without
// a new round of silent retries; N hands the error to the extraction, whose question is answered
// Y, and the file still arrives whole.
INSTANTIATE_TEST_SUITE_P(
    Reads, ProductSourceReadErrorTest,
    ::testing::Values(ReadErrorCase{"fourteen_are_retried_silently", 14, "", 0, false},
                      ReadErrorCase{"the_fifteenth_asks", 15, "Y", 1, false},
                      // Y, the sixteenth fails and asks again, N: the extraction's own question.
                      ReadErrorCase{"sixteen_then_the_extraction_asks", 16, "Y N Y", 2, true}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace scenario
