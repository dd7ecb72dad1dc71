// The host side of a write that goes on beside the caller: one thread that
// carries out one write job at a time, so that the installer decodes the next
// block while the kernel copies the last one into the file. The job touches
// nothing but its open file and its bytes; everything a DOS call sees
// (position, size, free space, the outcome) is settled by the caller when the
// job is done.
#pragma once

#include <cstdint>

#include "platform/drive_backend.h"

namespace platform {

struct HostWrite {
  DriveFile* file = nullptr;
  const char* data = nullptr;
  uint64_t length = 0;
  uint64_t offset = 0;
  // The result: bytes written, and the errno that stopped the write (0).
  uint64_t done = 0;
  int error = 0;
};

/// The write itself: all of it, or up to where the host refuses.
void RunHostWrite(HostWrite& job);

/// Hands a job to the writer thread. False when there is no thread (it
/// could not be started): the caller then runs the job itself.
bool StartHostWrite(const HostWrite& job);

/// Waits for the job last started and returns it with its result.
HostWrite WaitHostWrite();

}  // namespace platform
