// Shared helpers of the vantidor-build tests: a scratch directory per test,
// small file helpers and an in-process run of the tool.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/build_tool.h"

namespace tools_test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

/// Text of varied words, compressible as real documents are.
inline std::string TextBytes(size_t count, uint32_t seed) {
  static const char* const kWords[] = {"install", "the ", "DEVICE=", "C:\\DOS\\", "files ",
                                       "\r\n",    "of ",  "PATH ",   "[DIR1] ",   "setup "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < count) text += kWords[random() % 10];
  text.resize(count);
  return text;
}

struct ToolResult {
  int status = 0;
  std::string out;
  std::string err;
};

inline ToolResult RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolResult result;
  result.status = tools::RunBuildTool(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

/// A fresh scratch directory for each test, removed afterwards.
class ScratchTest : public testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantidor-build-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Read-only outputs are made writable so that the tree can go.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& relative) const { return dir_ / relative; }
  std::string P(const std::string& relative) const { return Path(relative).string(); }

  fs::path dir_;
};

}  // namespace tools_test
