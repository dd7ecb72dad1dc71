// One script instruction as the dispatcher hands it to the handler that a
// subsystem registered for its keyword.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace common {

struct Instruction {
  std::span<const std::string> words;  // 1-based: words[1..word_count]; words[0] unused
  int word_count = 0;
  std::string_view line;  // the line as executed, leading blanks removed, written case
  int line_number = 0;

  /// Word n (1-based); empty outside 1..word_count.
  const std::string& Word(int n) const {
    static const std::string kNone;
    if (n < 1 || n > word_count || static_cast<size_t>(n) >= words.size()) return kNone;
    return words[static_cast<size_t>(n)];
  }
};

/// A handler runs its instruction. The dispatcher has marked the line handled.
using InstructionHandler = void (*)(const Instruction&);

struct InstructionEntry {
  std::string_view keyword;
  InstructionHandler handler;
};

}  // namespace common
