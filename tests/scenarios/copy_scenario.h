// A machine for the copy, delete and file-job scenarios: drive A (the
// diskette the installer starts from, which holds SETUP.INF) and drive C (a
// fixed disk) in a sandbox. Files are put on either drive with their DOS
// attributes and dates; afterwards the scenario reads them back the same way.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"

namespace scenario {

/// Names a table case in the test's name by its `what`.
struct CaseWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.what;
  }
};

class CopyMachine {
 public:
  /// The host path of a DOS path below a drive's root ('A' or 'C').
  fs::path Host(char drive, const std::string& path) const {
    std::string relative = path;
    for (char& c : relative)
      if (c == '\\') c = '/';
    return box.root() / (drive == 'A' ? "product" : "drive_c") / relative;
  }

  /// Puts a file on a drive with DOS attributes out of "RHSA" and a date.
  void File(char drive, const std::string& path, const std::string& bytes,
            const std::string& attributes = "A", time_t stamp = SourceStamp()) const {
    const fs::path host = Host(drive, path);
    fs::create_directories(host.parent_path());
    chmod(host.c_str(), 0644);
    box.Write(fs::relative(host, box.root()).string(), bytes);
    unsigned bits = 0;
    if (attributes.find('H') != std::string::npos) bits |= 0x02;
    if (attributes.find('S') != std::string::npos) bits |= 0x04;
    if (attributes.find('A') != std::string::npos) bits |= 0x20;
    const std::string text = "0x" + Hex(bits);
    setxattr(host.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0);
    struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    utimes(host.c_str(), times);
    if (attributes.find('R') != std::string::npos) chmod(host.c_str(), 0444);
  }

  /// The bytes of a file on a drive, "<missing>" when there is none.
  std::string Bytes(char drive, const std::string& path) const {
    const fs::path host = Host(drive, path);
    if (!fs::is_regular_file(host)) return "<missing>";
    return box.Read(fs::relative(host, box.root()).string());
  }
  std::string Attributes(char drive, const std::string& path) const {
    return HostDosAttributes(Host(drive, path));
  }
  time_t Stamp(char drive, const std::string& path) const {
    struct stat st {};
    return stat(Host(drive, path).c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  bool Exists(char drive, const std::string& path) const {
    return fs::exists(fs::symlink_status(Host(drive, path)));
  }

  /// Every regular file of drive C by its path below the root ("APP/X.TXT").
  std::set<std::string> FilesOnC() const {
    std::set<std::string> files;
    const fs::path c = box.root() / "drive_c";
    if (!fs::exists(c)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(c))
      if (entry.is_regular_file() && !entry.is_symlink())
        files.insert(fs::relative(entry.path(), c).string());
    return files;
  }

  /// Runs the script from drive A with the keys; the script's exit code is
  /// 1 unless it reaches its end, which makes it 0.
  Result Run(std::vector<std::string> lines, const std::string& keys,
             std::vector<std::string> options = {}) const {
    lines.insert(lines.begin(), "[VANTIDOREXITCODE] := 1");
    lines.push_back("[VANTIDOREXITCODE] := 0");
    box.Dir("drive_c");
    return RunScript(box, lines, keys, std::move(options));
  }

  Sandbox box;

 private:
  static std::string Hex(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    std::string text;
    do {
      text.insert(text.begin(), digits[value % 16]);
      value /= 16;
    } while (value != 0);
    return text;
  }
};

}  // namespace scenario
