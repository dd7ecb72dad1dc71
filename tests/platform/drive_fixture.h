// A scratch host tree for the drive tests: one temporary directory holding
// the drives' host directories and an "outside" directory that no DOS call
// may touch.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/dosfs.h"
#include "platform/drive_hostdir.h"
#include "platform/drives.h"

namespace platform_test {

namespace fs = std::filesystem;

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetDrives();
    std::string pattern = (fs::temp_directory_path() / "vantidor-drives-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "outside" / "deep");
    WriteHost("outside/SECRET.TXT", "secret");
    WriteHost("outside/deep/KEEP.TXT", "keep");
  }

  void TearDown() override {
    platform::ResetDrives();
    std::error_code ignored;
    // Read-only files and directories must not stop the clean-up.
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      if (!entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  fs::path Host(const std::string& relative) const { return root_ / relative; }

  fs::path MakeDir(const std::string& relative) {
    fs::create_directories(Host(relative));
    return Host(relative);
  }

  void WriteHost(const std::string& relative, const std::string& content) {
    fs::create_directories(Host(relative).parent_path());
    std::ofstream out(Host(relative), std::ios::binary);
    out << content;
  }

  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  /// Maps `letter` to the host directory `relative` (made when missing).
  void Map(char letter, const std::string& relative, const std::string& options = "") {
    MakeDir(relative);
    std::string error;
    std::string text = std::string(1, letter) + "=" + Host(relative).string();
    if (!options.empty()) text += "," + options;
    ASSERT_TRUE(platform::ParseDriveOption(text, error)) << error;
  }

  /// The backend of the first medium of `letter`, a host directory.
  static platform::HostDirBackend& HostDirOf(char letter) {
    platform::Medium& medium = platform::Drives.drives[static_cast<size_t>(letter - 'A')].media[0];
    return static_cast<platform::HostDirBackend&>(*medium.backend);
  }

  /// Every file and directory below `relative` with its content: a change
  /// anywhere in it shows as a difference.
  std::map<std::string, std::string> Snapshot(const std::string& relative) const {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(Host(relative))) {
      std::string key = fs::relative(entry.path(), Host(relative)).string();
      struct stat st;
      lstat(entry.path().c_str(), &st);
      std::string value = std::to_string(st.st_mode) + ":" + std::to_string(st.st_mtime) + ":";
      if (entry.is_regular_file()) value += ReadHost(relative + "/" + key);
      files[key] = value;
    }
    return files;
  }

  /// Writes a DOS file in one go.
  void DosWriteFile(const std::string& path, const std::string& content) {
    int handle = platform::DosCreate(path);
    ASSERT_GE(handle, 0) << path << " io " << platform::PeekDosOutcome().io_result;
    ASSERT_EQ(platform::DosWrite(handle, content.data(), static_cast<uint32_t>(content.size())),
              content.size());
    ASSERT_TRUE(platform::DosClose(handle));
  }

  /// Reads a whole DOS file; "<io N>" when it cannot be opened.
  std::string DosReadFile(const std::string& path) {
    int handle = platform::DosOpen(path, platform::OpenMode::kRead);
    if (handle < 0) return "<io " + std::to_string(platform::TakeDosOutcome().io_result) + ">";
    std::string content;
    char buffer[4096];
    while (uint32_t n = platform::DosRead(handle, buffer, sizeof buffer)) content.append(buffer, n);
    platform::DosClose(handle);
    return content;
  }

  fs::path root_;
};

}  // namespace platform_test
