// What the child's DOS and BIOS services see of the child: its registers as
// the interrupt left them, its memory (the first megabyte and the high memory
// area, owned by the machine, not by the CPU emulator) and the DOS process
// it belongs to. A service reads and changes these; the CPU picks them up
// when it goes on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::child {

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kInterruptFlag = 0x0200;

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0, flags = 0x0202;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }

  /// DOS's way of answering: carry clear and AX as given, or carry set and
  /// AX the DOS error code.
  void Succeed() {
    flags = static_cast<uint16_t>(flags & ~kCarryFlag);
    failed = false;
  }
  void Fail(uint16_t dos_error) {
    flags |= kCarryFlag;
    ax = dos_error;
    failed = true;
  }
  /// Set by Fail: the call's own failure, told apart from a carry the
  /// caller left on a call that does not answer by the carry. No register.
  bool failed = false;
};

constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

/// The first megabyte and the high memory area. Addresses past the end wrap
/// as on an 8086 with the A20 line off only where the CPU says so; the
/// accessors here clamp, so no service can read or write outside.
struct ChildMemory {
  static constexpr uint32_t kSize = 0x110000;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize);

  uint8_t* At(uint32_t linear) { return bytes.data() + (linear % kSize); }
  uint8_t Byte(uint32_t linear) const { return bytes[linear % kSize]; }
  uint16_t Word(uint32_t linear) const {
    return static_cast<uint16_t>(Byte(linear) | (Byte(linear + 1) << 8));
  }
  void SetByte(uint32_t linear, uint8_t v) { bytes[linear % kSize] = v; }
  void SetWord(uint32_t linear, uint16_t v) {
    SetByte(linear, static_cast<uint8_t>(v));
    SetByte(linear + 1, static_cast<uint8_t>(v >> 8));
  }
  /// A zero-ended string at segment:offset, at most `limit` bytes.
  std::string AsciiZ(uint16_t segment, uint16_t offset, size_t limit = 128) const;
  /// A "$"-ended string (function 09h), at most `limit` bytes.
  std::string DollarString(uint16_t segment, uint16_t offset, size_t limit = 65535) const;
  void Read(uint32_t linear, void* out, size_t count) const;
  /// Also notes the range, so that the CPU drops code it translated from
  /// bytes a service wrote (a program reading its overlay with 3Fh).
  void Write(uint32_t linear, const void* data, size_t count);
  uint32_t written_begin = kSize;
  uint32_t written_end = 0;
};

/// What the machine knows of one DOS process (a child, or a child's child).
struct ChildProcess {
  uint16_t psp = 0;  // segment of its program segment prefix
  uint16_t parent_psp = 0;
  uint32_t dta = 0;  // linear address of its disk transfer area
  /// Its job file table: a child handle (0..19) maps to a machine handle of
  /// platform/dosfs.h (5 and up), or to one of the devices below, or -1 when
  /// closed. 0..2 are CON, 3 AUX, 4 PRN at the start.
  std::array<int, 20> handles{};
  uint8_t return_code = 0;  // what its own last child ended with (4Dh)
  uint8_t end_kind = 0;     // and how (high byte of 4Dh)
  uint16_t last_error = 0;  // the DOS error its last failed call gave (59h)
};

/// Device handles in a job file table (below every machine handle).
enum DeviceHandle : int {
  kHandleClosed = -1,
  kHandleCon = 0,
  kHandleAux = 1,
  kHandlePrn = 2,
  kHandleNul = 3,
};

}  // namespace platform::child
