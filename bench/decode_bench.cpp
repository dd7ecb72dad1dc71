// Decoding and packing speed of the two packing methods, measured against zlib
// (inflate, and deflate at level 9 for size) and memcpy on the same files.
//
// The corpus is taken from the machine: text headers, documentation and
// binaries, packed file by file, plus a set of small files like those of a
// DOS-era product. Sizes:
//   VANTIDOR_BENCH_MB         megabytes of the large set (default 100)
//   VANTIDOR_BENCH_DOS_FILES  files in the small set (default 800)
// A quick run: VANTIDOR_BENCH_MB=8 VANTIDOR_BENCH_DOS_FILES=200 decode_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/crc16.h"
#include "format/decode.h"
#include "format/encode.h"
#include "format/slice_decoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using format::PackingType;

// An unset or empty variable gives the fallback. Anything else goes through strtoull, so text that
// does not begin with a number gives 0, not the fallback; a size of 0 leaves its set empty, and
// main skips it.
size_t EnvNumber(const char* name, size_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return static_cast<size_t>(std::strtoull(value, nullptr, 10));
}

// Goes by the last extension alone and minds case: "a.tar.gz" is found by its ".gz", "A.GZ" is
// not. Such files hardly shrink again and would pull the ratios of all packers towards 100 %.
bool AlreadyCompressed(const fs::path& path) {
  static const std::vector<std::string> kExtensions = {
      ".gz",   ".xz",    ".bz2", ".zst", ".zip", ".png", ".jpg",  ".jpeg", ".gif",
      ".woff", ".woff2", ".lz4", ".br",  ".7z",  ".jar", ".lzma", ".tgz",  ".svgz"};
  const std::string ext = path.extension().string();
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// Both size limits are inclusive. A root that cannot be opened gives an empty list, not a failure,
// so a machine without one of the directories still gets a corpus from the others.
std::vector<fs::path> ListFiles(const char* root, uintmax_t min_size, uintmax_t max_size) {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // A successful increment clears `ec`, so an error on one entry skips that entry only, while a
  // failed increment ends the walk and keeps the paths found so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Links are left out so that a file reached under several names is not taken several times.
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    const uintmax_t size = entry.file_size(ec);
    if (ec || size < min_size || size > max_size || AlreadyCompressed(entry.path())) continue;
    paths.push_back(entry.path());
  }
  // Directory order is unspecified, so the paths are sorted before the shuffle with its fixed
  // seed: the same tree then gives the same order in every run. The shuffle keeps a quota from
  // being filled by the first directories of the alphabet.
  std::sort(paths.begin(), paths.end());
  std::shuffle(paths.begin(), paths.end(), std::mt19937(1));
  return paths;
}

// A file that cannot be opened gives an empty vector, which Collect drops as smaller than its
// minimum.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A directory and the fraction of the budget it may fill; the shares main gives for one set add up
// to 1.
struct Source {
  const char* root;
  double share;
};

/// Takes shuffled files from each source until its share of the budget (in
/// bytes, or in files when count_files) is reached.
std::vector<Bytes> Collect(const std::vector<Source>& sources, uintmax_t min_size,
                           uintmax_t max_size, size_t budget, bool count_files) {
  std::vector<Bytes> files;
  for (const Source& source : sources) {
    // For a budget of 800 files, a share of 0.5 gives a quota of 400. What one source cannot fill
    // is not passed on to the others.
    const auto quota = static_cast<size_t>(static_cast<double>(budget) * source.share);
    size_t taken = 0;
    for (const fs::path& path : ListFiles(source.root, min_size, max_size)) {
      // Checked before the next file is read, so a quota in bytes can be overshot by part of the
      // last file.
      if (taken >= quota) break;
      Bytes data = ReadFile(path);
      if (data.size() < min_size) continue;
      taken += count_files ? 1 : data.size();
      files.push_back(std::move(data));
    }
  }
  return files;
}

