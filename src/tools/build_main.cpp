// vantidor-build: the vendor's tool for library sets and installer files.
#include <iostream>
#include <string>
#include <vector>

#include "tools/build_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = tools::RunBuildTool(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
