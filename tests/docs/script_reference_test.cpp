// docs/script.md against the installer: every keyword of the dispatcher's
// table has its "### KEYWORD" section, marked "not built yet" exactly while
// its handler is missing; every key of the machine profile has its row with
// the default the profile really has; and the first script of the page
// installs its product as the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "platform/profile.h"
#include "program/run_state.h"
#include "scenarios/product.h"

namespace docs {
namespace {

constexpr const char* kNotBuiltMark = "*Not built yet in this version.*";

std::string ReadReference() {
  const std::string path = std::string(VANTIDOR_SOURCE_DIR) + "/docs/script.md";
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

/// The sections of the page by their "### " heading, each up to the next heading.
std::map<std::string, std::string> SectionsByHeading(const std::string& page) {
  std::map<std::string, std::string> sections;
  std::string* current = nullptr;
  bool in_fence = false;
  for (const std::string& line : Lines(page)) {
    if (line.starts_with("```")) in_fence = !in_fence;
    if (!in_fence && line.starts_with("#")) {
      current = line.starts_with("### ") ? &sections[line.substr(4)] : nullptr;
      continue;
    }
    if (current != nullptr) *current += line + "\n";
  }
  return sections;
}

/// The text of the "## " section with that title, up to the next "## ".
std::string ChapterOf(const std::string& page, const std::string& title) {
  const std::string heading = "\n## " + title + "\n";
  const size_t start = page.find(heading);
  if (start == std::string::npos) return {};
  const size_t end = page.find("\n## ", start + heading.size());
  return page.substr(start + heading.size(), end - start - heading.size());
}

/// The first fenced block of a kind ("ini", "inf") in a text.
std::string FencedBlock(const std::string& text, const std::string& kind) {
  const std::string fence = "```" + kind + "\n";
  const size_t start = text.find(fence);
  if (start == std::string::npos) return {};
  const size_t end = text.find("```", start + fence.size());
  return text.substr(start + fence.size(), end - start - fence.size());
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// The first two cells of every table row of a text whose first cell is code.
std::map<std::string, std::string> KeyRows(const std::string& text) {
  std::map<std::string, std::string> rows;
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("| `")) continue;
    const size_t second = line.find('|', 1);
    const size_t third = line.find('|', second + 1);
    if (second == std::string::npos || third == std::string::npos) continue;
    std::string key = Trim(line.substr(1, second - 1));
    key = key.substr(1, key.size() - 2);  // the backticks
    rows[key] = Trim(line.substr(second + 1, third - second - 1));
  }
  return rows;
}

class ScriptReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program::ResetRunState();
    page_ = ReadReference();
    ASSERT_FALSE(page_.empty()) << "docs/script.md is missing";
    sections_ = SectionsByHeading(page_);
  }

  std::string page_;
  std::map<std::string, std::string> sections_;
};

TEST_F(ScriptReferenceTest, EveryKeywordOfTheDispatcherHasASection) {
  std::vector<std::string> missing;
  for (const engine::KeywordEntry& entry : engine::KeywordTable()) {
    if (!sections_.contains(std::string(entry.Keyword))) missing.emplace_back(entry.Keyword);
  }
  EXPECT_TRUE(missing.empty()) << "docs/script.md has no \"### KEYWORD\" section for: "
                               << Joined(missing);
}

// The mark comes off when the handler is registered, and goes on when an
// instruction is added to the table before its handler.
TEST_F(ScriptReferenceTest, NotBuiltMarksFollowTheHandlers) {
  std::vector<std::string> unmarked;
  std::vector<std::string> marked_but_built;
  for (const engine::KeywordEntry& entry : engine::KeywordTable()) {
    const auto section = sections_.find(std::string(entry.Keyword));
    if (section == sections_.end()) continue;
    const bool marked = section->second.find(kNotBuiltMark) != std::string::npos;
    if (entry.Handler == nullptr && !marked) unmarked.emplace_back(entry.Keyword);
    if (entry.Handler != nullptr && marked) marked_but_built.emplace_back(entry.Keyword);
  }
  EXPECT_TRUE(unmarked.empty()) << "not built, but their sections lack \"" << kNotBuiltMark
                                << "\": " << Joined(unmarked);
  EXPECT_TRUE(marked_but_built.empty())
      << "built, but their sections say \"" << kNotBuiltMark << "\": " << Joined(marked_but_built);
}

TEST_F(ScriptReferenceTest, EveryProfileKeyIsListedWithItsDefault) {
  platform::ResetProfile();
  const std::map<std::string, std::string> rows = KeyRows(ChapterOf(page_, "Machine profile"));
  std::vector<std::string> problems;
  for (const std::string& key : platform::ProfileKeyNames()) {
    const auto row = rows.find(key);
    if (row == rows.end()) {
      problems.push_back(key + " (no row)");
      continue;
    }
    const std::string value = platform::ProfileValueText(key).value_or("?");
    const std::string documented = value.empty() ? "empty" : "`" + value + "`";
    if (row->second != documented)
      problems.push_back(key + " (the page says " + row->second + ", the default is " + documented +
                         ")");
  }
  // The families (env.NAME, ioctl.L, subst.L) are rows too; every row must
  // name a key the profile takes.
  for (const auto& [key, value] : rows) {
    if (!platform::ProfileValueText(key).has_value()) problems.push_back(key + " (no such key)");
  }
  EXPECT_TRUE(problems.empty()) << "machine profile keys in docs/script.md: " << Joined(problems);
}

// ---- the first script ---------------------------------------------------------

// The product of the page's first script, packed from its manifest and
// installed with its script, as a vendor following the page would.
class FirstScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string first = ChapterOf(ReadReference(), "A first script");
    const std::string manifest = FencedBlock(first, "ini");
    const std::string script = FencedBlock(first, "inf");
    ASSERT_FALSE(manifest.empty());
    ASSERT_FALSE(script.empty());
    // Every line of [files] is a source file beside the manifest.
    bool in_files = false;
    for (const std::string& line : Lines(manifest)) {
      if (line.starts_with("[")) in_files = line == "[files]";
      if (!in_files || line.empty() || line.starts_with("[")) continue;
      product_.box().Write(line, "contents of " + line + "\r\n");
      sources_.push_back(line);
    }
    ASSERT_EQ(sources_.size(), 3u);
    ASSERT_TRUE(product_.Pack(manifest));
    product_.Script(Lines(script));
  }

  scenario::Product product_;
  std::vector<std::string> sources_;
};

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

TEST_F(FirstScriptTest, InstallsTheProductWithTwoKeys) {
  const scenario::Result r = product_.Install("Enter Enter");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& source : sources_) {
    EXPECT_EQ(product_.OnC("STARWRIT/" + BaseName(source)), "contents of " + source + "\r\n");
  }
  EXPECT_GE(scenario::FirstFrameShowing(r, "Welcome to Star Writer 1.0."), 0);
  EXPECT_GE(scenario::FirstFrameShowing(r, "Start it with C:\\STARWRIT\\WRITER.EXE."), 0);
}

TEST_F(FirstScriptTest, ADriveWithoutRoomEndsWithStatusOne) {
  const scenario::Result r = product_.Install("Enter Enter", product_.DriveC(",free=50000"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_GE(scenario::FirstFrameShowing(r, "Star Writer needs 100,000 bytes free on drive C."), 0);
  EXPECT_EQ(product_.OnC("STARWRIT/README.TXT"), "<missing>");
}

}  // namespace
}  // namespace docs
