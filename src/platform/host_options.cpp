/*
 * Splits the host command line into HostOptions and supplies the host-side helpers for acting on
 * it: default paths, bounded reading of named files, 8.3 names and a look at an installer's
 * trailer. ParseHostOptions walks argv once and draws option values through TakeValue, which moves
 * the shared index. Values are stored mostly as text; apart from the time limit, nothing here
 * checks what they say. ReadHostOptionFile builds on OpenHostOptionFile, so both refuse the same
 * paths with the same wording. Failures come back as false, -1 or an empty string, with a message
 * where the function has an error parameter.
 */
#include "platform/host_options.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

#include "common/text.h"

namespace platform {
namespace {

// Moves the caller's index onto the value, so the loop's own ++i then steps past it. The next
// argument is taken whatever it looks like: "--keys --headless" makes "--headless" the file name
// and leaves headless mode off. When the value is missing, neither the index nor the value
// changes.
bool TakeValue(int argc, const char* const* argv, int& i, std::string_view name, std::string& value,
               std::string& error) {
  if (i + 1 >= argc) {
    error = "option " + std::string(name) + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

// Checks one side of the dot in an 8.3 name. The dot is itself among the refused characters, so a
// second dot in a host name makes its extension fail.
bool FitsDosPart(std::string_view part, size_t limit) {
  if (part.empty() || part.size() > limit) return false;
  for (char c : part) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned copy matters where char is signed: bytes from 128 up would otherwise be
    // negative and be refused as control characters.
    if (u <= 32 || std::string_view(".\"/\\[]:|<>+=;,*?").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

// Options are filled in as they are met, so after a false return they hold whatever came before
// the bad argument. Repeated --drive and --set add up in order, --keys-text is joined, and for the
// other options with a value the last one given wins. --help and --version only set a flag: a
// later unknown option still fails the parse.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  bool host_options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A single dash is not enough to be a host option, so "-V" goes to DOS. After a bare "--" even
    // "--help" does.
    if (host_options_done || arg.size() < 2 || arg.substr(0, 2) != "--") {
      options.dos_parameters.emplace_back(arg);
      continue;
    }
    std::string value;
    if (arg == "--") {
      host_options_done = true;
    } else if (arg == "--drive") {
      if (!TakeValue(argc, argv, i, arg, value, error)) return false;
      options.drive_specs.push_back(value);
    } else if (arg == "--machine") {
      if (!TakeValue(argc, argv, i, arg, options.machine_file, error)) return false;
    } else if (arg == "--set") {
      if (!TakeValue(argc, argv, i, arg, value, error)) return false;
      options.settings.push_back(value);
    } else if (arg == "--installer") {
      if (!TakeValue(argc, argv, i, arg, options.installer_path, error)) return false;
    } else if (arg == "--keys") {
      if (!TakeValue(argc, argv, i, arg, options.front_end.keys_file, error)) return false;
    } else if (arg == "--keys-text") {
      if (!TakeValue(argc, argv, i, arg, value, error)) return false;
      // The separator keeps the pieces apart: "--keys-text a --keys-text b" gives "a b".
      if (!options.front_end.keys_text.empty()) options.front_end.keys_text += ' ';
      options.front_end.keys_text += value;
    } else if (arg == "--headless") {
      options.front_end.headless = true;
    } else if (arg == "--screen-log") {
      if (!TakeValue(argc, argv, i, arg, options.front_end.screen_log, error)) return false;
    } else if (arg == "--screen-attrs") {
      options.front_end.screen_attrs = true;
    } else if (arg == "--program-time-limit") {
      if (!TakeValue(argc, argv, i, arg, options.program_time_limit, error)) return false;
      char* end = nullptr;
      const double seconds = std::strtod(options.program_time_limit.c_str(), &end);
      // strtod leaves end at the first character it cannot use, so "5s" stops at the "s" and is
      // refused. An empty value would leave end on the terminator and needs its own test. Writing
      // !(seconds > 0) rather than seconds <= 0 also refuses NaN, and the upper bound of 365 days
      // refuses infinity.
      if (options.program_time_limit.empty() || *end != '\0' || !(seconds > 0) ||
          seconds > 86400 * 365) {
        error = "option --program-time-limit needs a number of seconds above 0, not " +
                options.program_time_limit;
        return false;
      }
    } else if (arg == "--program-trace") {
      if (!TakeValue(argc, argv, i, arg, options.program_trace, error)) return false;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    }
  }
  return true;
}

void ReportHostProblem(const std::string& problem) {
  std::cerr << "vantidor: " << problem << "\n";
}

void WriteHostText(const std::string& text) {
  std::cout << text;
}

std::string HostHelpText() {
  return R"(Usage: vantidor [host options] [DOS parameters]

Runs an installation script on a virtual DOS machine, in the terminal or
headless. Host options begin with "--"; everything else is the DOS command
line of the installer (ON DRIVE x, -V, -%, -M, NAME.INF, ...). A bare "--"
ends the host options.

Host options:
  --drive L=PATH[,opt...]  map drive L to a host directory; options: floppy,
                           fixed, ram, remote, cdrom, readonly, label=NAME,
                           free=BYTES, total=BYTES, cluster=BYTES. Given again
                           for a removable drive, it adds the next medium.
  --machine FILE           machine profile (INI lines "key = value")
  --set KEY=VALUE          one machine profile value
  --installer PATH         the installer file (trailer, attached script and
                           library); default: this program's own file
  --keys FILE              key script, played as if typed
  --keys-text TEXT         key script given on the command line
  --headless               no terminal; virtual time
  --screen-log FILE        write a screen transcript
  --screen-attrs           add the attributes to the transcript
  --program-time-limit S   stop a headless DOS program (RUN, DOSCOMMAND) that
                           runs longer than S seconds of host time (default 60)
  --program-trace FILE     name there each DOS or BIOS service a program asked
                           for that the machine does not provide
  --help                   this text
  --version                the version

Defaults: drive A is the installer's directory (for a bundled installer) or
the current directory; drive C is ${XDG_DATA_HOME:-~/.local/share}/vantidor/drive_c.
When drive A's directory is named like DISK1 (any name ending in the number
1), the directories beside it numbered on (DISK2, DISK3, ...) are its further
diskettes.
The installer runs in the terminal (/dev/tty when standard input or output
is redirected); headless only with --headless or when there is no terminal.
In the terminal, Ctrl-\ or Ctrl-F4 puts the next diskette into the drive and
Ctrl-] stands for Ctrl-Alt-Del (restarting the virtual machine). Ctrl-C or
Ctrl-Break ends the installation as DOS ends a program on a break: through
its quit sequence, with the script's exit code; a second one ends it at once.
Exit status: the script's exit code; 2 for a problem with the host options;
124 when a headless key script ends while a key is awaited; 130 when the run
is left from the message of a terminal smaller than 80 x 25.
)";
}

std::string DefaultDriveCDirectory() {
  // Only absolute directories count (a relative XDG_DATA_HOME is to be
  // ignored); without HOME the account's home directory is asked for, so
  // that drive C never lands in whatever directory the program was started in.
  const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); absolute(xdg))
    return std::string(xdg) + "/vantidor/drive_c";
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    // The entry belongs to the C library and a later account lookup may overwrite it; the path is
    // copied into the returned string before that can happen.
    const passwd* account = getpwuid(getuid());
    home = account != nullptr ? account->pw_dir : nullptr;
  }
  if (!absolute(home)) return {};
  return std::string(home) + "/.local/share/vantidor/drive_c";
}

