// What pack and bundle write, the installer installs: a three-diskette set
// whose files run from one diskette into the next, fetched by the real
// installer program headless, with the diskettes swapped at its prompts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tools/tool_fixture.h"

namespace tools_test {
namespace {

int RunProgram(const std::string& command_line, std::string& output) {
  FILE* pipe = popen((command_line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackInstallTest : public ScratchTest {};

TEST_F(PackInstallTest, InstallerFetchesAThreeDisketteSet) {
  WriteFile(Path("src/TEXT.TXT"), TextBytes(80000, 1));
  WriteFile(Path("src/A.BIN"), RandomBytes(340000, 2));
  WriteFile(Path("src/B.BIN"), RandomBytes(200000, 3));
  WriteFile(Path("src/C.BIN"), RandomBytes(300000, 4));
  WriteFile(Path("three.man"),
            "[product]\nname = Three\nversion = 2\nbase = THREE\n"
            "[directories]\nsub = SUB\n"
            "[medium]\nname = Disk 1\ncapacity = 360K\n"
            "[medium]\nname = Disk 2\ncapacity = 360K\nmarker = DISK2.TAG\n"
            "[medium]\nname = Disk 3\ncapacity = 360K\nlabel = THREE3\n"
            "[files]\nsrc/TEXT.TXT\nsrc/A.BIN method=stored\nsrc/B.BIN dir=sub method=stored\n"
            "src/C.BIN method=stored\n");
  ASSERT_EQ(RunTool({"pack", P("three.man"), "-o", P("set")}).status, 0);
  ASSERT_TRUE(fs::exists(Path("set/DISK3/THREE.003")));  // the set really spans three diskettes
  WriteFile(Path("SETUP.INF"),
            "[InstallationDirectory] := C:\\STAR\r\nQUEALLFILES\r\nGETQUEDFILES\r\n"
            "[VANTIDOREXITCODE] := 5\r\nEndScript\r\n");
  const ToolResult bundle = RunTool({"bundle", "--installer", VANTIDOR_BINARY, "--script",
                                     P("SETUP.INF"), "-o", P("set/DISK1/SETUP.EXE")});
  ASSERT_EQ(bundle.status, 0) << bundle.err;
  fs::create_directories(Path("c"));

  std::string output;
  const int status =
      RunProgram(P("set/DISK1/SETUP.EXE") + " --headless --drive A=" + P("set/DISK1") +
                     ",floppy --drive A=" + P("set/DISK2") + ",floppy --drive A=" + P("set/DISK3") +
                     ",floppy,label=THREE3 --drive C=" + P("c") +
                     " --keys-text '{swap A 2} Enter {swap A 3} Enter'",
                 output);
  EXPECT_EQ(status, 5) << output;
  for (const char* name : {"TEXT.TXT", "A.BIN", "C.BIN"}) {
    EXPECT_TRUE(ReadFile(Path(std::string("c/STAR/") + name)) ==
                ReadFile(Path(std::string("src/") + name)))
        << name;
  }
  EXPECT_TRUE(ReadFile(Path("c/STAR/SUB/B.BIN")) == ReadFile(Path("src/B.BIN")));
}

}  // namespace
}  // namespace tools_test
