// The pre-scan reads every line once before the first runs, and the executor
// prepares, splits and dispatches every line it reaches: both scale with the
// script, up to 1500 lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/script.h"
#include "engine/variables.h"

namespace {

void SetScript(const std::vector<std::string>& lines) {
  engine::ResetScriptState();
  engine::ResetPrescan();
  engine::ResetExecution();
  engine::ResetVariables();
  engine::Script.Lines.assign(1, std::string());
  engine::Script.Lines.insert(engine::Script.Lines.end(), lines.begin(), lines.end());
  engine::Script.LineCount = static_cast<int16_t>(lines.size());
}

/// A 1500-line script of the usual mix: 50 procedures of IF blocks and
/// assignments, text boxes, labels and plain instructions.
std::vector<std::string> TypicalScript() {
  std::vector<std::string> lines;
  for (int chunk = 1; chunk <= 50; ++chunk) {
    lines.push_back("PROCEDURE P" + std::to_string(chunk));
    for (int block = 0; block < 4; ++block) {
      lines.push_back("IF [YESORNO1] = Y");
      lines.push_back("[STRING1] := C:\\APPS\\[STRING2]");
      lines.push_back("ELSE");
      lines.push_back("INCREMENTNUMBER [NUMBER1]");
      lines.push_back("ENDIF");
    }
    lines.push_back("ENDPROCEDURE");
    lines.push_back("TEXTBOX");
    lines.push_back(".cWelcome to the installation of [STRING1]");
    lines.push_back("ENDTEXTBOX");
    lines.push_back(chunk <= 20 ? "[POINT" + std::to_string(chunk) + "]" : ";; a remark");
    lines.push_back("DO P" + std::to_string(chunk));
    lines.push_back("COPYFILES FROM A:\\DATA TO [STRING1]");
    lines.push_back("DELAY 100");
  }
  return lines;
}

void BM_PrescanScript1500Lines(benchmark::State& state) {
  const std::vector<std::string> lines = TypicalScript();
  for (auto _ : state) {
    state.PauseTiming();
    SetScript(lines);
    state.ResumeTiming();
    engine::PrescanScript();
    benchmark::DoNotOptimize(engine::Prescan.IfCount);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_PrescanScript1500Lines);

/// A counting loop: every pass runs INCREMENTNUMBER, an IF that holds, a GOTO
/// with its IF-depth recomputation and an ENDIF.
void BM_ExecuteCountingLoop(benchmark::State& state) {
  SetScript({"[POINT1]", "INCREMENTNUMBER [NUMBER1]", "IF [NUMBER1] < 2000000000", "GOTO [POINT1]",
             "ENDIF"});
  engine::PrescanScript();
  engine::Script.CurrentLine = 1;
  int64_t lines = 0;
  for (auto _ : state) {
    if (engine::Script.CurrentLine > engine::Script.LineCount) engine::Script.CurrentLine = 1;
    engine::ExecuteLine();
    engine::AdvanceLine();
    ++lines;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ExecuteCountingLoop);

void BM_SplitWords(benchmark::State& state) {
  engine::ResetExecution();
  const std::string line =
      "COPYFILES FROM A:\\DATA TO \"C:\\PROGRAM FILES\\DEMO\" QUIETLY OVERWRITE NEWER";
  for (auto _ : state) {
    engine::SplitWords(line);
    benchmark::DoNotOptimize(engine::Execution.WordCount);
  }
}
BENCHMARK(BM_SplitWords);

}  // namespace

BENCHMARK_MAIN();
