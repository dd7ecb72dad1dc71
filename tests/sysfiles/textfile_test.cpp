// The text file model: the search keys and the line search, section
// headers and the sections kept consistent by insertions and deletions,
// settings, PATH lines, FILES= and BUFFERS=, the backup names, loading (line
// ends as DOS reads them, long lines, long files, a file that does not fit)
// and saving (CR LF, the read-only attribute, the temporary file).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_outcome.h"
#include "platform/drives.h"
#include "platform/profile.h"
#include "sysfiles/sysfiles_fixture.h"

namespace sysfiles::testing {
namespace {

using ui::testing::Outcome;

// ---- search keys and matching -------------------------------------------------------

TEST(SearchKeyTest, WordsByTheirPlaces) {
  struct Case {
    std::string key, a, b, c;
  };
  // Each word belongs to a place between the commas, so an empty place stays an empty word and
  // does not pull the next one forward: "(,b,c)" gives a = "", b = "b", c = "c".
  const std::vector<Case> cases = {
      {"(DEVICE=,MOUSE.SYS,)", "DEVICE=", "MOUSE.SYS", ""},
      {"(a,b,c)", "a", "b", "c"},
      {"(,b,c)", "", "b", "c"},
      {"(a,,c)", "a", "", "c"},
      {"(a,b,)", "a", "b", ""},
      // With fewer commas the closing bracket stays on the last word.
      {"(DEVICE=,MOUSE.SYS)", "DEVICE=", "MOUSE.SYS)", ""},
      {"(FILES=)", "FILES=)", "", ""},
      {"FILES=", "FILES=", "", ""},
  };
  for (const Case& c : cases) {
    const SearchKey key = ParseSearchKey(c.key);
    EXPECT_EQ(key.a, c.a) << c.key;
    EXPECT_EQ(key.b, c.b) << c.key;
    EXPECT_EQ(key.c, c.c) << c.key;
  }
}

TEST(SearchKeyTest, LinesThatMatch) {
  struct Case {
    std::string line, key;
    bool include_disabled, matches;
  };
  // Letter case, leading blanks and the length of a run of blanks make no difference to a match:
  // "SET   PATH=C:\DOS" answers to "SET PATH=". An empty word asks nothing of a line, so "(,,)"
  // matches "anything". A REM line is found when disabled lines are included, and not otherwise.
  const std::vector<Case> cases = {
      {"DEVICE=C:\\MOUSE\\MOUSE.SYS", "(DEVICE=,MOUSE.SYS,)", false, true},
      {"device=c:\\mouse\\mouse.sys /y", "(DEVICE=,MOUSE.SYS,)", false, true},
      {"   DEVICE=C:\\MOUSE.SYS", "(DEVICE=,MOUSE.SYS,)", false, true},
      {"REM DEVICE=MOUSE.SYS", "(DEVICE=,MOUSE.SYS,)", false, false},
      {"REM DEVICE=MOUSE.SYS", "(DEVICE=,MOUSE.SYS,)", true, true},
      {"REM DEVICE=X.SYS", "(DEVICE=X.SYS)", false, false},
      {"REM DEVICE=X.SYS", "(DEVICE=X.SYS,,)", true, true},
      {"DEVICE=C:\\DOS\\HIMEM.SYS", "(DEVICE=,MOUSE.SYS,)", false, false},
      // The second word keeps the bracket: it is not in the line.
      {"DEVICE=C:\\MOUSE\\MOUSE.SYS", "(DEVICE=,MOUSE.SYS)", false, false},
      {"SET   PATH=C:\\DOS", "(SET PATH=,,)", false, true},
      {"anything", "(,,)", false, true},
  };
  for (const Case& c : cases) {
    // Two rows share the line and the key and differ in the flag alone, so the message adds
    // INCLUDEDISABLED to tell which of them failed.
    EXPECT_EQ(LineMatches(c.line, ParseSearchKey(c.key), c.include_disabled), c.matches)
        << c.line << " / " << c.key << (c.include_disabled ? " INCLUDEDISABLED" : "");
  }
}

TEST(SectionHeaderTest, HeadersAndTheirNames) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  };
  // The name keeps its brackets but loses the blanks, tabs and comment around them. It is cut at
  // 80 characters: the last row has "[" and 100 letters, so the name is "[" and 79 letters and has
  // no closing bracket.
  const std::vector<Case> cases = {
      {"[386Enh]", "[386Enh]"},
      {"  [boot]  ", "[boot]"},
      {"\t[Desktop] ; comment", "[Desktop]"},
      {"[fonts", std::nullopt},
      {"x[fonts]", std::nullopt},
      {"load=", std::nullopt},
      {"[" + std::string(100, 'A') + "]", "[" + std::string(79, 'A')},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSectionHeader(c.line), c.name) << c.line;
}

