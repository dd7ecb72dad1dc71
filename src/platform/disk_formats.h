// The drive parameter block DOS builds for the medium in a removable drive:
// the diskette formats it knows, told apart by size, and the blocks of the
// media of other sizes (odd diskettes, Bernoulli cartridges).
#pragma once

#include <cstdint>

#include "platform/dosfs.h"

namespace platform {

/// The block of a removable medium of `total_bytes` (0: the host's figures,
/// shown as the 1.44 MB diskette most machines have). A standard format
/// matches from its data area up to its nominal capacity; a larger medium
/// is a cartridge with media byte FDh and a large FAT; any other size is an
/// odd diskette (F9h) whose cluster count no standard format has. The drive
/// number is left 0 for the caller to set.
DriveParameters RemovableMediumParameters(uint64_t total_bytes);

}  // namespace platform
