#include "platform/machine_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/child/child.h"
#include "platform/child/command.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/frontend.h"
#include "platform/keyscript.h"
#include "platform/profile.h"

namespace platform {

MachineSetup Machine;

namespace {

namespace fs = std::filesystem;

// A library set has at most 255 media.
constexpr int kMaxDefaultMedia = 255;

std::string CurrentHostDirectory() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

bool MapDefaultDrive(char letter, const std::string& host_dir, std::string& error) {
  DriveOptions options;
  return AddDriveMedium(letter, host_dir, options, error);
}

// A directory name that ends in the number 1 ("DISK1", "disk01", "Set 1"):
// its text before the number and the number's width ("01" keeps two digits).
bool IsFirstOfNumberedSet(const std::string& name, std::string& stem, size_t& width) {
  size_t digits = 0;
  while (digits < name.size() &&
         std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits])))
    ++digits;
  if (digits == 0) return false;
  const std::string number = name.substr(name.size() - digits);
  if (number.find_first_not_of('0') != digits - 1 || number.back() != '1') return false;
  stem = name.substr(0, name.size() - digits);
  width = digits;
  return true;
}

// The directory beside `first` named like it with `number`: exactly, else
// without regard to case (a set copied from diskettes may be in lower case).
std::string NumberedSibling(const fs::path& first, const std::string& stem, size_t width,
                            int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  const std::string wanted = stem + digits;
  const fs::path parent = first.parent_path();
  std::error_code ec;
  if (fs::is_directory(parent / wanted, ec)) return (parent / wanted).string();
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool same = name.size() == wanted.size() &&
                      std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                        return std::toupper(static_cast<unsigned char>(a)) ==
                               std::toupper(static_cast<unsigned char>(b));
                      });
    std::error_code type_ec;
    if (same && it->is_directory(type_ec)) return it->path().string();
  }
  return {};
}

// Drive A by default: its directory and, when that is the first of a
// numbered set (DISK1 with DISK2, DISK3 ... beside it, as vantidor-build
// pack writes a set), the others as the further diskettes, in order up to
// the first number missing.
bool MapDefaultDriveA(const std::string& host_dir, std::string& error) {
  if (!MapDefaultDrive('A', host_dir, error)) return false;
  std::error_code ec;
  fs::path first = fs::absolute(host_dir, ec).lexically_normal();
  if (first.filename().empty()) first = first.parent_path();
  std::string stem;
  size_t width = 0;
  if (ec || !IsFirstOfNumberedSet(first.filename().string(), stem, width)) return true;
  for (int number = 2; number <= kMaxDefaultMedia; ++number) {
    const std::string next = NumberedSibling(first, stem, width, number);
    std::string unused;  // a diskette that cannot be opened ends the set
    if (next.empty() || !MapDefaultDrive('A', next, unused)) break;
  }
  return true;
}

// Drive A: the installer's directory for a bundled installer (or one named
// with --installer), else the current directory.
std::string DefaultDriveADirectory(const HostOptions& options, const std::string& installer) {
  const bool own_file = options.installer_path.empty();
  if (!own_file || HasAttachedSections(installer)) {
    // A bare name (--installer SETUP.EXE) lies in the current directory.
    std::error_code ec;
    return fs::absolute(installer, ec).parent_path().string();
  }
  return CurrentHostDirectory();
}

// The installer's DOS path: its place on drive A when it lies inside drive
// A under names DOS can show (A:\SETUP.EXE, A:\DISK1\SETUP.EXE), else
// A:\VANTIDOR.EXE for an installed tool.
std::string InstallerDosPath(const std::string& installer) {
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(installer, ec);
  const fs::path root = fs::weakly_canonical(DriveHostDirectory('A'), ec);
  const fs::path relative = file.lexically_relative(root);
  std::string dos_path = "A:";
  bool inside = !relative.empty();
  for (const fs::path& part : relative) {
    const std::string name = DosNameOf(part.string());
    if (name.empty()) inside = false;  // "..", or a name DOS cannot show
    dos_path += "\\" + name;
  }
  return inside ? dos_path : "A:\\VANTIDOR.EXE";
}

std::string MediumWord(char letter) {
  return DriveKindOf(letter) == DriveKind::kFloppy ? "diskette" : "disc";
}

}  // namespace

std::string SwapKeyMedium() {
  char single = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!IsRemovableDrive(letter)) continue;
    const int count = MediaCount(letter);
    if (count <= 1) {
      if (single == 0) single = letter;
      continue;
    }
    SwapToNextMedium(letter);
    return std::string("Drive ") + letter + ": now holds " + MediumWord(letter) + " " +
           std::to_string(CurrentMediumNumber(letter)) + " of " + std::to_string(count) + ", " +
           DriveHostDirectory(letter);
  }
  if (single != 0) {
    return std::string("Drive ") + single + ": has only one " + MediumWord(single) +
           " (give --drive " + single + "=DIR again for the next)";
  }
  return "No drive here takes diskettes";
}

bool SetInstallerFile(const std::string& dos_path, const std::string& host_path,
                      std::string& error) {
  return MapReadOnlyHostFile(dos_path, host_path, error);
}

bool SetUpMachine(const HostOptions& options, std::string& error) {
  Machine = MachineSetup{};
  Machine.installer_host_path =
      options.installer_path.empty() ? OwnExecutablePath() : options.installer_path;
  const int installer =
      OpenHostOptionFile(Machine.installer_host_path, "the installer file", error);
  if (installer < 0) return false;
  close(installer);
  for (const std::string& spec : options.drive_specs)
    if (!ParseDriveOption(spec, error)) return false;
  if (!IsDriveMapped('A') &&
      !MapDefaultDriveA(DefaultDriveADirectory(options, Machine.installer_host_path), error))
    return false;
  if (!IsDriveMapped('C')) {
    const std::string drive_c = DefaultDriveCDirectory();
    if (drive_c.empty()) {
      error = "no home directory for drive C; give one with --drive C=DIR";
      return false;
    }
    std::error_code ec;
    fs::create_directories(drive_c, ec);
    if (ec) {
      error = "cannot create drive C at " + drive_c + ": " + ec.message();
      return false;
    }
    if (!MapDefaultDrive('C', drive_c, error)) return false;
  }
  if (!options.machine_file.empty() && !LoadProfileFile(options.machine_file, error)) return false;
  for (const std::string& setting : options.settings)
    if (!SetProfileValue(setting, error)) return false;
  StartMachineFromProfile();
  if (!options.program_time_limit.empty())
    child::Settings.time_limit_seconds = std::strtod(options.program_time_limit.c_str(), nullptr);
  child::Settings.trace_path = options.program_trace;
  Machine.installer_dos_path = InstallerDosPath(Machine.installer_host_path);
  Profile.program_path = Machine.installer_dos_path;
  if (!SetInstallerFile(Machine.installer_dos_path, Machine.installer_host_path, error))
    return false;
  child::PresentCommandProcessorFile();
  OutcomeOf(DosSetCurrentDrive, 'A');
  return true;
}

bool StartMachineFrontEnd(const HostOptions& options, std::string& error) {
  SetDriveEventHandler([](std::string_view event, std::string& event_error) {
    return ApplyDriveEvent(event, event_error);
  });
  SetSwapMediumHandler(SwapKeyMedium);
  return StartFrontEnd(options.front_end, error);
}

}  // namespace platform
