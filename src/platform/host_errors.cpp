#include "platform/host_errors.h"

#include <cerrno>

#include "platform/dos_outcome.h"

namespace platform {
namespace {

constexpr int kNoCritical = -1;

struct HostErrorRow {
  int host_errno;
  HostOp op;  // kAny matches every operation; a specific row wins over kAny
  uint16_t dos_error;
  int critical_code;  // kNoCritical or a CriticalCode
};

// The one table. Rows for a specific operation come before the kAny row of
// the same errno; the first match wins.
constexpr HostErrorRow kHostErrors[] = {
    {ENOENT, HostOp::kLookup, kDosPathNotFound, kNoCritical},
    {ENOENT, HostOp::kMakeDir, kDosPathNotFound, kNoCritical},
    {ENOENT, HostOp::kAny, kDosFileNotFound, kNoCritical},
    {ENOTDIR, HostOp::kAny, kDosPathNotFound, kNoCritical},
    {ENAMETOOLONG, HostOp::kAny, kDosPathNotFound, kNoCritical},
    {ELOOP, HostOp::kAny, kDosPathNotFound, kNoCritical},
    {EACCES, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EPERM, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EEXIST, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {ENOTEMPTY, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EISDIR, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EBUSY, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {ETXTBSY, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EINVAL, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EMFILE, HostOp::kAny, kDosTooManyOpenFiles, kNoCritical},
    {ENFILE, HostOp::kAny, kDosTooManyOpenFiles, kNoCritical},
    {EBADF, HostOp::kAny, kDosInvalidHandle, kNoCritical},
    {EXDEV, HostOp::kAny, kDosNotSameDevice, kNoCritical},
    // A full disk: writing gives the runtime's write error; making a file or
    // directory entry finds no room, which DOS answers with access denied.
    {ENOSPC, HostOp::kWrite, kRtDiskWriteError, kNoCritical},
    {ENOSPC, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EDQUOT, HostOp::kWrite, kRtDiskWriteError, kNoCritical},
    {EDQUOT, HostOp::kAny, kDosAccessDenied, kNoCritical},
    {EFBIG, HostOp::kAny, kRtDiskWriteError, kNoCritical},
    // Conditions a diskette user could repair: the critical-error trap's.
    {EROFS, HostOp::kAny, kDosFailOnInt24, kCritWriteProtect},
    {EIO, HostOp::kRead, kDosFailOnInt24, kCritReadFault},
    {EIO, HostOp::kWrite, kDosFailOnInt24, kCritWriteFault},
    {EIO, HostOp::kAny, kDosFailOnInt24, kCritGeneralFailure},
    {ENXIO, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
    {ENODEV, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
#ifdef ENOMEDIUM
    {ENOMEDIUM, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
#endif
    {ESTALE, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
    {ENOTCONN, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
    {ETIMEDOUT, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
#ifdef EHOSTDOWN
    {EHOSTDOWN, HostOp::kAny, kDosFailOnInt24, kCritNotReady},
#endif
};

// An errno the table does not know is refused like a protected file.
constexpr HostErrorRow kUnknownError = {0, HostOp::kAny, kDosAccessDenied, kNoCritical};

}  // namespace

DosFailure HostErrorToDos(int host_errno, HostOp op) {
  const HostErrorRow* found = &kUnknownError;
  for (const HostErrorRow& row : kHostErrors) {
    if (row.host_errno == host_errno && (row.op == op || row.op == HostOp::kAny)) {
      found = &row;
      break;
    }
  }
  DosFailure failure;
  failure.dos_error = found->dos_error;
  failure.critical = found->critical_code != kNoCritical;
  failure.critical_code = failure.critical ? static_cast<uint8_t>(found->critical_code) : 0;
  return failure;
}

}  // namespace platform
