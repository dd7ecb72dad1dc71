// list, verify and extract: the library commands of vantidor-build, for any
// library the format allows (an archive .001 of a set, or an installer with
// its library inside). Each returns the exit status: 0 when everything was
// read and checked, 1 when something is wrong (said on `err`).
#pragma once

#include <ostream>
#include <string>

namespace tools {

int ListLibrary(const std::string& path, std::ostream& out, std::ostream& err);
int VerifyLibrary(const std::string& path, std::ostream& out, std::ostream& err);
int ExtractLibrary(const std::string& path, const std::string& out_dir, std::ostream& out,
                   std::ostream& err);

}  // namespace tools
