/*
 * Decides whether the condition of an IF line holds. EvaluateIf wraps the line's words in IfWords
 * and first looks the upper-cased subject up in the keyword table, whose entries ask the probe,
 * the DOS layer or the pending text file changes. Any other subject is a comparison:
 * TextComparison tries the variables and versions in turn and hands what it does not know to
 * NumberComparison, which measures the subject and reads the value. An unknown subject or an
 * operator that does not fit ends the run through ReportFatalError, so a returned false means that
 * the condition was understood and does not hold.
 */
#include "engine/conditions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/pending_queries.h"
#include "engine/probe.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"
#include "platform/run_end.h"
#include "ui/screen.h"

namespace engine {

namespace {

// The words of the IF line, 1-based; a missing word reads empty.
class IfWords {
 public:
  explicit IfWords(std::span<const std::string> words) : words_(words) {}
  // Any index outside the line gives the shared empty string, so callers may look at w(3) or w(4)
  // without checking count(). Index 0 has to be caught too, since n - 1 would wrap around.
  const std::string& operator()(std::size_t n) const {
    static const std::string kNone;
    return n >= 1 && n <= words_.size() ? words_[n - 1] : kNone;
  }
  std::size_t count() const { return words_.size(); }

 private:
  // A view, not a copy: the caller's words must outlive this object.
  std::span<const std::string> words_;
};

// Returns 0 for a word that is no operator, which callers use as "no comparison here". CONTAINS
// has no case in this switch; EvaluateIf recognizes that word itself and passes kOpContains on.
char OperatorCode(std::string_view word) {
  if (word.size() != 1) return 0;
  switch (word.front()) {
    case kOpEqual:
    case kOpNotEqual:
    case kOpLessOrEqual:
    case kOpGreaterOrEqual:
    case kOpLess:
    case kOpGreater:
      return word.front();
    default:
      return 0;
  }
}

char FirstLetter(const std::string& word) {
  return word.empty() ? '\0' : word.front();
}

// ---- condition keywords ---------------------------------------------------

bool FileExistsCondition(const IfWords& w) {
  // The test only looks for ":\" somewhere in the word: "C:\A.TXT" passes, while "A.TXT" and
  // "C:A.TXT" end the run.
  if (w(3).find(":\\") == std::string::npos)
    platform::ReportFatalError("FileExists requires a full path");
  return dos::FileExists(w(3));
}

// A drive-letter condition: the letter must be valid before the drive is asked.
template <bool (*Query)(char)>
bool DriveCondition(const IfWords& w) {
  const char letter = FirstLetter(w(3));
  return DriveIsValid(letter) && Query(letter);
}

// DriveCondition checks the letter before it calls this, so an invalid letter answers false and
// never reaches the negation.
bool IsPresent(char letter) {
  return !DriveIsAbsent(letter);
}
// Fits the two-argument query to the one-letter signature that DriveCondition takes.
bool IsBernoulli(char letter) {
  return DriveIsBernoulli(letter, false);
}

using Condition = std::function<bool(const IfWords&)>;

// The keyword must be written in upper case: the lookup is an exact match against a subject that
// EvaluateIf has upper-cased.
struct KeywordCondition {
  std::string_view keyword;
  Condition answer;
};

// The probe result is read each time the condition is asked, not when the table is built. Only a
// view of the name is captured, so it must be a literal or something else that lives as long as
// the table.
auto ProcessorIs(std::string_view cls) {
  return [cls](const IfWords&) { return ProbeResults.ProcessorClass == cls; };
}
auto AdapterIs(std::string_view adapter) {
  return [adapter](const IfWords&) { return ProbeResults.DisplayAdapter == adapter; };
}
template <bool (*Test)()>
bool Plain(const IfWords&) {
  return Test();
}

std::span<const KeywordCondition> KeywordConditions() {
  // Built once, on the first call, and kept for the whole run, so the returned span and the entry
  // pointers taken from it stay valid.
  static const KeywordCondition kTable[] = {
      {"FILEEXISTS", FileExistsCondition},
      {"DIRECTORYEXISTS", [](const IfWords& w) { return dos::DirectoryExists(w(3)); }},
      {"80386", ProcessorIs("80386")},
      {"80286", ProcessorIs("80286")},
      {"8018X", ProcessorIs("8018X")},
      {"808X", ProcessorIs("808X")},
      {"CGA", AdapterIs("CGA")},
      {"EGA", AdapterIs("EGA")},
      {"VGA", AdapterIs("VGA")},
      {"MDA", AdapterIs("MDA")},
      {"HGC", AdapterIs("HGC")},
      {"PGC", AdapterIs("PGC")},
      {"MCGA", AdapterIs("MCGA")},
      {"HGCPLUS", AdapterIs("HGC Plus")},
      {"HERCULESINCOLOR", AdapterIs("Hercules InColor")},
      {"MATHCOPROCESSORPRESENT", [](const IfWords&) { return ProbeResults.CoprocessorPresent; }},
      {"DRIVEISREMOVEABLE", DriveCondition<DriveIsRemovable>},
      {"ENHANCEDKEYBOARD", Plain<EnhancedKeyboardPresent>},
      {"DRIVEISREMOTE", DriveCondition<DriveIsRemote>},
      {"NETWORK", Plain<NetworkPresent>},
      {"NOVELLLOADED", Plain<NovellLoaded>},
      {"DRIVEISRAM", DriveCondition<DriveIsRamDisk>},
      {"DRIVEISBERNOULLI", DriveCondition<IsBernoulli>},
      {"DIRECTORYALLOWABLE",
       [](const IfWords& w) {
         return DriveIsValid(FirstLetter(w(3))) && DirectoryIsWritable(w(3));
       }},
      {"MICROCHANNEL", Plain<MicroChannelPresent>},
      {"ANSILOADED", Plain<AnsiLoaded>},
      {"AUTOEXECBATMODIFIED", Plain<AutoexecBatModified>},
      {"CONFIGSYSMODIFIED", Plain<ConfigSysModified>},
      {"BOOTFILESMODIFIED",
       [](const IfWords&) { return AutoexecBatModified() || ConfigSysModified(); }},
      {"WININIMODIFIED", Plain<WinIniModified>},
      {"TEXTFILEMODIFIED", Plain<OtherTextFileModified>},
      {"FILEISINLIBRARY", [](const IfWords& w) { return FileIsInLibrary(w(3)); }},
      {"DRIVEISPRESENT", DriveCondition<IsPresent>},
  };
  return kTable;
}

// Null means that the subject is no keyword, which sends EvaluateIf on to the comparisons.
const KeywordCondition* FindKeywordCondition(std::string_view subject) {
  for (const auto& entry : KeywordConditions())
    if (entry.keyword == subject) return &entry;
  return nullptr;
}

// ---- comparisons -----------------------------------------------------------

// Any true condition of these forms must stand on a short line: a longer one
// holds an instruction that was meant to follow on the next line.
void RequireShortLine(const IfWords& w) {
  // The count includes the IF itself, so subject, operator and value make four words and a fifth
  // ends the run. Callers come here only with a true answer; a false condition on a longer line
  // passes unnoticed.
  if (w.count() >= 5) platform::ReportFatalError("misplaced \"if\" statement part");
}

// Texts can only be equal or not equal; an ordering operator such as kOpLess ends the run.
bool CompareTexts(std::string_view value, std::string_view compared, char code) {
  if (code == kOpEqual) return common::SameText(value, compared);
  if (code == kOpNotEqual) return !common::SameText(value, compared);
  platform::ReportFatalError("invalid comparison");
}

// The word between the separators at a given count, as the CONTAINS list is
// read: runs of separators count as one and the ends of the text end a word.
std::string NthWord(std::string_view text, std::size_t n, std::string_view separators) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(separators, i);
    if (i == text.npos) break;
    // The last word has no separator after it, so find_first_of gives npos; the clamp to the
    // text's size keeps the word's length right and lets the loop end.
    const std::size_t end = std::min(text.find_first_of(separators, i), text.size());
    if (++count == n) return std::string(text.substr(i, end - i));
    i = end;
  }
  return {};
}