// ---- PATH lines, settings ------------------------------------------------------------

TEST(PathLineTest, PrefixAndValue) {
  struct Case {
    std::string line;
    bool is_path;
    std::string prefix, value;
  };
  // The prefix is everything before the value, with its own spelling, "@" and the blanks around
  // "=", so that prefix and value together make the line again. Runs of blanks inside it shrink to
  // one and blanks at both ends of the line go: "  SET   PATH=C:\DOS  " splits into "SET PATH="
  // and "C:\DOS".
  const std::vector<Case> cases = {
      {"PATH C:\\DOS", true, "PATH ", "C:\\DOS"},
      {"PATH=C:\\DOS;C:\\WINDOWS", true, "PATH=", "C:\\DOS;C:\\WINDOWS"},
      {"path c:\\dos", true, "path ", "c:\\dos"},
      {"@PATH C:\\DOS", true, "@PATH ", "C:\\DOS"},
      {"SET PATH = C:\\DOS", true, "SET PATH = ", "C:\\DOS"},
      {"  SET   PATH=C:\\DOS  ", true, "SET PATH=", "C:\\DOS"},
      {"@SET PATH=%PATH%;C:\\UTIL", true, "@SET PATH=", "%PATH%;C:\\UTIL"},
      {"@SET PATH = C:\\DOS", true, "@SET PATH = ", "C:\\DOS"},
      {"PATH;", false, "", ""},
      {"SET PROMPT=$P$G", false, "", ""},
      {"REM PATH C:\\OLD", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<PathLine> path = SplitPathLine(c.line);
    ASSERT_EQ(path.has_value(), c.is_path) << c.line;
    // Rows that are no PATH line have nothing to compare, and reading through an empty optional
    // would be undefined behaviour.
    if (!path) continue;
    EXPECT_EQ(path->prefix, c.prefix) << c.line;
    EXPECT_EQ(path->value, c.value) << c.line;
  }
}

TEST(PathLineTest, AddingAComponent) {
  struct Case {
    std::string value, component;
    bool at_end;
    std::optional<std::string> result;
  };
  // A result is the whole new value, with empty components dropped and a semicolon at its end;
  // nullopt means the component was there already, in whatever letter case. Components are
  // compared whole, so C:\APP\BIN does not count as C:\APP and the last row still gains it.
  const std::vector<Case> cases = {
      {"C:\\DOS", "C:\\APP", true, "C:\\DOS;C:\\APP;"},
      {"C:\\DOS;", "C:\\APP;", false, "C:\\APP;C:\\DOS;"},
      {"C:\\DOS;;C:\\WINDOWS", "C:\\APP", true, "C:\\DOS;C:\\WINDOWS;C:\\APP;"},
      {"C:\\DOS;C:\\APP", "c:\\app", true, std::nullopt},
      {"c:\\app;C:\\DOS", "C:\\APP", false, std::nullopt},
      {"C:\\APP\\BIN;C:\\DOS", "C:\\APP", true, "C:\\APP\\BIN;C:\\DOS;C:\\APP;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddPathComponent(c.value, c.component, c.at_end), c.result)
        << c.value << " + " << c.component;
  }
}

TEST(SettingsTest, FilesAndBuffersLines) {
  EXPECT_TRUE(IsFilesLine("FILES=30"));
  EXPECT_TRUE(IsFilesLine("  files = 30"));
  EXPECT_FALSE(IsFilesLine("REM FILES=30"));
  EXPECT_FALSE(IsFilesLine("FCBS=4"));
  EXPECT_TRUE(IsBuffersLine("BUFFERS=20,0"));
  EXPECT_TRUE(IsBuffersLine("Buffers = 15"));
  EXPECT_FALSE(IsBuffersLine("FILES=30"));
}

TEST(SettingsTest, RaisingAValueNeverLowersIt) {
  struct Case {
    std::string line;
    int32_t wanted;
    bool readable;
    std::string result;
  };
  // Only the digits are exchanged: "BUFFERS=15,0" raised to 30 becomes "BUFFERS=30,0", and blanks
  // or a trailing comment stay where they were. A line with no number after "=" returns false and
  // is left alone.
  const std::vector<Case> cases = {
      {"FILES = 10", 20, true, "FILES = 20"},
      {"FILES=30", 20, true, "FILES=30"},
      {"FILES=20", 20, true, "FILES=20"},
      {"BUFFERS=15,0", 30, true, "BUFFERS=30,0"},
      {"files=8 ; few", 40, true, "files=40 ; few"},
      // The whole number counts: 300 is not 44 (300 modulo 256), so it stays.
      {"FILES=300", 50, true, "FILES=300"},
      {"FILES=255", 300, true, "FILES=300"},
      {"FILES=1000", 99, true, "FILES=1000"},
      {"FILES=", 20, false, "FILES="},
      {"FILES=many", 20, false, "FILES=many"},
  };
  for (const Case& c : cases) {
    // RaiseSettingValue edits the line in place, so it works on a copy and the row keeps the
    // original for the comparison of `changed` below.
    std::string line = c.line;
    bool changed = false;
    EXPECT_EQ(RaiseSettingValue(line, c.wanted, changed), c.readable) << c.line;
    EXPECT_EQ(line, c.result) << c.line;
    // A value that already equals the wanted one must report no change: FILES=20 with 20 wanted is
    // readable, yet `changed` stays false.
    EXPECT_EQ(changed, c.result != c.line) << c.line;
  }
}

// ---- the model on drive C -------------------------------------------------------------

class TextFileTest : public SysFilesTest {
 protected:
  /// Examines a file without any question.
  void Examine(const std::string& path) {
    SysFiles.PathConfirmationOn = false;
    // The examined file remains in the global TextFile after Run returns; Lines, Sections and Save
    // all work on that one model, so a second Examine replaces what the first one loaded.
    const Outcome outcome = Run([&] { ExamineTextFile(path); });
    // A failed ASSERT returns from this helper alone. The calling test goes on with whatever the
    // model then holds, so read the first failure in the log first.
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
  }

  std::vector<std::string> Lines() const { return TextFile.lines; }

  // Line numbers count from 1, and both ends belong to the section; `first` is the header line
  // itself. A section without entries therefore has first equal to last.
  struct SectionLines {
    std::string name;
    int first, last;
    friend bool operator==(const SectionLines&, const SectionLines&) = default;
  };
  std::vector<SectionLines> Sections() const {
    std::vector<SectionLines> sections;
    for (const TextSection& s : TextFile.sections)
      sections.push_back({s.name, s.first_line, s.last_line});
    return sections;
  }

  /// Saves the model over `name` on C as the MODIFY blocks do.
  Outcome Save(const std::string& name, bool backup_option = true) {
    // The two members are passed in and changed by the call: a save that makes a backup sets the
    // flag and the name, and the next save in the same test sees them.
    return Run(
        [&] { SaveTextFile("C:\\" + name, true, backup_made_, backup_option, backup_name_); });
  }

  // Starts false for every test, because GoogleTest builds a new fixture object for each one.
  // Within a test it carries over from save to save, which is how a second save knows that the
  // backup exists.
  bool backup_made_ = false;
  std::string backup_name_;
};

TEST_F(TextFileTest, AFileThatDoesNotExistExaminesAsEmpty) {
  Examine("C:\\NOTHERE.TXT");
  EXPECT_EQ(TextLineCount(), 0);
  EXPECT_FALSE(TextFile.did_not_fit);
  InsertTextLine("FILES=30", 'E', 0);
  EXPECT_FALSE(Save("NOTHERE.TXT").ended);
  EXPECT_EQ(ReadC("NOTHERE.TXT"), "FILES=30\r\n");
  EXPECT_FALSE(backup_made_) << "nothing to back up";
  // Comparing the whole directory also catches a stray backup or temporary file that the checks by
  // name would miss.
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"NOTHERE.TXT"});
}

