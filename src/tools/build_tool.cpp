#include "tools/build_tool.h"

#include <exception>
#include <map>
#include <optional>

#include "tools/bundle.h"
#include "tools/library_builder.h"
#include "tools/library_commands.h"
#include "tools/manifest.h"

#ifndef VANTIDOR_VERSION
#define VANTIDOR_VERSION "unknown"
#endif

namespace tools {

namespace {

constexpr const char* kUsage =
    "Usage: vantidor-build COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  pack MANIFEST -o DIR          pack the files of MANIFEST into an archive set:\n"
    "                                DIR/DISK1/<base>.001, DIR/DISK2/<base>.002, ...\n"
    "  bundle --installer EXE --script FILE.INF [--manifest MANIFEST] -o OUT\n"
    "                                one installer file with the script attached\n"
    "                                (and the library inside, with --manifest)\n"
    "  list FILE                     show the catalogue of a library\n"
    "  verify FILE                   decode every file and check its size and CRC\n"
    "  extract FILE [-o DIR]         extract every file below DIR (default: .)\n"
    "\n"
    "FILE is archive .001 of a set or an installer with its library inside.\n"
    "Options: --help, --version. The manifest format is described in docs/manifest.md.\n"
    "Exit status: 0 done, 1 a problem with the data, 2 a usage error.\n";

struct UsageError {
  std::string message;
};

// The arguments of one command: positionals and the options it knows.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool help = false;
};

// `known` maps every accepted spelling to the option's name.
std::optional<UsageError> ParseArguments(const std::string& command,
                                         const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& known,
                                         Arguments& parsed) {
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::string value;
      bool has_value = false;
      if (const size_t equals = arg.find('=');
          arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        has_value = true;
      }
      const auto it = known.find(arg);
      if (it == known.end()) return UsageError{command + ": unknown option " + arg};
      if (!has_value) {
        if (i + 1 >= args.size()) return UsageError{command + ": " + arg + " needs a value"};
        value = args[++i];
      }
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

int Usage(std::ostream& err, const std::string& message) {
  err << "vantidor-build: " << message << "\n"
      << "Try 'vantidor-build --help' for more information.\n";
  return kExitUsage;
}

int DataProblem(std::ostream& err, const std::string& message) {
  err << "vantidor-build: " << message << "\n";
  return kExitDataProblem;
}

int Pack(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (a.positional.size() != 1) return Usage(err, "pack: give exactly one MANIFEST");
  if (a.options.count("output") == 0)
    return Usage(err, "pack: give the output directory with -o DIR");
  Manifest manifest;
  std::string error;
  if (!LoadManifest(a.positional[0], manifest, error)) return DataProblem(err, error);
  if (!PackLibrarySet(manifest, a.options.at("output"), out, error)) return DataProblem(err, error);
  return kExitOk;
}

int Bundle(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (!a.positional.empty()) return Usage(err, "bundle: unexpected argument " + a.positional[0]);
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
  if (a.options.count("manifest") != 0) request.manifest = a.options.at("manifest");
  std::string error;
  if (!BundleInstaller(request, out, err, error)) return DataProblem(err, error);
  return kExitOk;
}

int OneFile(const std::string& command, const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 1) return Usage(err, command + ": give exactly one FILE");
  return kExitOk;
}

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    out << "vantidor-build " << VANTIDOR_VERSION << "\n";
    return kExitOk;
  }
  std::map<std::string, std::string> known;
  if (command == "pack" || command == "extract") {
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
  if (const auto problem = ParseArguments(command, args, known, parsed)) {
    return Usage(err, problem->message);
  }
  if (parsed.help) {
    out << kUsage;
    return kExitOk;
  }
  if (command == "pack") return Pack(parsed, out, err);
  if (command == "bundle") return Bundle(parsed, out, err);
  if (const int status = OneFile(command, parsed, err); status != kExitOk) return status;
  const std::string& file = parsed.positional[0];
  if (command == "list") return ListLibrary(file, out, err);
  if (command == "verify") return VerifyLibrary(file, out, err);
  const auto output = parsed.options.find("output");
  return ExtractLibrary(file, output == parsed.options.end() ? "." : output->second, out, err);
}

}  // namespace

int RunBuildTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Dispatch(args, out, err);
  } catch (const std::bad_alloc&) {
    err << "vantidor-build: out of memory\n";
  } catch (const std::exception& e) {
    err << "vantidor-build: " << e.what() << "\n";
  }
  return kExitDataProblem;
}

}  // namespace tools