// Raw deflate: the window bits of -15 leave out zlib's header and trailer, so BM_Inflate has to
// open its stream with -15 too. deflateBound sizes the buffer so that one call with Z_FINISH can
// write the whole stream.
Bytes Deflate9(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cut from the bound to the bytes written, since the totals and the inflate benchmark go by
  // size().
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

/// Decodes one file as the extraction does: 4096-byte slices, each offered
/// until taken, with 4096 bytes of output room per step.
size_t DecodeFile(PackingType type, const Bytes& stream, uint64_t unpacked_size, uint8_t* work,
                  uint8_t* out) {
  format::SliceDecoder decoder;
  format::StartSliceDecoder(decoder, type, work, stream.size(), unpacked_size);
  size_t produced = 0;
  size_t pos = 0;
  // The decoder may have ended as soon as it is started, and then no slice is offered. Otherwise
  // only a step that reports the end stops the loop. A stream of 10000 bytes is offered as slices
  // of 4096, 4096 and 1808 bytes.
  for (bool ended = decoder.end != format::StreamEnd::kNotYet; !ended;) {
    const size_t slice = std::min(format::kSliceSize, stream.size() - pos);
    size_t taken = 0;
    // A step can fill the output room before it has used up its input, so the rest of the same
    // slice is offered again. The body runs once even for an empty slice, which lets a decoder
    // that has been given all its input still put out data or report its end.
    do {
      const format::SliceStep step = format::DecodeSlice(decoder, stream.data() + pos + taken,
                                                         slice - taken, out, format::kSliceSize);
      taken += step.consumed;
      produced += step.produced;
      ended = step.ended;
      // Each step overwrites `out` and nobody reads it; this makes the compiler treat the bytes as
      // used.
      benchmark::ClobberMemory();
    } while (!ended && taken < slice);
    pos += slice;
  }
  return produced;
}

/// Whether a stream decodes to `expected` and fits its size.
bool DecodesTo(PackingType type, const Bytes& stream, const Bytes& expected) {
  // Allocated per call, because PackSet runs this on several threads at once and a work area
  // belongs to one decoder.
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize);
  format::SliceDecoder decoder;
  format::StartSliceDecoder(decoder, type, work.data(), stream.size(), expected.size());
  Bytes out;
  Bytes buffer(format::kSliceSize);
  size_t pos = 0;
  for (bool ended = decoder.end != format::StreamEnd::kNotYet; !ended;) {
    const size_t in_count = std::min(format::kSliceSize, stream.size() - pos);
    const format::SliceStep step =
        format::DecodeSlice(decoder, stream.data() + pos, in_count, buffer.data(), buffer.size());
    // Unlike DecodeFile, this moves on by what was consumed: after a step that took 1000 bytes,
    // the next offer starts at byte 1000 and is again up to 4096 bytes long.
    pos += step.consumed;
    ended = step.ended;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(step.produced));
  }
  // Matching bytes are not enough: the decoder must also have found the stream whole.
  return decoder.end == format::StreamEnd::kWhole && out == expected;
}

// One corpus with its packed forms. The vectors run in parallel: window[i], dictionary[i] and
// deflate[i] are made from files[i]. PackSet fills everything but the name and the files, and the
// benchmarks then only read it.
struct FileSet {
  std::string name;
  std::vector<Bytes> files;
  std::vector<Bytes> window;
  std::vector<Bytes> dictionary;
  std::vector<Bytes> deflate;
  size_t total = 0;
  size_t window_total = 0;
  size_t dictionary_total = 0;
  // The sum of the smallest of stored, window and dictionary for each file, worked out from the
  // sizes and not by running PackMethod::Auto.
  size_t auto_total = 0;
  size_t deflate_total = 0;
  size_t auto_worse_by_15 = 0;          // files whose Auto size exceeds deflate -9 by 15 %
  std::array<size_t, 3> auto_choice{};  // stored, window, dictionary
};

