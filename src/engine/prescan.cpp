/*
 * Reads the whole script once before it runs and records where its labels, procedures and IF
 * blocks lie. Each line is brought to one normal form and then tested by its opening words, and
 * the matching Register function writes the entry or stops the run. Positions are taken from
 * Script.CurrentLine, so the pass has to move that cursor along as it goes. The lookups at the end
 * serve jumps and IF handling during the run, and rely on the tables being complete by then.
 */
#include "engine/prescan.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <optional>

#include "common/text.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "ui/prompts.h"

namespace engine {

// Not read-only after the pass: calls and returns keep the caller's state in the procedure entries
// while the script runs.
PrescanState Prescan;

namespace {

constexpr std::size_t kMaxProcedureNameLength = 80;

bool BeginsWith(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix is simply unequal, because substr stops at the end of the text.
  return text.substr(0, prefix.size()) == prefix;
}

bool BeginsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (BeginsWith(text, prefix)) return true;
  }
  return false;
}

/// A line as the pre-scan tests it: substituted (lenient), upper-cased,
/// trimmed, runs of blanks collapsed.
std::string PrescanForm(int line) {
  return common::NormalizeBlanks(common::UpperCase(FetchLine(line, SubstitutionMode::Lenient)));
}

// Working state of one pre-scan pass that the tables do not keep.
struct ScanPass {
  // Compared with Prescan.IfCount: equal counts mean that no IF is open at this point.
  uint16_t EndifCount = 0;
  bool InTextBlock = false;
  // Used as a stack. It holds indexes and not pointers, because IfEntries may move its elements
  // when it grows.
  std::vector<std::size_t> OpenIfs;  // indexes into IfEntries of IFs without their ENDIF
};

void RegisterLabel(const std::string& line) {
  const uint8_t n = LabelNumber(line);
  // The set has room for every 8-bit number, so this test may come before the range check.
  // LabelLines holds only 1 to 20, so the range check must come before the store below.
  if (Prescan.DefinedLabels.test(n)) platform::ReportFatalError("redefined [POINTxx]");
  if (n < 1 || n > kMaxLabels) platform::ReportFatalError("[POINTxx] out of range");
  Prescan.DefinedLabels.set(n);
  Prescan.LabelLines[n] = Script.CurrentLine;
}

// Looks ahead with its own counter and leaves CurrentLine alone, so the main pass still visits the
// body and registers the labels and IFs in it.
int16_t FindProcedureEnd(int16_t start) {
  for (int line = start + 1;; ++line) {
    if (line > Script.LineCount) platform::ReportFatalError("missing endprocedure");
    if (BeginsWith(common::UpperCase(FetchLine(line, SubstitutionMode::Lenient)), "ENDPROCEDURE")) {
      return static_cast<int16_t>(line);
    }
  }
}

void RegisterProcedure(const std::string& line, const ScanPass& pass) {
  // A procedure may not begin inside an open IF. GotoInstruction depends on this when it counts
  // the blocks around a target.
  if (pass.EndifCount != Prescan.IfCount) platform::ReportFatalError("unbalanced if/endif");
  if (Prescan.ProcedureCount >= kMaxProcedures) platform::ReportFatalError("too many procedures");
  // Raised first because entries are numbered from 1; entry 0 stays unused.
  ++Prescan.ProcedureCount;
  ProcedureEntry& entry = Prescan.Procedures[Prescan.ProcedureCount];
  entry = ProcedureEntry{};
  // The line is normalised, so the second word runs from the first blank to the next.
  std::string_view rest = std::string_view(line).substr(line.find(' ') + 1);
  // When no further blank follows, find returns npos and the minimum becomes 80, which takes the
  // rest of the line: "PROCEDURE COPYFILES" gives "COPYFILES".
  entry.Name = std::string(rest.substr(0, std::min(rest.find(' '), kMaxProcedureNameLength)));
  entry.StartLine = Script.CurrentLine;
  entry.EndLine = FindProcedureEnd(Script.CurrentLine);
}

// Adds an entry whose ENDIF is still open and remembers its index for RegisterEndif. IfCount goes
// up only after both insertions have worked, and ReportOutOfMemory does not return.
void RegisterIf(ScanPass& pass) {
  try {
    Prescan.IfEntries.push_back(
        IfEntry{static_cast<uint16_t>(Prescan.IfCount + 1), Script.CurrentLine, 0});
    pass.OpenIfs.push_back(Prescan.IfEntries.size() - 1);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
  }
  ++Prescan.IfCount;
}

