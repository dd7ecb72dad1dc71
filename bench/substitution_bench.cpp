// The substitution runs for every line the executor, the pre-scan and the
// skips fetch, several times per line: its cost per line matters.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/variables.h"

namespace {

// The values chain: [STRING2] holds [STRING3], which holds [DIR1]\BIN, so expanding it to the end
// takes three steps and gives D:\TOOLS\BIN.
void SetUpVariables() {
  engine::ResetVariables();
  engine::SetStringVariable(1, "C:\\APPS\\DEMO");
  engine::SetStringVariable(2, "[STRING3]");
  engine::SetStringVariable(3, "[DIR1]\\BIN");
  engine::SetDirVariable(1, "D:\\TOOLS");
  engine::SetNumberVariable(5, "1024");
  engine::Variables.InstallationDirectory = "C:\\APPS\\DEMO";
  engine::Variables.InstallationDrive = 'C';
}

// The variables are set once before the loop, so the timing covers the substitution and the making
// and freeing of its result string.
void SubstituteLine(benchmark::State& state, const std::string& line) {
  SetUpVariables();
  for (auto _ : state) {
    std::string result = engine::SubstituteVariables(line, engine::SubstitutionMode::Lenient);
    benchmark::DoNotOptimize(result);
  }
}

void BM_LineWithoutNames(benchmark::State& state) {
  SubstituteLine(state, "COPYFILES FROM A:\\DATA TO C:\\APPS\\DEMO QUIETLY");
}
BENCHMARK(BM_LineWithoutNames);

void BM_AssignmentWithTwoNames(benchmark::State& state) {
  SubstituteLine(state, "[STRING4] := [STRING1]\\[NUMBER5].DAT");
}
BENCHMARK(BM_AssignmentWithTwoNames);

void BM_TextLineWithSpecialNames(benchmark::State& state) {
  SubstituteLine(state, ".T Installing in [INSTALLATIONDIRECTORY] on drive INSTALLATIONDRIVE");
}
BENCHMARK(BM_TextLineWithSpecialNames);

// Four uses of the longest chain set up above, so nested values make the cost here, where the
// other lines name variables with plain values.
void BM_ValuesNamingVariables(benchmark::State& state) {
  SubstituteLine(state, ".T [STRING2] [STRING2] [STRING2] [STRING2]");
}
BENCHMARK(BM_ValuesNamingVariables);

// The line has 3 + 250 = 253 characters and no name in it, so what counts is the scan of the text.
void BM_FullLengthLine(benchmark::State& state) {
  SubstituteLine(state, ".T " + std::string(250, 'x'));
}
BENCHMARK(BM_FullLengthLine);

}  // namespace

BENCHMARK_MAIN();