TEST_F(TextFileTest, LineEndsAsDosReadsThem) {
  struct Case {
    std::string name, bytes;
    std::vector<std::string> lines;
  };
  // CR LF, a lone LF and a lone CR each end one line. In "A=1\r\n\r\n\nB=2\r\n" the first pair
  // ends A=1, the second pair is one empty line and the single LF another, so four lines come out.
  // In "\x1Agarbage" the escape stops before the g, which is no hex digit.
  const std::vector<Case> cases = {
      {"crlf", "A=1\r\nB=2\r\n", {"A=1", "B=2"}},
      {"lf", "A=1\nB=2\n", {"A=1", "B=2"}},
      {"cr", "A=1\rB=2\r", {"A=1", "B=2"}},
      {"mixed", "A=1\r\nB=2\nC=3\rD=4", {"A=1", "B=2", "C=3", "D=4"}},
      {"empty lines", "A=1\r\n\r\n\nB=2\r\n", {"A=1", "", "", "B=2"}},
      {"ctrl-z", "A=1\r\nB=2\r\n\x1A", {"A=1", "B=2"}},
      {"ctrl-z ends the text", "A=1\r\nB=2\x1Agarbage\r\nC=3\r\n", {"A=1", "B=2"}},
      {"no last line end", "A=1\r\nB=2", {"A=1", "B=2"}},
      {"empty", "", {}},
      {"only ctrl-z", "\x1A", {}},
  };
  for (const Case& c : cases) {
    // Every row reuses the one file name, so each pass also shows that examining a file drops the
    // lines of the one before.
    WriteC("T.TXT", c.bytes);
    Examine("C:\\T.TXT");
    EXPECT_EQ(Lines(), c.lines) << c.name;
    // Saved, the same lines come back with CR LF ends and nothing else.
    const Outcome outcome = Run([] {
      // Saying that a backup exists already keeps the save from making one for every row.
      bool made = true;
      std::string name;
      SaveTextFile("C:\\T.TXT", true, made, true, name);
    });
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
    // The expected bytes come from the lines, not from the input: a last line without an end gains
    // CR LF, Ctrl-Z and what followed it are gone, and a file without lines is saved with no bytes
    // at all.
    EXPECT_EQ(ReadC("T.TXT"), DosLines(c.lines)) << c.name;
  }
}

