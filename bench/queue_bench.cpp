// The file queue over large catalogues: a name search that matches nothing
// (FILEISINLIBRARY's worst case: every record is compared), a QUEFILES
// pattern that queues a tenth of the files, and the closure of a group set
// whose groups chain through the whole catalogue (one group joins per pass).
#include <benchmark/benchmark.h>

#include <string>

#include "install/catalogue.h"
#include "install/queue.h"

namespace {

void FillCatalogue(int files) {
  install::ResetLibrary();
  install::ResetQueue();
  install::Library.Present = true;
  for (int n = 1; n <= files; ++n) {
    format::LibraryFile file;
    format::SetRecordFileName(file.Record,
                              "F" + std::to_string(n) + (n % 10 == 0 ? ".DAT" : ".TXT"));
    file.Record.DefaultHandlingCode = 0x02;
    file.Record.UnpackedSize = n;
    file.Number = static_cast<uint16_t>(n);
    install::Library.Files.push_back(file);
  }
}

void BM_NameSearchWithoutMatch(benchmark::State& state) {
  FillCatalogue(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(install::FileIsInLibrary("NOSUCH?.*"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NameSearchWithoutMatch)->Arg(1000)->Arg(20000);

void BM_QueueByPattern(benchmark::State& state) {
  FillCatalogue(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (format::LibraryFile& file : install::Library.Files)
      if (install::NameMatches("*.DAT", format::RecordFileName(file.Record)))
        install::QueueFile(file, 0);
    install::ClearQueue();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueueByPattern)->Arg(1000)->Arg(20000);

// Files n and n+1 share group n: selecting group 1 pulls in every group, one
// more on each pass over the files, in the worst order (last file first).
void BM_GroupClosureChain(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  install::ResetLibrary();
  for (int n = groups; n >= 1; --n) {
    format::LibraryFile file;
    format::SetRecordFileName(file.Record, "G" + std::to_string(n) + ".TXT");
    file.Record.Groups = {static_cast<uint8_t>(n), static_cast<uint8_t>(n + 1), 0};
    install::Library.Files.push_back(file);
  }
  for (auto _ : state) {
    install::ResetQueue();
    install::SelectGroup(1);
    install::CloseGroupSet();
    benchmark::DoNotOptimize(install::Queue.GroupSet.count());
  }
}
BENCHMARK(BM_GroupClosureChain)->Arg(254);

}  // namespace

BENCHMARK_MAIN();