/// Packs every file with both methods and deflate -9 (on all cores; packing
/// speed is measured by the benchmarks), and checks every stream decodes.
void PackSet(FileSet& set) {
  const size_t n = set.files.size();
  // Sized before the threads start, so that each worker assigns only to its own elements and needs
  // no lock; growing the vectors meanwhile would move them under the other threads.
  set.window.resize(n);
  set.dictionary.resize(n);
  set.deflate.resize(n);
  std::atomic<size_t> next{0};
  std::atomic<bool> bad{false};
  auto worker = [&]() {
    // The atomic counter hands each index to exactly one thread, and a thread ends when it draws n
    // or more. Large and small files thus spread themselves over the cores.
    for (size_t i = next++; i < n; i = next++) {
      set.window[i] = format::EncodeWindow(set.files[i]);
      set.dictionary[i] = format::EncodeDictionary(set.files[i]);
      set.deflate[i] = Deflate9(set.files[i]);
      if (!DecodesTo(PackingType::Window, set.window[i], set.files[i]) ||
          !DecodesTo(PackingType::Dictionary, set.dictionary[i], set.files[i])) {
        bad = true;
      }
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the number is unknown; one worker is started then.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back(worker);
  }
  for (std::thread& t : threads) t.join();
  // Read after all threads are joined. The program ends here, so no ratio or speed is reported for
  // streams that do not give back their data.
  if (bad) {
    std::fprintf(stderr, "a packed file of set %s does not decode to its data\n", set.name.c_str());
    std::exit(1);
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t sizes[3] = {set.files[i].size(), set.window[i].size(), set.dictionary[i].size()};
    // min_element returns the first of equal sizes, so a tie goes to stored, then to window: 1000,
    // 1000 and 1200 bytes choose 0, stored.
    const size_t choice = static_cast<size_t>(std::min_element(sizes, sizes + 3) - sizes);
    ++set.auto_choice[choice];
    set.total += sizes[0];
    set.window_total += sizes[1];
    set.dictionary_total += sizes[2];
    set.auto_total += sizes[choice];
    set.deflate_total += set.deflate[i].size();
    // With 1000 bytes from deflate, a choice of 1200 bytes is counted and one of 1100 is not.
    if (static_cast<double>(sizes[choice]) > 1.15 * static_cast<double>(set.deflate[i].size())) {
      ++set.auto_worse_by_15;
    }
  }
}

void PrintSummary(const FileSet& set) {
  const double mb = 1e6;
  const auto pct = [&](size_t part) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<size_t>(set.total, 1));
  };
  // 10 bytes of header and 8 of trailer, the least a gzip file has without a stored name; 800
  // files add 14400 bytes.
  const size_t gzip_total = set.deflate_total + 18 * set.files.size();  // gzip header and trailer
  std::printf("set %-6s %5zu files, %8.2f MB\n", set.name.c_str(), set.files.size(),
              static_cast<double>(set.total) / mb);
  std::printf("  window      %10zu bytes  %6.2f %%\n", set.window_total, pct(set.window_total));
  std::printf("  dictionary  %10zu bytes  %6.2f %%\n", set.dictionary_total,
              pct(set.dictionary_total));
  std::printf("  auto        %10zu bytes  %6.2f %%  (stored %zu, window %zu, dictionary %zu)\n",
              set.auto_total, pct(set.auto_total), set.auto_choice[0], set.auto_choice[1],
              set.auto_choice[2]);
  std::printf("  deflate -9  %10zu bytes  %6.2f %%  (gzip -9 files: %zu bytes)\n",
              set.deflate_total, pct(set.deflate_total), gzip_total);
  std::printf(
      "  auto / deflate -9 = %.3f, auto / gzip -9 = %.3f; files over deflate -9 + 15 %%: %zu\n",
      static_cast<double>(set.auto_total) / static_cast<double>(set.deflate_total),
      static_cast<double>(set.auto_total) / static_cast<double>(gzip_total), set.auto_worse_by_15);
}