TEST_F(TextFileTest, LongLinesAreKeptWholeAndSearchedInTheirFirst255) {
  // 302 characters: 5 for "load=", 290 of x and 7 for END.EXE, which starts at character 296 and
  // so lies wholly outside the first 255.
  const std::string long_line = "load=" + std::string(290, 'x') + "END.EXE";
  // Also 302 characters, with the closing bracket as the last of them.
  const std::string long_header = "[" + std::string(300, 'S') + "]";
  WriteC("WIN.INI", DosLines({"[windows]", long_line, "run=", long_header, "a=1"}));
  Examine("C:\\WIN.INI");
  ASSERT_EQ(TextLineCount(), 5);
  EXPECT_EQ(TextFile.lines[1], long_line) << "kept whole in the model";
  EXPECT_EQ(LineText(2), long_line.substr(0, 255)) << "queries see the first 255";
  // The line handed back by this query is shorter still, its first 80 characters, although the
  // search itself covers 255.
  EXPECT_EQ(LastLineWith("(load=,,)", false), long_line.substr(0, 80));
  EXPECT_EQ(LastLineNumberWith("(,END.EXE,)", false), 0) << "beyond the first 255";
  // The value comes out of the same 255 characters; less the 5 of "load=" that leaves 250.
  EXPECT_EQ(SettingFor("load"), long_line.substr(5, 250));
  EXPECT_EQ(Sections().size(), 1u) << "a header whose ] lies beyond 255 is no header";

  // A block that changes another line writes the long ones back whole.
  ReplaceTextLine(3, "run=C:\\APP\\APP.EXE");
  EXPECT_FALSE(Save("WIN.INI").ended);
  EXPECT_EQ(ReadC("WIN.INI"),
            DosLines({"[windows]", long_line, "run=C:\\APP\\APP.EXE", long_header, "a=1"}));
}

TEST_F(TextFileTest, MoreThan400LinesLoadWholeAndTheInsertionLimitStays) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 450; ++i) lines.push_back("REM line " + std::to_string(i));
  WriteC("BIG.TXT", DosLines(lines));
  Examine("C:\\BIG.TXT");
  EXPECT_EQ(TextLineCount(), 450);
  EXPECT_EQ(LineText(450), "REM line 450");

  ReplaceTextLine(420, "REM changed");
  lines[419] = "REM changed";
  EXPECT_FALSE(Save("BIG.TXT").ended);
  EXPECT_EQ(ReadC("BIG.TXT"), DosLines(lines)) << "every line written back";

  Examine("C:\\BIG.TXT");
  // The key must be waiting before Run starts, since the message about too many lines is shown on
  // the screen during the run.
  Keys("Enter");
  // The limit of 400 is tested when a line is inserted, not when a file is loaded: 450 lines may
  // be read, changed and saved, but not one can be added.
  const Outcome outcome = Run([] { InsertTextLine("REM one more", 'E', 0); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows("Too many lines in text file."));
  EXPECT_EQ(ReadC("BIG.TXT"), DosLines(lines));
}

TEST_F(TextFileTest, TheFourHundredthLineIsTheLastOneInserted) {
  // 399 lines and the one after the loop make exactly 400, the largest count that insertion can
  // reach.
  for (int i = 1; i <= 399; ++i) InsertTextLine("x", 'E', 0);
  InsertTextLine("400th", 'E', 0);
  EXPECT_EQ(TextLineCount(), 400);
  Keys("Enter");
  // The limit depends on the count and not on the place, so an insertion at the beginning is
  // refused as one at the end would be.
  EXPECT_TRUE(Run([] { InsertTextLine("401st", 'B', 0); }).ended);
  EXPECT_TRUE(AnyFrameShows("Too many lines in text file."));
}

