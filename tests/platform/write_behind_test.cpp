// A write in two halves (DosWriteBegin, DosWriteEnd) gives a DOS program
// exactly what the same DosWrite gives: the count, the outcome, the file's
// position and size, the bytes on the host and the free space, also when
// other DOS calls come between the halves and when the host refuses part of
// the write on the writer thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

enum class Way { kDirect, kBehind, kBehindWithCallsBetween };

struct WriteSeen {
  uint32_t count = 0;
  uint16_t io_result = 0;
  bool critical = false;
  uint8_t critical_code = 0;
  uint32_t position = 0;
  uint32_t size = 0;
  uint32_t free_clusters = 0;
  // What calls made right after the write (between the halves) see.
  uint32_t position_seen = 0;
  uint32_t free_seen = 0;
  std::string host;
  bool operator==(const WriteSeen&) const = default;
};

void PrintTo(const WriteSeen& seen, std::ostream* out) {
  *out << "count " << seen.count << ", io " << seen.io_result << ", critical " << seen.critical
       << "/" << int{seen.critical_code} << ", position " << seen.position << ", size " << seen.size
       << ", free " << seen.free_clusters << ", host " << seen.host.size() << " bytes";
}

// The host refuses to let a file grow past a limit (EFBIG), as a full or
// limited file system refuses in the middle of a write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = nullptr;
};

struct WriteCase {
  const char* name;
  const char* drive_options;
  uint32_t first;  // bytes written directly before the write under test
  uint32_t count;
  std::function<void(int)> before;  // given the handle  // a fault, say
  rlim_t host_limit = 0;            // 0: none
  bool bad_handle = false;
};

class WriteBehindTest : public DriveFixture {
 protected:
  WriteSeen Run(const WriteCase& c, Way way) {
    platform::ResetDrives();
    fs::remove_all(Host("c"));
    Map('C', "c", c.drive_options);
    Map('D', "d");
    const std::string data(256 * 1024, 'w');
    int handle = platform::DosCreate("C:\\OUT.BIN");
    EXPECT_GE(handle, 0);
    if (c.first != 0) platform::DosWrite(handle, data.data(), c.first);
    platform::TakeDosOutcome();
    if (c.before) c.before(handle);
    const int target = c.bad_handle ? handle + 40 : handle;
    WriteSeen seen;
    {
      std::optional<FileSizeLimit> limit;
      if (c.host_limit != 0) limit.emplace(c.host_limit);
      if (way == Way::kDirect) {
        seen.count = platform::DosWrite(target, data.data(), c.count);
      } else {
        platform::DosWriteBegin(target, data.data(), c.count);
        if (way == Way::kBehindWithCallsBetween) CallsBetween(handle, seen);
        seen.count = platform::DosWriteEnd(target);
      }
    }
    const platform::DosOutcome outcome = platform::TakeDosOutcome();
    if (way != Way::kBehindWithCallsBetween) CallsBetween(handle, seen);
    seen.io_result = outcome.io_result;
    seen.critical = outcome.critical.occurred;
    seen.critical_code = outcome.critical.code;
    platform::SetDriveFault('C', platform::DriveFault::kNone);
    platform::DosFilePosition(handle, seen.position);
    platform::DosFileSize(handle, seen.size);
    platform::DriveSpace space;
    if (platform::DosGetFreeSpace(3, space)) seen.free_clusters = space.free_clusters;
    platform::DosClose(handle);
    platform::TakeDosOutcome();
    seen.host = ReadHost("c/OUT.BIN");
    return seen;
  }

  // Calls that look at the file and the disk while the write goes on: they
  // see it done, and their own outcome is theirs alone.
  void CallsBetween(int handle, WriteSeen& seen) {
    platform::DriveSpace space;
    if (platform::DosGetFreeSpace(3, space)) seen.free_seen = space.free_clusters;
    platform::TakeDosOutcome();  // a faulty drive C fails this one
    EXPECT_TRUE(platform::DosFilePosition(handle, seen.position_seen));
    EXPECT_FALSE(platform::DosOpen("D:\\NONE.TXT", OpenMode()) >= 0);
    EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosFileNotFound)
        << "the write's outcome waits for DosWriteEnd";
  }

  static platform::OpenMode OpenMode() { return platform::OpenMode::kRead; }
};

TEST_F(WriteBehindTest, BothHalvesGiveWhatOneWriteGives) {
  const WriteCase cases[] = {
      {"a block", "", 0, 65536, nullptr},
      {"a block after others", "", 100000, 65536, nullptr},
      {"the disk fills up", "free=64K,cluster=1024", 10000, 65536, nullptr},
      {"the disk is full", "free=8K,cluster=1024", 8192, 100, nullptr},
      {"a write of nothing cuts the file", "", 5000, 0,
       [](int h) { platform::DosSeek(h, 1000, platform::SeekOrigin::kStart, nullptr); }},
      {"write-protected", "", 10, 4096,
       [](int) { platform::SetDriveFault('C', platform::DriveFault::kWriteProtect); }},
      {"not ready", "", 10, 4096,
       [](int) { platform::SetDriveFault('C', platform::DriveFault::kNotReady); }},
      {"the host refuses part way", "", 4096, 65536, nullptr, 20000},
      {"no such handle", "", 10, 4096, nullptr, 0, true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WriteSeen direct = Run(c, Way::kDirect);
    EXPECT_EQ(Run(c, Way::kBehind), direct);
    EXPECT_EQ(Run(c, Way::kBehindWithCallsBetween), direct);
  }
}

TEST_F(WriteBehindTest, TheSituationsAreTheOnesMeant) {
  // The comparison above is only as good as the situations it compares.
  const WriteSeen full = Run({"", "free=64K,cluster=1024", 10000, 65536, nullptr}, Way::kBehind);
  EXPECT_EQ(full.count, 65536u - 10000u);
  EXPECT_EQ(full.io_result, platform::kRtDiskWriteError);
  EXPECT_EQ(full.free_clusters, 0u);

  const WriteSeen refused = Run({"", "", 4096, 65536, nullptr, 20000}, Way::kBehind);
  EXPECT_EQ(refused.count, 20000u - 4096u) << "what the host took is written";
  EXPECT_EQ(refused.io_result, platform::kRtDiskWriteError);
  EXPECT_EQ(refused.host.size(), 20000u);

  const WriteSeen guarded =
      Run({"", "", 10, 4096,
           [](int) { platform::SetDriveFault('C', platform::DriveFault::kWriteProtect); }},
          Way::kBehind);
  EXPECT_EQ(guarded.count, 0u);
  EXPECT_TRUE(guarded.critical);
  EXPECT_EQ(guarded.host.size(), 10u);
}

TEST_F(WriteBehindTest, AFileClosedBeforeTheEndHoldsTheWholeWrite) {
  Map('C', "c");
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const int handle = platform::DosCreate("C:\\OUT.BIN");
  ASSERT_GE(handle, 0);
  platform::DosWriteBegin(handle, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_TRUE(platform::DosClose(handle)) << "the close waits for the write";
  EXPECT_EQ(ReadHost("c/OUT.BIN"), data);
  EXPECT_EQ(platform::DosWriteEnd(handle), data.size()) << "the result is still there";
  EXPECT_EQ(platform::DosWriteEnd(handle), 0u) << "and is given once";
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidHandle);
}

}  // namespace
}  // namespace platform_test
