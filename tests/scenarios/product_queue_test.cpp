// Selecting files as a vendor's script does: name patterns, file groups and
// their closure, the queue size the script reads, and fetching twice. Each
// product is packed with vantidor-build and installed by vantidor headless;
// what counts is what lands on drive C, what the screen showed and the exit
// status ([VANTIDOREXITCODE] is 1 until the script's last line sets 0).
#include <gtest/gtest.h>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"

namespace scenario {
namespace {

using Files = std::set<std::string>;

std::vector<std::string> Installation(const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"[VANTIDOREXITCODE] := 1",
                                    "[InstallationDirectory] := C:\\APP"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("[VANTIDOREXITCODE] := 0");
  lines.push_back("EndScript");
  return lines;
}

// ---- name patterns ----

struct PatternCase {
  const char* what;
  // Written into the script as it stands, on a line of its own between QUEFILES and ENDQUEFILES.
  const char* request;
  Files installed;  // empty: the request matches nothing
};
void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.what;
}

class ProductPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ProductPatternTest, QuefilesInstallsWhatTheRequestMatches) {
  const PatternCase& c = GetParam();
  Product product;
  // The names differ in just the points the patterns test: with and without an extension, one
  // letter more at the end (AB, ABC), and a letter in the middle (AXB). Each file holds its own
  // name, so bytes that land under the wrong name are noticed.
  for (const char* name : {"A.TXT", "AB.TXT", "ABC.TXT", "AXB.TXT", "AB", "ABC", "README"})
    product.Source(name, std::string(name) + "\r\n");
  ASSERT_TRUE(product.Pack(
      "[product]\nname = Patterns\nversion = 1\nbase = PAT\n"
      "[medium]\nname = Patterns Disk\n"
      "[files]\nsrc/A.TXT\nsrc/AB.TXT\nsrc/ABC.TXT\nsrc/AXB.TXT\nsrc/AB\nsrc/ABC\nsrc/README\n"));
  product.Script(Installation({"QUEFILES", c.request, "ENDQUEFILES", "GETQUEDFILES"}));

  const Result r = product.Install("Enter");
  // The whole set is compared, so a file too many fails as surely as one too few.
  EXPECT_EQ(product.FilesOnC(), c.installed);
  if (c.installed.empty()) {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.AnyFrameContains(FatalMessage("file " + std::string(c.request) + " not available")))
        << LastScreen(r).Text();
  } else {
    EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
    // The first four characters, "APP/", are cut off to get the source name: "APP/AB.TXT" becomes
    // "AB.TXT".
    for (const std::string& file : c.installed)
      EXPECT_EQ(product.OnC(file), product.SourceBytes(file.substr(4))) << file;
  }
}

// In A*B.TXT the star does not reach across to the B: AB.TXT and ABC.TXT match but A.TXT and
// AXB.TXT do not, just as if the star stood after the B. AB? takes ABC with its third letter and
// AB without one, and leaves AB.TXT out because the request has no extension.
INSTANTIATE_TEST_SUITE_P(
    Requests, ProductPatternTest,
    ::testing::Values(
        PatternCase{"star_dot_star_needs_an_extension",
                    "*.*",
                    {"APP/A.TXT", "APP/AB.TXT", "APP/ABC.TXT", "APP/AXB.TXT"}},
        PatternCase{"star_alone_only_names_without_one", "*", {"APP/AB", "APP/ABC", "APP/README"}},
        PatternCase{"star_inside_stands_for_the_ending", "A*B.TXT", {"APP/AB.TXT", "APP/ABC.TXT"}},
        PatternCase{"question_mark_also_matches_nothing", "AB?", {"APP/AB", "APP/ABC"}},
        PatternCase{"requests_are_upper_cased", "abc.txt", {"APP/ABC.TXT"}},
        PatternCase{"nothing_matches", "ZZZ.TXT", {}}),
    [](const auto& test) { return std::string(test.param.what); });

