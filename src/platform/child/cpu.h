// The seam between the child's machine and the CPU emulator library that
// executes its instructions. The machine owns the memory (the library works
// on ChildMemory's bytes in place), the interrupt vectors and every service;
// an engine only runs instructions until the child reaches a service stub,
// does something it cannot go on from, or is asked to stop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/child/cpu_state.h"

namespace platform::child {

/// The BIOS segment: each interrupt vector's default points to a stub there,
/// "INT n; RETF 2". Reaching the INT of a stub is the trap that hands the
/// call to the machine's service for vector n; the RETF 2 returns to the
/// caller with the flags the service left.
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kStubOffset = 0x1000;
constexpr uint16_t kStubSize = 8;
constexpr uint32_t kStubsBegin = Linear(kBiosSegment, kStubOffset);
constexpr uint32_t kStubsEnd = kStubsBegin + 256 * kStubSize;
/// One more stub past the 256 vectors: the return address of a call the
/// machine makes into the child's own handler (INT 23h, INT 24h).
constexpr uint16_t kReturnStubOffset = kStubOffset + 256 * kStubSize;
constexpr uint8_t kReturnTrapVector = 0xFF;
/// A RETF past it: the routine far pointers of ours name, as the case map
/// of the country information (INT 21h 38h).
constexpr uint16_t kFarReturnOffset = kReturnStubOffset + 2;

constexpr uint16_t StubOffset(uint8_t vector) {
  return static_cast<uint16_t>(kStubOffset + vector * kStubSize);
}

/// Whether the INT instruction that begins at `linear` is a stub's trap, and
/// which vector it stands for.
inline bool IsStubTrap(uint32_t linear, uint8_t vector) {
  if (linear == Linear(kBiosSegment, kReturnStubOffset)) return vector == kReturnTrapVector;
  return linear >= kStubsBegin && linear < kStubsEnd && (linear - kStubsBegin) % kStubSize == 0 &&
         (linear - kStubsBegin) / kStubSize == vector;
}

enum class CpuStop : uint8_t {
  kService,             // a stub's trap: `vector` is the service asked for
  kInvalidInstruction,  // an opcode the processor does not know
  kException,           // a processor exception the child cannot go on from
  kHalted,              // HLT
  kStopped,             // Stop was called, or the engine's time slice ran out
  kFault,               // the engine failed (an access outside memory, ...)
};

struct CpuEvent {
  CpuStop stop = CpuStop::kService;
  uint8_t vector = 0;
};

/// Each engine keeps its own state in a struct built on this one.
struct CpuEngineState {};

/// One engine: a constant table of calls.
struct CpuCalls {
  const char* name;
  /// Makes an engine working on `memory` in place; nullptr with a message.
  CpuEngineState* (*open)(ChildMemory& memory, std::string& error);
  void (*close)(CpuEngineState* cpu);
  void (*get_regs)(CpuEngineState* cpu, Regs& regs);
  void (*set_regs)(CpuEngineState* cpu, const Regs& regs);
  /// Runs from the registers' CS:IP until the next event.
  CpuEvent (*run)(CpuEngineState* cpu);
  /// Asks a running engine to stop soon; may be called from another thread.
  void (*stop)(CpuEngineState* cpu);
  /// Memory in [begin, end) was changed by the machine, not by the child's
  /// instructions: code the engine translated from it is stale.
  void (*code_changed)(CpuEngineState* cpu, uint32_t begin, uint32_t end);
};

const CpuCalls& UnicornCpu();
const CpuCalls& X86emuCpu();

/// What IN gives the child from a port; OUT is ignored. The CGA and
/// Hercules status ports change on every read, as a waiting program expects.
uint8_t ReadPort(uint16_t port);

/// Delivers interrupt `vector` as the processor does in real mode: FLAGS,
/// CS and `return_ip` pushed, IF and TF cleared, CS:IP from the vector.
void DeliverInterrupt(Regs& regs, ChildMemory& memory, uint8_t vector, uint16_t return_ip);

}  // namespace platform::child
