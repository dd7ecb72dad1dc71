/*
 * Keeps the script's variables in the global Variables table, replaces their names in script lines
 * and carries out assignments to them. A line first has its operator marked as a one-character
 * code, then names are replaced one at a time until none is left to replace. Positions taken
 * before the first replacement decide which names stay as written, such as the target of an
 * assignment. ExecuteAssignment works from the split words and also from the line as loaded,
 * because some value forms need the variable's name and not its value. Bad syntax and undefined
 * drives end in the fatal report.
 */
#include "engine/variables.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/textfile_query.h"
#include "platform/profile.h"
#include "platform/run_end.h"

namespace engine {

VariableTable Variables;

// Yes/no variables start as "N", so a condition that reads one before any assignment sees a
// definite answer and not an empty text.
VariableTable::VariableTable() {
  YesNo.fill("N");
}

void ResetVariables() {
  Variables = VariableTable{};
}

// ---- names and values -----------------------------------------------------

namespace {

// Slot n of a value or name array (n is a 1-based variable index).
template <typename Array>
auto& Slot(Array& array, int n) {
  // at() checks the range, so a wrong index throws and does not touch neighbouring memory. Index 0
  // passes the check, but it is the "no such variable" answer of the lookups and must not be used
  // as a slot.
  return array.at(static_cast<std::size_t>(n));
}

// The bracketed name of slot n, as the substitution searches for it.
std::string StringName(int n) {
  // Text variables and command line parameters share one array: slot 9 is [STRING9], slot 10 is
  // [COMMANDLINE0] and slot 19 is [COMMANDLINE9].
  return n <= 9 ? "[STRING" + std::to_string(n) + "]"
                : "[COMMANDLINE" + std::to_string(n - 10) + "]";
}
std::string DirName(int n) {
  return "[DIR" + std::to_string(n) + "]";
}
std::string NumberName(int n) {
  // Two number slots go by names of their own, so they must be tested before the general form;
  // otherwise scripts could reach them only as [NUMBERn].
  if (n == kAdditionalSpaceSlot) return "[ADDITIONALSPACEREQUIRED]";
  if (n == kExitCodeSlot) return "[VANTIDOREXITCODE]";
  return "[NUMBER" + std::to_string(n) + "]";
}
std::string YesNoName(int n) {
  return "[YESORNO" + std::to_string(n) + "]";
}

// The names are built once, upper case, in the order the substitution tries them.
struct NameTables {
  std::array<std::string, kStringSlots + 1> strings;
  std::array<std::string, kDirSlots + 1> dirs;
  std::array<std::string, kNumberSlots + 1> numbers;
  std::array<std::string, kYesNoSlots + 1> yes_no;
  NameTables() {
    for (int n = 1; n <= kStringSlots; ++n) Slot(strings, n) = StringName(n);
    for (int n = 1; n <= kDirSlots; ++n) Slot(dirs, n) = DirName(n);
    for (int n = 1; n <= kNumberSlots; ++n) Slot(numbers, n) = NumberName(n);
    for (int n = 1; n <= kYesNoSlots; ++n) Slot(yes_no, n) = YesNoName(n);
  }
};

// The tables are built on the first call and then shared, so their use does not depend on the
// order in which global objects are initialised.
const NameTables& Names() {
  static const NameTables tables;
  return tables;
}

template <std::size_t N>
int IndexIn(const std::array<std::string, N>& names, std::string_view name) {
  // SameText against every name, with the key normalised once.
  const std::string key = common::UpperCase(common::NormalizeBlanks(name));
  // The search starts at 1 because slot 0 holds no name. That leaves 0 free to mean "not found",
  // which callers test directly as false.
  for (std::size_t n = 1; n < N; ++n)
    if (names[n] == key) return static_cast<int>(n);
  return 0;
}

}  // namespace

int StringVariableIndex(std::string_view name) {
  return IndexIn(Names().strings, name);
}
int DirVariableIndex(std::string_view name) {
  return IndexIn(Names().dirs, name);
}
int NumberVariableIndex(std::string_view name) {
  return IndexIn(Names().numbers, name);
}
int YesNoVariableIndex(std::string_view name) {
  return IndexIn(Names().yes_no, name);
}

void SetStringVariable(int index, std::string_view value) {
  Slot(Variables.Strings, index) = common::CutText(value, common::kValueWidth);
}
void SetDirVariable(int index, std::string_view value) {
  Slot(Variables.Dirs, index) = common::CutText(value, common::kValueWidth);
}
void SetNumberVariable(int index, std::string_view value) {
  Slot(Variables.Numbers, index) = common::CutText(value, common::kNumberWidth);
}
// Only the first character is kept, in the case it was written: "Yes" is stored as "Y".
void SetYesNoVariable(int index, std::string_view value) {
  Slot(Variables.YesNo, index) = common::CutText(value, 1);
}

void SetCommandLineVariables(std::span<const std::string> parameters,
                             std::string_view installer_path) {
  // Slot 10 takes the installer's path, and the loop fills slots 11 to 19 from parameters 1 to 9.
  // Parameter 0 is skipped, and parameters not given are set to empty, so no earlier value
  // survives.
  SetStringVariable(10, installer_path);
  for (std::size_t i = 1; i <= 9; ++i)
    SetStringVariable(static_cast<int>(10 + i), i < parameters.size() ? parameters[i] : "");
}

char BootDriveLetter() {
  // A blank override means that the script made no choice, and the probed drive is used.
  const char letter =
      Variables.BootDriveOverride != ' ' ? Variables.BootDriveOverride : ProbeResults.BootDrive;
  return common::UpperChar(letter);
}

char InstallFromDriveLetter() {
  const char letter = Variables.InstallFromDriveOverride != ' ' ? Variables.InstallFromDriveOverride
                                                                : ProbeResults.StartDrive;
  return common::UpperChar(letter);
}

void SetInstallationDirectory(std::string_view path) {
  Variables.InstallationDirectory = common::CutText(path, common::kValueWidth);
  // An empty path clears the directory but leaves the installation drive as it was. The return
  // must also come before front(), which is undefined on an empty text.
  if (path.empty()) return;
  // The first character is taken as the drive letter, so a path has to begin with its drive.
  Variables.InstallationDrive = common::UpperChar(path.front());
  // Settling the kind now asks about a drive of unknown kind before any file
  // is written to it; the answer itself is kept in the drive table.
  (void)DriveIsFixed(Variables.InstallationDrive);
  dos::SelectClusterDrive(Variables.InstallationDrive);
}

int ExitCodeFromVariables() {
  const int32_t value = common::NumberOrZero(Variables.Numbers[kExitCodeSlot]);
  // In C++ the remainder keeps the sign of the dividend, so 256 is added to bring it into 0 to
  // 255: 300 gives 44, and -1 gives -1, then 255. Text that is not a number counts as 0.
  return static_cast<int>(((value % 256) + 256) % 256);
}

int32_t AdditionalSpaceFromVariables() {
  return common::NumberOrZero(Variables.Numbers[kAdditionalSpaceSlot]);
}

int32_t QueueSizeForQuesize() {
  // Until the hook is connected the queue counts as empty.
  return Hooks.queued_bytes ? Hooks.queued_bytes() : 0;
}

// ---- operator marking -------------------------------------------------------

namespace {

bool IsIfLine(std::string_view upper_text) {
  return upper_text.starts_with("IF ");
}

// The two-character operators must come first. In "IF [NUMBER1] <= 5" the "<=" becomes one code
// before "=" and "<" are tried; with "=" first, a stray "<" would be left beside the code for
// "equal".
constexpr std::array<std::pair<std::string_view, char>, 6> kComparisonOperators = {{
    {"<>", kOpNotEqual},
    {"<=", kOpLessOrEqual},
    {">=", kOpGreaterOrEqual},
    {"=", kOpEqual},
    {"<", kOpLess},
    {">", kOpGreater},
}};

// Used to recognise a line that went through the marking before. Without this test a second pass
// could turn an "=" inside a compared value into another operator.
bool HoldsComparisonCode(std::string_view text) {
  return std::any_of(kComparisonOperators.begin(), kComparisonOperators.end(),
                     [&](const auto& op) { return text.find(op.second) != text.npos; });
}

}  // namespace

std::string MarkOperators(std::string_view line) {
  std::string text(line);
  if (IsIfLine(common::UpperCase(text))) {
    // Each operator is replaced at its first occurrence only; a line that
    // already holds a code was marked before and stays as it is.
    if (HoldsComparisonCode(text)) return text;
    for (const auto& [written, code] : kComparisonOperators) {
      const auto at = text.find(written);
      if (at != text.npos) text.replace(at, written.size(), 1, code);
    }
    return text;
  }
  // A marked assignment is returned unchanged, so marking twice is harmless and a later ":="
  // inside the value stays plain text.
  if (text.find(kAssignmentMarker) != text.npos) return text;
  const auto at = text.find(":=");
  if (at != text.npos) text.replace(at, 2, 1, kAssignmentMarker);
  return text;
}

// ---- substitution -----------------------------------------------------------

namespace {

// What one substitution of a line knows before its first replacement.
struct Substitution {
  std::string text;
  SubstitutionMode mode;
  std::size_t op_pos = 0;  // names are replaced only right of this (1-based)
  std::size_t w2_pos = 0;  // where the second word begins, 0 for a one-word line
  bool if_line = false;
  bool number_names = true;  // INCREMENTNUMBER/DECREMENTNUMBER keep their argument
  int replacements = 0;

