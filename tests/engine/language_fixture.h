// A fresh machine for the variable and condition tests: the engine state of
// the line-execution fixture, plus the probe results, the machine profile and
// the drive table, and helpers that prepare a line the way the line executor
// does (marked, substituted, split) before handing it to the unit under test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/conditions.h"
#include "engine/engine_flow_fixture.h"
#include "engine/execute.h"
#include "engine/probe.h"
#include "engine/variables.h"
#include "platform/drives.h"
#include "platform/profile.h"

namespace engine::language_testing {

using flow_testing::Outcome;

inline void ResetLanguageMachine() {
  flow_testing::ResetMachine();
  platform::ResetProfile();
  platform::ResetDrives();
  ResetProbeResults();
  Hooks = ProbeHooks{};
  // What the start-up probe of the default machine finds.
  ProbeResults.ProcessorClass = "80386";
  ProbeResults.DisplayAdapter = "VGA";
  ProbeResults.StartDrive = 'A';
  ProbeResults.StartDirectory = "A:\\";
  ProbeResults.BootDrive = 'C';
}

/// The words of a line as the line executor makes them: fetched in the
/// lenient form (marked and substituted), split, word 1 upper-cased.
inline std::vector<std::string> ExecutorWords(const std::string& line) {
  flow_testing::SetScript({line});
  Script.CurrentLine = 1;
  std::string fetched = FetchLine(1, SubstitutionMode::Lenient);
  SplitWords(fetched);
  std::vector<std::string> words(Execution.Words.begin() + 1,
                                 Execution.Words.begin() + 1 + Execution.WordCount);
  if (!words.empty()) words[0] = common::UpperCase(words[0]);
  return words;
}

/// Runs one assignment line as the dispatcher does; the outcome tells whether
/// it ended the run with a fatal error.
inline Outcome Assign(const std::string& line) {
  return flow_testing::Capture([&] {
    const std::vector<std::string> words = ExecutorWords(line);
    ExecuteAssignment(words, line);
  });
}

/// Asserts that an assignment line runs without a fatal error.
inline void AssignOk(const std::string& line) {
  const Outcome outcome = Assign(line);
  ASSERT_FALSE(outcome.ended) << line << " ended with: " << outcome.fatal;
}

/// The answer of an IF line, or the fatal error it ended with.
struct IfAnswer {
  bool answer = false;
  Outcome outcome;
};

inline IfAnswer AskIf(const std::string& line) {
  IfAnswer result;
  result.outcome = flow_testing::Capture([&] {
    const std::vector<std::string> words = ExecutorWords(line);
    result.answer = EvaluateIf(words);
  });
  return result;
}

/// A host directory mapped as a DOS drive for the test's lifetime.
class MappedDrive {
 public:
  /// Sizes of 0 take the host's figures.
  MappedDrive(char letter, const std::string& name, uint64_t free_bytes = 0,
              uint64_t total_bytes = 0) {
    root_ = std::filesystem::temp_directory_path() /
            ("vantidor_language_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    platform::DriveOptions options;
    options.kind_given = true;
    options.kind = platform::DriveKind::kFixed;
    options.free_bytes = free_bytes;
    options.total_bytes = total_bytes;
    options.cluster_bytes = 4096;
    std::string error;
    EXPECT_TRUE(platform::AddDriveMedium(letter, root_.string(), options, error)) << error;
  }
  ~MappedDrive() { std::filesystem::remove_all(root_); }
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;

  /// Creates a file at a path relative to the drive's root (upper-case names).
  void AddFile(const std::string& relative) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  void AddDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }

 private:
  std::filesystem::path root_;
};

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLanguageMachine(); }
  void TearDown() override { ResetLanguageMachine(); }
};

}  // namespace engine::language_testing
