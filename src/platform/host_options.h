// The host command line of vantidor: options that begin with "--" set up the
// virtual machine and are never seen by the script; everything else, in
// order, is the DOS command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend.h"

namespace platform {

struct HostOptions {
  std::vector<std::string> drive_specs;  // --drive L=PATH[,opt...], in order
  std::string machine_file;              // --machine FILE
  std::vector<std::string> settings;     // --set KEY=VALUE, in order
  std::string installer_path;            // --installer PATH
  FrontEndOptions front_end;  // --keys, --keys-text, --headless, --screen-log, --screen-attrs
  std::vector<std::string> dos_parameters;  // the DOS command line

  std::string program_time_limit;  // --program-time-limit SECONDS (a headless child's)
  std::string program_trace;       // --program-trace FILE
  bool help = false;
  bool version = false;
};

/// Parses argv[1..]. False with a message naming the problem for an unknown
/// option or an option without its value.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

/// "vantidor: " + the problem, on the host's standard error.
void ReportHostProblem(const std::string& problem);
/// Text for the person at the host (--help, --version), on standard output.
void WriteHostText(const std::string& text);

/// The text of --help.
std::string HostHelpText();

/// The directory that drive C defaults to: ${XDG_DATA_HOME:-~/.local/share}/vantidor/drive_c;
/// empty when no absolute home directory is known.
std::string DefaultDriveCDirectory();

/// Bounds on a file that a host option names (--machine, --keys): its size
/// and the length of each of its lines.
constexpr size_t kHostFileMaxBytes = size_t{1} << 20;
constexpr size_t kHostFileMaxLineBytes = 4096;

/// Opens a file that a host option names for reading: it must be a regular
/// file (a FIFO or a device never blocks the run, a directory is no file).
/// The descriptor, or -1 with "cannot read <what> <path>: <why>".
int OpenHostOptionFile(const std::string& path, std::string_view what, std::string& error);
/// Reads such a file whole, within kHostFileMaxBytes and kHostFileMaxLineBytes.
bool ReadHostOptionFile(const std::string& path, std::string_view what, std::string& text,
                        std::string& error);

/// The host path of the running program.
std::string OwnExecutablePath();

/// The DOS 8.3 form of a host file name (upper case), or "" when it does not fit.
std::string DosNameOf(const std::string& host_name);

/// True when the file ends with anything but the sixteen zero bytes of an
/// empty trailer: a script or a library has been attached to it.
bool HasAttachedSections(const std::string& host_path);

}  // namespace platform