TEST_F(TextFileTest, AnUnknownPositionCodeEndsTheInstallation) {
  Keys("Enter");
  const Outcome outcome = Run([] { InsertTextLine("x", 'Q', 1); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows("Invalid position code for file line \"Q\""));
}

TEST_F(TextFileTest, DeletingALineBeyondTheFileIsFatal) {
  InsertTextLine("only", 'E', 0);
  // No key is queued here: this error comes back as text in outcome.fatal, whereas the wrong
  // position code above is looked for on the screen.
  const Outcome outcome = Run([] { DeleteTextLine(2); });
  EXPECT_EQ(outcome.fatal, "deletion of non-existent line");
}

TEST_F(TextFileTest, AFileThatDoesNotFitInMemoryExaminesEmptyAndIsNeverSaved) {
  std::vector<std::string> lines;
  // Forty lines against room for about twenty, so the load has to give up after it has already
  // read part of the file.
  for (int i = 1; i <= 40; ++i) lines.push_back("DEVICE=C:\\DRV" + std::to_string(i) + ".SYS");
  const std::string original = DosLines(lines);
  WriteC("CONFIG.SYS", original);
  // Room for about 20 line blocks and the reserve.
  platform::Profile.free_memory = 20 * 256 + 300;
  Examine("C:\\CONFIG.SYS");
  EXPECT_TRUE(TextFile.did_not_fit);
  // The lines read before memory ran out are dropped too; a partial model could be taken for the
  // whole file.
  EXPECT_EQ(TextLineCount(), 0);

  InsertTextLine("FILES=30", 'E', 0);
  // The save returns normally but writes nothing. If it wrote the model, the forty drivers would
  // be replaced by the single line FILES=30.
  EXPECT_FALSE(Save("CONFIG.SYS").ended);
  EXPECT_EQ(ReadC("CONFIG.SYS"), original) << "what was read is not the whole file";
  EXPECT_FALSE(backup_made_);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
}

TEST_F(TextFileTest, ASingleLineLargerThanTheFreeMemoryDoesNotFit) {
  // 6000 characters with no line end against 4000 bytes free: memory runs out before even one line
  // is complete, a different case from the many short lines above.
  WriteC("ONE.TXT", std::string(6000, 'y'));
  platform::Profile.free_memory = 4000;
  Examine("C:\\ONE.TXT");
  EXPECT_TRUE(TextFile.did_not_fit);
  EXPECT_EQ(TextLineCount(), 0);
}

TEST_F(TextFileTest, ARefusedReadIsFatalAndLeavesNothingLoaded) {
  WriteC("CONFIG.SYS", DosLines({"FILES=10", "BUFFERS=10"}));
  // Examine cannot be used here, as it asserts that the run did not end, so the path question is
  // switched off by hand.
  SysFiles.PathConfirmationOn = false;
  platform::SetTransferErrors('C', platform::kCritReadFault, 100);
  Keys("N N N N N N N N");
  const Outcome outcome = Run([] { ExamineTextFile("C:\\CONFIG.SYS"); });
  // A count of 0 takes the read faults off drive C again before anything else is checked.
  platform::SetTransferErrors('C', platform::kCritReadFault, 0);
  EXPECT_EQ(outcome.fatal, "reading C:\\CONFIG.SYS");
  EXPECT_EQ(TextLineCount(), 0);
}

TEST_F(TextFileTest, SectionsAreFoundWhileLoading) {
  WriteC("SYSTEM.INI", DosLines({"; prologue", "", "[boot]", "shell=progman.exe", "[386Enh]",
                                 "device=*vpicd", "device=*vtd", "[drivers]"}));
  Examine("C:\\SYSTEM.INI");
  // The last line before the first header; the comment and the empty line after it both belong to
  // the prologue.
  EXPECT_EQ(TextFile.prologue_end, 2);
  EXPECT_EQ(Sections(),
            (std::vector<SectionLines>{{"[boot]", 3, 4}, {"[386Enh]", 5, 7}, {"[drivers]", 8, 8}}));
  // The result is an index into TextFile.sections and counts from 0, unlike the line numbers.
  // Letter case is ignored, so [386ENH] finds the second section, index 1.
  EXPECT_EQ(FindSection("[386ENH]"), 1u);
  EXPECT_EQ(FindSection("[nothing]"), std::nullopt);
  EXPECT_EQ(FindSection("[]"), std::nullopt);
}

TEST_F(TextFileTest, TheLastOfTwoSectionsOfOneNameIsFound) {
  WriteC("A.INI", DosLines({"[x]", "a=1", "[y]", "[X]", "b=2"}));
  Examine("C:\\A.INI");
  // [x] and [X] are one name at indexes 0 and 2, and the later one wins, as it does for settings
  // and PATH lines.
  EXPECT_EQ(FindSection("[x]"), 2u);
}

TEST_F(TextFileTest, InsertionsAndDeletionsKeepTheSectionsConsistent) {
  WriteC("SYSTEM.INI",
         DosLines({"; prologue", "[boot]", "shell=progman.exe", "[386Enh]", "device=*vpicd"}));
  Examine("C:\\SYSTEM.INI");
  // A line inserted in [boot], after its last line: [boot] grows and
  // [386Enh] moves down.
  InsertTextLine("drivers=mmsystem.dll", 'L', 4);
  EXPECT_EQ(TextFile.prologue_end, 1);
  // The new line took number 4, where the [386Enh] header stood. It goes to the section that ends
  // just before that place, not to the one that starts there, so [boot] now ends at 4 and the
  // header moves to 5.
  EXPECT_EQ(Sections(), (std::vector<SectionLines>{{"[boot]", 2, 4}, {"[386Enh]", 5, 6}}));
  // Line 1 joins the prologue.
  InsertTextLine("; first", 'B', 0);
  EXPECT_EQ(TextFile.prologue_end, 2);
  // One line more in the prologue leaves the length of each section alone and adds 1 to both of
  // its ends.
  EXPECT_EQ(Sections(), (std::vector<SectionLines>{{"[boot]", 3, 5}, {"[386Enh]", 6, 7}}));
  // After the last line: the last section grows.
  InsertTextLine("device=*vtd", 'E', 0);
  EXPECT_EQ(Sections(), (std::vector<SectionLines>{{"[boot]", 3, 5}, {"[386Enh]", 6, 8}}));
  // A deleted line shrinks its range and moves the later sections up.
  DeleteTextLine(4);
  EXPECT_EQ(Sections(), (std::vector<SectionLines>{{"[boot]", 3, 4}, {"[386Enh]", 5, 7}}));
  DeleteTextLine(1);
  EXPECT_EQ(TextFile.prologue_end, 1);
  EXPECT_EQ(Sections(), (std::vector<SectionLines>{{"[boot]", 2, 3}, {"[386Enh]", 4, 6}}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"; prologue", "[boot]", "drivers=mmsystem.dll",
                                               "[386Enh]", "device=*vpicd", "device=*vtd"}));
}

