// Helpers of the script-engine scenarios: a product directory that holds the
// script as SETUP.INF beside the installer, and the texts of the fatal box.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scenarios/scenario.h"

namespace scenario {

/// Runs the lines as the external script SETUP.INF of the product directory,
/// with the key script; host_options describe the machine (--set, --drive).
inline Result RunScript(const Sandbox& box, const std::vector<std::string>& lines,
                        const std::string& keys, std::vector<std::string> host_options = {}) {
  box.Write("product/SETUP.INF", DosText(lines));
  std::vector<std::string> args = std::move(host_options);
  args.push_back("--keys-text");
  args.push_back(keys);
  return RunVantidor(box, args, box.Dir("product"));
}

/// What the user saw last before the installer ended: the frame before the
/// closing one.
inline const Frame& LastScreen(const Result& result) {
  return result.frames.size() >= 2 ? result.frames[result.frames.size() - 2] : result.frames.back();
}

/// The fatal box line that names the script line.
inline std::string FatalOnLine(int line) {
  char number[8];
  std::snprintf(number, sizeof number, "%4d", line);
  return " On script line " + std::string(number) + " we had a problem: ";
}

/// The fatal box line that gives the message.
inline std::string FatalMessage(const std::string& message) {
  return "   " + message + ".";
}

/// A row without its trailing blanks.
inline std::string Trimmed(const std::string& row) {
  const auto end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

}  // namespace scenario
