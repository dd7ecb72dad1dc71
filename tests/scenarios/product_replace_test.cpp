// A file that drive C already holds: the manifest's handling (replace, newer,
// never, each with or without asking), replacement inquiry on and off, and
// read-only targets, seen as the user sees them: the questions on the
// screen, then the file's bytes, date and attributes afterwards.
#include <gtest/gtest.h>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"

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

}  // namespace
}  // namespace scenario