// True when every part that is not blank occurs somewhere in the value, so an empty list is true.
// The list "(a,b,c)" gives the parts "a", "b" and "c": the separators differ per part so that the
// opening bracket stays out of the first and the closing one out of the third. Both sides are
// upper-cased before the search.
bool ContainsList(std::string_view value, std::string_view list) {
  const std::string subject = common::UpperCase(common::NormalizeBlanks(value));
  const std::array<std::string, 3> parts = {
      common::CutText(NthWord(list, 1, "(,"), 30),
      common::CutText(NthWord(list, 2, ","), 30),
      common::CutText(NthWord(list, 3, "),"), 30),
  };
  for (const auto& part : parts)
    if (!common::IsBlank(part) && subject.find(common::UpperCase(part)) == std::string::npos)
      return false;
  return true;
}

// Joins the words from the fourth to the twentieth with single blanks, so a value of several words
// can be compared: "New" and "York" become "New York". Without a fourth word the result is empty.
std::string ComparedText(const IfWords& w) {
  std::string text;
  for (std::size_t n = 4; n <= std::min<std::size_t>(w.count(), 20); ++n) {
    if (n > 4) text += ' ';
    text += w(n);
  }
  return common::CutText(text, common::kValueWidth);
}

// A directory or text variable compared with the value words.
bool CompareVariable(const std::string& value, const IfWords& w, char code) {
  const std::string compared =
      common::SameText(w(4), "BLANKSTRING") ? std::string() : ComparedText(w);
  // CONTAINS takes its list from word 4 alone and ignores the joined text.
  if (code == kOpContains) return ContainsList(value, w(4));
  if (code == kOpEqual || code == kOpNotEqual) return CompareTexts(value, compared, code);
  platform::ReportFatalError("unrecognized comparison request");
}