  bool strict() const { return mode == SubstitutionMode::Strict; }
  // Positions are 1-based, and a one-word line has no second word, so the answer there is false
  // for every position.
  bool at_or_after_second_word(std::size_t pos) const { return w2_pos != 0 && pos >= w2_pos; }
  // On an IF line the second word is what the condition asks about. Names that test this stay
  // unreplaced there, so that the condition can still recognise them.
  bool starts_second_word(std::size_t pos) const { return if_line && pos == w2_pos; }

  void Replace(std::size_t pos, std::size_t length, std::string_view value) {
    // A variable's value may itself hold a name, even its own, and each pass would then find
    // something to replace. The count turns such an endless loop into a fatal report.
    if (++replacements > kMaxReplacementsPerLine)
      platform::ReportFatalError("variable substitution does not end");
    text.replace(pos - 1, length, value);
    // The line is cut after each replacement, so text pushed beyond the line width is lost, even
    // if a later replacement would have shortened the line again.
    if (text.size() > common::kLineWidth) text.resize(common::kLineWidth);
  }
};

std::size_t OperatorPosition(std::string_view text, std::string_view upper) {
  std::size_t op_pos = 0;
  // When several codes are present, the last one in this list wins, wherever it stands in the
  // line. The assignment marker is last and so takes precedence over the comparison codes.
  for (char code : {kOpEqual, kOpGreaterOrEqual, kOpLessOrEqual, kOpNotEqual, kOpGreater, kOpLess,
                    kAssignmentMarker}) {
    const auto at = text.find(code);
    if (at != text.npos) op_pos = at + 1;
  }
  if (IsIfLine(upper)) {
    const std::size_t contains = common::Position("CONTAINS", upper);
    // CONTAINS is an operator written as a word and has no code. Its position replaces that of a
    // code found above, so the names before it are left alone.
    if (contains != 0) op_pos = contains;
  }
  return op_pos;
}

std::size_t SecondWordPosition(std::string_view upper) {
  const std::string trimmed = common::TrimBlanks(upper);
  const auto blank = trimmed.find(' ');
  // find() counts from 0 and the positions here from 1, so the character after the blank is at
  // blank + 2. In "COPY A" the blank is at 4 and the second word begins at 6.
  return blank == trimmed.npos ? 0 : blank + 2;
}

constexpr std::string_view kBootDriveName = "[BOOTDRIVE]";
constexpr std::string_view kQueueSizeName = "QUESIZE";
constexpr std::string_view kEnvironmentName = "ENVIRONMENTSETTINGFOR";
constexpr std::string_view kInstallationDriveName = "INSTALLATIONDRIVE";
constexpr std::string_view kInstallationDirectoryName = "[INSTALLATIONDIRECTORY]";
constexpr std::string_view kInstallFromDriveName = "[INSTALLFROMDRIVE]";

// A '0', a blank and a null character all stand for "no drive known".
bool DriveIsSet(char letter) {
  return letter != '0' && letter != ' ' && letter != '\0';
}

// Each test below looks at the first occurrence of its name and answers
// whether it made a replacement.

bool ReplaceBootDrive(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kBootDriveName, upper);
  const char letter = BootDriveLetter();
  // Position gives 0 for a missing name, and op_pos is at least 0, so this one comparison covers
  // both a missing name and one left of the operator.
  if (pos <= s.op_pos || letter == ' ' || letter == '\0') return false;
  s.Replace(pos, kBootDriveName.size(), std::string(1, letter));
  return true;
}

bool ReplaceQueueSize(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kQueueSizeName, upper);
  if (pos <= s.op_pos) return false;
  s.Replace(pos, kQueueSizeName.size(),
            common::CutText(common::GroupThousands(QueueSizeForQuesize()), 13));
  return true;
}

