// Arbitrary scripts through the pre-scan and the line executor on a
// throw-away machine: headless, virtual time, drives A and C mapped to fresh
// temporary directories, a short key script of Enters, Escapes and answers.
// Every way the run ends (the quit sequence, a fatal error, the key script
// running out) unwinds as platform::RunEnd; the run loop is bounded so that a
// script that jumps back for ever ends too.
//
// Input: the first line holds the set-up, fields separated by "|": the bytes
// of field 0 are the chosen menu items, the following fields are the values of
// [STRING1..9], [DIR1..9], [NUMBER1..22] and [YESORNO1..20] in turn. Every
// further line is a script line.
//
// The target changes into an empty working directory of its own at the first
// input: give it the corpus and the artifact prefix as absolute paths.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "fuzz_machine.h"
#include "install/catalogue.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/windows.h"
#include "program/run_state.h"
#include "sysfiles/completion.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr int kMaxSteps = 5000;
constexpr std::size_t kMaxLineLength = 255;

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

void ApplySetUp(std::string_view set_up) {
  const std::vector<std::string_view> fields = SplitAt(set_up, '|');
  for (unsigned char item : fields[0]) engine::Execution.ChosenItems.set(item);
  std::size_t field = 1;
  const auto next = [&]() -> std::string_view {
    return field < fields.size() ? fields[field++] : std::string_view();
  };
  for (int n = 1; n <= 9; ++n) engine::SetStringVariable(n, next());
  for (int n = 1; n <= engine::kDirSlots; ++n) engine::SetDirVariable(n, next());
  for (int n = 1; n <= engine::kNumberSlots; ++n) engine::SetNumberVariable(n, next());
  for (int n = 1; n <= engine::kYesNoSlots; ++n) {
    const std::string_view value = next();
    if (!value.empty()) engine::SetYesNoVariable(n, value);
  }
}

void LoadLines(std::string_view text) {
  for (std::string_view line : SplitAt(text, '\n')) {
    if (engine::Script.LineCount >= engine::kMaxScriptLines) break;
    engine::Script.Lines.emplace_back(line.substr(0, kMaxLineLength));
    ++engine::Script.LineCount;
  }
}

void RunBounded() {
  engine::PrescanScript();
  engine::Script.CurrentLine = 1;
  for (int step = 0; step < kMaxSteps && engine::Script.CurrentLine <= engine::Script.LineCount;
       ++step) {
    const std::string& line =
        engine::Script.Lines[static_cast<std::size_t>(engine::Script.CurrentLine)];
    if (!common::IsBlank(line)) engine::ExecuteLine();
    engine::AdvanceLine();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz_machine::ResetMachine("Enter Esc Y Enter N Esc Enter 1 Enter");
  const auto first_line_end = input.find('\n');
  try {
    engine::ProbeSystem();
    ui::SetupMainScreen();
    ApplySetUp(input.substr(0, first_line_end));
    if (first_line_end != std::string_view::npos) LoadLines(input.substr(first_line_end + 1));
    RunBounded();
  } catch (const platform::RunEnd& end) {
    sysfiles::FinishRun(end);
    // Every ending of a run comes here; nothing else may escape.
  }
  fuzz_machine::CheckNothingOutsideTheDrives();
  return 0;
}