// A decimal fraction as the version comparison reads it ("3.30", "5.0").
std::optional<double> ReadDecimalFraction(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                        text.front() == '.' || text.front() == '-'))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must have been read: "3.30a" gives no value, not 3.3.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Versions compare as plain decimal numbers, not part by part: 3.30 equals 3.3 and is less than
// 3.4. Both texts go through the same reader, so equal texts give exactly equal values and == is
// reliable here.
bool CompareVersions(std::string_view measured_text, const IfWords& w, char code) {
  std::string wanted_text = w(4);
  if (wanted_text.find('.') == std::string::npos) wanted_text += ".0";
  const auto wanted = ReadDecimalFraction(wanted_text);
  const auto measured = ReadDecimalFraction(measured_text);
  if (!wanted || !measured) platform::ReportFatalError("Dos or EMS values");
  bool answer = false;
  switch (code) {
    case kOpEqual:
      answer = *measured == *wanted;
      break;
    case kOpLess:
      answer = *measured < *wanted;
      break;
    case kOpGreater:
      answer = *measured > *wanted;
      break;
    case kOpLessOrEqual:
      answer = *measured <= *wanted;
      break;
    case kOpGreaterOrEqual:
      answer = *measured >= *wanted;
      break;
    // Not-equal has no case for versions and ends the run here.
    default:
      platform::ReportFatalError("invalid comparison operator");
  }
  if (answer) RequireShortLine(w);
  return answer;
}

bool CompareNumbers(int32_t x, int32_t y, char code) {
  switch (code) {
    case kOpEqual:
      return x == y;
    case kOpNotEqual:
      return x != y;
    case kOpLessOrEqual:
      return x <= y;
    case kOpGreaterOrEqual:
      return x >= y;
    case kOpLess:
      return x < y;
    case kOpGreater:
      return x > y;
    // A missing or unknown operator arrives as code 0 and ends the run here.
    default:
      platform::ReportFatalError("invalid comparison operator");
  }
}

