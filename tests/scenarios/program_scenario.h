// Helpers of the scenarios that run DOS programs: a machine whose drive C
// holds the test programs (tests/programs) in C:\PROGS, the columns of a
// transcript row, and the lines that show what the last program left for
// DOSEXITCODE and DOSERRORCODE.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenarios/copy_scenario.h"

namespace scenario {

// The programs lie on drive C in C:\PROGS.
class ProgramMachine : public CopyMachine {
 public:
  ProgramMachine() {
    for (const auto& entry : fs::directory_iterator(VANTIDOR_TEST_PROGRAMS_DIR))
      File('C', "PROGS\\" + entry.path().filename().string(), ReadHost(entry.path()));
  }
  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string Program(const std::string& name) {
    return ReadHost(fs::path(VANTIDOR_TEST_PROGRAMS_DIR) / name);
  }
};

// The cells of a transcript row, one UTF-8 character each.
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < row.size();) {
    const auto lead = static_cast<unsigned char>(row[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    cells.push_back(row.substr(i, length));
    i += length;
  }
  return cells;
}

// Columns col1..col2 (1-based) of row (1-based) of a frame.
inline std::string Columns(const Frame& frame, int row, int col1, int col2) {
  const std::vector<std::string> cells = Cells(frame.rows[static_cast<size_t>(row - 1)]);
  std::string text;
  for (int col = col1; col <= col2 && col <= static_cast<int>(cells.size()); ++col)
    text += cells[static_cast<size_t>(col - 1)];
  return text;
}

inline std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - std::min(width, text.size()), ' ');
}

// The frame of the n-th key wait (1-based).
// A frame's horizontal line of n cells.
inline std::string Line(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "─";
  return line;
}

inline const Frame& KeyFrame(const Result& r, size_t n) {
  static const Frame kNone{"none", std::vector<std::string>(25, std::string(80, '?')), {}};
  if (n == 0 || n > r.frames.size()) {
    ADD_FAILURE() << "no frame " << n << " of " << r.frames.size();
    return kNone;
  }
  return r.frames[n - 1];
}

inline const std::string kReturn = "Press a key to return to the installer.";

// The lines that show what the last program left for the conditions.
inline const std::vector<std::string> kShowResults = {
    "[NUMBER1] := DOSEXITCODE", "[NUMBER2] := DOSERRORCODE",
    ".CExit code [NUMBER1], start result [NUMBER2].", "PRESSANYKEY"};

inline std::vector<std::string> ThenResults(std::vector<std::string> lines) {
  lines.insert(lines.end(), kShowResults.begin(), kShowResults.end());
  return lines;
}

inline std::string Results(int exit_code, int start_result) {
  return "Exit code " + std::to_string(exit_code) + ", start result " +
         std::to_string(start_result) + ".";
}

}  // namespace scenario
