/*
 * Runs a program as a child process and gathers what it leaves behind: exit status, captured
 * output and, where a screen log is named, the screens parsed from it. The two wrappers choose the
 * binary and its arguments and go through the same fork, wait and read-back. A temporary directory
 * tree holds the files of a scenario and goes away with its object, so results that are needed
 * later must be read before then. The log is parsed into frames, whose rows the searches then
 * scan.
 */
#include "scenarios/scenario.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace scenario {

bool Frame::Contains(const std::string& text) const {
  return RowOf(text) != 0;
}

// Rows count from 1, which leaves 0 free to mean that no row holds the text. Only the first
// matching row is reported, and text that spans two rows is not found.
int Frame::RowOf(const std::string& text) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  return 0;
}

std::string Frame::Text() const {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

bool Result::AnyFrameContains(const std::string& text) const {
  for (const Frame& frame : frames)
    if (frame.Contains(text)) return true;
  return false;
}

Sandbox::Sandbox() {
  // mkdtemp overwrites the X's in place, so it needs a writable string of our own.
  std::string pattern = (fs::temp_directory_path() / "vantidor-scenario-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  root_ = made != nullptr ? fs::path(made) : fs::temp_directory_path();
}

Sandbox::~Sandbox() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path Sandbox::Dir(const std::string& relative) const {
  fs::path path = root_ / relative;
  fs::create_directories(path);
  return path;
}

fs::path Sandbox::Write(const std::string& relative, const std::string& bytes) const {
  fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the bytes are in the file before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Sandbox::Read(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(root_ / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result Run(const std::string& program, const std::vector<std::string>& args,
           const fs::path& working_dir, const fs::path& screen_log, RunLimits limits) {
  Result result;
  const fs::path out_path = working_dir / ".scenario-stdout";
  const fs::path err_path = working_dir / ".scenario-stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // A failed step in the child must leave by _exit, which skips the exit handlers and the stdio
    // buffers copied from the parent.
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set after the fork, the limits bind the child alone, and they survive execv. Zero means no
    // limit. The size limit also covers the captured output files.
    if (limits.file_bytes != 0) {
      const rlimit size{limits.file_bytes, limits.file_bytes};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    if (limits.seconds != 0) alarm(limits.seconds);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal is reported as a shell does: exit code 3 stays 3, while an end by SIGALRM (14) gives
  // 142.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  std::error_code ec;
  fs::remove(out_path, ec);
  fs::remove(err_path, ec);
  if (!screen_log.empty()) ParseTranscript(ReadFile(screen_log), result);
  return result;
}

Result RunVantidor(const Sandbox& box, const std::vector<std::string>& args,
                   const fs::path& working_dir, RunLimits limits) {
  const fs::path log = box.root() / "screen.log";
  std::vector<std::string> all = {"--headless", "--screen-log", log.string(), "--screen-attrs"};
  // Drive C stays inside the sandbox unless the scenario maps it.
  bool maps_c = false;
  // Looks at pairs, so a last argument without a value is never read past.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--drive" &&
        (args[i + 1].rfind("C=", 0) == 0 || args[i + 1].rfind("c=", 0) == 0))
      maps_c = true;
  if (!maps_c) {
    all.push_back("--drive");
    all.push_back("C=" + box.Dir("drive_c").string());
  }
  all.insert(all.end(), args.begin(), args.end());
  return Run(VantidorBinary(), all, working_dir, log, limits);
}

Result RunBuilder(const std::vector<std::string>& args, const fs::path& working_dir) {
  return Run(BuilderBinary(), args, working_dir);
}

// Lines belong to the latest frame header, as rows until the attributes marker and as attributes
// after it. "=== frame 2: key" opens a frame of kind "key". Lines before the first header are
// dropped, and a beep line leaves the current section as it is.
void ParseTranscript(const std::string& text, Result& result) {
  std::istringstream in(text);
  std::string line;
  Frame* frame = nullptr;
  bool in_attributes = false;
  while (std::getline(in, line)) {
    if (line.rfind("=== frame ", 0) == 0) {
      result.frames.emplace_back();
      frame = &result.frames.back();
      const size_t colon = line.find(": ");
      frame->kind = colon == std::string::npos ? "" : line.substr(colon + 2);
      in_attributes = false;
    } else if (line.rfind("=== beep ", 0) == 0) {
      result.beeps.push_back(line.substr(9));
    } else if (line == "--- attributes") {
      in_attributes = true;
    } else if (frame != nullptr) {
      (in_attributes ? frame->attributes : frame->rows).push_back(line);
    }
  }
}

std::string VantidorBinary() {
  return VANTIDOR_BINARY;
}
std::string BuilderBinary() {
  return VANTIDOR_BUILD_BINARY;
}

}  // namespace scenario
