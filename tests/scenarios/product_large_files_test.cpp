// Files larger than a read of the archive: the extraction reads the archive
// anew in the middle of them. A stored file is written straight from the
// input buffer while its slices follow each other there, so each new read
// must first save the bytes still waiting to be written; a packed file is
// decoded across the reads. With helper threads and with one thread, every
// file must arrive whole and pass its CRC check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

struct Source {
  const char* name;
  size_t size;
  const char* method;
};

// Odd sizes, so that no file starts or ends where a read or a written block
// does.
const Source kSources[] = {
    {"LEAD.TXT", 12345, "window"},     {"STORED1.BIN", 2500001, "stored"},
    {"MID.TXT", 777, "dictionary"},    {"STORED2.BIN", 1048577, "stored"},
    {"PACKED.TXT", 2300003, "window"}, {"TAIL.BIN", 65537, "stored"},
};

class LargeFilesProduct : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string files;
    uint32_t seed = 1;
    for (const Source& source : kSources) {
      const bool text = std::string(source.method) != "stored";
      product_.Source(source.name, text ? Words(source.size, seed) : Noise(source.size, seed));
      files += std::string("src/") + source.name + " method=" + source.method + "\n";
      ++seed;
    }
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Large\nversion = 1\nbase = LARGE\ndisk-id = no\n"
                      "[medium]\nname = Large One\n[files]\n" +
                      files));
    product_.ScriptInstallingAllTo("C:\\APP");
  }

  Product product_;
};

TEST_P(LargeFilesProduct, EveryFileArrivesWhole) {
  const bool one_thread = GetParam();
  if (one_thread) setenv("VANTIDOR_THREADS", "1", 1);
  const Result r = product_.Install("Enter");
  unsetenv("VANTIDOR_THREADS");
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_FALSE(r.AnyFrameContains("Crc error"));
  EXPECT_FALSE(r.AnyFrameContains("Error in extraction"));
  for (const Source& source : kSources) {
    const std::string on_c = std::string("APP/") + source.name;
    EXPECT_TRUE(product_.OnC(on_c) == product_.SourceBytes(source.name)) << source.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, LargeFilesProduct, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "OneThread" : "Helpers"; });

// ---- an installer killed mid-way ----

// Where the host makes no unnamed files a named temporary file stays when
// the installer is killed while it decodes.
bool HostMakesUnnamedFiles(const Product& product) {
  const int probe = open(product.box().root().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) return false;
  close(probe);
  return true;
}

// The command line of the product's installer, headless, onto drive C.
std::vector<std::string> InstallerCommand(const Product& product) {
  const fs::path installer = product.Medium(1) / "SETUP.EXE";
  if (!fs::exists(installer)) fs::copy_file(VantidorBinary(), installer);
  std::vector<std::string> args = {VantidorBinary(), "--headless", "--installer",
                                   installer.string()};
  args.insert(args.end(), product.media_options.begin(), product.media_options.end());
  for (const std::string& option : product.DriveC("")) args.push_back(option);
  for (const char* option : {"--keys-text", "Enter"}) args.emplace_back(option);
  return args;
}

pid_t StartInstaller(const Product& product, std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(product.Medium(1).c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// An installer killed in the middle of its work leaves every file either
// whole or not there: a file takes its name only once it is complete and
// checked, and the file being decoded has no name at all. Wherever the kill
// falls, that holds; the product is large enough that it falls mid-way.
TEST(KilledInstaller, LeavesOnlyWholeFiles) {
  Product product;
  std::string files;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "K" + std::to_string(i) + ".DAT";
    product.Source(name, i % 3 == 0 ? Noise(400000, i) : Words(900000, i));
    files += "src/" + name + (i % 3 == 0 ? " method=stored" : " method=window") + "\n";
  }
  ASSERT_TRUE(product.Pack(
      "[product]\nname = Kill\nversion = 1\nbase = KILL\ndisk-id = no\n[medium]\nname = Kill One\n"
      "[files]\n" +
      files));
  product.ScriptInstallingAllTo("C:\\APP");
  if (!HostMakesUnnamedFiles(product)) GTEST_SKIP() << "the host makes no unnamed files here";

  const pid_t pid = StartInstaller(product, InstallerCommand(product));
  ASSERT_GT(pid, 0);
  // Killed as soon as the first files are in place.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!ended && product.FilesOnC().size() < 3 && std::chrono::steady_clock::now() < give_up) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  const std::set<std::string> left = product.FilesOnC();
  EXPECT_FALSE(left.empty());
  for (const std::string& file : left) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(file.starts_with("APP/K") && file.ends_with(".DAT")) << "nothing else is left";
    EXPECT_TRUE(product.OnC(file) == product.SourceBytes(file.substr(4))) << "only whole files";
  }
  if (ended || left.size() == 24) std::printf("(the installer had ended before the kill)\n");
}

