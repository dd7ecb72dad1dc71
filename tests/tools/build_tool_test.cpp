// The vantidor-build command line, in process and as the built program.
#include "tools/build_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

// One command line, without the program name, and the text its error message must contain.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(BuildToolUsageTest, UsageErrorsNameTheProblemWithStatusTwo) {
  // Each row breaks one rule of one command. The message begins with the command's name, except
  // where no valid command was recognised.
  const std::vector<UsageCase> cases = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"pack"}, "pack: give exactly one MANIFEST"},
      {{"pack", "m.man"}, "pack: give the output directory with -o DIR"},
      {{"pack", "m.man", "-o"}, "pack: -o needs a value"},
      {{"pack", "m.man", "-o", "a", "-o", "b"}, "pack: -o is given twice"},
      {{"pack", "m.man", "--colour", "x"}, "pack: unknown option --colour"},
      {{"bundle", "--script", "S.INF", "-o", "X"}, "bundle: --installer is missing"},
      {{"bundle", "--installer", "I", "--script", "S.INF"}, "bundle: --output is missing (-o OUT)"},
      {{"bundle", "stray", "--installer", "I"}, "bundle: unexpected argument stray"},
      {{"list"}, "list: give exactly one FILE"},
      {{"verify", "a", "b"}, "verify: give exactly one FILE"},
      {{"extract", "a", "--output"}, "extract: --output needs a value"},
  };
  for (const auto& c : cases) {
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.status, tools::kExitUsage) << c.message;
    // The search covers the program name and the colon too, so a message without that prefix fails
    // even when its wording is right.
    EXPECT_NE(r.err.find("vantidor-build: " + c.message), std::string::npos) << r.err;
    // Errors go to the error stream alone, so output piped to another program stays empty.
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(BuildToolUsageTest, HelpAndVersion) {
  ToolResult r = RunTool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: vantidor-build COMMAND"), std::string::npos);
  r = RunTool({"--version"});
  EXPECT_EQ(r.status, 0);
  // Compared whole, not searched: the version line is all that may be printed.
  EXPECT_EQ(r.out, std::string("vantidor-build ") + VANTIDOR_VERSION + "\n");
}

// Each command describes itself, whatever else is on the line, and so does
// "help COMMAND".
TEST(BuildToolUsageTest, EveryCommandHasItsOwnHelp) {
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"pack", "Usage: vantidor-build pack MANIFEST -o DIR [--force]\n"},
      {"bundle", "Usage: vantidor-build bundle --installer EXE --script FILE.INF"},
      {"list", "Usage: vantidor-build list FILE\n"},
      {"verify", "Usage: vantidor-build verify FILE\n"},
      {"extract", "Usage: vantidor-build extract FILE [-o DIR]\n"},
  };
  for (const auto& [command, usage] : commands) {
    SCOPED_TRACE(command);
    // Three ways to ask: the long option alone, the short one after a file name, and "help
    // COMMAND". The second shows that help comes before any work on x.001, which is not there.
    for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                 {command, "x.001", "-h"},
                                                 {"help", command}}) {
      const ToolResult r = RunTool(args);
      EXPECT_EQ(r.status, 0) << r.err;
      // rfind from position 0 can match at the very start alone, so this tests that the output
      // begins with the usage line.
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("Exit status: 0 done"), std::string::npos) << r.out;
      EXPECT_TRUE(r.err.empty()) << r.err;
    }
  }
  EXPECT_NE(RunTool({"pack", "--help"}).out.find("--force"), std::string::npos);
  EXPECT_NE(RunTool({"list", "--help"}).out.find("FILE is archive .001 of a set"),
            std::string::npos);
  const ToolResult unknown = RunTool({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, tools::kExitUsage);
  EXPECT_NE(unknown.err.find("help: unknown command 'frobnicate'"), std::string::npos);
  // --force is a plain switch. A value after "=" is refused as a usage error and not ignored,
  // although the rest of the line is complete.
  const ToolResult valued = RunTool({"pack", "m.man", "-o", "set", "--force=yes"});
  EXPECT_EQ(valued.status, tools::kExitUsage);
  EXPECT_NE(valued.err.find("pack: --force takes no value"), std::string::npos) << valued.err;
}

