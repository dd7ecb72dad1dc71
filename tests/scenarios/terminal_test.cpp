// The installer in a real terminal: a tmux window of 80 x 25 runs it, the
// test types keys into it and reads the window and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string FindTmux() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/tmux";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// A tmux server of its own (its socket in the sandbox) with one window that
// runs one command. The shell that starts it writes its exit status to a
// file, and outlives a Ctrl-C (with a trap of its own, which the command does
// not inherit).
class TmuxWindow {
 public:
  TmuxWindow(const Sandbox& box, const std::vector<std::string>& command)
      : box_(box),
        tmux_(FindTmux()),
        socket_((box.root() / "tmux.socket").string()),
        status_file_(box.root() / "status") {
    std::string line = "trap : INT;";
    for (const std::string& word : command) line += " " + ShellQuoted(word);
    line += "; echo $? > " + ShellQuoted(status_file_.string());
    Tmux({"new-session", "-d", "-x",           "80", "-y",
          "25",          ";",  "set-option",   "-g", "remain-on-exit",
          "on",          ";",  "set-option",   "-g", "default-shell",
          "/bin/sh",     ";",  "respawn-pane", "-k", line});
  }
  ~TmuxWindow() { Tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  void Type(const std::string& key) { Tmux({"send-keys", key}); }
  std::string Screen() { return Tmux({"capture-pane", "-p"}).out; }

  // Whether the window comes to show the text within the time.
  bool Shows(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The exit status of the command once it has ended (128 + the signal
  // that killed it, as the shell gives it); nothing while it still runs at
  // the end of the time.
  std::optional<int> Status(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = box_.Read(status_file_.filename().string());
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

 private:
  Result Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    return Run(tmux_, args, box_.root());
  }

  const Sandbox& box_;
  std::string tmux_;
  std::string socket_;
  fs::path status_file_;
};

struct BreakCase {
  const char* what;
  std::vector<std::string> script;
  std::string shown_first;        // on the screen before the break
  std::vector<std::string> keys;  // typed after the first Ctrl-C, each once
  bool reminder;                  // "The installation process is not complete." shown
};

// Ctrl-C (Ctrl-Break comes the same way) ends the program as the DOS runtime
// ends it: through the quit sequence, without asking, with the script's exit
// code. A second Ctrl-C while the quit sequence waits ends it at once.
TEST(TerminalScenario, CtrlCEndsTheInstallationThroughTheQuitSequence) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  const std::string reminder = "The installation process is not complete.";
  const std::vector<std::string> unfinished = {"SETCOMPLETIONSTATUSTO UNFINISHED",
                                               "[VANTIDOREXITCODE] := 7"};
  const auto script = [&](std::vector<std::string> tail, bool unfinished_status) {
    std::vector<std::string> lines =
        unfinished_status ? unfinished : std::vector<std::string>{"[VANTIDOREXITCODE] := 7"};
    lines.insert(lines.end(), tail.begin(), tail.end());
    lines.push_back(".LNot reached");
    lines.push_back("PRESSANYKEY");
    return lines;
  };
  const std::vector<BreakCase> cases = {
      {"at a key wait",
       script({".LWaiting here", "PRESSANYKEY"}, true),
       "Waiting here",
       {"Enter"},
       true},
      {"a second one at the reminder",
       script({".LWaiting here", "PRESSANYKEY"}, true),
       "Waiting here",
       {"C-c"},
       true},
      {"during a delay", script({".LDelaying", "DELAY 60000"}, true), "Delaying", {"Enter"}, true},
      {"with nothing to remind",
       script({".LWaiting here", "PRESSANYKEY"}, false),
       "Waiting here",
       {},
       false},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const fs::path product = box.Dir("product");
    box.Write("product/SETUP.INF", DosText(c.script));
    const fs::path log = box.root() / "screen.log";
    TmuxWindow window(box, {VantidorBinary(), "--drive", "A=" + product.string(), "--drive",
                            "C=" + box.Dir("drive_c").string(), "--screen-log", log.string()});
    ASSERT_TRUE(window.Shows(c.shown_first)) << window.Screen();
    window.Type("C-c");
    if (c.reminder) {
      ASSERT_TRUE(window.Shows(reminder)) << window.Screen();
      EXPECT_FALSE(window.Status(std::chrono::seconds(1)).has_value())
          << "the reminder waits for its key";
    }
    for (const std::string& key : c.keys) window.Type(key);
    EXPECT_EQ(window.Status(), std::optional<int>(7)) << window.Screen();
    Result r;
    ParseTranscript(box.Read("screen.log"), r);
    ASSERT_FALSE(r.frames.empty());
    EXPECT_EQ(r.Last().kind, "end");
    EXPECT_EQ(r.AnyFrameContains(reminder), c.reminder);
    EXPECT_FALSE(r.AnyFrameContains("Not reached"));
    EXPECT_FALSE(r.Last().Contains(c.shown_first)) << "the screen is restored\n" << r.Last().Text();
  }
}

}  // namespace
}  // namespace scenario