// ---- file groups ----

class GroupProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    // Groups chained through shared files: 3 -> 2 -> 1; group 4 and LONE stand apart.
    for (const char* name : {"ONE", "ONETWO", "TWO", "TWOTHREE", "THREE", "FOUR", "LONE"})
      product_.Source(std::string(name) + ".TXT", std::string(name) + "\r\n");
    ASSERT_TRUE(product_.Pack(
        "[product]\nname = Groups\nversion = 1\nbase = GRP\n"
        "[medium]\nname = Groups Disk\n"
        "[files]\nsrc/ONE.TXT groups=1\nsrc/ONETWO.TXT groups=1,2\nsrc/TWO.TXT groups=2\n"
        "src/TWOTHREE.TXT groups=2,3\nsrc/THREE.TXT groups=3\nsrc/FOUR.TXT groups=4\n"
        "src/LONE.TXT\n"));
  }

  Product product_;
};

TEST_F(GroupProduct, OneFileOfAGroupBringsItsGroupAndEveryGroupSharingAFile) {
  // THREE.TXT brings group 3, whose TWOTHREE.TXT is also in group 2; that brings TWO.TXT and
  // ONETWO.TXT, and the latter leads to group 1 and ONE.TXT. LONE.TXT shares no group and stays
  // away. The directory after TO holds for group 4 alone, while the files queued by name keep
  // going to C:\APP.
  product_.Script(Installation(
      {"QUEFILES", "THREE.TXT", "ENDQUEFILES", "QUEFILEGROUP 4 TO C:\\OTHER", "GETQUEDFILES"}));
  const Result r = product_.Install("Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Files expected = {"APP/ONE.TXT",      "APP/ONETWO.TXT", "APP/TWO.TXT",
                          "APP/TWOTHREE.TXT", "APP/THREE.TXT",  "OTHER/FOUR.TXT"};
  EXPECT_EQ(product_.FilesOnC(), expected);
  EXPECT_EQ(product_.OnC("APP/ONE.TXT"), "ONE\r\n");
}

TEST_F(GroupProduct, GroupNumberOutsideOneTo255EndsTheInstallation) {
  // The numbers next to both ends of the range, and a word that is no number. All three rounds use
  // one product, which works because none of them may leave a file on drive C.
  for (const char* group : {"0", "256", "TWO"}) {
    SCOPED_TRACE(group);
    product_.Script(
        Installation({"QUEFILEGROUP 1", std::string("QUEFILEGROUP ") + group, "GETQUEDFILES"}));
    // The fatal box, then the reminder that group 1 was selected.
    const Result r = product_.Install("Enter Enter");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.AnyFrameContains(FatalOnLine(4)));
    EXPECT_TRUE(r.AnyFrameContains(
        FatalMessage("invalid file group " + std::string(group) + " requested")));
    EXPECT_TRUE(product_.FilesOnC().empty()) << "the fetch never began";
  }
}

TEST(QueueScenario, SecondFetchInARowGetsNothing) {
  // ONE.TXT asks before it is replaced: a fetch that took it again would ask.
  Product asking;
  asking.Source("ONE.TXT", "one\r\n");
  ASSERT_TRUE(
      asking.Pack("[product]\nname = Twice\nversion = 1\nbase = TWICE\n"
                  "[files]\nsrc/ONE.TXT handling=replace,ask\n"));
  // The first fetch installs the file and the second follows with nothing queued. The text and
  // PRESSANYKEY then mark the screen before the file is queued again, and only the third fetch
  // meets it on drive C.
  asking.Script(Installation({"QUEFILES", "ONE.TXT", "ENDQUEFILES", "GETQUEDFILES", "GETQUEDFILES",
                              ".T second fetch done", "PRESSANYKEY", "QUEFILES", "ONE.TXT",
                              "ENDQUEFILES", "GETQUEDFILES"}));
  // Enter is meant for PRESSANYKEY and N for the question of the third fetch.
  const Result r = asking.Install("Enter N");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const int second_done = FirstFrameShowing(r, "second fetch done");
  const int question = FirstFrameShowing(r, "File C:\\APP\\ONE.TXT is already present.");
  ASSERT_GE(second_done, 0);
  // FirstFrameShowing finds the earliest frame, so a question raised by the second fetch would
  // give a smaller number and fail here.
  EXPECT_GT(question, second_done) << "only the fetch after queueing it again asks";
  EXPECT_EQ(asking.OnC("APP/ONE.TXT"), "one\r\n");
}