TEST_F(TextFileTest, SettingsAreTheLastOfTheirName) {
  WriteC("CONFIG.SYS", DosLines({"device=a.sys", "FILES=20", "DEVICE = b.sys", "REM x=1"}));
  Examine("C:\\CONFIG.SYS");
  // The later "DEVICE = b.sys" beats "device=a.sys". The name is compared without regard to case,
  // and the blanks around "=" belong to neither name nor value.
  EXPECT_EQ(SettingFor("device"), "b.sys");
  EXPECT_EQ(SettingFor("Files"), "20");
  // A name that is not in the file gives an empty string, the same answer as a setting with an
  // empty value.
  EXPECT_EQ(SettingFor("BUFFERS"), "");
  // The name is simply what stands before "=", so a REM line is not passed over here as it is by
  // the key searches without INCLUDEDISABLED.
  EXPECT_EQ(SettingFor("REM x"), "1");
  EXPECT_EQ(LastPathLineNumber(), 0);
}

TEST_F(TextFileTest, QueriesOfTheExaminedFile) {
  WriteC("AUTOEXEC.BAT", DosLines({"@ECHO OFF", "PATH C:\\DOS", "REM SET PATH=C:\\OLD",
                                   "SET PATH=%PATH%;C:\\UTIL", "LH MOUSE"}));
  Examine("C:\\AUTOEXEC.BAT");
  EXPECT_EQ(TextLineCount(), 5);
  EXPECT_EQ(LineText(1), "@ECHO OFF");
  // Numbers outside 1 to the line count, here 0 and 6, give an empty string and not an error.
  EXPECT_EQ(LineText(0), "");
  EXPECT_EQ(LineText(6), "");
  EXPECT_EQ(LastPathLineNumber(), 4);
  EXPECT_EQ(LastLineNumberWith("(SET PATH=,,)", false), 4);
  EXPECT_EQ(LastLineNumberWith("(SET PATH=,,)", true), 4);
  EXPECT_EQ(LastLineNumberWith("(SET PATH=,OLD,)", false), 0);
  EXPECT_EQ(LastLineNumberWith("(SET PATH=,OLD,)", true), 3);
  EXPECT_EQ(LastLineWith("(LH,,)", false), "LH MOUSE");
  ForgetTextFile();
  EXPECT_EQ(TextLineCount(), 0);
  EXPECT_EQ(LineText(1), "");
}

// ---- backup names ------------------------------------------------------------------------

