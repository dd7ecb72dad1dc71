// The child's instructions on the x86emu interpreter. Its pages are pointed
// at ChildMemory's bytes; it delivers INT through the vectors itself, and its
// interrupt handler stops the run at a stub's trap. Port access never reaches
// the host: the memory handler answers IN and OUT here. A run lasts two
// million instructions at most (or a second, the engine's own timeout), so
// the machine looks at its time limit and the clock even though a stop
// asked for by the watchdog only waits for the run's end.
#include <x86emu.h>

#include <atomic>

#include "platform/child/cpu.h"

namespace platform::child {
namespace {

struct X86emuEngine : CpuEngineState {
  x86emu_t* emu = nullptr;
  ChildMemory* memory = nullptr;
  x86emu_memio_handler_t memory_io = nullptr;
  bool event_pending = false;
  CpuEvent event;
  std::atomic<bool> stop_requested{false};
};

X86emuEngine* Owner(x86emu_t* emu) {
  return static_cast<X86emuEngine*>(emu->_private);
}

int OnInterrupt(x86emu_t* emu, u8 vector, unsigned type) {
  X86emuEngine* cpu = Owner(emu);
  const uint32_t at = Linear(emu->x86.saved_cs, static_cast<uint16_t>(emu->x86.saved_eip));
  if ((type & 0xFF) == INTR_TYPE_SOFT) {
    if (!IsStubTrap(at, vector)) return 0;  // the engine delivers it
    cpu->event = {CpuStop::kService, vector};
  } else if (vector == 0 || vector == 1) {
    return 0;
  } else if (vector == 6) {
    cpu->event = {CpuStop::kInvalidInstruction, vector};
  } else {
    cpu->event = {CpuStop::kException, vector};
  }
  cpu->event_pending = true;
  x86emu_stop(emu);
  return 1;
}

unsigned OnMemoryIo(x86emu_t* emu, u32 address, u32* value, unsigned type) {
  const unsigned kind = type & ~0xFFu;
  if (kind == X86EMU_MEMIO_I) {
    const auto port = static_cast<uint16_t>(address);
    switch (type & 0xFF) {
      case X86EMU_MEMIO_8:
        *value = ReadPort(port);
        break;
      case X86EMU_MEMIO_16:
        *value = ReadPort(port) | (ReadPort(static_cast<uint16_t>(port + 1)) << 8);
        break;
      default:
        *value = 0xFFFFFFFFu;
        break;
    }
    return 0;
  }
  if (kind == X86EMU_MEMIO_O) return 0;
  return Owner(emu)->memory_io(emu, address, value, type);
}

CpuEngineState* Open(ChildMemory& memory, std::string& error) {
  auto* cpu = new X86emuEngine;
  cpu->memory = &memory;
  cpu->emu = x86emu_new(X86EMU_PERM_RWX, 0);
  if (cpu->emu == nullptr) {
    error = "the CPU emulator could not start";
    delete cpu;
    return nullptr;
  }
  cpu->emu->_private = cpu;
  for (uint32_t page = 0; page < ChildMemory::kSize; page += X86EMU_PAGE_SIZE)
    x86emu_set_page(cpu->emu, page, memory.bytes.data() + page);
  x86emu_set_intr_handler(cpu->emu, OnInterrupt);
  cpu->memory_io = x86emu_set_memio_handler(cpu->emu, OnMemoryIo);
  return cpu;
}

void Close(CpuEngineState* engine) {
  auto* cpu = static_cast<X86emuEngine*>(engine);
  if (cpu == nullptr) return;
  x86emu_done(cpu->emu);
  delete cpu;
}

void GetRegs(CpuEngineState* engine, Regs& r) {
  auto* cpu = static_cast<X86emuEngine*>(engine);
  const x86emu_regs_t& x = cpu->emu->x86;
  r.ax = static_cast<uint16_t>(x.R_EAX);
  r.bx = static_cast<uint16_t>(x.R_EBX);
  r.cx = static_cast<uint16_t>(x.R_ECX);
  r.dx = static_cast<uint16_t>(x.R_EDX);
  r.si = static_cast<uint16_t>(x.R_ESI);
  r.di = static_cast<uint16_t>(x.R_EDI);
  r.bp = static_cast<uint16_t>(x.R_EBP);
  r.sp = static_cast<uint16_t>(x.R_ESP);
  r.ds = x.R_DS;
  r.es = x.R_ES;
  r.ss = x.R_SS;
  r.cs = x.R_CS;
  r.ip = static_cast<uint16_t>(x.R_EIP);
  r.flags = static_cast<uint16_t>(x.R_EFLG);
}

void SetRegs(CpuEngineState* engine, const Regs& r) {
  auto* cpu = static_cast<X86emuEngine*>(engine);
  x86emu_t* emu = cpu->emu;
  x86emu_regs_t& x = emu->x86;
  x.R_EAX = r.ax;
  x.R_EBX = r.bx;
  x.R_ECX = r.cx;
  x.R_EDX = r.dx;
  x.R_ESI = r.si;
  x.R_EDI = r.di;
  x.R_EBP = r.bp;
  x.R_ESP = r.sp;
  x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, r.ds);
  x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, r.es);
  x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, r.ss);
  x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, r.cs);
  x.R_EIP = r.ip;
  x.R_EFLG = r.flags | 0x0002u;
}

CpuEvent Run(CpuEngineState* engine) {
  auto* cpu = static_cast<X86emuEngine*>(engine);
  cpu->event_pending = false;
  if (cpu->stop_requested.exchange(false)) return {CpuStop::kStopped, 0};
  // About 50 ms of the engine's work, or a second at the most.
  cpu->emu->timeout = 1;
  cpu->emu->max_instr = cpu->emu->x86.R_TSC + 2'000'000;
  x86emu_run(cpu->emu, X86EMU_RUN_TIMEOUT | X86EMU_RUN_MAX_INSTR);
  // A stop leaves the engine halted too; the next run must start afresh.
  const bool halted = (cpu->emu->x86.mode & _MODE_HALTED) != 0;
  cpu->emu->x86.mode &= ~static_cast<u32>(_MODE_HALTED);
  if (cpu->event_pending) return cpu->event;
  if (halted) return {CpuStop::kHalted, 0};
  return {CpuStop::kStopped, 0};
}

void Stop(CpuEngineState* engine) {
  auto* cpu = static_cast<X86emuEngine*>(engine);
  // The engine's time slice ends the run within a second; Run reports the
  // stop then.
  cpu->stop_requested = true;
}

void CodeChanged(CpuEngineState*, uint32_t, uint32_t) {}  // it translates nothing

constexpr CpuCalls kX86emu = {"x86emu", Open, Close, GetRegs, SetRegs, Run, Stop, CodeChanged};

}  // namespace

const CpuCalls& X86emuCpu() {
  return kX86emu;
}

}  // namespace platform::child