bool ReplaceEnvironmentSetting(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kEnvironmentName, upper);
  if (pos <= s.op_pos) return false;
  // The name runs from the second character after the keyword to the end.
  const std::size_t name_start = pos - 1 + kEnvironmentName.size() + 1;
  const std::string name = name_start < upper.size() ? std::string(upper.substr(name_start)) : "";
  const std::string value = platform::EnvironmentValue(name).value_or("");
  // Everything from the keyword to the end of the line gives way to the value, so nothing else can
  // follow the variable's name. An unset variable leaves nothing in its place.
  s.Replace(pos, s.text.size() - (pos - 1), value);
  return true;
}

bool ReplaceInstallationDrive(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kInstallationDriveName, upper);
  if (pos == 0) return false;
  // In a lenient line the name in the first word is part of an instruction
  // keyword (DETERMINEINSTALLATIONDRIVE).
  if (!s.strict() && !s.at_or_after_second_word(pos)) return false;
  // A set installation directory decides the drive, so the letter is refreshed from it before the
  // test below.
  if (!Variables.InstallationDirectory.empty())
    Variables.InstallationDrive = common::UpperChar(Variables.InstallationDirectory.front());
  if (!DriveIsSet(Variables.InstallationDrive)) {
    // A strict line cannot go on without the drive; a lenient one keeps the name as written, and
    // the other names still get their turn.
    if (s.strict()) platform::ReportFatalError("undefined installation drive");
    return false;
  }
  s.Replace(pos, kInstallationDriveName.size(), std::string(1, Variables.InstallationDrive));
  return true;
}