TEST(BuildToolUsageTest, OptionsWithEqualsSign) {
  // The long form with "=" stands before FILE here, where the usage line shows -o after it.
  // Getting as far as opening missing.001 proves that both were understood.
  const ToolResult r = RunTool({"extract", "--output=/nonexistent/x", "missing.001"});
  EXPECT_EQ(r.status, 1);  // a data problem, not a usage error
  EXPECT_NE(r.err.find("missing.001: cannot be opened"), std::string::npos) << r.err;
}

struct ProgramRun {
  // Stays -1 when the command could not be started, and is -1 too when it did not exit normally,
  // so no expected exit status can match by accident.
  int status = -1;
  std::string output;  // stdout and stderr together
};

ProgramRun RunCommand(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Called after the pipe has been read to its end, since it waits for the command, and a command
  // still writing would otherwise find the pipe closed. It returns a wait status, which the next
  // line turns into an exit status.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun RunBinary(const std::string& arguments) {
  // popen passes on standard output alone; 2>&1 brings the error messages into the same text.
  return RunCommand(std::string(VANTIDOR_BUILD_BINARY) + " " + arguments + " 2>&1");
}

// True when the symbol line names something in `space` ("ui::" but not "gui::").
bool NamesNamespace(const std::string& line, const std::string& space) {
  const std::string qualified = space + "::";
  // Goes on past a rejected place, as a later one may count: in "gui::x(ui::y)" the first "ui::"
  // follows a g and is refused, the second follows a bracket and is accepted.
  for (size_t at = line.find(qualified); at != std::string::npos;
       at = line.find(qualified, at + 1)) {
    const char before = at == 0 ? ' ' : line[at - 1];
    // isalnum is undefined for negative values, which a plain char may hold, hence the cast. The
    // underscore is tested apart because it belongs to names but is not alphanumeric.
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_') return true;
  }
  return false;
}

class BuildProgramTest : public ScratchTest {};

