/*
 * Turns the byte size of a removable medium into a DOS parameter block. The size is first looked
 * up in a table of standard diskettes; when no row fits, anything above the largest diskette is
 * computed as a cartridge and the rest as an odd diskette. The code keeps no state, and the drive
 * number is not set here.
 */
#include "platform/disk_formats.h"

#include <algorithm>

namespace platform {
namespace {

/// A standard diskette format: its nominal capacity, the data area DOS
/// reports for it, and its parameter block values.
struct FloppyFormat {
  uint64_t nominal_bytes;
  uint64_t data_bytes;
  uint8_t media;
  uint16_t sectors_per_fat;
  // Clusters are numbered from 2, so this is the cluster count plus one: 362496 data bytes in
  // 1024-byte clusters make 354, hence 355.
  uint16_t highest_cluster;
  uint16_t sectors_per_cluster;
};

constexpr FloppyFormat kFloppyFormats[] = {
    {163840, 160256, 0xFE, 1, 314, 1},     // 160 KB
    {184320, 179712, 0xFC, 2, 352, 1},     // 180 KB
    {327680, 322560, 0xFF, 1, 316, 2},     // 320 KB
    {368640, 362496, 0xFD, 2, 355, 2},     // 360 KB
    {737280, 730112, 0xF9, 3, 714, 2},     // 720 KB
    {1228800, 1213952, 0xF9, 7, 2372, 1},  // 1.2 MB
    {1474560, 1457664, 0xF0, 9, 2848, 1},  // 1.44 MB
    {2949120, 2931712, 0xF0, 9, 2864, 2},  // 2.88 MB
};
// Tied to the row order of the table: inserting a row above it moves the index.
constexpr const FloppyFormat& k144MbFormat = kFloppyFormats[6];
constexpr uint64_t kLargestDiskette = 2949120;
constexpr uint64_t kCartridgeClusterBytes = 2048;
constexpr uint64_t kMostFat16Clusters = 65524;

const FloppyFormat* StandardFormatOf(uint64_t total_bytes) {
  if (total_bytes == 0) return &k144MbFormat;
  for (const FloppyFormat& format : kFloppyFormats) {
    // The size ranges of the rows do not overlap, so at most one can match.
    if (total_bytes >= format.data_bytes && total_bytes <= format.nominal_bytes) return &format;
  }
  return nullptr;
}

DriveParameters CartridgeParameters(uint64_t total_bytes) {
  const uint64_t clusters =
      std::min<uint64_t>(total_bytes / kCartridgeClusterBytes, kMostFat16Clusters);
  DriveParameters parameters;
  parameters.media_descriptor = 0xFD;
  // Two bytes per FAT entry plus two reserved entries, rounded up to whole sectors: 20971520 bytes
  // give 10240 clusters, 20484 FAT bytes and 41 sectors.
  parameters.sectors_per_fat = static_cast<uint16_t>(((clusters + 2) * 2 + 511) / 512);
  parameters.highest_cluster = static_cast<uint16_t>(clusters + 1);
  parameters.sectors_per_cluster = static_cast<uint16_t>(kCartridgeClusterBytes / 512);
  return parameters;
}

DriveParameters OddDisketteParameters(uint64_t total_bytes) {
  DriveParameters parameters;
  parameters.media_descriptor = 0xF9;
  parameters.sectors_per_fat = 3;
  parameters.sectors_per_cluster = 1;
  // A size of 728064 bytes gives 1423, which the loop moves on to 1424.
  auto highest = static_cast<uint16_t>(total_bytes / 512 + 1);
  // An odd diskette must not pass for one of the formats told apart by size.
  while (highest == 355 || highest == 714 || highest == 1423 || highest == 2372) ++highest;
  parameters.highest_cluster = highest;
  return parameters;
}

}  // namespace

DriveParameters RemovableMediumParameters(uint64_t total_bytes) {
  const FloppyFormat* format = StandardFormatOf(total_bytes);
  if (format == nullptr) {
    return total_bytes > kLargestDiskette ? CartridgeParameters(total_bytes)
                                          : OddDisketteParameters(total_bytes);
  }
  DriveParameters parameters;
  parameters.media_descriptor = format->media;
  parameters.sectors_per_fat = format->sectors_per_fat;
  parameters.highest_cluster = format->highest_cluster;
  parameters.sectors_per_cluster = format->sectors_per_cluster;
  return parameters;
}

}  // namespace platform
