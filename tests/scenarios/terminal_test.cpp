// The installer in a real terminal: a tmux window runs it, the test types
// keys into it and reads the window, its title, what the program wrote to the
// terminal and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_ncurses.h"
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

// How the window's shell runs the command: the window's size, words before
// it (setsid) and shell redirections after it ("| tee log", "< /dev/null").
struct WindowSetup {
  int rows = 25;
  std::string before;
  std::string redirect;
};

// A tmux server of its own (its socket in the sandbox) with one window that
// runs one command. The shell that starts it writes its exit status to a
// file, and outlives a Ctrl-C (with a trap of its own, which the command does
// not inherit). Everything the command writes to the terminal is kept in
// the file "terminal.out".
class TmuxWindow {
 public:
  TmuxWindow(const Sandbox& box, const std::vector<std::string>& command,
             const WindowSetup& setup = {})
      : box_(box),
        tmux_(FindTmux()),
        socket_((box.root() / "tmux.socket").string()),
        status_file_(box.root() / "status") {
    std::string line = "trap : INT; { " + setup.before;
    for (const std::string& word : command) line += " " + ShellQuoted(word);
    line += "; echo $? > " + ShellQuoted(status_file_.string()) + "; } " + setup.redirect;
    // The pipe is in place before the event loop reads the command's output.
    Tmux({"new-session",
          "-d",
          "-x",
          "80",
          "-y",
          std::to_string(setup.rows),
          ";",
          "set-option",
          "-g",
          "remain-on-exit",
          "on",
          ";",
          "set-option",
          "-g",
          "default-shell",
          "/bin/sh",
          ";",
          "respawn-pane",
          "-k",
          line,
          ";",
          "pipe-pane",
          "-O",
          "cat > " + ShellQuoted((box.root() / "terminal.out").string())});
  }
  ~TmuxWindow() { Tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  void Type(const std::string& key) { Tmux({"send-keys", key}); }
  std::string Screen() { return Tmux({"capture-pane", "-p"}).out; }
  // The screen with the lines scrolled off it: what is written after the
  // program gives the terminal back may have scrolled.
  std::string ScreenAndHistory() { return Tmux({"capture-pane", "-p", "-S", "-"}).out; }
  std::string Title() { return Tmux({"display-message", "-p", "#{pane_title}"}).out; }
  void Resize(int rows) { Tmux({"resize-window", "-x", "80", "-y", std::to_string(rows)}); }
  // The window's rows, trailing blanks removed.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string text = Screen();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string row = text.substr(at, end - at);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
      at = end + 1;
    }
    return rows;
  }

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

// A product of one directory whose script waits at a key and ends with exit
// code 3; the command that runs it in the terminal, its transcript kept.
struct WaitingProduct {
  explicit WaitingProduct(const Sandbox& box, std::vector<std::string> extra = {}) {
    const fs::path product = box.Dir("product");
    box.Write("product/SETUP.INF",
              DosText({"SETCOMPLETIONSTATUSTO UNFINISHED", "[VANTIDOREXITCODE] := 3",
                       ".LWaiting here", "PRESSANYKEY"}));
    command = {VantidorBinary(),
               "--drive",
               "A=" + product.string(),
               "--drive",
               "C=" + box.Dir("drive_c").string(),
               "--screen-log",
               (box.root() / "screen.log").string()};
    command.insert(command.end(), extra.begin(), extra.end());
  }
  std::vector<std::string> command;
};

std::vector<std::string> TrimmedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string line : lines) {
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  return out;
}

// At 80 x 24, the common default, the installer asks the terminal to grow
// to 80 x 25 with the resize request; tmux refuses, so the message says what
// is wrong, wrapped at words, until the window has grown.
TEST(TerminalScenario, AtEightyByTwentyFourItAsksToGrowAndRunsOnceTheWindowHas) {
  if (FindTmux().empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  Sandbox box;
  const WaitingProduct product(box);
  TmuxWindow window(box, product.command, WindowSetup{24, "", ""});
  ASSERT_TRUE(window.Shows("Please make the window larger")) << window.Screen();
  const std::vector<std::string> rows = window.Rows();
  const std::vector<std::string> message =
      TrimmedLines(platform::TooSmallMessageLines(80, 24, true));
  ASSERT_GE(rows.size(), message.size());
  EXPECT_EQ(
      std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(message.size())),
      message);
  EXPECT_NE(window.Screen().find("this one has\n80 x 24, and it did not grow when asked."),
            std::string::npos)
      << window.Screen();
  EXPECT_NE(box.Read("terminal.out").find("\033[8;25;80t"), std::string::npos)
      << "the resize request was sent";
  window.Type("Enter");
  EXPECT_FALSE(window.Status(std::chrono::seconds(1)).has_value())
      << "a key answers nothing while the screen cannot be seen";

  window.Resize(25);
  ASSERT_TRUE(window.Shows("Waiting here")) << window.Screen();
  window.Type("Enter");
  ASSERT_TRUE(window.Shows("The installation process is not complete.")) << window.Screen();
  window.Type("Enter");
  EXPECT_EQ(window.Status(), std::optional<int>(3)) << window.Screen();
}

