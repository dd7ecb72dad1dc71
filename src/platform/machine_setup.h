// Builds the virtual machine that a run of vantidor sees from its host
// options: the drives with their defaults, the machine profile, the
// installer's DOS path and the front end.
#pragma once

#include <string>

#include "platform/host_options.h"

namespace platform {

struct MachineSetup {
  std::string installer_host_path;  // the host file treated as the installer
  std::string installer_dos_path;   // its DOS path, e.g. "A:\SETUP.EXE"
};

extern MachineSetup Machine;

/// Maps the drives, loads the profile and decides the installer's paths.
/// False with a message for a host-level problem (exit status 2).
bool SetUpMachine(const HostOptions& options, std::string& error);

/// Makes the host file visible, read-only, at the DOS path (the installer
/// of an installed tool lives outside every drive).
bool SetInstallerFile(const std::string& dos_path, const std::string& host_path,
                      std::string& error);

/// The terminal's swap key: the next medium into the first removable drive
/// that holds several. What the person is told: "Drive A: now holds
/// diskette 2 of 3, /home/pat/set/DISK2", or that the drive has only one.
std::string SwapKeyMedium();

/// Starts the front end with the key scripts wired to the drive events and
/// the swap key to SwapKeyMedium.
bool StartMachineFrontEnd(const HostOptions& options, std::string& error);

}  // namespace platform
