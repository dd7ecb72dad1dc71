// The process core of the child's DOS: the session a program start opens,
// EXEC, ending a process, the run loop that hands every stub's trap to its
// service, the calls into the child's own handlers (INT 23h, INT 24h), and
// the DOS process functions that the file and console services leave.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/text.h"
#include "platform/child/dos_services.h"
#include "platform/child/machine.h"
#include "platform/child/services.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/frontend.h"
#include "platform/profile.h"
#include "platform/run_end.h"

namespace platform::child {

ChildSettings Settings;
void ChildSettings::Reset() {
  *this = ChildSettings{};
}

ChildCore Core;

void ChildCore::Reset() {
  std::fill(memory.bytes.begin(), memory.bytes.end(), uint8_t{0});
  processes.clear();
  past_time_limit = false;
  stopped_by_time_limit = false;
  current_psp = 0;
  allocation_strategy = 0;
  break_checking = false;
  video_shown.fill(0);
  port_reads = 0;
  traced.clear();
  trace_started = false;
  restart_call.reset();
}

void ResetChildCore() {
  if (Core.sessions == 0) Core.Reset();
}

RunningProcess* CurrentProcess() {
  return Core.processes.empty() ? nullptr : Core.processes.back().get();
}

namespace {

ChildMemory& Mem() {
  return Core.memory;
}

}  // namespace

std::string Hex2(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

void TraceUnprovided(std::string_view service) {
  if (!Core.traced.insert(std::string(service)).second) return;
  if (Settings.trace_path.empty()) return;
  std::ofstream out(Settings.trace_path, Core.trace_started ? std::ios::app : std::ios::trunc);
  Core.trace_started = true;
  const RunningProcess* p = CurrentProcess();
  out << service << " is not provided" << (p != nullptr ? " (asked by " + p->path + ")" : "")
      << "\n";
}

namespace {

// ---- ending ---------------------------------------------------------------------

void EndWithMessage(std::string_view message, uint8_t exit_code, uint8_t end_kind) {
  VideoToScreen();
  ConsoleWrite("\r\n");
  ConsoleWrite(message);
  ConsoleWrite("\r\n");
  ScreenToVideo();
  EndCurrentProcess(exit_code, end_kind);
}

std::string At(const Regs& r) {
  return Hex2(r.cs >> 8) + Hex2(r.cs) + ":" + Hex2(r.ip >> 8) + Hex2(r.ip);
}

void StopEveryProcessForTimeLimit() {
  if (!Core.stopped_by_time_limit) {
    Core.stopped_by_time_limit = true;
    VideoToScreen();
    std::string seconds = std::to_string(Settings.time_limit_seconds);
    seconds.erase(seconds.find_last_not_of('0') + 1);
    if (seconds.back() == '.') seconds.pop_back();
    ConsoleWrite("\r\nThe program ran longer than " + seconds + " seconds and was stopped.\r\n");
    ScreenToVideo();
  }
  for (auto& process : Core.processes) process->ended = true;
}

// ---- the services ------------------------------------------------------------------

void Unprovided21(Regs& r) {
  TraceUnprovided("INT 21h AH=" + Hex2(r.ah()) + "h");
  r.Fail(kDosInvalidFunction);
}

int16_t ExecFromMemory(Regs& r);

// What 59h says of a DOS error besides its code: its class, the action a
// program had best take, and where it happened.
struct ErrorDetail {
  uint8_t error_class;
  uint8_t action;
  uint8_t locus;
};

enum : uint8_t {
  kClassOutOfResource = 0x01,
  kClassAuthorization = 0x03,
  kClassApplication = 0x07,
  kClassNotFound = 0x08,
  kClassBadFormat = 0x09,
  kClassLocked = 0x0A,
  kClassMedia = 0x0B,
  kClassAlreadyExists = 0x0C,
  kClassUnknown = 0x0D,
};
enum : uint8_t {
  kActionDelayRetry = 2,
  kActionUser = 3,
  kActionAbort = 4,
  kActionImmediateAbort = 5,
  kActionRetryAfterUser = 7,
};
enum : uint8_t { kLocusUnknown = 1, kLocusBlockDevice = 2, kLocusMemory = 5 };

ErrorDetail DetailOf(uint16_t error) {
  switch (error) {
    case 0:
      return {0, 0, 0};
    case 2:   // file not found
    case 3:   // path not found
    case 15:  // invalid drive
    case 18:  // no more files
      return {kClassNotFound, kActionUser, kLocusBlockDevice};
    case 4:  // too many open files
      return {kClassOutOfResource, kActionAbort, kLocusUnknown};
    case 5:   // access denied
    case 16:  // the current directory cannot be removed
      return {kClassAuthorization, kActionUser, kLocusBlockDevice};
    case 7:  // memory blocks destroyed
      return {kClassApplication, kActionImmediateAbort, kLocusMemory};
    case 8:  // not enough memory
      return {kClassOutOfResource, kActionAbort, kLocusMemory};
    case 9:  // invalid memory block
      return {kClassApplication, kActionAbort, kLocusMemory};
    case 10:  // invalid environment
      return {kClassBadFormat, kActionAbort, kLocusMemory};
    case 11:  // invalid format (of a program EXEC loads)
      return {kClassBadFormat, kActionAbort, kLocusUnknown};
    case 32:  // sharing violation
    case 33:  // lock violation
      return {kClassLocked, kActionDelayRetry, kLocusBlockDevice};
    case 39:  // disk full
    case 82:  // no directory entry can be made
      return {kClassOutOfResource, kActionUser, kLocusBlockDevice};
    case 80:  // file exists
      return {kClassAlreadyExists, kActionUser, kLocusBlockDevice};
    case 17:  // not the same device
      return {kClassUnknown, kActionUser, kLocusBlockDevice};
    default:
      break;
  }
  // The device errors (19..31), and 83, which a critical-error handler's
  // "fail" leaves for one of them: the medium, once the person acted.
  if ((error >= 19 && error <= 31) || error == kDosFailOnInt24)
    return {kClassMedia, kActionRetryAfterUser, kLocusBlockDevice};
  return {kClassApplication, kActionAbort, kLocusUnknown};  // 1, 6, 12, 13, ...
}

// 59h: the last error of the process, with its class, action and locus.
void ExtendedError(Regs& r, const ChildProcess& p) {
  const ErrorDetail detail = DetailOf(p.last_error);
  r.ax = p.last_error;
  r.bx = static_cast<uint16_t>((detail.error_class << 8) | detail.action);
  r.set_ch(detail.locus);
}

void AnswerProcessCall(Regs& r, RunningProcess& p) {
  uint16_t error = 0, extra = 0;
  switch (r.ah()) {
    case 0x00:
      EndCurrentProcess(0, 0);
      break;
    case 0x4C:
      EndCurrentProcess(r.al(), 0);
      break;
    case 0x31:
      p.resident_paragraphs = std::max<uint16_t>(r.dx, 6);
      EndCurrentProcess(r.al(), 3);
      break;
    case 0x4D:
      r.ax = static_cast<uint16_t>((p.process.end_kind << 8) | p.process.return_code);
      p.process.return_code = p.process.end_kind = 0;
      r.Succeed();
      break;
    case 0x4B:
      if (r.al() != 0) {
        TraceUnprovided("INT 21h AX=" + Hex2(r.ah()) + Hex2(r.al()) + "h");
        return r.Fail(kDosInvalidFunction);
      }
      if (const int16_t result = ExecFromMemory(r); result != 0) {
        r.Fail(static_cast<uint16_t>(result));
      } else {
        r.Succeed();
      }
      break;
    case 0x48: {
      const uint16_t segment = Allocate(r.bx, p.process.psp, error, extra);
      if (segment == 0) {
        r.bx = extra;
        r.Fail(error);
      } else {
        r.ax = segment;
        r.Succeed();
      }
      break;
    }
    case 0x49:
      error = FreeBlock(r.es);
      if (error != 0) return r.Fail(error);
      r.Succeed();
      break;
    case 0x4A:
      error = ResizeBlock(r.es, r.bx, extra);
      if (error == kDosNoMemory) r.bx = extra;
      if (error != 0) return r.Fail(error);
      r.Succeed();
      break;
    case 0x25:
      SetVector(r.al(), (static_cast<uint32_t>(r.ds) << 16) | r.dx);
      break;
    case 0x35: {
      const uint32_t v = Vector(r.al());
      r.bx = static_cast<uint16_t>(v);
      r.es = static_cast<uint16_t>(v >> 16);
      break;
    }
    case 0x30:
      r.ax = static_cast<uint16_t>((Profile.dos_minor << 8) | Profile.dos_major);
      r.bx = 0xFF00;  // an MS-DOS, no serial number
      r.cx = 0;
      break;
    case 0x33:
      switch (r.al()) {
        case 0:
          r.set_dl(Core.break_checking ? 1 : 0);
          break;
        case 1:
          Core.break_checking = r.dl() != 0;
          break;
        case 2: {
          const bool was = Core.break_checking;
          Core.break_checking = r.dl() != 0;
          r.set_dl(was ? 1 : 0);
          break;
        }
        case 5:
          r.set_dl(3);  // booted from C
          break;
        case 6:
          r.bx = static_cast<uint16_t>((Profile.dos_minor << 8) | Profile.dos_major);
          r.dx = 0;
          break;
        default:
          r.set_al(0xFF);
          break;
      }
      break;
    case 0x34:  // the InDOS flag: never set while a program runs
      r.es = kDosDataSegment;
      r.bx = 0;
      break;
    case 0x37:
      if (r.al() == 0) {
        r.set_dl('/');
        r.set_al(0);
      } else {
        r.set_al(0xFF);
      }
      break;
    case 0x59:
      ExtendedError(r, p.process);
      break;
    case 0x50:
      Core.current_psp = r.bx;
      break;
    case 0x51:
    case 0x62:
      r.bx = Core.current_psp;
      break;
    case 0x58:
      switch (r.al()) {
        case 0:
          r.ax = Core.allocation_strategy;
          r.Succeed();
          break;
        case 1:
          Core.allocation_strategy = r.bl();
          r.Succeed();
          break;
        case 2:
          r.set_al(0);
          r.Succeed();
          break;
        case 3:
          r.Succeed();
          break;
        default:
          r.Fail(kDosInvalidFunction);
          break;
      }
      break;
    default:
      Unprovided21(r);
      break;
  }
}

bool CallChildHandler(uint8_t vector, Regs& r, uint16_t* handler_sp = nullptr);
bool OwnVector(uint8_t vector);

// The BIOS's timer interrupt: the tick count, and INT 1Ch for a program that
// hooked it.
void TimerTick(const Regs& r) {
  UpdateTickCount();
  if (OwnVector(0x1C)) return;
  Core.in_timer_tick = true;
  Regs call = r;
  CallChildHandler(0x1C, call);
  Core.in_timer_tick = false;
}

void AnswerService(uint8_t vector, Regs& r) {
  RunningProcess& p = *CurrentProcess();
  switch (vector) {
    case 0x00:
      EndWithMessage("Divide overflow", 0, 1);
      break;
    case 0x10:
      AnswerVideoCall(r);
      break;
    case 0x11:
      r.ax = BiosEquipmentWord();
      break;
    case 0x12:
      r.ax = MemoryTop() / 64;
      break;
    case 0x15:
      AnswerSystemCall(r);
      break;
    case 0x16:
      AnswerKeyboardCall(r);
      break;
    case 0x19:
      EndByReboot();
    case 0x1A:
      AnswerTimeCall(r);
      break;
    case 0x20:
      EndCurrentProcess(0, 0);
      break;
    case 0x21: {
      const uint8_t function = r.ah();
      r.failed = false;
      if (!AnswerDosCall(r, Mem(), p.process)) AnswerProcessCall(r, p);
      if (r.failed && function != 0x59) p.process.last_error = r.ax;
      break;
    }
    case 0x23:  // the machine's own Ctrl-C handler ends the program
      EndCurrentProcess(0, 1);
      break;
    case 0x24:  // called directly: the default answer
      r.set_al(3);
      break;
    case 0x27:
      p.resident_paragraphs = std::max<uint16_t>(static_cast<uint16_t>((r.dx + 15u) / 16), 6);
      EndCurrentProcess(0, 3);
      break;
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x08:
      TimerTick(r);
      break;
    case 0x05:
    case 0x09:
    case 0x1B:
    case 0x1C:
    case 0x22:
    case 0x28:
    case 0x2F:
      break;  // nothing to do: the call returns
    default:
      TraceUnprovided("INT " + Hex2(vector) + "h AH=" + Hex2(r.ah()) + "h");
      break;
  }
}

// The stub's trap: the service sees the caller's interrupt and trace flags,
// which the delivery cleared, and its answer goes back through RETF 2.
void DispatchService(uint8_t vector, Regs& r) {
  const uint16_t pushed = Mem().Word(Linear(r.ss, static_cast<uint16_t>(r.sp + 4)));
  r.flags = static_cast<uint16_t>((r.flags & ~0x0300) | (pushed & 0x0300));
  VideoToScreen();
  UpdateTickCount();
  // A call its Ctrl-C handler asked to be made again is answered afresh.
  const Regs outer_call = Core.service_call;
  for (;;) {
    Core.service_call = r;
    AnswerService(vector, r);
    if (!Core.restart_call) break;
    r = *Core.restart_call;
    Core.restart_call.reset();
  }
  Core.service_call = outer_call;
  ScreenToVideo();
  ChildMemory& m = Mem();
  if (m.written_begin < m.written_end && Core.cpu != nullptr)
    Core.calls->code_changed(Core.cpu, m.written_begin, m.written_end);
  m.written_begin = ChildMemory::kSize;
  m.written_end = 0;
}

bool TimeLimitPassed() {
  if (Core.past_time_limit) return true;
  if (!Core.timed) return false;
  const auto elapsed = std::chrono::steady_clock::now() - Core.started;
  if (std::chrono::duration<double>(elapsed).count() < Settings.time_limit_seconds) return false;
  Core.past_time_limit = true;
  return true;
}

enum class RunUntil : uint8_t { kEnd, kReturnTrap };

// Runs the innermost process from `r` until it ends (or, for a call into its
// own handler, until the handler returns to the machine).
void RunLoop(RunningProcess& p, Regs& r, RunUntil until) {
  const CpuCalls& cpu = *Core.calls;
  cpu.set_regs(Core.cpu, r);
  while (!p.ended) {
    if (TimeLimitPassed()) {
      StopEveryProcessForTimeLimit();
      break;
    }
    const CpuEvent event = cpu.run(Core.cpu);
    cpu.get_regs(Core.cpu, r);
    switch (event.stop) {
      case CpuStop::kService:
        if (event.vector == kReturnTrapVector) {
          if (until == RunUntil::kReturnTrap) return;
          EndWithMessage(
              "The program jumped into the machine's BIOS at " + At(r) + " and was stopped.", 0, 2);
          break;
        }
        DispatchService(event.vector, r);
        if (Core.stopped_by_time_limit) StopEveryProcessForTimeLimit();
        if (!p.ended) cpu.set_regs(Core.cpu, r);
        break;
      case CpuStop::kStopped:
        UpdateTickCount();
        if (CurrentFrontEnd().real_time) {
          VideoToScreen();
          RefreshScreen(false);
        }
        // The clock's tick is the timer interrupt, when the child lets
        // interrupts in.
        if ((r.flags & kInterruptFlag) != 0 && !Core.in_timer_tick) {
          DeliverInterrupt(r, Mem(), 0x08, r.ip);
          cpu.set_regs(Core.cpu, r);
        }
        break;
      case CpuStop::kHalted:
        // Waiting for an interrupt: the next is the clock's tick.
        if ((r.flags & kInterruptFlag) != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
          EndWithMessage("The program stopped the processor at " + At(r) + ".", 0, 2);
        }
        break;
      case CpuStop::kInvalidInstruction:
        EndWithMessage("The program ran an invalid instruction at " + At(r) + " and was stopped.",
                       0, 2);
        break;
      case CpuStop::kException:
        EndWithMessage("The program caused processor exception " + Hex2(event.vector) + "h at " +
                           At(r) + " and was stopped.",
                       0, 2);
        break;
      case CpuStop::kFault:
        EndWithMessage(
            "The program reached past the machine's memory at " + At(r) + " and was stopped.", 0,
            2);
        break;
    }
  }
}

// Calls the child's own handler of `vector` as DOS does, on the stack of the
// call `r`, and runs it until it returns to the machine (IRET, or a RETF
// that leaves the flags, which are dropped). False when the process ended
// meanwhile; else `r` holds the registers the handler left, and
// `handler_sp` the stack pointer it returned with.
bool CallChildHandler(uint8_t vector, Regs& r, uint16_t* handler_sp) {
  RunningProcess& p = *CurrentProcess();
  Regs call = r;
  call.ip = kReturnStubOffset;
  call.cs = kBiosSegment;
  DeliverInterrupt(call, Mem(), vector, kReturnStubOffset);
  RunLoop(p, call, RunUntil::kReturnTrap);
  if (p.ended) return false;
  if (handler_sp != nullptr) *handler_sp = call.sp;
  call.cs = r.cs;
  call.ip = r.ip;
  call.ss = r.ss;
  call.sp = r.sp;
  r = call;
  return true;
}

bool OwnVector(uint8_t vector) {
  return Vector(vector) == ((static_cast<uint32_t>(kBiosSegment) << 16) | StubOffset(vector));
}

// ---- EXEC -------------------------------------------------------------------------

// Where the caller of 4B00h keeps the two FCBs for the child's PSP (linear
// addresses; 0 leaves the PSP's blank ones).
struct ExecFcbs {
  uint32_t first = 0;
  uint32_t second = 0;
};

// The standard input and output of a command processor that a program
// runs: the ones its caller gives, else the program's own where they are
// files (the command processor has no job file table of its own).
StandardHandles ProcessorHandles(StandardHandles standard) {
  const RunningProcess* parent = CurrentProcess();
  if (parent == nullptr) return standard;
  auto inherited = [&](int given, size_t handle) {
    if (given != kHandleClosed) return given;
    const int entry = parent->process.handles[handle];
    return IsMachineHandle(entry) ? entry : kHandleClosed;
  };
  return {inherited(standard.input, 0), inherited(standard.output, 1)};
}

int16_t RunChild(const std::string& dos_path, std::string_view tail, const std::string& strings,
                 uint16_t& exit_word, ExecFcbs fcbs = {}, StandardHandles standard = {}) {
  exit_word = 0;
  if (IsCommandProcessorFile(dos_path)) {
    exit_word = RunCommandProcessor(tail, EnvironmentPairs(strings), ProcessorHandles(standard));
    return 0;
  }
  if (Core.processes.size() >= kMaxExecDepth) return kDosNoMemory;
  RunningProcess* parent = CurrentProcess();
  const uint16_t parent_psp = parent != nullptr ? parent->process.psp : kInstallerPsp;
  const std::string path = QualifiedPath(dos_path);
  Loaded loaded;
  if (const uint16_t error = LoadProgram(path, tail, strings, parent_psp, loaded); error != 0)
    return static_cast<int16_t>(error);
  uint8_t fcb[16];
  if (fcbs.first != 0) {
    Mem().Read(fcbs.first, fcb, sizeof fcb);
    Mem().Write(Linear(loaded.psp, 0x5C), fcb, sizeof fcb);
  }
  if (fcbs.second != 0) {
    Mem().Read(fcbs.second, fcb, sizeof fcb);
    Mem().Write(Linear(loaded.psp, 0x6C), fcb, sizeof fcb);
  }
  auto child = std::make_unique<RunningProcess>();
  child->path = path;
  child->environment = loaded.environment;
  child->process.psp = loaded.psp;
  child->process.parent_psp = parent_psp;
  child->process.dta = Linear(loaded.psp, 0x80);
  if (parent != nullptr) {
    InheritHandles(parent->process, child->process);
  } else {
    OpenStandardHandles(child->process);
  }
  LendStandardHandles(standard, child->process);
  RunningProcess& p = *child;
  Core.processes.push_back(std::move(child));
  const uint16_t caller_psp = Core.current_psp;
  Core.current_psp = p.process.psp;
  Regs r = loaded.entry;
  RunLoop(p, r, RunUntil::kEnd);
  // DOS puts back the vectors the program's PSP kept, and frees its memory
  // unless it stays resident.
  const uint32_t psp_at = Linear(p.process.psp, 0);
  for (uint8_t i = 0; i < 3; ++i)
    SetVector(static_cast<uint8_t>(0x22 + i),
              Mem().Word(psp_at + 0x0A + i * 4u) |
                  (static_cast<uint32_t>(Mem().Word(psp_at + 0x0C + i * 4u)) << 16));
  if (p.end_kind == 3) {
    uint16_t most = 0;
    ResizeBlock(p.process.psp, p.resident_paragraphs, most);
  } else {
    FreeBlocksOf(p.process.psp);
    CloseProcessHandles(p.process);
  }
  TakeBackStandardHandles(standard);
  exit_word = static_cast<uint16_t>((p.end_kind << 8) | p.exit_code);
  Core.processes.pop_back();
  Core.current_psp = caller_psp;
  if (RunningProcess* back = CurrentProcess(); back != nullptr) {
    back->process.return_code = static_cast<uint8_t>(exit_word);
    back->process.end_kind = static_cast<uint8_t>(exit_word >> 8);
  }
  return 0;
}

// 4B00h: DS:DX the program, ES:BX the parameter block (environment, command
// tail, two FCBs).
int16_t ExecFromMemory(Regs& r) {
  const std::string path = Mem().AsciiZ(r.ds, r.dx, 128);
  const uint32_t block = Linear(r.es, r.bx);
  uint16_t environment = Mem().Word(block);
  if (environment == 0) environment = Mem().Word(Linear(CurrentProcess()->process.psp, 0x2C));
  const uint32_t tail_at = Linear(Mem().Word(block + 4), Mem().Word(block + 2));
  std::string tail(Mem().Byte(tail_at), '\0');
  tail.resize(std::min<size_t>(tail.size(), 126));
  Mem().Read(tail_at + 1, tail.data(), tail.size());
  const std::string strings =
      environment != 0 ? EnvironmentStringsAt(environment) : std::string(2, '\0');
  const ExecFcbs fcbs = {Linear(Mem().Word(block + 8), Mem().Word(block + 6)),
                         Linear(Mem().Word(block + 12), Mem().Word(block + 10))};
  uint16_t exit_word = 0;
  return RunChild(path, tail, strings, exit_word, fcbs);
}

// ---- the session ------------------------------------------------------------------

// The one thread besides the main one, and all it does is ask the engine to
// stop now and then: at every clock tick (55 ms), so that the run loop keeps
// the BIOS tick count and, in the terminal, the screen up to date while a
// child computes; headless, past the time limit too, even for a child that
// never asks for a service.
struct Watchdog {
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;

  void Start(bool timed) {
    thread = std::thread([this, timed] {
      std::unique_lock lock(mutex);
      const auto deadline =
          Core.started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(Settings.time_limit_seconds));
      // A stop asked for between two runs of the engine is lost; the next
      // tick asks again.
      while (!wake.wait_for(lock, std::chrono::milliseconds(55), [this] { return done; })) {
        if (timed && std::chrono::steady_clock::now() >= deadline) Core.past_time_limit = true;
        Core.calls->stop(Core.cpu);
      }
    });
  }
  ~Watchdog() { Stop(); }
  void Stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
    thread.join();
  }
};

const CpuCalls& ChosenCpu() {
  return Settings.cpu == CpuEngine::kX86emu ? X86emuCpu() : UnicornCpu();
}

// The machine as a program start finds it; the outermost session builds it
// and takes it down again, however the run leaves.
class Session {
 public:
  Session() {
    if (Core.sessions++ > 0) return;
    outermost_ = true;
    const auto traced = std::move(Core.traced);
    const bool trace_started = Core.trace_started;
    Core.Reset();
    Core.traced = traced;
    Core.trace_started = trace_started;
    Core.calls = &ChosenCpu();
    std::string error;
    Core.cpu = Core.calls->open(Core.memory, error);
    if (Core.cpu == nullptr) return;
    Core.started = std::chrono::steady_clock::now();
    SetUpBios();
    SetUpArena();
    Core.current_psp = kInstallerPsp;
    BuildPsp(kInstallerPsp, MemoryTop(), kInstallerPsp, 0, "");
    Core.timed = !CurrentFrontEnd().real_time && Settings.time_limit_seconds > 0;
    watchdog_.Start(Core.timed);
  }
  ~Session() {
    --Core.sessions;
    if (!outermost_) return;
    watchdog_.Stop();
    if (Core.cpu != nullptr) VideoToScreen();
    Core.processes.clear();
    if (Core.calls != nullptr) Core.calls->close(Core.cpu);
    Core.cpu = nullptr;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ready() const { return Core.cpu != nullptr; }

 private:
  bool outermost_ = false;
  Watchdog watchdog_;
};

}  // namespace

void EndCurrentProcess(uint8_t exit_code, uint8_t end_kind) {
  RunningProcess* p = CurrentProcess();
  if (p == nullptr || p->ended) return;
  p->ended = true;
  p->exit_code = exit_code;
  p->end_kind = end_kind;
}

int16_t ExecProgram(std::string_view dos_path, std::string_view command_tail,
                    const Environment& environment, uint16_t& exit_word, StandardHandles standard) {
  exit_word = 0;
  Session session;
  if (!session.ready()) return kNoMachineMemory;
  if (Core.stopped_by_time_limit) return kStoppedByTimeLimit;
  return RunChild(std::string(dos_path), command_tail, EnvironmentStrings(environment), exit_word,
                  {}, standard);
}

uint8_t RaiseCriticalError(uint8_t code, uint8_t drive, bool writing) {
  if (CurrentProcess() == nullptr || Core.cpu == nullptr || OwnVector(0x24)) return kCriticalFail;
  // The handler runs on the stack of the call, with the call's registers:
  // after a retry the engine holds what the last handler left.
  Regs call = Core.service_call;
  // A disk error in the data area; fail and retry allowed, ignore not.
  call.ax = static_cast<uint16_t>(((0x18 | 0x06 | (writing ? 1 : 0)) << 8) | drive);
  call.di = code;
  call.bp = kDosDataSegment;
  call.si = 0x10;
  if (!CallChildHandler(0x24, call)) return kCriticalAbort;
  // An answer DOS does not know, and ignore, which these calls do not offer,
  // are taken as fail.
  const uint8_t answer = call.al();
  if (answer == kCriticalRetry || answer == kCriticalAbort) return answer;
  return kCriticalFail;
}

bool RaiseCtrlC() {
  if (CurrentProcess() == nullptr || Core.cpu == nullptr || OwnVector(0x23)) {
    EndCurrentProcess(0, 1);
    return false;
  }
  Regs call = Core.service_call;
  uint16_t handler_sp = 0;
  ScreenToVideo();
  if (!CallChildHandler(0x23, call, &handler_sp)) return false;
  VideoToScreen();
  // A RETF leaves the flags it was called with on the stack: its carry
  // says whether the program is to end.
  const bool far_return = handler_sp != Core.service_call.sp;
  if (far_return && (call.flags & kCarryFlag) != 0) {
    EndCurrentProcess(0, 1);
    return false;
  }
  Core.restart_call = call;
  return true;
}

bool PastTimeLimit() {
  return Core.sessions > 0 && TimeLimitPassed();
}

ProgramEnd StartProgram(const ProgramStart& start) {
  const TextWindow& w = start.output;
  if (w.col1 < 1 || w.row1 < 1 || w.col2 < w.col1 || w.row2 < w.row1 || w.col2 > kScreenCols ||
      w.row2 > kScreenRows)
    return {kBadRectangle, 0};
  const TextWindow installer_window = Console.window;
  const uint8_t installer_attr = Console.text_attr;
  struct PutBack {
    TextWindow window;
    uint8_t attr;
    ~PutBack() {
      Console.window = window;
      Console.text_attr = attr;
    }
  } put_back{installer_window, installer_attr};
  SetTextWindow(w);
  SetTextAttr(kDefaultAttr);

  ProgramEnd end;
  Session session;
  if (!session.ready()) return {kNoMachineMemory, 0};
  const std::string upper = common::AsciiUpperCase(start.program);
  const bool batch = upper.size() > 4 && upper.substr(upper.size() - 4) == ".BAT";
  if (start.program.empty() || start.through_processor || batch ||
      IsCommandProcessorFile(start.program)) {
    std::string command = "/C";
    if (!start.program.empty()) command += " " + start.program;
    command += start.parameters;
    end.exit_word = RunCommandProcessor(command, Profile.environment);
  } else {
    end.start_result = static_cast<int16_t>(RunChild(
        start.program, start.parameters, EnvironmentStrings(Profile.environment), end.exit_word));
  }
  if (Core.stopped_by_time_limit) end = {kStoppedByTimeLimit, 0x0100};
  return end;
}

}  // namespace platform::child
