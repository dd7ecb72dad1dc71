// The command line of vantidor-build: pack, bundle, list, verify, extract.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

/// Exit statuses: 0 done, 1 a problem with the data, 2 a usage error.
constexpr int kExitOk = 0;
constexpr int kExitDataProblem = 1;
constexpr int kExitUsage = 2;

/// Runs one command; `args` are the arguments after the program name.
int RunBuildTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