// Ctrl-X and Ctrl-C leave from the message at once: the installer cannot be
// seen, so no quit sequence waits for a key there.
TEST(TerminalScenario, CtrlXOrCtrlCLeavesFromTheTooSmallMessage) {
  if (FindTmux().empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  for (const char* key : {"C-x", "C-c"}) {
    SCOPED_TRACE(key);
    Sandbox box;
    const WaitingProduct product(box);
    TmuxWindow window(box, product.command, WindowSetup{24, "", ""});
    ASSERT_TRUE(window.Shows("Please make the window larger")) << window.Screen();
    window.Type(key);
    EXPECT_EQ(window.Status(), std::optional<int>(platform::kLeftTooSmallStatus))
        << window.Screen();
    EXPECT_NE(window.ScreenAndHistory().find(
                  "vantidor: left: the terminal has 80 x 24 characters, fewer than 80 x 25"),
              std::string::npos)
        << window.ScreenAndHistory();
    Result r;
    ParseTranscript(box.Read("screen.log"), r);
    ASSERT_FALSE(r.frames.empty());
    EXPECT_EQ(r.Last().kind, "end");
    EXPECT_FALSE(r.AnyFrameContains("The installation process is not complete."));
  }
}

struct RedirectCase {
  const char* what;
  std::string redirect;
  const char* file;  // where the redirected output went ("" for none)
};

// The terminal front end runs on the controlling terminal when standard input
// or output is redirected; nothing of the screen goes to the redirected
// output. With room below the screen, the host line names the host's keys,
// and the swap key says when the drive has a single diskette.
TEST(TerminalScenario, RunsInTheTerminalWhenInputOrOutputIsRedirected) {
  if (FindTmux().empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  const std::vector<RedirectCase> cases = {
      {"output through tee", "| tee tee.log", "tee.log"},
      {"input from /dev/null", "< /dev/null", ""},
      {"output into a file", "> out.txt", "out.txt"},
  };
  for (const RedirectCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const WaitingProduct product(box);
    TmuxWindow window(box, product.command, WindowSetup{26, "", c.redirect});
    ASSERT_TRUE(window.Shows("Waiting here")) << window.Screen();
    EXPECT_TRUE(window.Shows("Ctrl-\\ or Ctrl-F4: next diskette   Ctrl-]: Ctrl-Alt-Del"))
        << window.Screen();
    window.Type("C-\\");
    const std::string single =
        "Drive A: has only one diskette (give --drive A=DIR again for the next)";
    EXPECT_TRUE(window.Shows(single)) << window.Screen();
    EXPECT_NE(window.Title().find(single), std::string::npos) << window.Title();
    window.Type("Enter");
    ASSERT_TRUE(window.Shows("The installation process is not complete.")) << window.Screen();
    window.Type("Enter");
    EXPECT_EQ(window.Status(), std::optional<int>(3)) << window.Screen();
    if (*c.file != '\0') {
      EXPECT_EQ(box.Read(c.file), "") << "the screen went to the terminal";
    }
  }
}

// Headless only with --headless or without any terminal; a headless run
// without a key script says so on standard error before it gets to a wait.
TEST(TerminalScenario, HeadlessOnlyWhenAskedOrWithoutAnyTerminal) {
  if (FindTmux().empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    WindowSetup setup;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"--headless in a terminal",
       {"--headless"},
       WindowSetup{25, "", "2> err.txt"},
       "vantidor: --headless and no key script"},
      {"no controlling terminal",
       {},
       WindowSetup{25, "setsid -w", "< /dev/null > out.txt 2> err.txt"},
       "vantidor: no terminal and no key script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const WaitingProduct product(box, c.extra);
    TmuxWindow window(box, product.command, c.setup);
    EXPECT_EQ(window.Status(), std::optional<int>(124)) << window.Screen();
    EXPECT_EQ(box.Read("err.txt"), c.said +
                                       ": the run ends at its first wait for a key\n"
                                       "vantidor: key script ended while waiting for a key\n");
    Result r;
    ParseTranscript(box.Read("screen.log"), r);
    EXPECT_TRUE(r.AnyFrameContains("Waiting here")) << "it ran headless";
  }
}

// The demonstration set in the terminal: every diskette prompt is answered
// with the swap key, which the host line and the title name; at the end the
// terminal says where drive C's files are, under the restored screen.
TEST(TerminalScenario, TheSwapKeyChangesTheDiskettesOfTheDemo) {
  if (FindTmux().empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  Sandbox box;
  const fs::path source_dir = fs::path(VANTIDOR_SOURCE_DIR) / "examples/demo";
  ASSERT_EQ(scenario::Run("/bin/bash",
                          {(source_dir / "generate.sh").string(), (box.root() / "source").string()},
                          box.root())
                .status,
            0);
  const Result packed = RunBuilder({"pack", "source/demo.manifest", "-o", "media"}, box.root());
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  fs::copy_file(box.root() / "source/SETUP.INF", box.root() / "media/DISK1/SETUP.INF");
  const fs::path media = box.root() / "media";
  const fs::path drive_c = box.Dir("drive_c");
  TmuxWindow window(
      box,
      {VantidorBinary(), "--drive", "A=" + (media / "DISK1").string() + ",floppy", "--drive",
       "A=" + (media / "DISK2").string(), "--drive", "A=" + (media / "DISK3").string(), "--drive",
       "C=" + drive_c.string() + ",total=32M,free=24M", "--drive",
       "D=" + box.Dir("drive_d").string() + ",total=10M,free=360K"},
      WindowSetup{26, "cd " + ShellQuoted((media / "DISK1").string()) + ";", ""});
  // Every part of the product, on drive C, in the directory proposed.
  const std::vector<std::pair<std::string, std::string>> choices = {
      {"Welcome to the Demo Product", "Enter"},
      {"Parts of the product", "F10"},
      {"\u221A Samples", "Enter"},
      {"SELECT A DRIVE FOR INSTALLATION", "Enter"},
      {"PLEASE CHOOSE YOUR INSTALLATION DIRECTORY", "Enter"},
  };
  for (const auto& [shown, key] : choices) {
    ASSERT_TRUE(window.Shows(shown)) << window.Screen();
    window.Type(key);
  }
  for (int disk = 2; disk <= 3; ++disk) {
    SCOPED_TRACE(disk);
    const std::string number = std::to_string(disk);
    ASSERT_TRUE(window.Shows("Please insert the Demo Disk " + number)) << window.Screen();
    window.Type("C-\\");
    const std::string told =
        "Drive A: now holds diskette " + number + " of 3, " + (media / ("DISK" + number)).string();
    ASSERT_TRUE(window.Shows(told)) << window.Screen();
    EXPECT_EQ(window.Title(), "VANTIDOR: " + told + "\n");
    window.Type("Enter");
  }
  // AUTOEXEC.BAT changed, on boot drive C, at the path shown; the closing
  // note, the notice, no restart, the reminder.
  const std::vector<std::pair<std::string, std::string>> endings = {
      {"HOW SHALL WE HANDLE IT?", "Enter"},
      {"Please indicate your computer's true boot drive.", "Enter"},
      {"We need to examine the following file.", "Enter"},
      {"The installation is complete.", "Enter"},
      {"IMPORTANT NOTICE", "Enter"},
      {"Press \"R\" to reboot", "N"},
      {"Please remember to reboot your computer.", "Enter"},
  };
  for (const auto& [shown, key] : endings) {
    ASSERT_TRUE(window.Shows(shown)) << window.Screen();
    window.Type(key);
  }
  EXPECT_EQ(window.Status(), std::optional<int>(0)) << window.Screen();
  const std::string after = window.ScreenAndHistory();
  EXPECT_NE(after.find("The files of drive C: are in " + drive_c.string()), std::string::npos)
      << after;
  EXPECT_EQ(after.find("The files of drive A:"), std::string::npos)
      << "the diskettes were only read";
  EXPECT_EQ(window.Title().rfind("VANTIDOR", 0), std::string::npos)
      << "the title is given back: " << window.Title();
  EXPECT_TRUE(fs::exists(drive_c / "DEMO/DATA/LEVEL3.DAT"));
}

}  // namespace
}  // namespace scenario