void RegisterEndif(ScanPass& pass) {
  ++pass.EndifCount;
  // Must come before the open list is read, which would be empty for an ENDIF too many.
  if (pass.EndifCount > Prescan.IfCount) platform::ReportFatalError("unbalanced if/endif");
  // The counts agree with the open list: every IF is either paired or open.
  Prescan.IfEntries[pass.OpenIfs.back()].EndifLine = Script.CurrentLine;
  pass.OpenIfs.pop_back();
}

/// An INCASE option line "=n: instruction" is tested as its instruction.
std::string WithoutOptionPrefix(std::string_view line) {
  if (!line.empty() && line[0] == '=') {
    const auto colon = line.find(':');
    // "=2: IF X" is tested as "IF X". The blanks after the colon have to go, or the tests on the
    // beginning of the line would fail. A line without a colon is kept whole.
    if (colon != std::string_view::npos) return common::TrimBlanks(line.substr(colon + 1));
  }
  return std::string(line);
}

// Between the opening and closing lines of a text block, words such as "IF " are plain text and
// must not be counted. The flag is set before the IF test and cleared before the ENDIF test, so
// neither boundary line is taken for block content.
void ScanBlockLine(std::string_view loaded, ScanPass& pass) {
  const std::string line = WithoutOptionPrefix(loaded);
  if (BeginsWithAny(line, {"DIALOG", "TEXTBOX", "APPENDFILE", "SETSUPPORTINFORMATION"})) {
    pass.InTextBlock = true;
  }
  if (BeginsWith(line, "IF ") && !pass.InTextBlock) RegisterIf(pass);
  if (BeginsWithAny(line,
                    {"ENDDIALOG", "ENDTEXTBOX", "ENDAPPENDFILE", "ENDSETSUPPORTINFORMATION"})) {
    pass.InTextBlock = false;
  }
  if (BeginsWith(line, "ENDIF") && !pass.InTextBlock) RegisterEndif(pass);
}

}  // namespace

void ResetPrescan() {
  Prescan = PrescanState{};
}

void PrescanScript() {
  ResetPrescan();
  ScanPass pass;
  Script.CurrentLine = 0;
  while (Script.CurrentLine < Script.LineCount) {
    AdvanceLine();
    const std::string line = PrescanForm(Script.CurrentLine);
    if (BeginsWith(line, "[POINT")) {
      RegisterLabel(line);
      // A label line holds nothing else to register. A PROCEDURE line, by contrast, goes on to the
      // block scan, where it matches nothing.
      continue;
    }
    if (BeginsWith(line, "PROCEDURE ")) RegisterProcedure(line, pass);
    ScanBlockLine(line, pass);
  }
}

// Takes what stands between "[POINT" and the next "]" and drops the blanks, so "[POINT 7]" gives
// 7. Only the low byte counts: "[POINT263]" also gives 7.
uint8_t LabelNumber(std::string_view label_text) {
  const std::string upper = common::UpperCase(label_text);
  std::string number_text;
  const auto start = upper.find("[POINT");
  if (start != std::string::npos) {
    const auto close = upper.find(']', start);
    if (close != std::string::npos) {
      for (char c : std::string_view(upper).substr(start + 6, close - start - 6)) {
        if (c != ' ') number_text += c;
      }
    }
  }
  const std::optional<int32_t> number = common::ReadNumber(number_text);
  if (!number) platform::ReportFatalError("Invalid [PointXX]");
  // Label numbers are 8-bit: the low byte of whatever was written.
  return static_cast<uint8_t>(static_cast<uint32_t>(*number) & 0xFFu);
}

int16_t LabelLine(uint8_t n) {
  // Any n from 0 to 255 may be tested. A bit that is set was put there by RegisterLabel, so the
  // index below lies within 1 to 20.
  if (!Prescan.DefinedLabels.test(n)) platform::ReportFatalError("invalid goto [POINT]");
  return Prescan.LabelLines[n];
}

// The pointer leads into the vector and is good only until the table is reset or built again.
const IfEntry* FindIfEntry(int number) {
  if (number < 1 || number > static_cast<int>(Prescan.IfEntries.size())) return nullptr;
  return &Prescan.IfEntries[static_cast<std::size_t>(number - 1)];
}

void ReportOutOfMemory() {
  platform::ClearWindow();
  platform::GotoXY(1, 12);
  ui::WriteCentred("Insufficient memory.", false);
  platform::QuitInstallationNow();
}

}  // namespace engine
