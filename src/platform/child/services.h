// The seams between the parts of the child's DOS: the CPU and process core
// (cpu_*.cpp, loader.cpp, process.cpp, bios.cpp: loading, memory blocks,
// EXEC, ending, the BIOS services and the dispatch of every interrupt), the
// DOS file and console services (dos_files.cpp, dos_console.cpp) and the
// command processor (command.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/child/child.h"
#include "platform/child/cpu_state.h"

namespace platform::child {

// --- Answered by the DOS file and console services. ---

/// An INT 21h call of files, handles, directories, searches, drives, the DTA,
/// IOCTL, date and time, or console input and output. False when AH is none
/// of these (the core answers it, or reports it as not provided).
bool AnswerDosCall(Regs& r, ChildMemory& m, ChildProcess& p);
/// A new process's job file table: CON on 0..2, AUX on 3, PRN on 4.
void OpenStandardHandles(ChildProcess& p);
/// An EXEC child inherits its parent's open handles (machine handles are
/// shared, as DOS shares the system file table entry).
void InheritHandles(const ChildProcess& parent, ChildProcess& child);

/// The standard input and output a child starts with in place of the ones
/// it inherits: machine handles its caller keeps open (the command
/// processor's redirections and pipes), or kHandleClosed to inherit.
struct StandardHandles {
  int input = kHandleClosed;
  int output = kHandleClosed;
};
/// Points a new child's handles 0 and 1 at its caller's files. The caller's
/// own hold is counted too, so that the child's closes never close them.
void LendStandardHandles(StandardHandles standard, ChildProcess& child);
/// After the child: drops the caller's hold, leaving the files open for it.
void TakeBackStandardHandles(StandardHandles standard);
/// The end of a process: every handle it opened that no other process holds
/// is closed.
void CloseProcessHandles(ChildProcess& p);
/// Forgets every process's searches, handles and console state, and puts
/// the DOS date and time back on the machine clock (the machine's reset).
void ResetDosServices();

// --- Answered by the core. ---

/// Ends the running process after the service that asks returns (4Ch, 00h,
/// INT 20h, Ctrl-C through INT 23h, a critical error answered "abort").
void EndCurrentProcess(uint8_t exit_code, uint8_t end_kind);
/// Loads and runs a program as a child of the running process (or of the
/// installer when none runs) and waits for it: the EXEC of function 4B00h,
/// and what the command processor uses to run an external command. 0, or
/// the DOS error code of a failed start (2, 8, 11, ...); `exit_word` gets
/// what 4Dh would give. `standard` gives the child's standard input and
/// output when its caller redirects them.
int16_t ExecProgram(std::string_view dos_path, std::string_view command_tail,
                    const Environment& environment, uint16_t& exit_word,
                    StandardHandles standard = {});
/// True once a headless child (or batch file) has run longer than the
/// host-time limit since the installer started it.
bool PastTimeLimit();

/// How a critical-error handler (INT 24h) answered, as DOS passes it in AL.
enum CriticalAnswer : uint8_t {
  kCriticalIgnore = 0,
  kCriticalRetry = 1,
  kCriticalAbort = 2,
  kCriticalFail = 3,
};
/// A device error met by a DOS service of the running child: the child's
/// INT 24h handler (or the default one) is asked, with the critical code of
/// dos_outcome.h, the drive (0 = A) and whether the call was writing. The
/// service acts on the answer: it makes the call again on retry, fails it
/// with 83 on fail (and on ignore, which these services do not offer), and
/// on abort fails it and ends the process (EndCurrentProcess(0, 2)).
uint8_t RaiseCriticalError(uint8_t code, uint8_t drive, bool writing);
/// A Ctrl-C met by a console call of the running child (after "^C" is
/// shown): the INT 23h vector is called. The default ends the process
/// (EndCurrentProcess(0, 1)); a handler of the child's runs on the stack of
/// the call. True when it returned with IRET (or RETF with carry clear): the
/// call is then made again with the registers it left, so the service
/// stops and changes nothing. False when the process ends.
bool RaiseCtrlC();

// --- Answered by the command processor. ---

/// Whether `dos_path` names the command processor's file that the machine
/// presents at COMSPEC: EXEC of it runs the command processor below, not
/// code from the file.
bool IsCommandProcessorFile(std::string_view dos_path);
/// The command processor run with this command tail ("/C DIR", or empty for
/// an interactive one): its exit code (the error level it leaves). Its
/// output and input are `standard`'s files where given, else the console.
uint8_t RunCommandProcessor(std::string_view command_tail, const Environment& environment,
                            StandardHandles standard = {});

}  // namespace platform::child
