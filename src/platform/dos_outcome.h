// The outcome of one DOS service call as the installer's runtime sees it: the
// I/O result and what the critical-error trap recorded during the call.
#pragma once

#include <cstdint>

namespace platform {

/// DOS critical-error codes as DOS passes them to the trap (DI low byte).
enum CriticalCode : uint8_t {
  kCritWriteProtect = 0,
  kCritUnknownUnit = 1,
  kCritNotReady = 2,
  kCritUnknownCommand = 3,
  kCritDataError = 4,
  kCritBadRequest = 5,
  kCritSeekError = 6,
  kCritUnknownMedia = 7,
  kCritSectorNotFound = 8,
  kCritOutOfPaper = 9,
  kCritWriteFault = 10,
  kCritReadFault = 11,
  kCritGeneralFailure = 12,
};

/// DOS error codes used as I/O results.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidDrive = 15,
  kDosRemoveCurrentDir = 16,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosFailOnInt24 = 83,     // a device error that the trap answered with "fail"
  kRtDiskReadError = 100,   // runtime: read past end / short read
  kRtDiskWriteError = 101,  // runtime: disk full on write
  kRtFileNotAssigned = 102,
  kRtFileNotOpen = 103,
};

struct CriticalRecord {
  bool occurred = false;
  uint8_t code = 0;   // CriticalCode
  uint8_t drive = 0;  // 0 = A
};

struct DosOutcome {
  uint16_t io_result = 0;
  CriticalRecord critical;
};

}  // namespace platform