TEST_F(BuildProgramTest, ExitStatusesOfTheProgram) {
  ProgramRun run = RunBinary("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("vantidor-build"), std::string::npos);
  run = RunBinary("pack");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("pack: give exactly one MANIFEST"), std::string::npos) << run.output;

  WriteFile(Path("src/HELLO.TXT"), "hello\r\n");
  WriteFile(Path("hello.man"), "[product]\nname = Hello\n[files]\nsrc/HELLO.TXT\n");
  run = RunBinary("pack " + P("hello.man") + " -o " + P("set"));
  EXPECT_EQ(run.status, 0) << run.output;
  run = RunBinary("verify " + P("set/DISK1/HELLO.001"));
  EXPECT_EQ(run.status, 0) << run.output;
  run = RunBinary("list " + P("set/DISK1/HELLO.001"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("HELLO.TXT"), std::string::npos) << run.output;

  // A damaged archive: status 1 and a message, never a crash.
  std::string archive = ReadFile(Path("set/DISK1/HELLO.001"));
  // XOR with a value other than zero changes the byte whatever it was, so the archive is certain
  // to differ from the one packed.
  archive[2] ^= 0x55;
  WriteFile(Path("set/DISK1/HELLO.001"), archive);
  run = RunBinary("extract " + P("set/DISK1/HELLO.001") + " -o " + P("out"));
  EXPECT_EQ(run.status, 1) << run.output;
  // The message names the file and its number in the archive, not just the archive.
  EXPECT_NE(run.output.find("HELLO.TXT (file 1): "), std::string::npos) << run.output;
}

// A run killed while it writes a file leaves the file of that name as it was:
// the new bytes go to a temporary name, renamed over it only when whole.
TEST_F(BuildProgramTest, AnExtractionKilledMidwayLeavesTheOldFileUnderItsName) {
  // 48 MiB, or 50,331,648 bytes, so that writing takes long enough for the loop below to catch the
  // run in the middle.
  const std::string big = RandomBytes(size_t{48} << 20, 7);
  WriteFile(Path("src/BIG.BIN"), big);
  // Stored without compression, the archive has to carry all of those bytes.
  WriteFile(Path("big.man"), "[files]\nsrc/BIG.BIN method=stored\n");
  ASSERT_EQ(RunTool({"pack", P("big.man"), "-o", P("set")}).status, 0);
  const std::string old = "the old file";
  WriteFile(Path("out/BIG.BIN"), old);
  const std::string set = P("set/DISK1/BIG.001");
  const std::string out = P("out");
  // The extraction needs a process of its own because it is going to be killed; RunTool works
  // inside the test program.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(VANTIDOR_BUILD_BINARY, "vantidor-build", "extract", set.c_str(), "-o", out.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves at once, without the exit handlers and buffered
    // output that the child inherited from the test program.
    _exit(127);
  }
  // Until the new bytes are on their way, BIG.BIN is only ever the old file
  // or the whole new one; once they are, the run is killed.
  bool killed = false;
  int status = 0;
  // With WNOHANG the call returns 0 while the child runs, so the loop keeps looking at the
  // directory. It goes on after the kill until the child has been collected, so the checks below
  // see the final state.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::error_code ec;
    const auto size = fs::file_size(Path("out/BIG.BIN"), ec);
    // An error counts as acceptable here, as there is then no size to judge; any size other than
    // the old or the whole new one would be a partly written file.
    EXPECT_TRUE(ec || size == old.size() || size == big.size()) << size;
    for (const auto& entry : fs::directory_iterator(Path("out"), ec)) {
      if (entry.path().filename() != "BIG.BIN" && entry.file_size(ec) > 0 && !killed) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
  }
  // The run may finish before the loop sees a temporary file. Then nothing was killed, and the
  // complete new file is the right result.
  if (killed) {
    EXPECT_EQ(ReadFile(Path("out/BIG.BIN")), old);
  } else {
    // EXPECT_TRUE on the comparison keeps a failure from printing 48 MiB of random bytes.
    EXPECT_TRUE(ReadFile(Path("out/BIG.BIN")) == big);
  }
}

// The vendor tool stands on the library format alone: the terminal library
// and the installer's runtime are not in the program.
TEST(BuildProgramLinkTest, HoldsNeitherTheTerminalLibraryNorTheInstallersRuntime) {
  // command -v succeeds for a tool the shell can find, and && demands both of them; without them
  // the test is skipped, not failed.
  if (RunCommand("command -v ldd && command -v nm").status != 0) {
    GTEST_SKIP() << "ldd or nm is not on this machine";
  }
  const std::string binary = VANTIDOR_BUILD_BINARY;
  const ProgramRun libraries = RunCommand("ldd " + binary + " 2>&1");
  EXPECT_EQ(libraries.output.find("ncurses"), std::string::npos) << libraries.output;
  EXPECT_EQ(libraries.output.find("libtinfo"), std::string::npos) << libraries.output;

  // -C turns the symbols back into C++ names; without it no "ui::" would appear in the listing to
  // search for.
  const ProgramRun symbols = RunCommand("nm -C " + binary + " 2>&1");
  ASSERT_EQ(symbols.status, 0) << symbols.output;
  // The library's own namespace serves as the control: if even "format" is missing, the symbols
  // were stripped, and the search below would pass without having looked at anything.
  if (!NamesNamespace(symbols.output, "format")) GTEST_SKIP() << "the program carries no symbols";
  std::istringstream lines(symbols.output);
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    for (const char* space :
         {"platform", "ui", "dos", "engine", "install", "sysfiles", "program"}) {
      if (NamesNamespace(line, space)) found.push_back(line);
    }
  }
  std::string shown;
  // At most five lines are shown, as a wrongly linked runtime could bring in a very long list.
  for (size_t i = 0; i < found.size() && i < 5; ++i) shown += found[i] + "\n";
  EXPECT_TRUE(found.empty()) << found.size() << " symbols of the installer, among them:\n" << shown;
}

}  // namespace
}  // namespace tools_test