// The measured value of a number comparison's subject; the operator word
// moves up by one for the two disk-space subjects, which take a drive.
int32_t MeasuredValue(const IfWords& w, std::size_t& operator_word) {
  const std::string subject = common::UpperCase(w(2));
  operator_word = 3;
  // Index 0 means "not a number variable"; the same convention holds for the other variable
  // lookups.
  if (const int n = NumberVariableIndex(subject)) {
    bool error = false;
    const int32_t value = ui::ParseNumber(Variables.Numbers[static_cast<std::size_t>(n)], error);
    if (error) platform::ReportFatalError("invalid [NumberX] value");
    return value;
  }
  // With a drive the words shift: in "IF FREESPACEONDRIVE C > 1000" the operator is word 4 and the
  // value word 5. The drive is a single letter; "C:" ends the run.
  if (subject == "TOTALSPACEONDRIVE" || subject == "FREESPACEONDRIVE") {
    if (w(3).size() > 1) platform::ReportFatalError("invalid drive");
    operator_word = 4;
    const char drive = FirstLetter(w(3));
    return subject == "TOTALSPACEONDRIVE" ? DriveTotalBytes(drive) : DriveFreeBytes(drive);
  }
  if (subject == "MAINMEMORY") return MainMemoryKb();
  if (subject == "FREEENVIRONMENTBYTES") return FreeEnvironmentBytes();
  if (subject == "QUESIZE") return QueueSizeForQuesize();
  if (subject == "DOSERRORCODE") return LastStartResult();
  if (subject == "DOSEXITCODE") return LastExitCode();
  if (subject == "TEXTLINECOUNT") return TextLineCount();
  if (subject == "EXTENDEDMEMORYAVAILABLE") return ExtendedMemoryAvailableKb();
  if (subject == "EXTENDEDMEMORYPRESENT") return ExtendedMemoryKb();
  if (subject == "EXPANDEDMEMORYPAGESACTIVE") return ExpandedPagesTotal();
  platform::ReportFatalError("unrecognized comparison request");
}

bool NumberComparison(const IfWords& w) {
  std::size_t operator_word = 3;
  // Must come first: it sets operator_word, which the two reads below depend on.
  const int32_t x = MeasuredValue(w, operator_word);
  bool error = false;
  const int32_t y = ui::ParseNumber(w(operator_word + 1), error);
  if (error) platform::ReportFatalError("comparison values");
  return CompareNumbers(x, y, OperatorCode(w(operator_word)));
}

bool YesNoComparison(int n, const IfWords& w, char code) {
  const bool answer = CompareTexts(Variables.YesNo[static_cast<std::size_t>(n)], w(4), code);
  if (answer) RequireShortLine(w);
  return answer;
}

// The operator code matters only to the variables and versions. For any other subject
// NumberComparison reads the operator again from the words.
bool TextComparison(const IfWords& w, char code) {
  const std::string& subject = w(2);
  if (const int n = YesNoVariableIndex(subject)) return YesNoComparison(n, w, code);
  if (const int n = DirVariableIndex(subject))
    return CompareVariable(Variables.Dirs[static_cast<std::size_t>(n)], w, code);
  // This subject and the next compare with word 4 alone, not with the joined words that
  // CompareVariable uses.
  if (common::SameText(subject, "[InstallationDirectory]"))
    return CompareTexts(Variables.InstallationDirectory, w(4), code);
  if (common::SameText(subject, "[InstallFromDrive]"))
    return CompareTexts(std::string(1, InstallFromDriveLetter()), w(4), code);
  if (const int n = StringVariableIndex(subject)) {
    const std::string& value = Variables.Strings[static_cast<std::size_t>(n)];
    if (common::SameText(w(4), "BLANKSTRING")) return CompareTexts(value, "", code);
    return CompareVariable(value, w, code);
  }
  if (common::SameText(subject, "DOSVERSION")) return CompareVersions(DosVersionText(), w, code);
  if (common::SameText(subject, "EMSVERSION")) return CompareVersions(EmsVersionText(), w, code);
  return NumberComparison(w);
}

bool NamesTextVariable(std::string_view word) {
  return StringVariableIndex(word) != 0 || DirVariableIndex(word) != 0;
}

}  // namespace

// A keyword wins over any operator that follows it.
bool EvaluateIf(std::span<const std::string> words) {
  const IfWords w(words);
  if (const KeywordCondition* condition = FindKeywordCondition(common::UpperCase(w(2))))
    return condition->answer(w);
  if (const char code = OperatorCode(w(3))) return TextComparison(w, code);
  if (common::SameText(w(3), "CONTAINS") && NamesTextVariable(w(2)))
    return TextComparison(w, kOpContains);
  // Reached by the disk-space subjects, whose word 3 is a drive and not an operator, and by lines
  // without a usable operator, which end the run further down.
  return NumberComparison(w);
}

}  // namespace engine