bool ReplaceInstallationDirectory(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kInstallationDirectoryName, upper);
  if (pos == 0 || s.starts_second_word(pos)) return false;
  const std::string& directory = Variables.InstallationDirectory;
  if (s.strict()) {
    if (directory.empty()) platform::ReportFatalError("undefined installation directory");
  } else if (!s.at_or_after_second_word(pos) || directory.empty()) {
    return false;
  }
  s.Replace(pos, kInstallationDirectoryName.size(), directory);
  return true;
}

bool ReplaceInstallFromDrive(Substitution& s, std::string_view upper) {
  const std::size_t pos = common::Position(kInstallFromDriveName, upper);
  if (pos == 0 || s.starts_second_word(pos)) return false;
  if (!s.strict() && !s.at_or_after_second_word(pos)) return false;
  const char letter = InstallFromDriveLetter();
  // Here an unknown drive is fatal in lenient lines too, unlike the installation drive and
  // directory above.
  if (!DriveIsSet(letter)) platform::ReportFatalError("undefined installation drive");
  s.Replace(pos, kInstallFromDriveName.size(), std::string(1, letter));
  return true;
}

template <std::size_t N>
bool ReplaceFirstOf(Substitution& s, std::string_view upper,
                    std::initializer_list<std::string_view> prefixes,
                    const std::array<std::string, N>& names,
                    const std::array<std::string, N>& values) {
  // Every name of the family begins with one of its prefixes: a line that
  // holds none of them is passed over without searching for each name.
  if (std::none_of(prefixes.begin(), prefixes.end(),
                   [&](std::string_view prefix) { return upper.find(prefix) != upper.npos; }))
    return false;
  // The closing bracket is part of each name, so [NUMBER1] is not found inside [NUMBER10], and the
  // order of the slots does not affect which name matches.
  for (std::size_t n = 1; n < N; ++n) {
    const std::size_t pos = common::Position(names[n], upper);
    if (pos > s.op_pos) {
      s.Replace(pos, names[n].size(), values[n]);
      return true;
    }
  }
  return false;
}

