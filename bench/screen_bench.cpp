// The screen side of a run: a transcript frame at every key wait, console
// output that scrolls (program output, file lists), and boxes opened and
// closed for every prompt. None of it may hold the installer back.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/transcript.h"
#include "platform/windows.h"

namespace {

void FillScreenWithBoxText() {
  platform::Screen.Reset();
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    platform::WriteText(row, 1, static_cast<uint8_t>(0x17 + row),
                        std::string(40, '\xB0') + std::string(40, '\xC4'));
  }
}

void BM_TranscriptFrame(benchmark::State& state) {
  FillScreenWithBoxText();
  const bool attributes = state.range(0) != 0;
  std::string out;
  int number = 0;
  for (auto _ : state) {
    out.clear();
    platform::AppendFrame(out, platform::Screen, ++number, "key", attributes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_TranscriptFrame)->Arg(0)->Arg(1);

void BM_ConsoleLinesScrolling(benchmark::State& state) {
  platform::Screen.Reset();
  platform::Console.Reset();
  platform::SetTextWindow({5, 15, 75, 21});
  const std::string line = "Copying C:\\APPS\\DEMO\\PROGRAM.EXE";
  for (auto _ : state) platform::ConsoleWriteLine(line);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConsoleLinesScrolling);

void BM_OpenAndCloseShadowedBox(benchmark::State& state) {
  FillScreenWithBoxText();
  platform::Console.Reset();
  platform::Windows.Reset();
  platform::WindowSpec spec;
  spec.x1 = 10;
  spec.y1 = 8;
  spec.x2 = 70;
  spec.y2 = 16;
  spec.header = " Question ";
  spec.shadow = true;
  for (auto _ : state) {
    platform::WindowId window = 0;
    platform::OpenWindow(spec, window);
    platform::CloseWindow(window);
  }
}
BENCHMARK(BM_OpenAndCloseShadowedBox);

}  // namespace

BENCHMARK_MAIN();
