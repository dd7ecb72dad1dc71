// The door of the child's DOS file and console services: which part answers
// an INT 21h call, and what becomes of a device error the call met.
#include "platform/child/dos_services.h"

#include "platform/child/services.h"
#include "platform/drives.h"

namespace platform::child {

DosServicesState DosServices;

void DosServicesState::Reset() {
  *this = DosServicesState{};
}

void ResetDosServices() {
  DosServices.Reset();
}

namespace {

constexpr size_t kMaxPathBytes = 128;

// The DOS error a child is given for the machine's I/O result: the
// runtime's own codes become the DOS errors they stand for.
uint16_t ChildError(uint16_t io_result, uint16_t fallback) {
  switch (io_result) {
    case kDosOk:
      return fallback;
    case kRtDiskReadError:
      return 30;  // read fault
    case kRtDiskWriteError:
      return 39;  // insufficient disk space
    case kRtFileNotAssigned:
    case kRtFileNotOpen:
      return kDosInvalidHandle;
    default:
      return io_result;
  }
}

// Whether a call changes a medium: the critical-error handler is told.
bool IsWritingCall(const Regs& r) {
  switch (r.ah()) {
    case 0x39:
    case 0x3A:
    case 0x3C:
    case 0x40:
    case 0x41:
    case 0x56:
    case 0x5A:
    case 0x5B:
    case 0x68:
      return true;
    case 0x43:
    case 0x57:
      return r.al() == 1;
    case 0x6C:
      return (r.dx & 0x0F) == 2 || (r.dx & 0xF0) == 0x10;
    default:
      return false;
  }
}

bool AnswerOnce(Regs& r, ChildMemory& m, ChildProcess& p) {
  return AnswerConsoleCall(r, m, p) || AnswerHandleCall(r, m, p) || AnswerSearchCall(r, m, p) ||
         AnswerDriveCall(r, m, p) || AnswerClockCall(r);
}

// A call whose device error the handler failed: DOS's error 83, or for the
// free-space query its "invalid drive" answer, which has no carry.
void FailOnCriticalError(const Regs& asked, Regs& r) {
  if (asked.ah() == 0x36) {
    r.ax = 0xFFFF;
    r.Succeed();
    return;
  }
  r.Fail(kDosFailOnInt24);
}

}  // namespace

void FailWithOutcome(Regs& r, uint16_t fallback) {
  r.Fail(ChildError(PeekDosOutcome().io_result, fallback));
}

std::optional<std::string> PathAt(const ChildMemory& m, uint16_t segment, uint16_t offset) {
  std::string path = m.AsciiZ(segment, offset, kMaxPathBytes + 1);
  if (path.size() > kMaxPathBytes) return std::nullopt;
  return path;
}

bool AnswerDosCall(Regs& r, ChildMemory& m, ChildProcess& p) {
  return AnswerDosCallAsking(r, m, p, RaiseCriticalError);
}

bool AnswerDosCallAsking(Regs& r, ChildMemory& m, ChildProcess& p, CriticalHandler ask) {
  // An outcome the installer left pending is not the child's; and the
  // child's own is taken after every call, so that none reaches the
  // installer's next check.
  TakeDosOutcome();
  const Regs asked = r;
  for (;;) {
    if (!AnswerOnce(r, m, p)) return false;
    const DosOutcome outcome = TakeDosOutcome();
    if (!outcome.critical.occurred) return true;
    const bool writing = IsWritingCall(asked) || IsWriteCriticalCode(outcome.critical.code);
    const uint8_t answer = ask(outcome.critical.code, outcome.critical.drive, writing);
    // A handler that asks for retry for ever is stopped by the time limit.
    if (answer == kCriticalRetry && !PastTimeLimit()) {
      r = asked;
      continue;
    }
    FailOnCriticalError(asked, r);
    if (answer == kCriticalAbort) EndCurrentProcess(0, 2);
    return true;
  }
}

}  // namespace platform::child
