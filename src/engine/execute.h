// Line execution: one script line at a time. Structural lines (comments,
// labels, INCASE option blocks, IF/ELSE, text-output lines) are handled here;
// every other line is split into words and handed to the keyword dispatcher.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/prescan.h"

namespace engine {

constexpr int kMaxWords = 20;
constexpr std::size_t kMaxWordLength = 80;
constexpr std::size_t kMaxLineLength = 255;

struct ExecutionState {
  std::string WorkLine;  // the line as fetched (operators marked, variables substituted)
  std::string ExecLine;  // the line being executed, leading blanks removed, written case
  // The line as loaded (unsubstituted); for a chosen INCASE option, only the
  // instruction after its "=n:". Assignments split it again for their names.
  std::string LoadedInstruction;
  std::array<std::string, kMaxWords + 1> Words{};  // 1-based; word 1 upper-cased
  uint8_t WordCount = 0;
  uint8_t IfDepth = 0;
  uint8_t IncaseDepth = 0;
  uint8_t CurrentProcedure = kMainScript;
  ItemSet ChosenItems;  // menu items chosen by the last GETMENUCHOICE (1..255)
  bool Handled = false;
  // True while a system-file modification block is skipped because the user
  // chose to bypass the changes; cleared by a line whose word 1 begins with
  // "ENDMODIFY".
  bool BypassModification = false;
};

extern ExecutionState Execution;

/// Puts the execution state back as at program start.
void ResetExecution();

/// Word n of the split line (1-based); empty outside 1..WordCount.
const std::string& Word(int n);

/// The split words 1..WordCount as one span (element 0 is word 1), the form
/// ExecuteAssignment and EvaluateIf take.
std::span<const std::string> WordSpan();

/// Splits text into Execution.Words / WordCount: blank-separated words of at
/// most 80 characters, at most 20; a word in double quotes may hold blanks.
/// Word 1 keeps its case here (ExecuteLine upper-cases it).
void SplitWords(std::string_view text);

/// Executes script line Script.CurrentLine; may move CurrentLine (it is left
/// on the last line consumed) and may end the run.
void ExecuteLine();

/// Walks forward from CurrentLine to the ELSE or ENDIF of the current IF
/// block: an ENDIF is consumed (CurrentLine on it); at an ELSE, IfDepth grows
/// by 1 and CurrentLine stays on the ELSE line.
void SkipToElseOrEndif();

/// True when text begins with "." and one of T, L, I, C, R (either case).
bool IsTextOutputLine(std::string_view text);

/// Writes a text-output line (".T", ".L", ".I", ".C", ".R" + text) to the
/// current window, the text from its third character with its variables
/// substituted in the strict form, followed by a line end.
void WriteTextOutputLine(std::string_view line);

}  // namespace engine
