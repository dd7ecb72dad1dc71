/*
 * Builds a product from source files and a manifest, installs it from its first medium and reads
 * the outcome back from the host. All of it lies in one sandbox: sources below src, diskettes
 * below media, drive C in drive_c. Sources must be written before Pack, and Pack must come before
 * Install, because it collects the drive options that Install hands to the installer. The
 * remaining methods turn DOS paths into host paths to look at contents, dates and attributes.
 */
#include "scenarios/product.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <algorithm>
#include <sstream>

namespace scenario {

time_t LocalStamp(int year, int month, int day, int hour, int minute, int second) {
  struct tm when {};
  // Years count from 1900 and months from 0: June 1994 becomes 94 and 5.
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  // Lets mktime find out whether summer time applies; a fixed 0 would shift summer dates by an
  // hour in zones that have it.
  when.tm_isdst = -1;
  return mktime(&when);
}

time_t SourceStamp() {
  return LocalStamp(1994, 6, 15, 12, 30, 8);
}

namespace {

void SetStamp(const fs::path& path, time_t stamp) {
  struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
  utimes(path.c_str(), times);
}

// DOS paths on drive C as host paths below it: the drive keeps the names
// it creates upper case.
std::string HostRelative(std::string path) {
  // Only the separators change, "APP\OLD.TXT" to "APP/OLD.TXT". The path has no drive letter and
  // must be in upper case to match on a host that tells cases apart.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

void Product::Source(const std::string& path, const std::string& bytes, time_t stamp) {
  // The stamp comes after the write, which would otherwise set the current time.
  SetStamp(box_.Write("src/" + path, bytes), stamp);
}

::testing::AssertionResult Product::Pack(const std::string& manifest) {
  box_.Write("product.manifest", manifest);
  const Result packed = RunBuilder({"pack", "product.manifest", "-o", "media"}, box_.root());
  if (packed.status != 0)
    return ::testing::AssertionFailure() << "pack: " << packed.status << "\n"
                                         << packed.out << packed.err;
  // The installer started from DISK1 takes DISK2, DISK3 ... beside it;
  // where the diskettes carry labels, pack's advice names them all.
  std::istringstream lines(packed.out);
  std::string line;
  // Options of an earlier Pack would name media that no longer fit.
  media_options.clear();
  while (std::getline(lines, line)) {
    if (line.find("SETUP.EXE --drive ") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.rfind("A=", 0) != 0) continue;
      media_options.push_back("--drive");
      // The advice gives paths relative to the sandbox: "A=media/DISK2" loses its first two
      // characters and comes back with the root in front. Whatever follows the path within the
      // word is kept.
      media_options.push_back("A=" + (box_.root() / word.substr(2)).string());
    }
  }
  return ::testing::AssertionSuccess();
}

void Product::Script(const std::vector<std::string>& lines) {
  box_.Write("media/DISK1/SETUP.INF", DosText(lines));
}

void Product::ScriptInstallingAllTo(const std::string& directory) {
  // The exit code is 1 until the files are fetched, so an installation that stops early cannot
  // pass for a success.
  Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := " + directory, "QUEALLFILES",
          "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
}

void Product::OnDriveC(const std::string& path, const std::string& bytes, time_t stamp,
                       bool read_only) {
  const fs::path host = box_.Write("drive_c/" + HostRelative(path), bytes);
  SetStamp(host, stamp);
  // Takes away the owner's write permission, which HostDosAttributes reports as "R".
  if (read_only) chmod(host.c_str(), 0444);
}

Result Product::Install(const std::string& keys, const std::vector<std::string>& options) {
  const fs::path installer = Medium(1) / "SETUP.EXE";
  // Copied only if the medium has no installer yet, so Install can be called repeatedly.
  if (!fs::exists(installer)) fs::copy_file(VantidorBinary(), installer);
  std::vector<std::string> args = {"--installer", installer.string()};
  args.insert(args.end(), media_options.begin(), media_options.end());
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--keys-text");
  args.push_back(keys);
  return RunVantidor(box_, args, Medium(1));
}

std::vector<std::string> Product::DriveC(const std::string& drive_options) const {
  // The options are joined directly to the path and so need their own leading comma, as in
  // ",free=2000000".
  return {"--drive", "C=" + box_.Dir("drive_c").string() + drive_options};
}

fs::path Product::Medium(int number) const {
  return box_.root() / "media" / ("DISK" + std::to_string(number));
}

fs::path Product::HostPathOnC(const std::string& path) const {
  return box_.root() / "drive_c" / HostRelative(path);
}

std::string Product::OnC(const std::string& path) const {
  // A marker instead of an empty string, which would look like an empty file.
  if (!fs::is_regular_file(HostPathOnC(path))) return "<missing>";
  return box_.Read("drive_c/" + HostRelative(path));
}

std::string Product::SourceBytes(const std::string& path) const {
  return box_.Read("src/" + path);
}

std::set<std::string> Product::FilesOnC() const {
  std::set<std::string> files;
  const fs::path c = box_.root() / "drive_c";
  if (!fs::exists(c)) return files;
  // A file the installer removes while it is listed (the media check's test
  // file, a temporary) is passed over.
  std::error_code error;
  for (fs::recursive_directory_iterator it(c, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error) || error) {
      // An entry that vanished must not end the loop, whose condition tests the same error
      // variable.
      error.clear();
      continue;
    }
    files.insert(it->path().lexically_relative(c).string());
  }
  return files;
}

time_t Product::StampOnC(const std::string& path) const {
  struct stat st {};
  // A missing file gives 0, which no stamp used by the tests equals.
  if (stat(HostPathOnC(path).c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

std::string HostDosAttributes(const fs::path& host) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return "<missing>";
  // A file without a stored attribute value counts as having just the archive bit.
  unsigned bits = 0x20;
#if defined(__linux__)
  char value[16] = {};
  // The value is hexadecimal text: "0x22" gives hidden and archive. One byte of the buffer is held
  // back so that it stays terminated.
  const ssize_t length = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  if (length > 0)
    bits = static_cast<unsigned>(
        std::stoul(std::string(value, static_cast<size_t>(length)), nullptr, 16));
#endif
  std::string letters;
  // Read-only is taken from the host's permissions, not from the stored bits. The letters always
  // come in the order R, H, S, A, so callers can compare strings.
  if ((st.st_mode & S_IWUSR) == 0) letters += 'R';
  if ((bits & 0x02) != 0) letters += 'H';
  if ((bits & 0x04) != 0) letters += 'S';
  if ((bits & 0x20) != 0) letters += 'A';
  return letters;
}

std::string Product::AttributesOnC(const std::string& path) const {
  return HostDosAttributes(HostPathOnC(path));
}

int FirstFrameShowing(const Result& result, const std::string& text) {
  // Frames are counted from 0, so -1 for a text that was not shown cannot be mistaken for the
  // first frame.
  for (size_t i = 0; i < result.frames.size(); ++i)
    if (result.frames[i].Contains(text)) return static_cast<int>(i);
  return -1;
}

}  // namespace scenario
