#include "engine/execute.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "common/text.h"
#include "engine/conditions.h"
#include "engine/dispatch.h"
#include "engine/flow.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "ui/prompts.h"

namespace engine {

ExecutionState Execution;

namespace {

const std::string kNoWord;

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool BeginsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [text](std::string_view prefix) { return BeginsWith(text, prefix); });
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

/// Script line n as loaded; empty outside 1..LineCount.
std::string_view LoadedLine(int n) {
  if (n < 1 || n > Script.LineCount || static_cast<std::size_t>(n) >= Script.Lines.size())
    return {};
  return Script.Lines[static_cast<std::size_t>(n)];
}

/// The form the INCASE tests read a line in: upper-cased, every blank removed.
std::string SelectorForm(std::string_view line) {
  return common::RemoveBlanks(common::UpperCase(line));
}

std::string FetchedSelectorForm(int n) {
  return SelectorForm(FetchLine(n, SubstitutionMode::Lenient));
}

/// The form the IF skip reads a line in: upper-cased, trimmed, blank runs made one.
std::string SkipForm(int n) {
  return common::NormalizeBlanks(common::UpperCase(FetchLine(n, SubstitutionMode::Lenient)));
}

// The selector of an option line, from its INCASE test form: the text between
// the first "=" and the next ":" standing at least one character after it.
// nullopt when the line is no option line.
std::optional<std::string> OptionSelector(std::string_view form) {
  const auto equals = form.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view after = form.substr(equals + 1);
  const auto colon = after.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return std::string(after.substr(0, colon));
}

uint8_t CheckedSelector(int32_t number) {
  if (number < 1 || number > 255) platform::ReportFatalError("incase selector out of range");
  return static_cast<uint8_t>(number);
}

/// The instruction of an option line: what follows its first ":", trimmed.
std::optional<std::string> OptionInstruction(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return common::TrimBlanks(line.substr(colon + 1));
}

// The instruction part of the option line CurrentLine, substituted on its own.
// Substituting it apart from its "=n:" prefix lets an IF or an assignment
// after the prefix find its operator, so that the subject of a condition and
// the target of an assignment stay names as on any other line.
std::string SubstitutedOptionInstruction(SubstitutionMode mode, std::string_view fallback) {
  const std::string_view loaded = LoadedLine(Script.CurrentLine);
  if (std::optional<std::string> instruction = OptionInstruction(loaded)) {
    Execution.LoadedInstruction = *instruction;
    return SubstituteVariables(*instruction, mode, OperatorMarking::Mark);
  }
  Execution.LoadedInstruction = std::string(loaded);
  std::optional<std::string> rest = OptionInstruction(fallback);
  return MarkOperators(rest ? *rest : std::string());
}

void IncreaseIfDepth() {
  if (Execution.IfDepth < 255) ++Execution.IfDepth;
}

// An ELSE reached without an open block would otherwise wrap the 8-bit depth
// to 255 and hide every later unbalanced ENDIF.
void DecreaseIfDepth() {
  if (Execution.IfDepth > 0) --Execution.IfDepth;
}

void SplitInstruction(std::string_view text) {
  SplitWords(text);
  Execution.Words[1] = common::UpperCase(Execution.Words[1]);
}

/// Steps from ELSE on: ELSE, IF, the dispatcher and the question.
void ExecuteInstruction() {
  ExecutionState& ex = Execution;
  const std::string& keyword = ex.Words[1];
  if (keyword == "ELSE") {
    if (ex.WordCount > 1) platform::ReportFatalError("instruction on \"Else\" line");
    SkipToElseOrEndif();
    DecreaseIfDepth();
    ex.Handled = true;
    return;
  }
  if (keyword == "IF") {
    if (EvaluateIf(WordSpan())) {
      IncreaseIfDepth();
    } else {
      SkipToElseOrEndif();
    }
    ex.Handled = true;
    return;
  }
  DispatchInstruction();
  if (!ex.Handled) AskAboutUnrecognisedInstruction();
}

/// The chosen option of a starting INCASE block: its instruction runs.
void ExecuteChosenOption() {
  ExecutionState& ex = Execution;
  const std::string fetched =
      MarkOperators(FetchLine(Script.CurrentLine, SubstitutionMode::Strict));
  ex.ExecLine = SubstitutedOptionInstruction(SubstitutionMode::Strict, fetched);
  SplitInstruction(ex.ExecLine);
  ex.Handled = true;
  if (common::IsBlank(ex.ExecLine) || BeginsWith(ex.ExecLine, ";;")) return;
  if (IsTextOutputLine(ex.ExecLine)) {
    WriteTextOutputLine(ex.ExecLine);
    return;
  }
  ex.Handled = false;
  ExecuteInstruction();
}

/// INCASE Choice is: enters the block and runs the first chosen option, or
/// consumes the whole block when no option is chosen.
void StartIncase() {
  ExecutionState& ex = Execution;
  ex.Handled = true;
  ++ex.IncaseDepth;
  const ItemSet choices = ex.ChosenItems;
  if (common::SameText(LoadedLine(Script.CurrentLine + 1), "ENDINCASE")) {
    --ex.IncaseDepth;
    ++Script.CurrentLine;
    return;
  }
  for (;;) {
    AdvanceLine();
    const std::string form = SelectorForm(LoadedLine(Script.CurrentLine));
    if (Contains(form, "ENDINCASE")) {
      --ex.IncaseDepth;
      return;
    }
    const std::optional<std::string> selector = OptionSelector(form);
    if (!selector) continue;
    const std::optional<int32_t> number = common::ReadNumber(*selector);
    if (!number) continue;  // not a number: the line is passed over
    if (choices.test(CheckedSelector(*number))) break;
  }
  ExecuteChosenOption();
}

/// A line inside an INCASE block. Returns false when the line was consumed
/// here (the block's end); true when WorkLine is to be executed, which after
/// an option line is the instruction of a chosen option.
bool ContinueIncase() {
  ExecutionState& ex = Execution;
  std::string form = FetchedSelectorForm(Script.CurrentLine);
  for (;;) {
    if (BeginsWith(form, "ENDINCASE")) {
      if (ex.IncaseDepth > 0) --ex.IncaseDepth;
      ex.Handled = true;
      return false;
    }
    const std::optional<std::string> selector = OptionSelector(form);
    if (!selector) return true;  // a further line of the option being executed
    const std::optional<int32_t> number = common::ReadNumber(*selector);
    if (!number) platform::ReportFatalError("invalid case selector");
    if (ex.ChosenItems.test(CheckedSelector(*number))) {
      ex.WorkLine = SubstitutedOptionInstruction(SubstitutionMode::Lenient, ex.WorkLine);
      return true;
    }
    // Skip the option and its further lines up to the next option or the end.
    do {
      AdvanceLine();
      form = FetchedSelectorForm(Script.CurrentLine);
    } while (!BeginsWith(form, "=") && !BeginsWith(form, "ENDINCASE"));
    ex.WorkLine = FetchLine(Script.CurrentLine, SubstitutionMode::Lenient);
    ex.LoadedInstruction = std::string(LoadedLine(Script.CurrentLine));
  }
}

/// Steps 3 on of a line: comments, labels, text output, INCASE, the rest.
void ExecuteWorkLine() {
  ExecutionState& ex = Execution;
  if (common::IsBlank(ex.WorkLine) || BeginsWith(ex.WorkLine, ";;")) {
    ex.Handled = true;
    return;
  }
  const auto first = std::find_if(ex.WorkLine.begin(), ex.WorkLine.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 32; });
  ex.ExecLine.assign(first, ex.WorkLine.end());
  if (BeginsWith(common::UpperCase(ex.ExecLine), "[POINT")) {
    ex.Handled = true;
    return;
  }
  if (IsTextOutputLine(ex.ExecLine)) {
    WriteTextOutputLine(ex.ExecLine);
    ex.Handled = true;
    return;
  }
  ex.ExecLine = SubstituteVariables(ex.ExecLine, SubstitutionMode::Lenient, OperatorMarking::Mark);
  SplitInstruction(ex.ExecLine);
  if (common::SameText(ex.Words[1], "INCASE") && common::SameText(ex.Words[2], "Choice") &&
      common::SameText(ex.Words[3], "is")) {
    StartIncase();
    return;
  }
  ExecuteInstruction();
}