// Makes at most one replacement per call, since the first test that succeeds ends the chain. The
// upper-case copy is made anew each time because a replacement shifts the positions after it. A
// name with a new beginning must also be added to the prefixes given here, or ReplaceFirstOf
// passes over it.
bool ReplaceOneName(Substitution& s) {
  const std::string upper = common::UpperCase(s.text);
  const NameTables& names = Names();
  return ReplaceBootDrive(s, upper) || ReplaceQueueSize(s, upper) ||
         ReplaceEnvironmentSetting(s, upper) || ReplaceInstallationDrive(s, upper) ||
         ReplaceInstallationDirectory(s, upper) || ReplaceInstallFromDrive(s, upper) ||
         ReplaceFirstOf(s, upper, {"[STRING", "[COMMANDLINE"}, names.strings, Variables.Strings) ||
         ReplaceFirstOf(s, upper, {"[DIR"}, names.dirs, Variables.Dirs) ||
         (s.number_names && ReplaceFirstOf(s, upper, {"[NUMBER", "[ADDITIONAL", "[VANTIDOR"},
                                           names.numbers, Variables.Numbers)) ||
         ReplaceFirstOf(s, upper, {"[YESORNO"}, names.yes_no, Variables.YesNo);
}

}  // namespace

std::string SubstituteVariables(std::string_view text, SubstitutionMode mode,
                                OperatorMarking marking) {
  std::string marked = marking == OperatorMarking::Mark ? MarkOperators(text) : std::string(text);
  const std::string upper = common::UpperCase(marked);
  // DIALOG lines come back with their names in place and their backslashes not collapsed; only the
  // marking, if asked for, has been applied.
  if (marked.empty() || upper.starts_with("DIALOG ")) return marked;

  Substitution s{.text = std::move(marked), .mode = mode};
  // Both positions are taken once, before any value goes in. An operator character or a blank that
  // arrives with a value therefore cannot be mistaken for part of the line's own structure.
  s.op_pos = OperatorPosition(s.text, upper);
  s.w2_pos = SecondWordPosition(upper);
  s.if_line = IsIfLine(upper);
  const std::string first_word = common::TrimBlanks(upper);
  // These two instructions change a number variable, so they must receive its name; replacing it
  // would hand them only the current value.
  s.number_names =
      !first_word.starts_with("INCREMENTNUMBER") && !first_word.starts_with("DECREMENTNUMBER");

  while (ReplaceOneName(s)) {
  }
  return common::CollapseBackslashes(s.text);
}

std::string FetchLine(int n, SubstitutionMode mode) {
  // Script lines are counted from 1, and a number outside the loaded range reads as an empty line.
  // The second test guards the vector itself in case LineCount and its size differ.
  if (n < 1 || n > Script.LineCount || static_cast<std::size_t>(n) >= Script.Lines.size())
    return {};
  return SubstituteVariables(Script.Lines[static_cast<std::size_t>(n)], mode,
                             OperatorMarking::Mark);
}

// ---- assignments ------------------------------------------------------------

