// A clean virtual machine for the text file and system file tests: drives A
// and B (diskettes) and C (the fixed boot drive) on fresh host directories,
// the start-up probe run over them, a key script and the screen transcript.
// Scripts run as the loader stores them (the listed system files noted) and
// as the run loop executes them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/prescan.h"
#include "engine/script_loader.h"
#include "install/install_fixture.h"
#include "sysfiles/modify.h"
#include "sysfiles/textfile.h"

namespace sysfiles::testing {

namespace fs = std::filesystem;

/// Lines joined with CR LF, each line ended, as DOS editors save them.
inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class SysFilesTest : public install::testing::InstallTest {
 protected:
  /// Runs script lines from line 1 to the end as the loader stores them and
  /// the run loop executes them.
  ui::testing::Outcome RunLines(const std::vector<std::string>& lines) {
    engine::Script.Lines.assign(1, std::string());
    for (const std::string& line : lines) {
      engine::Script.Lines.push_back(engine::NormaliseScriptLine(line));
      engine::ApplyLoadTimeSettings(engine::Script.Lines.back());
    }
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

  /// The same with the path confirmations and the boot drive question off.
  ui::testing::Outcome RunQuietly(std::vector<std::string> lines) {
    lines.insert(lines.begin(), "NOSYSFILECONFIRMATION");
    return RunLines(lines);
  }

  void WriteC(const std::string& name, const std::string& bytes) {
    WriteHostFile("c/" + name, bytes);
  }
  std::string ReadC(const std::string& name) const { return ReadHostFile("c/" + name); }
  bool ExistsOnC(const std::string& name) const { return HostFileExists("c/" + name); }

  /// The names of the files in the root of drive C, sorted.
  std::vector<std::string> FilesOnC() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "c"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  /// Makes a host file of drive C read-only (DOS follows the write permission).
  void MakeReadOnly(const std::string& name) {
    fs::permissions(root_ / "c" / name,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  bool IsReadOnly(const std::string& name) const {
    return (fs::status(root_ / "c" / name).permissions() & fs::perms::owner_write) ==
           fs::perms::none;
  }
};

}  // namespace sysfiles::testing
