/*
 * Serves a string held in memory through the DriveFile interface, so a caller reads it as it would
 * a file of a drive. Reads copy out of the string, while writing at an offset, resizing and
 * setting the time are refused with EROFS.
 */
#include "platform/memory_file.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Files of no host volume: a volume number no device has, so that no host
// file is ever taken for one of them.
constexpr uint64_t kMachineVolume = ~uint64_t{0};

class MemoryFile final : public DriveFile {
 public:
  MemoryFile(std::string content, int64_t mtime, uint64_t item)
      : content_(std::move(content)), mtime_(mtime), item_(item) {}

  int ReadAt(void* buffer, uint32_t count, uint64_t offset, uint32_t& done) override {
    done = 0;
    if (offset >= content_.size()) return 0;
    // Cannot wrap, because offsets at or past the end have returned above. With 10 bytes of
    // content, offset 8 and count 4, left is 2 and done becomes 2.
    const uint64_t left = content_.size() - offset;
    done = static_cast<uint32_t>(left < count ? left : count);
    std::memcpy(buffer, content_.data() + offset, done);
    return 0;
  }
  int WriteAt(const void*, uint64_t, uint64_t, uint64_t& done) override {
    done = 0;
    return EROFS;
  }
  uint64_t WriteFrom(DriveFile&, uint64_t, uint64_t, uint64_t) override { return 0; }
  int Resize(uint64_t) override { return EROFS; }
  int Stat(DriveStat& stat) override {
    stat = DriveStat{};
    stat.read_only = true;
    stat.size = content_.size();
    stat.mtime = mtime_;
    stat.id = DriveFileId{kMachineVolume, item_};
    return 0;
  }
  int SetTime(int64_t) override { return EROFS; }

 private:
  std::string content_;
  int64_t mtime_;
  uint64_t item_;
};

}  // namespace

std::unique_ptr<DriveFile> MakeMemoryFile(std::string content, int64_t mtime) {
  // Each file takes a fresh number, so two files with equal content still differ in their id.
  static uint64_t next_item = 1;
  return std::make_unique<MemoryFile>(std::move(content), mtime, next_item++);
}

}  // namespace platform
