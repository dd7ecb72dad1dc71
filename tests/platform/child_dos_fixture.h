// A child process without a CPU for the tests of the child's DOS services:
// its registers, memory and process record, on a machine whose drives map
// scratch host directories (DriveFixture) and whose screen and keyboard are
// fresh. A call is made by filling registers and handing them to
// AnswerDosCall, as the core does at an INT 21h.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/child/services.h"
#include "platform/drive_fixture.h"
#include "platform/screen_support.h"

namespace platform_test {

using platform::child::ChildMemory;
using platform::child::ChildProcess;
using platform::child::Regs;

class ChildDosFixture : public DriveFixture {
 protected:
  static constexpr uint16_t kPsp = 0x1000;
  static constexpr uint16_t kData = 0x2000;  // DS and ES of every call

  void SetUp() override {
    DriveFixture::SetUp();
    platform::testing::ResetScreenPlatform();
    platform::child::ResetDosServices();
    process.psp = kPsp;
    process.dta = platform::child::Linear(kPsp, 0x80);
    platform::child::OpenStandardHandles(process);
  }

  void TearDown() override {
    platform::child::CloseProcessHandles(process);
    platform::child::ResetDosServices();
    platform::testing::ResetScreenPlatform();
    DriveFixture::TearDown();
  }

  /// Puts a zero-ended string into the data segment; its offset.
  uint16_t Text(const std::string& text) {
    const uint16_t at = next_text_;
    memory.Write(platform::child::Linear(kData, at), text.c_str(), text.size() + 1);
    next_text_ = static_cast<uint16_t>(next_text_ + text.size() + 1);
    return at;
  }

  /// Bytes of the data segment at `offset`.
  std::string Bytes(uint16_t offset, size_t count) const {
    std::string bytes(count, '\0');
    memory.Read(platform::child::Linear(kData, offset), bytes.data(), count);
    return bytes;
  }

  void PutBytes(uint16_t offset, const std::string& bytes) {
    memory.Write(platform::child::Linear(kData, offset), bytes.data(), bytes.size());
  }

  /// One INT 21h call with DS = ES = the data segment.
  Regs Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0,
           uint16_t di = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    r.di = di;
    r.ds = r.es = kData;
    EXPECT_TRUE(platform::child::AnswerDosCall(r, memory, process))
        << "AX=" << std::hex << ax << " not answered";
    // Nothing of the child's call is left for the installer's next check.
    const platform::DosOutcome left = platform::PeekDosOutcome();
    EXPECT_EQ(left.io_result, 0) << "AX=" << std::hex << ax;
    EXPECT_FALSE(left.critical.occurred) << "AX=" << std::hex << ax;
    return r;
  }

  /// The name a search left in the DTA.
  std::string DtaName() const {
    const uint32_t at = process.dta + 0x1E;
    return memory.AsciiZ(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 0x0F));
  }

  static bool Carry(const Regs& r) { return (r.flags & platform::child::kCarryFlag) != 0; }

  /// Opens (3Dh) or creates (3Ch) a file; the child's handle.
  uint16_t OpenOk(const std::string& path, uint8_t mode = 2) {
    Regs r = Dos(static_cast<uint16_t>(0x3D00 | mode), 0, 0, Text(path));
    EXPECT_FALSE(Carry(r)) << path << " error " << r.ax;
    return r.ax;
  }
  uint16_t CreateOk(const std::string& path, uint16_t attributes = 0) {
    Regs r = Dos(0x3C00, 0, attributes, Text(path));
    EXPECT_FALSE(Carry(r)) << path << " error " << r.ax;
    return r.ax;
  }
  void WriteOk(uint16_t handle, const std::string& bytes) {
    const uint16_t at = Text(bytes);
    Regs r = Dos(0x4000, handle, static_cast<uint16_t>(bytes.size()), at);
    ASSERT_FALSE(Carry(r)) << "error " << r.ax;
    ASSERT_EQ(r.ax, bytes.size());
  }
  std::string ReadOk(uint16_t handle, uint16_t count) {
    const uint16_t at = 0xC000;
    Regs r = Dos(0x3F00, handle, count, at);
    EXPECT_FALSE(Carry(r)) << "error " << r.ax;
    return Carry(r) ? std::string() : Bytes(at, r.ax);
  }
  void CloseOk(uint16_t handle) { EXPECT_FALSE(Carry(Dos(0x3E00, handle))); }

  ChildMemory memory;
  ChildProcess process;

 private:
  uint16_t next_text_ = 0x100;
};

}  // namespace platform_test