namespace {

// The words of an assignment, 1-based; a missing word reads empty.
struct AssignmentWords {
  std::vector<std::string> words;
  const std::string& operator()(std::size_t n) const {
    // The empty text is static because the operator returns a reference, which must stay valid
    // after the call.
    static const std::string kNone;
    return n >= 1 && n <= words.size() ? words[n - 1] : kNone;
  }
  std::size_t count() const { return words.size(); }
};

// The line executor's word split (blank-separated, quoted words may hold
// blanks, at most 20 words of 80 characters), for the line as loaded.
std::vector<std::string> SplitLoadedLine(std::string_view line) {
  constexpr std::size_t kMaxWords = 20;
  std::vector<std::string> words;
  std::string_view rest = line;
  while (words.size() < kMaxWords) {
    const auto start = rest.find_first_not_of(' ');
    if (start == rest.npos) break;
    rest.remove_prefix(start);
    std::string_view word;
    if (rest.front() == '"') {
      const auto close = rest.find('"', 1);
      // A missing closing quote lets the word run to the end of the line. An empty pair of quotes
      // still gives a word, an empty one, so the words after it keep their numbers.
      word = rest.substr(1, close == rest.npos ? rest.npos : close - 1);
      word = word.substr(0, common::kValueWidth);
      // The 3 stands for the two quotes and the blank that follows: for "A B" in quotes before C,
      // 3 + 3 characters go and C comes next. The minimum covers a word at the end of the line.
      rest.remove_prefix(std::min(rest.size(), word.size() + 3));
    } else {
      word = rest.substr(0, std::min(rest.find(' '), common::kValueWidth));
      rest.remove_prefix(std::min(rest.size(), word.size() + 1));
    }
    words.emplace_back(word);
  }
  return words;
}

bool IsAssignmentWord(std::string_view word) {
  return word == ":=" || (word.size() == 1 && word.front() == kAssignmentMarker);
}

// The line as loaded, split again, starting at the target: an INCASE option
// prefix ("=2:") in front of the assignment is passed over.
AssignmentWords LoadedWords(std::string_view loaded_line) {
  std::vector<std::string> words = SplitLoadedLine(loaded_line);
  const auto marker = std::find_if(words.begin(), words.end(), IsAssignmentWord);
  // Keeps the word before the marker as word 1. "=2: [NUMBER1] := LENGTHOF [STRING1]" loses "=2:",
  // so the form is word 3 and its argument word 4, as in a line without the prefix.
  if (marker != words.end() && marker != words.begin()) words.erase(words.begin(), marker - 1);
  return {std::move(words)};
}

// The value of the text or directory variable a word names, or the word.
std::string TextValueOrWord(const std::string& word) {
  if (const int n = StringVariableIndex(word)) return Slot(Variables.Strings, n);
  if (const int n = DirVariableIndex(word)) return Slot(Variables.Dirs, n);
  return word;
}

std::string NumberValueOrWord(const std::string& word) {
  if (const int n = NumberVariableIndex(word)) return Slot(Variables.Numbers, n);
  return word;
}

// INCLUDEDISABLED anywhere on the line sets the flag and is taken out of the words.
bool TakeIncludeDisabled(AssignmentWords& w) {
  bool found = false;
  for (auto& word : w.words)
    if (common::SameText(word, "INCLUDEDISABLED")) {
      // The word is emptied and not erased, so the other words keep their numbers and references
      // to them, such as form in the callers, stay valid.
      word.clear();
      found = true;
    }
  return found;
}

std::string LengthOf(std::string_view loaded_line) {
  // The loaded line still has the variable's name as one word. After substitution a value with
  // blanks would be split, and only its first part would be measured.
  return std::to_string(TextValueOrWord(LoadedWords(loaded_line)(4)).size());
}

std::string PositionOf(std::string_view loaded_line) {
  const AssignmentWords w = LoadedWords(loaded_line);
  if (!common::SameText(w(5), "IN")) platform::ReportFatalError("incorrect \"PositionOf\" syntax");
  // Both sides are put in upper case, so the search ignores case. The result counts from 1, with 0
  // for not found: "b" in "ABC" gives 2.
  const std::string needle = common::UpperCase(TextValueOrWord(w(4)));
  const std::string text = common::UpperCase(TextValueOrWord(w(6)));
  return std::to_string(common::Position(needle, text));
}

std::string SubstringOf(std::string_view loaded_line) {
  const AssignmentWords w = LoadedWords(loaded_line);
  if (!common::SameText(w(5), "FROM") || !common::SameText(w(7), "TO"))
    platform::ReportFatalError("invalid \"SubStringOf\" syntax");
  const std::string* source = nullptr;
  if (const int n = StringVariableIndex(w(4))) source = &Slot(Variables.Strings, n);
  if (const int n = DirVariableIndex(w(4))) source = &Slot(Variables.Dirs, n);
  // The source must be a text or directory variable; a literal text is refused.
  if (source == nullptr) platform::ReportFatalError("invalid substring assignment");
  const int from = SubstringPosition(NumberValueOrWord(w(6)), *source);
  const int to = SubstringPosition(NumberValueOrWord(w(8)), *source);
  // Position 0, a reversed range or a start beyond the end gives an empty text and no error. An
  // end beyond the value is allowed, since substr stops at the last character.
  if (from == 0 || to == 0 || to < from || static_cast<std::size_t>(from) > source->size())
    return {};
  // With the value ABCDEF, FROM 2 TO 4 takes 3 characters from offset 1, which is BCD. The result
  // is a copy, so a variable may be assigned a part of itself.
  return source->substr(static_cast<std::size_t>(from - 1),
                        static_cast<std::size_t>(to - from + 1));
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + std::string(name);
}

std::string FullPathTo(const std::string& name) {
  if (name.find_first_of("*?") != name.npos)
    platform::ReportFatalError("FullPathTo wildcards not allowed");
  if (name.empty()) return {};
  // A name that exists as given is returned unchanged, before any directory is tried.
  if (dos::FileExists(name)) return name;
  std::vector<std::string> directories;
  if (platform::DosVersionNumber() >= 300) directories.push_back(ProbeResults.StartDirectory);
  const std::string search_path = platform::EnvironmentValue("PATH").value_or("");
  // The last entry ends at the size of the text, which moves start past it and stops the loop.
  // Empty entries are dropped: "C:\DOS;;D:\BIN" yields two directories, searched in that order.
  for (std::size_t start = 0; start <= search_path.size();) {
    const auto end = std::min(search_path.find(';', start), search_path.size());
    const std::string directory = common::TrimBlanks(search_path.substr(start, end - start));
    if (!directory.empty()) directories.push_back(directory);
    start = end + 1;
  }
  for (const auto& directory : directories) {
    std::string candidate = JoinPath(directory, name);
    if (dos::FileExists(candidate)) return candidate;
  }
  return {};
}

std::string LineOfTextFile(const std::string& word) {
  const auto n = common::ReadNumber(word);
  if (!n) platform::ReportFatalError("invalid line number");
  // Reading *n relies on the fatal report above not returning.
  return LineText(*n);
}

// The value forms that text and directory variables share; nullopt when w3
// is none of them.
std::optional<std::string> SharedTextForm(AssignmentWords& w, std::string_view loaded_line) {
  const std::string& form = w(3);
  // An empty text is a proper result here and differs from nullopt, which tells the caller to take
  // the words literally.
  if (common::SameText(form, "BLANKSTRING")) return std::string();
  if (common::SameText(form, "SUBSTRINGOF")) return SubstringOf(loaded_line);
  if (common::SameText(form, "FULLPATHTO")) return FullPathTo(w(4));
  if (common::SameText(form, "LINE")) return LineOfTextFile(w(4));
  if (common::SameText(form, "LINEWITH")) {
    const bool include_disabled = TakeIncludeDisabled(w);
    return LastLineWith(w(4), include_disabled);
  }
  if (common::SameText(form, "SETTINGFOR")) return SettingFor(w(4));
  if (common::SameText(form, "ENVIRONMENTSTRINGFOR"))
    return platform::EnvironmentValue(w(4)).value_or("");
  return std::nullopt;
}

std::string JoinedFromThirdWord(const AssignmentWords& w) {
  std::string value;
  for (std::size_t n = 3; n <= w.count(); ++n) {
    if (n > 3) value += ' ';
    // Words are joined again with a single blank, whatever spacing the line had.
    value += w(n);
  }
  return value;
}

std::string NumberForm(AssignmentWords& w, std::string_view loaded_line) {
  const std::string& form = w(3);
  if (common::SameText(form, "LENGTHOF")) return LengthOf(loaded_line);
  if (common::SameText(form, "TEXTLINECOUNT")) return std::to_string(TextLineCount());
  if (common::SameText(form, "POSITIONOF")) return PositionOf(loaded_line);
  if (common::SameText(form, "LINENUMBERWITH")) {
    const bool include_disabled = TakeIncludeDisabled(w);
    return std::to_string(LastLineNumberWith(w(4), include_disabled));
  }
  if (common::SameText(form, "PATHLINENUMBER")) return std::to_string(LastPathLineNumber());
  if (common::SameText(form, "SETTINGFOR")) return SettingFor(w(4));
  const std::string& drive_word = w(4);
  // A form not matched above is passed on as a measurement, with the first character of word 4 as
  // its drive, or a blank when there is none.
  return MeasurementText(form, drive_word.empty() ? ' ' : drive_word.front());
}

void AssignInstallationDirectory(const std::string& path) {
  // A path with neither a colon nor a backslash is a bare name and is refused before anything is
  // changed.
  if (path.find_first_of(":\\") == path.npos)
    platform::ReportFatalError("must assign full path to [InstallationDirectory]");
  SetInstallationDirectory(common::CollapseBackslashes(common::UpperCase(path)));
}

void AssignInstallFromDrive(const std::string& drive) {
  if (drive.empty()) platform::ReportFatalError("missing [InstallFromDrive] choice");
  Variables.InstallFromDriveOverride = common::UpperChar(drive.front());
}

}  // namespace