/// The assignment marker shown as the ":=" the script wrote.
std::string WithoutMarker(std::string text) {
  const auto marker = text.find(kAssignmentMarker);
  if (marker != std::string::npos) text.replace(marker, 1, ":=");
  return text;
}

}  // namespace

void ResetExecution() {
  Execution = ExecutionState{};
}

const std::string& Word(int n) {
  if (n < 1 || n > Execution.WordCount) return kNoWord;
  return Execution.Words[static_cast<std::size_t>(n)];
}

std::span<const std::string> WordSpan() {
  return std::span<const std::string>(Execution.Words).subspan(1, Execution.WordCount);
}

void SplitWords(std::string_view text) {
  ExecutionState& ex = Execution;
  ex.WordCount = 0;
  std::string_view rest = text;
  const auto drop = [&rest](std::size_t count) {
    rest.remove_prefix(std::min(count, rest.size()));
  };
  do {
    ++ex.WordCount;
    std::string word;
    for (;;) {
      drop(std::min(rest.find_first_not_of(' '), rest.size()));
      if (!rest.starts_with('"')) {
        word = common::CutText(rest.substr(0, rest.find(' ')), kMaxWordLength);
        drop(word.size() + 1);
        break;
      }
      const std::string_view quoted = rest.substr(1, rest.find('"', 1) - 1);
      if (quoted.empty() && rest.size() > 1) {
        // An empty quoted word is not supported: the word is taken from the
        // text after the two quotes.
        drop(2);
        continue;
      }
      word = common::CutText(quoted, kMaxWordLength);
      // The closing quote and the character after it are dropped with the word.
      drop(word.size() + 3);
      break;
    }
    ex.Words[ex.WordCount] = std::move(word);
  } while (rest.find_first_not_of(' ') != std::string_view::npos && ex.WordCount < kMaxWords);
  for (std::size_t n = static_cast<std::size_t>(ex.WordCount) + 1; n <= kMaxWords; ++n) {
    ex.Words[n].clear();
  }
}