// The sets live until the program ends, as the registered benchmarks keep pointers to them. Adding
// a set after RegisterAll could move the others and leave those pointers dangling.
std::vector<FileSet>& Sets() {
  static std::vector<FileSet> sets;
  return sets;
}

// Counts unpacked bytes for packing and decoding alike, so that all the speeds can be compared.
// Called after the timing loop, when the iteration count is complete.
void SetUnpackedBytes(benchmark::State& state, const FileSet& set) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(set.total));
}

void BM_Decode(benchmark::State& state, const FileSet* set, PackingType type) {
  // The work area and the output room are allocated once, outside the timing, and reused for every
  // file.
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize);
  Bytes out(format::kSliceSize);
  const std::vector<Bytes>& streams = type == PackingType::Window ? set->window : set->dictionary;
  for (auto _ : state) {
    size_t produced = 0;
    for (size_t i = 0; i < streams.size(); ++i)
      produced += DecodeFile(type, streams[i], set->files[i].size(), work.data(), out.data());
    benchmark::DoNotOptimize(produced);
  }
  SetUnpackedBytes(state, *set);
}

/// zlib inflate of the deflate -9 streams, in 4096-byte pieces like the
/// extraction, or into the whole file at once.
void BM_Inflate(benchmark::State& state, const FileSet* set, bool sliced) {
  z_stream z{};
  inflateInit2(&z, -15);
  size_t largest = 0;
  for (const Bytes& f : set->files) largest = std::max(largest, f.size());
  Bytes out(std::max<size_t>(largest, format::kSliceSize));
  for (auto _ : state) {
    for (const Bytes& stream : set->deflate) {
      // Resetting keeps zlib's allocated state, so the time holds no allocation per file.
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(stream.data());
      int result = Z_OK;
      size_t offered = 0;
      while (result == Z_OK) {
        // New input is given only when the last piece is used up, because the output room can run
        // out first. In whole mode the first piece is the entire stream.
        if (z.avail_in == 0 && offered < stream.size()) {
          z.next_in = const_cast<Bytef*>(stream.data() + offered);
          z.avail_in = static_cast<uInt>(
              sliced ? std::min(format::kSliceSize, stream.size() - offered) : stream.size());
          offered += z.avail_in;
        }
        // Output starts at the front of the buffer on each call; in whole mode the buffer holds
        // the largest file of the set.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(sliced ? format::kSliceSize : out.size());
        result = inflate(&z, Z_NO_FLUSH);
        benchmark::ClobberMemory();
      }
    }
  }
  inflateEnd(&z);
  SetUnpackedBytes(state, *set);
}

/// A stored file's extraction: its bytes moved in 4096-byte pieces.
void BM_Memcpy(benchmark::State& state, const FileSet* set) {
  Bytes out(format::kSliceSize);
  // The copies must land somewhere the compiler cannot prove unread.
  uint8_t* const target = out.data();
  benchmark::DoNotOptimize(target);
  for (auto _ : state) {
    for (const Bytes& file : set->files) {
      for (size_t pos = 0; pos < file.size(); pos += format::kSliceSize) {
        std::memcpy(target, file.data() + pos, std::min(format::kSliceSize, file.size() - pos));
        benchmark::ClobberMemory();
      }
    }
  }
  SetUnpackedBytes(state, *set);
}

void BM_Crc16(benchmark::State& state, const FileSet* set) {
  for (auto _ : state) {
    uint16_t crc = 0;
    // Each file has its own CRC starting from 0, as one value over the whole set is not the aim;
    // the XOR only keeps every result in use.
    for (const Bytes& file : set->files) crc ^= format::Crc16Update(0, file.data(), file.size());
    benchmark::DoNotOptimize(crc);
  }
  SetUnpackedBytes(state, *set);
}

enum class Packer { Window, Dictionary, Auto, Deflate9 };