int SubstringPosition(std::string_view text, std::string_view value) {
  // For an empty value END is 0, which SubstringOf answers with an empty text.
  if (common::SameText(text, "END")) return static_cast<int>(value.size());
  if (common::SameText(text, "BEGINNING")) return 1;
  const auto n = common::ReadNumber(text);
  if (!n || *n < 0 || *n > 255) platform::ReportFatalError("invalid substring position");
  return *n;
}

void ExecuteAssignment(std::span<const std::string> words, std::string_view loaded_line) {
  // The words are copied because TakeIncludeDisabled changes them.
  AssignmentWords w{std::vector<std::string>(words.begin(), words.end())};
  const std::string& target = w(1);
  if (common::SameText(target, "[BootDrive]")) {
    // A missing value is no error here: the blank removes the override, and BootDriveLetter goes
    // back to the probed drive.
    Variables.BootDriveOverride = w(3).empty() ? ' ' : w(3).front();
  } else if (common::SameText(target, "[InstallationDirectory]")) {
    AssignInstallationDirectory(w(3));
  } else if (common::SameText(target, "[InstallFromDrive]")) {
    AssignInstallFromDrive(w(3));
  } else if (const int number = NumberVariableIndex(target)) {
    SetNumberVariable(number, NumberForm(w, loaded_line));
  } else if (const int text = StringVariableIndex(target)) {
    // A text that is no known form is stored as written, from word 3 to the end of the line; a
    // directory variable below takes word 3 alone.
    SetStringVariable(text, SharedTextForm(w, loaded_line).value_or(JoinedFromThirdWord(w)));
  } else if (const int dir = DirVariableIndex(target)) {
    SetDirVariable(dir, SharedTextForm(w, loaded_line).value_or(w(3)));
  } else if (const int yes_no = YesNoVariableIndex(target)) {
    SetYesNoVariable(yes_no, w(3));
  } else {
    platform::ReportFatalError("unrecognized assignment: " + target);
  }
}

}  // namespace engine