void ExecuteLine() {
  ExecutionState& ex = Execution;
  ex.Handled = false;
  ex.WorkLine = MarkOperators(FetchLine(Script.CurrentLine, SubstitutionMode::Lenient));
  ex.LoadedInstruction = std::string(LoadedLine(Script.CurrentLine));
  if (ex.IncaseDepth > 0 && !ContinueIncase()) return;
  ExecuteWorkLine();
}

void SkipToElseOrEndif() {
  int depth = 1;
  bool in_text = false;
  bool in_incase = false;
  for (;;) {
    // An ENDIF anywhere in the next line closes a block, inside text blocks too.
    while (Contains(common::UpperCase(FetchLine(Script.CurrentLine + 1, SubstitutionMode::Lenient)),
                    "ENDIF")) {
      --depth;
      AdvanceLine();
      if (depth == 0) return;
    }
    AdvanceLine();
    std::string p = SkipForm(Script.CurrentLine);
    if (in_incase && BeginsWith(p, "=") && Contains(p, ":")) {
      p = common::TrimBlanks(std::string_view(p).substr(p.find(':') + 1));
    }
    if (!in_text) {
      if (BeginsWith(p, "IF ")) ++depth;
      if (BeginsWith(p, "ELSE") && depth == 1) {
        if (p.size() > 4) platform::ReportFatalError("instruction on \"Else\" line");
        IncreaseIfDepth();
        return;
      }
    }
    // Support information is text as well (the pre-scan reads it so): a
    // support line that begins with "If" must not count as a nested IF.
    if (BeginsWithAny(
            p, {"TEXTBOX", "DIALOG", "MODIFYTEXTFILE", "APPENDFILE", "SETSUPPORTINFORMATION"}))
      in_text = true;
    if (BeginsWith(p, "INCASE ")) in_incase = true;
    if (BeginsWith(p, "ENDINCASE")) in_incase = false;
    if (BeginsWithAny(p, {"ENDTEXTBOX", "ENDDIALOG", "ENDMODIFYTEXTFILE", "ENDAPPENDFILE",
                          "ENDSETSUPPORTINFORMATION"})) {
      in_text = false;
    }
  }
}

bool IsTextOutputLine(std::string_view text) {
  if (text.size() < 2 || text[0] != '.') return false;
  switch (common::UpperChar(text[1])) {
    case 'T':
    case 'L':
    case 'I':
    case 'C':
    case 'R':
      return true;
    default:
      return false;
  }
}

void WriteTextOutputLine(std::string_view line) {
  if (!IsTextOutputLine(line)) return;
  const char placement = common::UpperChar(line[1]);
  const std::string text = WithoutMarker(
      SubstituteVariables(line.substr(2), SubstitutionMode::Strict, OperatorMarking::Keep));
  switch (placement) {
    case 'C':
      ui::WriteCentred(common::CutText(text, 80), true);
      return;
    case 'L':
      platform::GotoXY(1, platform::WhereY());
      break;
    case 'I':
      platform::GotoXY(3, platform::WhereY());
      break;
    case 'R': {
      // Right-aligned against the window's right edge, counted as a 0-based column.
      const int width = platform::GetTextWindow().col2 - 1 - 1;
      if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        platform::ConsoleWrite(std::string(static_cast<std::size_t>(width) - text.size(), ' '));
      }
      break;
    }
    default:
      break;
  }
  platform::ConsoleWriteLine(text);
}

}  // namespace engine
