// A clean virtual machine for the queue and media tests: drives A and B
// (diskettes) and C (fixed) on fresh host directories, the start-up probe
// run over them, an in-memory catalogue built file by file, the queue and
// media state reset, a key script and the screen transcript.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/probe.h"
#include "engine/variables.h"
#include "install/catalogue.h"
#include "install/media.h"
#include "install/queue.h"
#include "platform/drives.h"
#include "platform/keyscript.h"
#include "ui/ui_fixture.h"

namespace install::testing {

namespace fs = std::filesystem;

class InstallTest : public ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::ResetDrives();
    ResetLibrary();
    ResetQueue();
    ResetMedia();
    std::string pattern = (fs::temp_directory_path() / "vantidor-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"a1", "a2", "b1", "c"}) fs::create_directories(root_ / dir);
    MapDrives();
    engine::ProbeSystem();
    RegisterInstallHooks();
    platform::SetDriveEventHandler([](std::string_view event, std::string& error) {
      return platform::ApplyDriveEvent(event, error);
    });
    MainScreen();
  }
  void TearDown() override {
    ResetMedia();
    ResetQueue();
    ResetLibrary();
    engine::Hooks = engine::ProbeHooks{};
    platform::ResetDrives();
    UiTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  /// A: two diskettes (a1, a2), B: one (b1), C: a fixed disk. A test may
  /// map them differently by overriding this.
  virtual void MapDrives() {
    Map("A=" + Host("a1") + ",floppy");
    Map("A=" + Host("a2") + ",floppy");
    Map("B=" + Host("b1") + ",floppy");
    Map("C=" + Host("c"));
  }

  void Map(const std::string& option) {
    std::string error;
    ASSERT_TRUE(platform::ParseDriveOption(option, error)) << error;
  }

  std::string Host(const std::string& dir) const { return (root_ / dir).string(); }

  void WriteHostFile(const std::string& dir_and_name, const std::string& text) {
    std::ofstream(root_ / dir_and_name, std::ios::binary) << text;
  }

  std::string ReadHostFile(const std::string& dir_and_name) const {
    std::ifstream in(root_ / dir_and_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool HostFileExists(const std::string& dir_and_name) const {
    return fs::exists(root_ / dir_and_name);
  }

  /// Every regular file under the host directories whose name is one of the
  /// two test files (or the same with another last character, as a test
  /// file takes where the name is taken), but for those the test wrote.
  std::vector<std::string> LeftTestFiles() const {
    std::vector<std::string> found;
    const auto like = [](const std::string& name, std::string_view test_file) {
      return name.size() == test_file.size() &&
             name.compare(0, name.size() - 1, test_file.substr(0, test_file.size() - 1)) == 0;
    };
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      const std::string relative = fs::relative(entry.path(), root_).string();
      if ((like(name, kMediaTestFile) || like(name, kWriteTestFile)) &&
          users_files_.count(relative) == 0)
        found.push_back(relative);
    }
    return found;
  }

  /// Host files of the user's (relative to the root) that a test file must
  /// leave alone.
  std::set<std::string> users_files_;

  /// Appends a file record to the catalogue (which then counts as present).
  format::LibraryFile& AddFile(const std::string& name, int32_t unpacked_size = 100,
                               std::initializer_list<uint8_t> groups = {}, uint8_t handling = 0x02,
                               uint16_t directory = 0) {
    Library.Present = true;
    format::LibraryFile file;
    format::SetRecordFileName(file.Record, name);
    file.Record.UnpackedSize = unpacked_size;
    file.Record.StoredSize = unpacked_size;
    file.Record.StorageFlags = 0x88;
    file.Record.DefaultHandlingCode = handling;
    file.Record.DirectoryNumber = directory;
    size_t slot = 0;
    for (const uint8_t group : groups) file.Record.Groups[slot++] = group;
    file.Number = static_cast<uint16_t>(Library.Files.size() + 1);
    Library.Files.push_back(file);
    return Library.Files.back();
  }

  format::LibraryFile& File(const std::string& name) {
    for (format::LibraryFile& file : Library.Files)
      if (format::RecordFileName(file.Record) == name) return file;
    ADD_FAILURE() << "no file " << name;
    return Library.Files.front();
  }

  /// Runs script lines as the run loop does, from line 1 to the end.
  ui::testing::Outcome RunScript(const std::vector<std::string>& lines) {
    engine::Script.Lines.assign(1, std::string());
    engine::Script.Lines.insert(engine::Script.Lines.end(), lines.begin(), lines.end());
    engine::Script.LineCount = static_cast<int16_t>(lines.size());
    return Run([] {
      engine::PrescanScript();
      for (engine::Script.CurrentLine = 1; engine::Script.CurrentLine <= engine::Script.LineCount;
           engine::AdvanceLine()) {
        if (!common::IsBlank(engine::Script.Lines[static_cast<size_t>(engine::Script.CurrentLine)]))
          engine::ExecuteLine();
      }
    });
  }

  /// True when some frame shown at a key wait holds the text.
  bool AnyFrameShows(const std::string& text) {
    for (const auto& frame : Frames())
      for (const std::string& row : frame.rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
  }

  /// How many frames hold the text.
  int FramesShowing(const std::string& text) {
    int count = 0;
    for (const auto& frame : Frames()) {
      for (const std::string& row : frame.rows) {
        if (row.find(text) != std::string::npos) {
          ++count;
          break;
        }
      }
    }
    return count;
  }

  fs::path root_;
};

}  // namespace install::testing