TEST_F(TextFileTest, BackupNames) {
  WriteC("CONFIG.SYS", "FILES=10\r\n");
  WriteC("CONFIG.01", "old\r\n");
  WriteC("CONFIG.02", "older\r\n");
  // 01 and 02 are taken, so 03 is the first free number.
  EXPECT_EQ(BackupFileName("C:\\CONFIG.SYS"), "C:\\CONFIG.03");
  // The doubled backslash is reduced to one in the name that comes back.
  EXPECT_EQ(BackupFileName("C:\\\\CONFIG.SYS"), "C:\\CONFIG.03");
  EXPECT_EQ(BackupFileName("C:\\WINDOWS\\WIN.INI"), "C:\\WINDOWS\\WIN.01");
  // A name without an extension gets the number as its extension.
  EXPECT_EQ(BackupFileName("C:\\README"), "C:\\README.01");
  SysFiles.Backup = BackupMode::kBak;
  EXPECT_EQ(BackupFileName("C:\\CONFIG.SYS"), "C:\\CONFIG.BAK");
  WriteC("CONFIG.BAK", "last time\r\n");
  EXPECT_EQ(BackupFileName("C:\\CONFIG.SYS"), "C:\\CONFIG.BAK") << "whether or not it exists";
  // Never the file itself: a .BAK file is backed up under the sequential names.
  EXPECT_EQ(BackupFileName("C:\\CONFIG.BAK"), "C:\\CONFIG.03");
}

TEST_F(TextFileTest, SequentialNamesGoOnWithThreeDigits) {
  for (int n = 1; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "CONFIG.%02d", n);
    WriteC(name, "");
  }
  // All the two-digit names are in use, so the extension grows to three digits, which still fits a
  // DOS name.
  EXPECT_EQ(BackupFileName("C:\\CONFIG.SYS"), "C:\\CONFIG.100");
}

TEST_F(TextFileTest, WhenEverySequentialNameIsTakenTheFileStaysAsItWas) {
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    // %02d sets a least width, so the names run from CONFIG.01 through CONFIG.99 to CONFIG.999.
    // The longest takes 10 characters and the ending zero, within the 16 of the buffer.
    std::snprintf(name, sizeof name, "CONFIG.%02d", n);
    WriteC(name, "");
  }
  // CONFIG.SYS does not exist yet at this point: the answer depends on its path and on the backup
  // names in use.
  EXPECT_EQ(BackupFileName("C:\\CONFIG.SYS"), std::nullopt);
  WriteC("CONFIG.SYS", "FILES=10\r\n");
  Examine("C:\\CONFIG.SYS");
  ReplaceTextLine(1, "FILES=30");
  const Outcome outcome = Save("CONFIG.SYS");
  EXPECT_EQ(outcome.fatal, "no backup name is free for C:\\CONFIG.SYS");
  EXPECT_EQ(ReadC("CONFIG.SYS"), "FILES=10\r\n") << "never changed without its backup";
}

// ---- saving ---------------------------------------------------------------------------------

TEST_F(TextFileTest, TheBackupIsTheFileAsItWasWithItsStamp) {
  // The last line has no line end and a Ctrl-Z follows it, neither of which a save would keep. A
  // backup written from the model would differ from these bytes, so equality shows that the file
  // itself was copied.
  const std::string original = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=10\x1A";
  WriteC("CONFIG.SYS", original);
  // A day in the past is far outside the 2 seconds allowed below, so a backup stamped with the
  // current time would fail.
  const auto stamp = fs::last_write_time(root_ / "c/CONFIG.SYS") - std::chrono::hours(24);
  fs::last_write_time(root_ / "c/CONFIG.SYS", stamp);
  Examine("C:\\CONFIG.SYS");
  ReplaceTextLine(2, "FILES=30");
  EXPECT_FALSE(Save("CONFIG.SYS").ended);
  EXPECT_TRUE(backup_made_);
  // The name comes back without drive and directory.
  EXPECT_EQ(backup_name_, "CONFIG.01");
  EXPECT_EQ(ReadC("CONFIG.01"), original) << "byte for byte";
  // DOS keeps the time in 2-second steps.
  EXPECT_LE(std::chrono::abs(fs::last_write_time(root_ / "c/CONFIG.01") - stamp),
            std::chrono::seconds(2));
  EXPECT_EQ(ReadC("CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n");

  // The backup made, a second save makes none.
  Examine("C:\\CONFIG.SYS");
  ReplaceTextLine(2, "FILES=40");
  EXPECT_FALSE(Save("CONFIG.SYS").ended);
  EXPECT_EQ(FilesOnC(), (std::vector<std::string>{"CONFIG.01", "CONFIG.SYS"}));
  EXPECT_EQ(backup_name_, "CONFIG.01");
}

TEST_F(TextFileTest, NoBackupWithoutTheOption) {
  WriteC("APP.INI", "a=1\r\n");
  Examine("C:\\APP.INI");
  ReplaceTextLine(1, "a=2");
  EXPECT_FALSE(Save("APP.INI", false).ended);
  EXPECT_FALSE(backup_made_);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"APP.INI"});
  EXPECT_EQ(ReadC("APP.INI"), "a=2\r\n");
}