// Killed at 30 random moments of an installation over an older copy of 200
// files, the installer always leaves each file whole, the old copy or the
// new one, and nothing else: a file takes its name in one step that
// replaces the old one, so there is no moment with neither. Only a kill in
// the microseconds between the two host calls of that step (the new file
// linked under a private name, then renamed over the old one) may leave the
// new file, whole, under the private name too, which DOS does not see.
TEST(KilledInstaller, OverAnOlderCopyLeavesEachFileOldOrNew) {
  constexpr int kFiles = 200;
  constexpr int kKills = 30;
  Product product;
  std::string manifest_files;
  std::vector<std::string> names;
  std::vector<std::string> old_copies;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    const bool stored = i % 3 == 0;
    const auto seed = static_cast<uint32_t>(i);
    product.Source(name, stored ? Noise(3000 + 137 * static_cast<size_t>(i), seed)
                                : Words(6000 + 211 * static_cast<size_t>(i), seed));
    manifest_files +=
        "src/" + name + (stored ? " method=stored" : " method=window") + " handling=replace\n";
    names.push_back("APP/" + name);
    old_copies.push_back(Words(4000 + 59 * static_cast<size_t>(i), seed + 1000));
  }
  ASSERT_TRUE(product.Pack(
      "[product]\nname = Kill\nversion = 1\nbase = KILL\ndisk-id = no\n[medium]\nname = Kill One\n"
      "[files]\n" +
      manifest_files));
  product.ScriptInstallingAllTo("C:\\APP");
  if (!HostMakesUnnamedFiles(product)) GTEST_SKIP() << "the host makes no unnamed files here";
  const std::vector<std::string> command = InstallerCommand(product);
  const auto lay_older_copy = [&] {
    fs::remove_all(product.HostPathOnC(""));
    for (int i = 0; i < kFiles; ++i)
      product.OnDriveC(names[static_cast<size_t>(i)], old_copies[static_cast<size_t>(i)],
                       SourceStamp());
  };

  // A whole installation tells how long one takes.
  lay_older_copy();
  const auto started = std::chrono::steady_clock::now();
  const pid_t whole = StartInstaller(product, command);
  ASSERT_GT(whole, 0);
  int status = 0;
  waitpid(whole, &status, 0);
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const std::string& name : names)
    ASSERT_TRUE(product.OnC(name) == product.SourceBytes(name.substr(4))) << name;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, duration.count());
  int mid_way = 0;
  int private_names = 0;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    lay_older_copy();
    const auto at = std::chrono::microseconds(moment(random));
    SCOPED_TRACE("killed after " + std::to_string(at.count()) + " us");
    const pid_t pid = StartInstaller(product, command);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(at);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    std::set<std::string> left = product.FilesOnC();
    int replaced = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const std::string bytes = product.OnC(names[i]);
      const bool is_new = bytes == product.SourceBytes(names[i].substr(4));
      EXPECT_TRUE(is_new || bytes == old_copies[i]) << "neither the old nor the new file";
      replaced += is_new ? 1 : 0;
      left.erase(names[i]);
    }
    for (const std::string& other : left) {
      SCOPED_TRACE(other);
      // A kill between the media check's create and erase of its empty test
      // file leaves that file in the root; the next check takes another name.
      if (other.starts_with("835CF96H.R5") && product.OnC(other).empty()) continue;
      ASSERT_TRUE(other.starts_with("APP/.vantidor-")) << "nothing else is left";
      const std::string bytes = product.OnC(other);
      EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return bytes == product.SourceBytes(name.substr(4));
      })) << "a whole new file";
      ++private_names;
    }
    if (replaced > 0 && replaced < kFiles) ++mid_way;
  }
  std::printf("(%d of %d kills fell while the files were being replaced; %d private names left)\n",
              mid_way, kKills, private_names);
}

}  // namespace
}  // namespace scenario
