// End-to-end scenarios: a product directory (drives), a machine, a key script,
// and what the user saw (the screen transcript), the files and the exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

/// One transcript frame: its kind ("key" or "end") and 25 rows of text.
struct Frame {
  std::string kind;
  std::vector<std::string> rows;
  std::vector<std::string> attributes;  // with --screen-attrs: 25 rows of 160 hex digits
  bool Contains(const std::string& text) const;
  /// The row (1-based) holding the text, or 0.
  int RowOf(const std::string& text) const;
  std::string Text() const;  // rows joined by new lines
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<Frame> frames;
  std::vector<std::string> beeps;
  const Frame& Last() const { return frames.back(); }
  bool AnyFrameContains(const std::string& text) const;
};

/// A scratch directory for one scenario, removed afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& root() const { return root_; }
  /// Creates root/relative (and its parents) and returns it.
  fs::path Dir(const std::string& relative) const;
  /// Writes a file (parents made) and returns its path.
  fs::path Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  fs::path root_;
};

/// Lines joined with CR LF, as a DOS text file holds them.
std::string DosText(const std::vector<std::string>& lines);

/// Bounds on a run whose fault would otherwise run for ever or fill the
/// disk: it is killed after `seconds` (SIGALRM), and a file it writes cannot
/// grow past `file_bytes` (SIGXFSZ). 0: no bound.
struct RunLimits {
  unsigned seconds = 0;
  uint64_t file_bytes = 0;
};

/// Runs a program with arguments in a working directory; collects stdout,
/// stderr and the status (128 + the signal that killed it). The transcript
/// file, when given, is parsed.
Result Run(const std::string& program, const std::vector<std::string>& args,
           const fs::path& working_dir, const fs::path& screen_log = {}, RunLimits limits = {});

/// Runs vantidor headless with a transcript; args follow the host options.
Result RunVantidor(const Sandbox& box, const std::vector<std::string>& args,
                   const fs::path& working_dir, RunLimits limits = {});

/// Runs vantidor-build.
Result RunBuilder(const std::vector<std::string>& args, const fs::path& working_dir);

/// Parses a transcript file.
void ParseTranscript(const std::string& text, Result& result);

std::string VantidorBinary();
std::string BuilderBinary();

}  // namespace scenario
