// The DOS file services change a medium only through its backend. A backend
// that reads through to the host directory and refuses every change (the
// shape of a dry run's overlay) leaves the host as it was, whatever DOS call
// tries to change the drive, and each such call fails as on a protected disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfs.h"
#include "platform/drive_backend.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

using platform::DriveBackend;
using platform::DriveEntry;
using platform::DriveFile;

// A file that reads but is not written.
class RefusingFile final : public DriveFile {
 public:
  explicit RefusingFile(std::unique_ptr<DriveFile> inner) : inner_(std::move(inner)) {}
  int ReadAt(void* buffer, uint32_t count, uint64_t offset, uint32_t& done) override {
    return inner_->ReadAt(buffer, count, offset, done);
  }
  int WriteAt(const void*, uint64_t, uint64_t, uint64_t& done) override {
    done = 0;
    return EROFS;
  }
  uint64_t WriteFrom(DriveFile&, uint64_t, uint64_t, uint64_t) override { return 0; }
  int Resize(uint64_t) override { return EROFS; }
  int Stat(platform::DriveStat& stat) override { return inner_->Stat(stat); }
  int SetTime(int64_t) override { return EROFS; }

 private:
  std::unique_ptr<DriveFile> inner_;
};

// Looks through to the backend beneath; every change is refused.
class RefusingBackend final : public DriveBackend {
 public:
  explicit RefusingBackend(std::unique_ptr<DriveBackend> inner) : inner_(std::move(inner)) {}

  platform::DriveWalk Resolve(const std::vector<std::string>& names, platform::LastName last,
                              DriveEntry& entry, int& error) override {
    return inner_->Resolve(names, last, entry, error);
  }
  platform::DriveWalk ResolveBeside(const DriveEntry& beside, const std::string& name,
                                    platform::LastName last, DriveEntry& entry,
                                    int& error) override {
    return inner_->ResolveBeside(beside, name, last, entry, error);
  }
  int Descend(DriveEntry& dir) override { return inner_->Descend(dir); }
  int List(const DriveEntry& dir, std::vector<platform::DriveListing>& listing) override {
    return inner_->List(dir, listing);
  }
  uint8_t Attributes(const DriveEntry& entry) override { return inner_->Attributes(entry); }
  int Space(uint64_t& total, uint64_t& free) override { return inner_->Space(total, free); }
  int Open(const DriveEntry& file, platform::FileAccess access,
           std::unique_ptr<DriveFile>& opened) override {
    std::unique_ptr<DriveFile> inner;
    if (int err = inner_->Open(file, access, inner)) return err;
    opened = std::make_unique<RefusingFile>(std::move(inner));
    return 0;
  }
  bool MakesUnnamedFiles() const override { return inner_->MakesUnnamedFiles(); }

  int Create(const DriveEntry&, std::unique_ptr<DriveFile>&) override { return EROFS; }
  int Truncate(const DriveEntry&, std::unique_ptr<DriveFile>&) override { return EROFS; }
  int CreateOver(const DriveEntry&, std::unique_ptr<DriveFile>&) override { return EROFS; }
  int CreateUnnamed(const DriveEntry&, std::unique_ptr<DriveFile>&) override { return EROFS; }
  int LinkUnnamed(DriveFile&, const DriveEntry&) override { return EROFS; }
  int ReplaceWithUnnamed(DriveFile&, const DriveEntry&) override { return EROFS; }
  int Rename(const DriveEntry&, const DriveEntry&) override { return EROFS; }
  int Replace(const DriveEntry&, const DriveEntry&) override { return EROFS; }
  int GiveOwnFile(DriveEntry&) override { return EROFS; }
  int Unlink(const DriveEntry&) override { return EROFS; }
  int MakeDir(const DriveEntry&) override { return EROFS; }
  int RemoveDir(const DriveEntry&) override { return EROFS; }
  int SetAttributes(const DriveEntry&, uint8_t) override { return EROFS; }
  void SetNewFileAttributes(DriveFile&, uint8_t, bool) override {}

 private:
  std::unique_ptr<DriveBackend> inner_;
};

// What a change the backend refused leaves: the call failed, and the
// outcome is the protected disk's unless the call sets none.
struct Refused {
  bool failed = false;
  bool sets_outcome = true;
};

struct ChangeCase {
  const char* name;
  std::function<Refused()> attempt;
};

class DriveBackendTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    WriteHost("c/OLD.TXT", "old");
    WriteHost("c/OTHER.TXT", "other");
    WriteHost("c/DIR/IN.TXT", "in");
    MakeDir("c/EMPTY");
    Map('C', "c");
    // A new file made before the backend goes under, to be put in place.
    fresh_ = platform::DosCreateUnnamed("C:\\NEW.TXT");
    if (fresh_ < 0) fresh_ = platform::DosCreateNew("C:\\FRESH.TMP");
    platform::Medium& medium = platform::Drives.drives['C' - 'A'].media[0];
    medium.backend = std::make_unique<RefusingBackend>(std::move(medium.backend));
    before_ = Snapshot("c");
  }

  static int Open(const char* path, platform::OpenMode mode) {
    const int handle = platform::DosOpen(path, mode);
    EXPECT_GE(handle, 0) << path << " opens through the backend";
    return handle;
  }

  int fresh_ = -1;
  std::map<std::string, std::string> before_;
};

