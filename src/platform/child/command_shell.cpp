// The interactive command processor: the prompt, a typed line with DOS's
// editing keys, and the shell operation the installer's EXITTODOS uses.
#include <string>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/child/services.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/profile.h"

namespace platform::child {

using namespace command;

namespace {

constexpr size_t kLineLimit = 127;

// Memory the shell needs to start: its resident part, its environment and
// room for the commands it loads.
constexpr uint32_t kShellMemoryBytes = 8192;

void EraseLastTyped(std::string& line) {
  if (line.empty()) return;
  line.pop_back();
  ConsoleWrite("\b \b");
}

void Type(std::string& line, char c) {
  if (line.size() >= kLineLimit) {
    ConsoleWrite("\a");
    return;
  }
  line += c;
  ConsoleWrite(std::string(1, c));
}

// A line typed at the prompt, as DOS's buffered input takes it: Backspace
// takes back a character, Esc abandons the line ("\" and a fresh line
// below), F1 and F3 type the last line's next character or the rest of it,
// Ctrl-C abandons the line with "^C".
std::string ReadTypedLine(Processor& p) {
  std::string line;
  for (;;) {
    const uint16_t key = ReadCommandKey();
    if (key == kKeyEnter) {
      ConsoleWrite("\r\n");
      p.last_typed = line;
      return line;
    }
    if (key == kKeyBackspace || key == kKeyLeft) {
      EraseLastTyped(line);
    } else if (key == kKeyEsc) {
      ConsoleWrite("\\\r\n");
      line.clear();
    } else if (key == CtrlKey('c') || key == kKeyCtrlBreak) {
      ConsoleWrite("^C\r\n");
      return {};
    } else if (key == FunctionKey(3)) {
      while (line.size() < p.last_typed.size()) Type(line, p.last_typed[line.size()]);
    } else if (key == FunctionKey(1) || key == kKeyRight) {
      if (line.size() < p.last_typed.size()) Type(line, p.last_typed[line.size()]);
    } else if (!IsExtendedKey(key) && (key & 0xFF) >= 0x20) {
      Type(line, static_cast<char>(key & 0xFF));
    }
  }
}

}  // namespace

namespace command {

void RunInteractive(Processor& p) {
  p.interactive = true;
  bool first = true;
  while (!p.exit_requested) {
    // ECHO OFF typed at the prompt takes the prompt away; a batch file's
    // ECHO OFF ends with the batch file.
    if (p.echo) {
      if (!first) {
        if (WhereX() != 1) ConsoleWrite("\r\n");
        ConsoleWrite("\r\n");
      }
      ConsoleWrite(PromptText(p));
    }
    first = false;
    const std::string line = ReadTypedLine(p);
    ExecuteLine(p, line);
    if (!p.batches.empty()) {
      RunBatches(p, 0);
      p.echo = true;
    }
  }
}

}  // namespace command

int16_t RunShell(std::string_view prompt) {
  if (Profile.free_memory < kShellMemoryBytes) return -4;
  Processor p;
  p.environment = Profile.environment;
  if (!SetEnv(p, "PROMPT", prompt)) return -7;
  const std::string comspec = EnvValue(p, "COMSPEC");
  if (comspec.empty() || !DriveIsValid(DriveOfPath(comspec)) || !FileExists(comspec)) return 2;
  if (!IsCommandProcessorFile(comspec)) {
    // The machine has no command processor of its own: the file there runs.
    uint16_t exit_word = 0;
    return ExecProgram(FullPath(comspec), "", p.environment, exit_word);
  }
  RunInteractive(p);
  return 0;
}

}  // namespace platform::child
