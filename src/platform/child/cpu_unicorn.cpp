// The child's instructions on the unicorn engine (real mode, UC_MODE_16).
// Unicorn hands every INT and processor exception to one hook instead of
// delivering it; the hook delivers it through the vectors as the processor
// would, and stops the run when the INT is a stub's trap. So no instruction
// of the child is hooked, and translated code runs at full speed.
#include <unicorn/unicorn.h>

#include <atomic>
#include <cstddef>

#include "platform/child/cpu.h"

namespace platform::child {
namespace {

struct UnicornEngine : CpuEngineState {
  uc_engine* uc = nullptr;
  ChildMemory* memory = nullptr;
  uc_hook interrupt_hook = 0;
  uc_hook in_hook = 0;
  uc_hook out_hook = 0;
  // What the hook saw, for Run to report once the engine returns.
  bool event_pending = false;
  CpuEvent event;
  std::atomic<bool> stop_requested{false};
};

constexpr int kRegIds[] = {UC_X86_REG_AX, UC_X86_REG_BX,    UC_X86_REG_CX, UC_X86_REG_DX,
                           UC_X86_REG_SI, UC_X86_REG_DI,    UC_X86_REG_BP, UC_X86_REG_SP,
                           UC_X86_REG_DS, UC_X86_REG_ES,    UC_X86_REG_SS, UC_X86_REG_CS,
                           UC_X86_REG_IP, UC_X86_REG_EFLAGS};
constexpr size_t kRegCount = sizeof kRegIds / sizeof kRegIds[0];

uint16_t* RegSlots(Regs& r, size_t i) {
  uint16_t* slots[kRegCount] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp,
                                &r.sp, &r.ds, &r.es, &r.ss, &r.cs, &r.ip, &r.flags};
  return slots[i];
}

void GetRegs(CpuEngineState* engine, Regs& regs) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  uint64_t values[kRegCount] = {};
  void* pointers[kRegCount];
  for (size_t i = 0; i < kRegCount; ++i) pointers[i] = &values[i];
  uc_reg_read_batch(cpu->uc, const_cast<int*>(kRegIds), pointers, static_cast<int>(kRegCount));
  for (size_t i = 0; i < kRegCount; ++i) *RegSlots(regs, i) = static_cast<uint16_t>(values[i]);
}

void SetRegs(CpuEngineState* engine, const Regs& regs) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  Regs copy = regs;
  uint64_t values[kRegCount] = {};
  void* pointers[kRegCount];
  for (size_t i = 0; i < kRegCount; ++i) {
    values[i] = *RegSlots(copy, i);
    pointers[i] = &values[i];
  }
  // Segments first, so that IP is taken relative to the new CS.
  uc_reg_write_batch(cpu->uc, const_cast<int*>(kRegIds), pointers, static_cast<int>(kRegCount));
}

// Whether the interrupt came from an INT instruction (IP is past it) and
// where that instruction began.
bool SoftwareInterrupt(const ChildMemory& m, const Regs& r, uint32_t intno, uint32_t& at) {
  const uint32_t two = Linear(r.cs, static_cast<uint16_t>(r.ip - 2));
  if (m.Byte(two) == 0xCD && m.Byte(two + 1) == intno) {
    at = two;
    return true;
  }
  const uint32_t one = Linear(r.cs, static_cast<uint16_t>(r.ip - 1));
  if ((intno == 3 && m.Byte(one) == 0xCC) || (intno == 4 && m.Byte(one) == 0xCE)) {
    at = one;
    return true;
  }
  return false;
}

void OnInterrupt(uc_engine* uc, uint32_t intno, void* user_data) {
  auto* cpu = static_cast<UnicornEngine*>(user_data);
  Regs r;
  GetRegs(cpu, r);
  const auto vector = static_cast<uint8_t>(intno);
  uint32_t at = 0;
  if (SoftwareInterrupt(*cpu->memory, r, intno, at)) {
    if (IsStubTrap(at, vector)) {
      cpu->event = {CpuStop::kService, vector};
      cpu->event_pending = true;
      uc_emu_stop(uc);
      return;
    }
    DeliverInterrupt(r, *cpu->memory, vector, r.ip);
  } else if (intno == 0 || intno == 1) {
    // Divide error (IP at the faulting instruction, as a 286 and later
    // push it) and the single-step trap go to their vectors.
    DeliverInterrupt(r, *cpu->memory, vector, r.ip);
  } else {
    cpu->event = {CpuStop::kException, vector};
    cpu->event_pending = true;
    uc_emu_stop(uc);
    return;
  }
  SetRegs(cpu, r);
}

uint32_t OnIn(uc_engine*, uint32_t port, int, void*) {
  return ReadPort(static_cast<uint16_t>(port));
}

void OnOut(uc_engine*, uint32_t, int, uint32_t, void*) {}

CpuEngineState* Open(ChildMemory& memory, std::string& error) {
  auto* cpu = new UnicornEngine;
  cpu->memory = &memory;
  uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &cpu->uc);
  if (err == UC_ERR_OK)
    err = uc_mem_map_ptr(cpu->uc, 0, ChildMemory::kSize, UC_PROT_ALL, memory.bytes.data());
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc, &cpu->interrupt_hook, UC_HOOK_INTR,
                      reinterpret_cast<void*>(&OnInterrupt), cpu, 1, 0);
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc, &cpu->in_hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), cpu, 1,
                      0, UC_X86_INS_IN);
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc, &cpu->out_hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), cpu,
                      1, 0, UC_X86_INS_OUT);
  if (err != UC_ERR_OK) {
    error = std::string("the CPU emulator could not start: ") + uc_strerror(err);
    if (cpu->uc != nullptr) uc_close(cpu->uc);
    delete cpu;
    return nullptr;
  }
  return cpu;
}

void Close(CpuEngineState* engine) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  if (cpu == nullptr) return;
  uc_close(cpu->uc);
  delete cpu;
}

CpuEvent Run(CpuEngineState* engine) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  cpu->event_pending = false;
  if (cpu->stop_requested.exchange(false)) return {CpuStop::kStopped, 0};
  uint64_t cs = 0, ip = 0;
  uc_reg_read(cpu->uc, UC_X86_REG_CS, &cs);
  uc_reg_read(cpu->uc, UC_X86_REG_IP, &ip);
  // No address ends the run: only the hook, an error or a stop does.
  const uc_err err = uc_emu_start(
      cpu->uc, Linear(static_cast<uint16_t>(cs), static_cast<uint16_t>(ip)), 0xFFFFFFFFu, 0, 0);
  if (cpu->event_pending) return cpu->event;
  if (cpu->stop_requested.exchange(false)) return {CpuStop::kStopped, 0};
  switch (err) {
    case UC_ERR_OK:
      return {CpuStop::kHalted, 0};
    case UC_ERR_INSN_INVALID:
      return {CpuStop::kInvalidInstruction, 6};
    default:
      return {CpuStop::kFault, 0};
  }
}

void Stop(CpuEngineState* engine) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  cpu->stop_requested = true;
  uc_emu_stop(cpu->uc);
}

void CodeChanged(CpuEngineState* engine, uint32_t begin, uint32_t end) {
  auto* cpu = static_cast<UnicornEngine*>(engine);
  if (begin < end) uc_ctl_remove_cache(cpu->uc, begin, end);
}

constexpr CpuCalls kUnicorn = {"unicorn", Open, Close, GetRegs, SetRegs, Run, Stop, CodeChanged};

}  // namespace

const CpuCalls& UnicornCpu() {
  return kUnicorn;
}

}  // namespace platform::child