// On success the caller owns the descriptor and must close it.
int OpenHostOptionFile(const std::string& path, std::string_view what, std::string& error) {
  const std::string problem = "cannot read " + std::string(what) + " " + path + ": ";
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = problem + std::strerror(errno);
    return -1;
  }
  // The open descriptor is examined, not the path, so the answer holds for the very file that will
  // be read even if the name is replaced meanwhile. Opening a directory read-only succeeds, so
  // this is where it is refused.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = problem + "not a regular file";
    return -1;
  }
  return fd;
}

// The text is overwritten as soon as the file is open, so after a false return it may hold partial
// or oversized content and must not be used.
bool ReadHostOptionFile(const std::string& path, std::string_view what, std::string& text,
                        std::string& error) {
  const int fd = OpenHostOptionFile(path, what, error);
  if (fd < 0) return false;
  const std::string problem = "cannot read " + std::string(what) + " " + path + ": ";
  // One byte past the bound tells a file that is too large, even one that
  // grows while it is read.
  text.assign(kHostFileMaxBytes + 1, '\0');
  size_t got = 0;
  // A read may deliver less than was asked for, so it is repeated until the end of the file or
  // until the extra byte is filled. An interrupted read is simply tried again.
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is made before close, which may change errno.
      error = problem + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  if (got > kHostFileMaxBytes) {
    error = problem + "larger than " + std::to_string(kHostFileMaxBytes >> 20) + " MB";
    return false;
  }
  size_t line = 1;
  // The min turns "no further newline" into the end of the text, and start then passes the size
  // and ends the loop. For "ab\ncd" the pairs of start and end are 0, 2 and 3, 5, then start is 6.
  // The newline is not counted in the length, but a carriage return before it is.
  for (size_t start = 0; start <= text.size(); ++line) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > kHostFileMaxLineBytes) {
      error = problem + "line " + std::to_string(line) + " is longer than " +
              std::to_string(kHostFileMaxLineBytes) + " bytes";
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string OwnExecutablePath() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// The name is split at its first dot: "readme.txt" gives "README.TXT" and "setup" gives "SETUP".
// "a.tar.gz" is refused for its second dot, ".profile" for its empty base and "name." for a dot
// with nothing after it.
std::string DosNameOf(const std::string& host_name) {
  const size_t dot = host_name.find('.');
  const std::string base = host_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : host_name.substr(dot + 1);
  if (!FitsDosPart(base, 8)) return {};
  if (dot != std::string::npos && !FitsDosPart(extension, 3)) return {};
  return common::AsciiUpperCase(base + (extension.empty() ? "" : "." + extension));
}

bool HasAttachedSections(const std::string& host_path) {
  // Opened at the end, so that tellg gives the size.
  std::ifstream in(host_path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 16) return false;
  in.seekg(size - 16);
  // Starts as zeros, so bytes that a failed read does not deliver count as an empty trailer.
  std::array<char, 16> tail{};
  in.read(tail.data(), tail.size());
  for (char c : tail)
    if (c != 0) return true;
  return false;
}

}  // namespace platform
