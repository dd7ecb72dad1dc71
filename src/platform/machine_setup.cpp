#include "platform/machine_setup.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/frontend.h"
#include "platform/keyscript.h"
#include "platform/profile.h"

namespace platform {

MachineSetup Machine;

namespace {

namespace fs = std::filesystem;

std::string CurrentHostDirectory() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

bool MapDefaultDrive(char letter, const std::string& host_dir, std::string& error) {
  DriveOptions options;
  return AddDriveMedium(letter, host_dir, options, error);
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
      !MapDefaultDrive('A', DefaultDriveADirectory(options, Machine.installer_host_path), error))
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
  Machine.installer_dos_path = InstallerDosPath(Machine.installer_host_path);
  Profile.program_path = Machine.installer_dos_path;
  if (!SetInstallerFile(Machine.installer_dos_path, Machine.installer_host_path, error))
    return false;
  DosSetCurrentDrive('A');
  TakeDosOutcome();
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