TEST_F(TextFileTest, AReadOnlyFileIsRewrittenAndStaysReadOnly) {
  WriteC("AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  MakeReadOnly("AUTOEXEC.BAT");
  Examine("C:\\AUTOEXEC.BAT");
  EXPECT_TRUE(IsReadOnly("AUTOEXEC.BAT")) << "reading leaves the attribute alone";
  ReplaceTextLine(2, "PATH C:\\DOS;C:\\APP;");
  const Outcome outcome = Save("AUTOEXEC.BAT");
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(ReadC("AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS;C:\\APP;\r\n");
  // The old file could not be rewritten without getting past the attribute, so this checks that
  // the new file carries it again.
  EXPECT_TRUE(IsReadOnly("AUTOEXEC.BAT"));
  EXPECT_EQ(ReadC("AUTOEXEC.01"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
}

TEST_F(TextFileTest, AReadOnlyBakFileKeptByTheUserMeansNoBackupAndNoChange) {
  WriteC("CONFIG.SYS", "FILES=10\r\n");
  WriteC("CONFIG.BAK", "the user's own\r\n");
  MakeReadOnly("CONFIG.BAK");
  SysFiles.Backup = BackupMode::kBak;
  Examine("C:\\CONFIG.SYS");
  ReplaceTextLine(1, "FILES=30");
  // N declines to replace the user's copy. With no backup made, the save has to end before it
  // touches CONFIG.SYS.
  Keys("N Enter");
  const Outcome outcome = Save("CONFIG.SYS");
  EXPECT_TRUE(AnyFrameShows("File C:\\CONFIG.BAK is read-only.  Replace it?"));
  EXPECT_EQ(outcome.fatal, "no backup copy of C:\\CONFIG.SYS");
  EXPECT_EQ(ReadC("CONFIG.SYS"), "FILES=10\r\n");
  EXPECT_EQ(ReadC("CONFIG.BAK"), "the user's own\r\n");
}

// The same helpers on a nearly full boot drive, for saves that run out of room partway.
class FullBootDiskTest : public TextFileTest {
 protected:
  void MapDrives() override {
    Map("A=" + Host("a1") + ",floppy");
    Map("B=" + Host("b1") + ",floppy");
    // 4096 bytes free in clusters of 512 is room for eight clusters.
    Map("C=" + Host("c") + ",free=4096,cluster=512");
  }
};

TEST_F(FullBootDiskTest, ASaveThatDoesNotFitLeavesTheFileAsItWas) {
  const std::string original = DosLines({"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=10"});
  WriteC("CONFIG.SYS", original);
  Examine("C:\\CONFIG.SYS");
  // Each line takes 35 characters and CR LF, so 200 of them make 7400 bytes, well over the 4096
  // free, while the model stays below its limit of 400 lines.
  for (int i = 0; i < 200; ++i) InsertTextLine("REM a line the disk has no room for", 'E', 0);
  Keys("N N N N N N N N N N");
  // The backup is switched off so that the step that runs out of room is the writing of the new
  // file; the next test covers the backup.
  const Outcome outcome = Save("CONFIG.SYS", false);
  EXPECT_EQ(outcome.fatal, "creating/recreating C:\\CONFIG.SYS");
  EXPECT_EQ(ReadC("CONFIG.SYS"), original) << "the old file stands until the new one is whole";
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"}) << "no temporary file left";
}

TEST_F(FullBootDiskTest, ABackupThatCannotBeMadeLeavesTheFileAsItWas) {
  std::vector<std::string> lines;
  // A line is 19 characters, the digits of its number and CR LF: 200 lines come to 4200 bytes plus
  // 490 digits, 4690 in all.
  for (int i = 0; i < 200; ++i) lines.push_back("REM " + std::to_string(i) + " of a long file");
  const std::string original = DosLines(lines);
  // Guards the premise of the test: a copy that fitted in the free space would be made, and
  // nothing below would be tried.
  ASSERT_GT(original.size(), 4096u);
  WriteC("CONFIG.SYS", original);
  Examine("C:\\CONFIG.SYS");
  ReplaceTextLine(1, "FILES=30");
  Keys("Enter");
  const Outcome outcome = Save("CONFIG.SYS");
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows(" Sorry, but inadequate disk space is available for the files"));
  EXPECT_EQ(ReadC("CONFIG.SYS"), original);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
}

}  // namespace
}  // namespace sysfiles::testing