// Packs every file anew in each iteration, the allocation of the results included in the time.
// Adding up the sizes keeps the work from being optimized away.
void BM_Pack(benchmark::State& state, const FileSet* set, Packer packer) {
  for (auto _ : state) {
    size_t packed = 0;
    for (const Bytes& file : set->files) {
      switch (packer) {
        case Packer::Window:
          packed += format::EncodeWindow(file).size();
          break;
        case Packer::Dictionary:
          packed += format::EncodeDictionary(file).size();
          break;
        case Packer::Auto:
          packed += format::PackFile(file, format::PackMethod::Auto).bytes.size();
          break;
        case Packer::Deflate9:
          packed += Deflate9(file).size();
          break;
      }
    }
    benchmark::DoNotOptimize(packed);
  }
  SetUnpackedBytes(state, *set);
}

// The benchmarks get the address of `set`, which must stay where it is until they have run.
void RegisterAll(const FileSet& set) {
  const FileSet* s = &set;
  const std::string suffix = "/" + set.name;
  benchmark::RegisterBenchmark(("DecodeWindow" + suffix).c_str(), BM_Decode, s,
                               PackingType::Window);
  benchmark::RegisterBenchmark(("DecodeDictionary" + suffix).c_str(), BM_Decode, s,
                               PackingType::Dictionary);
  benchmark::RegisterBenchmark(("ZlibInflate4096" + suffix).c_str(), BM_Inflate, s, true);
  benchmark::RegisterBenchmark(("ZlibInflateWhole" + suffix).c_str(), BM_Inflate, s, false);
  benchmark::RegisterBenchmark(("Memcpy4096" + suffix).c_str(), BM_Memcpy, s);
  benchmark::RegisterBenchmark(("Crc16" + suffix).c_str(), BM_Crc16, s);
  // Above 16 MiB one pass is enough; 0 leaves the count to the library. The default small set
  // holds at most 800 x 16384 = 13107200 bytes and stays below the limit.
  const auto pack_iterations = set.total > (16u << 20) ? 1 : 0;
  for (auto [name, packer] :
       {std::pair{"PackWindow", Packer::Window}, std::pair{"PackDictionary", Packer::Dictionary},
        std::pair{"PackAuto", Packer::Auto}, std::pair{"PackZlib9", Packer::Deflate9}}) {
    auto* b = benchmark::RegisterBenchmark((name + suffix).c_str(), BM_Pack, s, packer)
                  ->Unit(benchmark::kMillisecond);
    if (pack_iterations > 0) b->Iterations(pack_iterations);
  }
}

}  // namespace

// The corpus is collected, packed and checked before the library reads its options, so a run with
// --benchmark_filter still waits for all of it.
int main(int argc, char** argv) {
  const size_t large_mb = EnvNumber("VANTIDOR_BENCH_MB", 100);
  const size_t dos_files = EnvNumber("VANTIDOR_BENCH_DOS_FILES", 800);
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileSet>& sets = Sets();
  sets.reserve(2);
  FileSet large;
  large.name = "large";
  large.files = Collect({{"/usr/include", 0.45}, {"/usr/share/doc", 0.15}, {"/usr/lib", 0.40}}, 512,
                        8u << 20, large_mb << 20, false);
  FileSet dos;
  dos.name = "dos";
  dos.files = Collect({{"/usr/include", 0.5}, {"/usr/share/doc", 0.2}, {"/usr/lib", 0.3}}, 1024,
                      16 * 1024, dos_files, true);
  for (FileSet* set : {&large, &dos}) {
    // An empty set is left out, which also keeps PrintSummary from dividing by a deflate total of
    // 0.
    if (set->files.empty()) continue;
    PackSet(*set);
    sets.push_back(std::move(*set));
  }
  std::printf("corpus packed and checked in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  for (const FileSet& set : sets) PrintSummary(set);
  // Done only when both sets are in place, since registering takes their addresses.
  for (const FileSet& set : sets) RegisterAll(set);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