TEST_F(DriveBackendTest, EveryChangeGoesThroughTheBackend) {
  using platform::OpenMode;
  const std::vector<ChangeCase> cases = {
      {"create", [] { return Refused{platform::DosCreate("C:\\NEW.TXT") < 0}; }},
      {"create over a file", [] { return Refused{platform::DosCreate("C:\\OLD.TXT") < 0}; }},
      {"create new", [] { return Refused{platform::DosCreateNew("C:\\NEW.TXT") < 0}; }},
      {"create unnamed",
       [] {
         return Refused{platform::DosCreateUnnamed("C:\\NEW.TXT") < 0, false};
       }},
      {"write",
       [] {
         const int handle = Open("C:\\OLD.TXT", OpenMode::kReadWrite);
         return Refused{platform::DosWrite(handle, "new", 3) == 0};
       }},
      {"write of no bytes",
       [] {
         const int handle = Open("C:\\OLD.TXT", OpenMode::kReadWrite);
         platform::DosWrite(handle, "", 0);
         uint32_t size = 0;
         return Refused{platform::DosFileSize(handle, size) && size == 3};
       }},
      {"write behind",
       [] {
         const int handle = Open("C:\\OLD.TXT", OpenMode::kReadWrite);
         platform::DosWriteBegin(handle, "new", 3);
         return Refused{platform::DosWriteEnd(handle) == 0};
       }},
      {"copy within the host",
       [] {
         const int from = Open("C:\\OTHER.TXT", OpenMode::kRead);
         const int to = Open("C:\\OLD.TXT", OpenMode::kReadWrite);
         return Refused{platform::DosCopyData(from, to, 5) == 0, false};
       }},
      {"set time",
       [] {
         const int handle = Open("C:\\OLD.TXT", OpenMode::kReadWrite);
         return Refused{!platform::DosSetFileTime(handle, (20 << 9) | (1 << 5) | 1, 0)};
       }},
      {"erase", [] { return Refused{!platform::DosErase("C:\\OLD.TXT")}; }},
      {"rename", [] { return Refused{!platform::DosRenameFile("C:\\OLD.TXT", "C:\\RE.TXT")}; }},
      {"move", [] { return Refused{!platform::DosRenameFile("C:\\OLD.TXT", "C:\\DIR\\O.TXT")}; }},
      {"set attributes",
       [] { return Refused{!platform::DosSetAttributes("C:\\OLD.TXT", platform::kAttrHidden)}; }},
      {"make directory", [] { return Refused{!platform::DosMakeDir("C:\\NEWDIR")}; }},
      {"remove directory", [] { return Refused{!platform::DosRemoveDir("C:\\EMPTY")}; }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TakeDosOutcome();
    const Refused refused = c.attempt();
    const platform::DosOutcome outcome = platform::TakeDosOutcome();
    EXPECT_TRUE(refused.failed);
    if (refused.sets_outcome) {
      EXPECT_TRUE(outcome.critical.occurred);
      EXPECT_EQ(outcome.critical.code, platform::kCritWriteProtect);
    }
    platform::CloseDosFilesOnDrive('C');
    EXPECT_EQ(Snapshot("c"), before_) << "the host changed behind the backend";
  }
}

TEST_F(DriveBackendTest, APutInPlaceGoesThroughTheBackend) {
  ASSERT_GE(fresh_, 0);
  platform::TakeDosOutcome();
  for (const char* target : {"C:\\OLD.TXT", "C:\\FREE.TXT"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(platform::DosPutInPlace(fresh_, target)) << "over a file, and under a free name";
    const platform::DosOutcome outcome = platform::TakeDosOutcome();
    EXPECT_TRUE(outcome.critical.occurred);
    EXPECT_EQ(outcome.critical.code, platform::kCritWriteProtect);
  }
  EXPECT_TRUE(platform::DosDiscardNew(fresh_));
  EXPECT_EQ(Snapshot("c"), before_);
}

TEST_F(DriveBackendTest, ReadsLookThroughIt) {
  const int handle = platform::DosOpen("C:\\DIR\\IN.TXT", platform::OpenMode::kRead);
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  EXPECT_EQ(platform::DosRead(handle, buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "in");
  platform::SearchRecord record;
  ASSERT_TRUE(platform::DosFindFirst("C:\\*.TXT", 0, record));
  EXPECT_EQ(record.name, "OLD.TXT");
}

}  // namespace
}  // namespace platform_test