// ---- the queue size ----

struct SizeCase {
  const char* cluster;
  // Shown with a comma between the thousands, while the number in the IF line is written without
  // one.
  const char* queued;  // QUESIZE as the script's number variable shows it
  const char* exact;   // the value an IF line compares it with
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.cluster;
}

class ProductQueueSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ProductQueueSizeTest, CountsWholeClustersOfQueuedFilesPlusTheAdditionalSpace) {
  const SizeCase& c = GetParam();
  Product product;
  product.Source("ONEBYTE.DAT", "1");
  product.Source("EMPTY.DAT", "");
  // One byte more than 2048, so the file needs a second cluster at that size and a fifth at 512.
  product.Source("TWOK.DAT", std::string(2049, 'k'));
  product.Source("GROUPED.DAT", std::string(5000, 'g'));
  ASSERT_TRUE(
      product.Pack("[product]\nname = Sizes\nversion = 1\nbase = SIZES\n"
                   "[files]\nsrc/ONEBYTE.DAT "
                   "groups=7\nsrc/EMPTY.DAT\nsrc/TWOK.DAT\nsrc/GROUPED.DAT groups=7\n"));
  // The first PRESSANYKEY puts the size before queueing, the size after it and the result of the
  // comparison on one frame; the second shows the size once the fetch has emptied the queue.
  product.Script(Installation({"[ADDITIONALSPACEREQUIRED] := 100", ".T before QUESIZE", "QUEFILES",
                               "ONEBYTE.DAT", "EMPTY.DAT", "TWOK.DAT", "ENDQUEFILES",
                               "[NUMBER1] := QUESIZE", ".T queued [NUMBER1]",
                               std::string("IF QUESIZE = ") + c.exact, ".T compared equal", "ENDIF",
                               "PRESSANYKEY", "GETQUEDFILES", ".T after QUESIZE", "PRESSANYKEY"}));
  const Result r =
      product.Install("Enter Enter", product.DriveC(std::string(",cluster=") + c.cluster));
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  // Both frames are indexed below, so the test has to stop if one is missing.
  ASSERT_GE(r.frames.size(), 2u);
  EXPECT_TRUE(r.frames[0].Contains("before 0")) << "nothing queued: the extra space does not count";
  // GROUPED.DAT comes only through its group: it is fetched but not counted.
  EXPECT_TRUE(r.frames[0].Contains(std::string("queued ") + c.queued)) << r.frames[0].Text();
  EXPECT_TRUE(r.frames[0].Contains("compared equal"));
  EXPECT_TRUE(r.frames[1].Contains("after 0"));
  EXPECT_EQ(product.OnC("APP/GROUPED.DAT"), std::string(5000, 'g'));
}

// With clusters of 2048, ONEBYTE.DAT counts 2048, EMPTY.DAT also a whole 2048 and TWOK.DAT 4096;
// with the additional 100 that makes 8292. With 512 it is 512 + 512 + 2560 + 100 = 3684. Counting
// GROUPED.DAT would add three clusters, or 6144, to the first sum.
INSTANTIATE_TEST_SUITE_P(Clusters, ProductQueueSizeTest,
                         ::testing::Values(SizeCase{"2048", "8,292", "8292"},
                                           SizeCase{"512", "3,684", "3684"}),
                         [](const auto& test) { return std::string(test.param.cluster); });

}  // namespace
}  // namespace scenario
