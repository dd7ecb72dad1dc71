// Host errors become DOS errors here and nowhere else: one table turns an
// errno, seen in one kind of host operation, into the DOS error code and, for
// conditions DOS reports through the critical-error trap, the critical code.
#pragma once

#include <cstdint>

namespace platform {

/// What the host was doing when it failed; a few errors mean different
/// things to DOS depending on it (ENOSPC creating a file is a full directory,
/// writing one a full disk).
enum class HostOp : uint8_t {
  kAny,
  kLookup,  // walking a path
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kRemove,
  kRename,
  kMakeDir,
  kAttributes,
};

struct DosFailure {
  uint16_t dos_error = 0;  // the I/O result (83 when critical)
  bool critical = false;
  uint8_t critical_code = 0;  // CriticalCode when critical
};

/// The DOS view of a host errno in operation `op`.
DosFailure HostErrorToDos(int host_errno, HostOp op);

}  // namespace platform
