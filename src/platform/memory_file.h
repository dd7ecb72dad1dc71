// A file of the machine itself that lives in memory, not on a host: what the
// machine shows at a DOS path for a service it provides (the command
// processor's file). It can only be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drive_backend.h"

namespace platform {

/// A read-only file holding `content`, stamped `mtime` (host seconds).
std::unique_ptr<DriveFile> MakeMemoryFile(std::string content, int64_t mtime);

}  // namespace platform
