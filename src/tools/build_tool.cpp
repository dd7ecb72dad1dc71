/*
 * Turns the arguments after the program name into one call of the library functions. Dispatch
 * reads the command from the first argument and chooses the options it knows, ParseArguments sorts
 * the rest into an Arguments, and Pack, Bundle or one of the library commands gets the result.
 * Help and results go to `out`, complaints to `err`. A wrong command line returns through Usage
 * with status 2, a failed load or build through DataProblem with status 1, and RunBuildTool turns
 * standard exceptions into status 1 as well.
 */
#include "tools/build_tool.h"

#include <exception>
#include <map>
#include <optional>
#include <set>

#include "tools/bundle.h"
#include "tools/library_builder.h"
#include "tools/library_commands.h"
#include "tools/manifest.h"

#ifndef VANTIDOR_VERSION
// Used when the build defines no version; --version then prints "vantidor-build unknown".
#define VANTIDOR_VERSION "unknown"
#endif

namespace tools {

namespace {

// The statuses in the last line repeat the kExit constants, as does the line CommandHelpText adds;
// the three must change together.
constexpr const char* kUsage =
    "Usage: vantidor-build COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  pack MANIFEST -o DIR [--force]\n"
    "                                pack the files of MANIFEST into an archive set:\n"
    "                                DIR/DISK1/<base>.001, DIR/DISK2/<base>.002, ...\n"
    "  bundle --installer EXE --script FILE.INF [--manifest MANIFEST] -o OUT\n"
    "                                one installer file with the script attached\n"
    "                                (and the library inside, with --manifest)\n"
    "  list FILE                     show the catalogue of a library\n"
    "  verify FILE                   decode every file and check its size and CRC\n"
    "  extract FILE [-o DIR]         extract every file below DIR (default: .)\n"
    "\n"
    "FILE is archive .001 of a set or an installer with its library inside.\n"
    "'vantidor-build COMMAND --help' describes one command. The manifest format\n"
    "is described in docs/manifest.md and vantidor-build(1).\n"
    "Options: --help, --version.\n"
    "Exit status: 0 done, 1 a problem with the data, 2 a usage error.\n";

constexpr const char* kLibraryFileNote =
    "FILE is archive .001 of a set (the other archives are looked for beside it\n"
    "and in the directories beside its own, as pack lays them out) or an\n"
    "installer with its library inside.\n";

// One row per command. The text leaves out the exit status line, which CommandHelpText adds.
struct CommandHelp {
  const char* command;
  const char* text;
};

// The rows for list and verify have no Options paragraph because CommandHelpText supplies it. A
// command without a row here is unknown to "help NAME", even if Dispatch runs it.
const CommandHelp kCommandHelp[] = {
    {"pack",
     "Usage: vantidor-build pack MANIFEST -o DIR [--force]\n"
     "\n"
     "Packs the files that MANIFEST lists into an archive set, one directory per\n"
     "medium: DIR/DISK1/<base>.001 with the catalogue, DIR/DISK2/<base>.002, ...,\n"
     "each with its DISK.ID file unless the manifest says disk-id = no. A source\n"
     "may be a pattern (docs/**, bin/*.EXE); a name that does not fit 8.3 gets a\n"
     "DOS name made for it, and pack lists those names. With count = auto in its\n"
     "one [medium] the set has as many media as the files need. Then pack says\n"
     "how to try the set as the end user would.\n"
     "\n"
     "Options:\n"
     "  -o, --output DIR  where the set goes (made when missing)\n"
     "  --force           write over an earlier set in DIR: its archives and\n"
     "                    DISK.ID files go, every other file stays\n"
     "  -h, --help        this text\n"},
    {"bundle",
     "Usage: vantidor-build bundle --installer EXE --script FILE.INF [--manifest MANIFEST] -o OUT\n"
     "\n"
     "Writes one installer file OUT: the bare installer EXE (the vantidor program,\n"
     "stripped or not), the scrambled script FILE.INF and, with --manifest, the\n"
     "library of MANIFEST inside it. Without --manifest the library stays an\n"
     "external set beside the installer. The directory of OUT is made when missing.\n"
     "\n"
     "Options:\n"
     "  --installer EXE      the bare installer\n"
     "  --script FILE.INF    the installation script\n"
     "  --manifest MANIFEST  put the library inside (at most one [medium])\n"
     "  -o, --output OUT     the installer file to write\n"
     "  -h, --help           this text\n"},
    {"list",
     "Usage: vantidor-build list FILE\n"
     "\n"
     "Shows the catalogue of a library: the product, the directories, the media\n"
     "and every file with its sizes, method, groups and where it lies.\n"},
    {"verify",
     "Usage: vantidor-build verify FILE\n"
     "\n"
     "Decodes every file of a library as the installer would and checks its size\n"
     "and CRC. The exit status is 0 only when every file is right.\n"},
    {"extract",
     "Usage: vantidor-build extract FILE [-o DIR]\n"
     "\n"
     "Extracts every file of a library below DIR (default: the current\n"
     "directory), in the directories of the catalogue, with its DOS date, time\n"
     "and attributes. Nothing is written outside DIR, and a file is renamed into\n"
     "place only when its size and CRC are right.\n"
     "\n"
     "Options:\n"
     "  -o, --output DIR  where the files go (made when missing)\n"
     "  -h, --help        this text\n"},
};

// The help of one command; the library commands add what FILE may be.
std::string CommandHelpText(const std::string& command) {
  for (const CommandHelp& help : kCommandHelp) {
    if (command != help.command) continue;
    std::string text = help.text;
    if (command == "list" || command == "verify" || command == "extract") {
      text += std::string("\n") + kLibraryFileNote;
      // The text of extract ends with its own Options paragraph, so only list and verify get this
      // one.
      if (command != "extract") text += "\nOptions:\n  -h, --help  this text\n";
    }
    return text + "\nExit status: 0 done, 1 a problem with the data, 2 a usage error.\n";
  }
  // Empty means there is no such command; Dispatch turns that into a usage error for "help NAME".
  return {};
}

// The message names the command but not the program, which Usage puts in front.
struct UsageError {
  std::string message;
};

// The arguments of one command: positionals and the options it knows.
struct Arguments {
  std::vector<std::string> positional;
  // Keyed by the option's name, not its spelling, so -o and --output share the entry "output". A
  // flag is stored with an empty value, and its presence is what counts.
  std::map<std::string, std::string> options;
  bool help = false;
};

// `known` maps every accepted spelling to the option's name; `flags` are
// the names that take no value.
std::optional<UsageError> ParseArguments(const std::string& command,
                                         const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& known,
                                         const std::set<std::string>& flags, Arguments& parsed) {
  // Starts at 1 because args[0] is the command itself.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    // Parsing goes on after --help, so an unknown option elsewhere on the line is still reported
    // instead of the help.
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    // A lone "-" has size 1 and falls through to the positionals.
    if (arg.size() > 1 && arg[0] == '-') {
      std::string value;
      bool has_value = false;
      // Only long options are split, at the first "=": "--output=a=b" gives the value "a=b", while
      // "-o=a" is looked up whole and is unknown.
      if (const size_t equals = arg.find('=');
          arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        has_value = true;
      }
      const auto it = known.find(arg);
      if (it == known.end()) return UsageError{command + ": unknown option " + arg};
      if (flags.count(it->second) != 0) {
        if (has_value) return UsageError{command + ": " + arg + " takes no value"};
      } else if (!has_value) {
        // The next argument is taken whatever it looks like: in "-o --force" the value is
        // "--force", and no flag is set.
        if (i + 1 >= args.size()) return UsageError{command + ": " + arg + " needs a value"};
        value = args[++i];
      }
      // Compared by name, so "-o a --output b" counts as given twice too.
      if (parsed.options.count(it->second) != 0) {
        return UsageError{command + ": " + arg + " is given twice"};
      }
      parsed.options[it->second] = value;
      continue;
    }
    parsed.positional.push_back(arg);
  }
  return std::nullopt;
}

// Returns the status so that callers can report and leave in one return statement.
int Usage(std::ostream& err, const std::string& message) {
  err << "vantidor-build: " << message << "\n"
      << "Try 'vantidor-build --help' for more information.\n";
  return kExitUsage;
}

// No hint at --help here: the command line was understood, and the message comes from the library
// functions.
int DataProblem(std::ostream& err, const std::string& message) {
  err << "vantidor-build: " << message << "\n";
  return kExitDataProblem;
}

// Both checks come before the manifest is read, so a usage mistake gives status 2 even when the
// manifest is bad as well.
int Pack(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (a.positional.size() != 1) return Usage(err, "pack: give exactly one MANIFEST");
  if (a.options.count("output") == 0)
    return Usage(err, "pack: give the output directory with -o DIR");
  Manifest manifest;
  std::string error;
  if (!LoadManifest(a.positional[0], manifest, error)) return DataProblem(err, error);
  PackOptions options;
  options.force = a.options.count("force") != 0;
  if (!PackLibrarySet(manifest, a.options.at("output"), options, out, error))
    return DataProblem(err, error);
  return kExitOk;
}

int Bundle(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (!a.positional.empty()) return Usage(err, "bundle: unexpected argument " + a.positional[0]);
  // The first one missing in this order is the one reported.
  for (const char* required : {"installer", "script", "output"}) {
    if (a.options.count(required) == 0) {
      return Usage(err, std::string("bundle: --") + required + " is missing" +
                            (std::string(required) == "output" ? " (-o OUT)" : ""));
    }
  }
  BundleRequest request;
  request.installer = a.options.at("installer");
  request.script = a.options.at("script");
  request.output = a.options.at("output");
  // Left empty otherwise, which BundleInstaller takes as a bundle without a library inside.
  if (a.options.count("manifest") != 0) request.manifest = a.options.at("manifest");
  std::string error;
  if (!BundleInstaller(request, out, err, error)) return DataProblem(err, error);
  return kExitOk;
}

// Only checks the number of positionals for list, verify and extract; kExitOk means Dispatch may
// read positional[0].
int OneFile(const std::string& command, const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 1) return Usage(err, command + ": give exactly one FILE");
  return kExitOk;
}

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    // Only the word "help" looks at a second argument; "--help pack" prints the general usage.
    if (command == "help" && args.size() > 1) {
      const std::string text = CommandHelpText(args[1]);
      if (text.empty()) return Usage(err, "help: unknown command '" + args[1] + "'");
      out << text;
      return kExitOk;
    }
    out << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    out << "vantidor-build " << VANTIDOR_VERSION << "\n";
    return kExitOk;
  }
  // Stays empty for list and verify, so any option but --help is unknown to them.
  std::map<std::string, std::string> known;
  if (command == "pack") {
    known = {{"-o", "output"}, {"--output", "output"}, {"--force", "force"}};
  } else if (command == "extract") {
    known = {{"-o", "output"}, {"--output", "output"}};
  } else if (command == "bundle") {
    known = {{"--installer", "installer"},
             {"--script", "script"},
             {"--manifest", "manifest"},
             {"-o", "output"},
             {"--output", "output"}};
  } else if (command != "list" && command != "verify") {
    return Usage(err, "unknown command '" + command + "'");
  }
  Arguments parsed;
  // "force" is passed as a flag for every command, but only matters where `known` leads to that
  // name, which is pack.
  if (const auto problem = ParseArguments(command, args, known, {"force"}, parsed)) {
    return Usage(err, problem->message);
  }
  // Must come before the commands check their arguments, so that "pack --help" works without a
  // manifest.
  if (parsed.help) {
    out << CommandHelpText(command);
    return kExitOk;
  }
  if (command == "pack") return Pack(parsed, out, err);
  if (command == "bundle") return Bundle(parsed, out, err);
  // Only list, verify and extract get this far, and each takes one FILE.
  if (const int status = OneFile(command, parsed, err); status != kExitOk) return status;
  const std::string& file = parsed.positional[0];
  if (command == "list") return ListLibrary(file, out, err);
  if (command == "verify") return VerifyLibrary(file, out, err);
  const auto output = parsed.options.find("output");
  return ExtractLibrary(file, output == parsed.options.end() ? "." : output->second, out, err);
}

}  // namespace

// The last stop for standard exceptions, so that main gets a status instead of a terminated
// program.
int RunBuildTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Dispatch(args, out, err);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, to give a plain message instead of the
    // what() text.
    err << "vantidor-build: out of memory\n";
  } catch (const std::exception& e) {
    err << "vantidor-build: " << e.what() << "\n";
  }
  // Reached only from the handlers above.
  return kExitDataProblem;
}

}  // namespace tools
