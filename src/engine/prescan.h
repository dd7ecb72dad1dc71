// The pre-scan: one pass over the loaded script before the first line runs.
// It registers the jump labels [POINT1]..[POINT20], the procedures and the
// IF...ENDIF blocks, and stops on structural faults that can be seen without
// running the script.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

constexpr int kMaxLabels = 20;
constexpr int kMaxProcedures = 50;
/// `CurrentProcedure` and `Caller` value meaning "the main script".
constexpr uint8_t kMainScript = 255;

/// The set of item numbers 0..255 (menu choices, defined labels).
using ItemSet = std::bitset<256>;

/// One procedure: where it is written, and the caller's state saved by the
/// call that is running it (a single slot per procedure).
struct ProcedureEntry {
  std::string Name;  // second word of the PROCEDURE line, upper-case, <= 80 chars
  uint8_t Caller = 0;
  int16_t StartLine = 0;
  int16_t EndLine = 0;
  int16_t ReturnLine = 0;
  uint8_t SavedIfDepth = 0;
  uint8_t SavedIncaseDepth = 0;
  ItemSet SavedChoices;
  bool Running = false;  // a call is in progress (guards the single saved-state slot)
};

/// One IF line outside text blocks, numbered 1.. in script order.
struct IfEntry {
  uint16_t Number = 0;
  int16_t IfLine = 0;
  int16_t EndifLine = 0;  // 0 until its ENDIF is found
};

struct PrescanState {
  ItemSet DefinedLabels;
  std::array<int16_t, kMaxLabels + 1> LabelLines{};  // 1-based
  uint8_t ProcedureCount = 0;
  std::array<ProcedureEntry, kMaxProcedures + 1> Procedures{};  // 1-based
  uint16_t IfCount = 0;
  std::vector<IfEntry> IfEntries;  // IfEntries[i] has Number i + 1
};

extern PrescanState Prescan;

/// Empties the three tables (for tests; PrescanScript starts with it too).
void ResetPrescan();

/// Builds the label, procedure and IF tables from engine::Script, or ends
/// the run with a fatal script error naming the offending line. Leaves
/// CurrentLine at LineCount.
void PrescanScript();

/// The number of a label text such as "[POINT 7]" or "[point07]": the low 8
/// bits of the number between "[POINT" and the first "]". Fatal
/// "Invalid [PointXX]" when that text does not read as a number.
uint8_t LabelNumber(std::string_view label_text);

/// The line that defines label n; fatal "invalid goto [POINT]" when label n is
/// not defined.
int16_t LabelLine(uint8_t n);

/// The IF entry with the given number, or nullptr.
const IfEntry* FindIfEntry(int number);

/// The common stop when memory is exhausted: "Insufficient memory." centred on
/// row 12 of the cleared current window, then the quit sequence without
/// confirmation.
[[noreturn]] void ReportOutOfMemory();

}  // namespace engine
