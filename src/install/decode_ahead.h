// Decoding the coming files of a fetch on a helper thread, while the
// extraction decodes or writes and puts in place the files before them. The
// extraction then replays what was decoded, step by step, in the same slices
// and pieces as it would have decoded them: every DOS call, key check and
// screen update comes at the same place as without it.
//
// Only a packed file whose stored bytes are all in the input buffer is
// decoded ahead, from a copy of them: no DOS call is made for it, and the
// input buffer may change afterwards without harm.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/decode.h"
#include "format/slice_decoder.h"

namespace install {

/// Which file of which open archive, at which position.
struct AheadKey {
  size_t file = 0;  // index in the catalogue
  uint64_t archive_generation = 0;
  int64_t position = 0;
  bool operator==(const AheadKey&) const = default;
};

/// A file decoded ahead.
struct DecodedAhead {
  AheadKey key;
  format::PackingType type = format::PackingType::Stored;
  std::vector<uint8_t> stored;
  std::vector<uint8_t> work;
  std::vector<uint8_t> output;
  std::vector<format::SliceStep> steps;  // the steps of the extraction's slice loop, as made ahead
  uint64_t room = 0;                     // the catalogue's unpacked size of the file
  bool complete = false;                 // the stream ended and fits its record
  /// kQueued, then kDecoding and kDone on the helper, or kClaimed when the
  /// extraction reached the file first and decodes it itself.
  std::atomic<int> state{0};
  static constexpr int kQueued = 0, kDecoding = 1, kDone = 2, kClaimed = 3;
};

/// Output allowed for a file decoded ahead: larger files are decoded in turn.
constexpr uint64_t kMaxDecodedAhead = 8u << 20;
/// Output all the files queued at a time may hold.
constexpr uint64_t kAheadBudget = 16u << 20;
/// Files decoded ahead at most at a time.
constexpr size_t kAheadSlots = 64;

/// Whether there are helper threads to decode ahead.
bool DecodingAheadPossible();

/// Whether a file of `unpacked_size` bytes can be queued for decoding ahead.
bool AheadHasRoom(uint64_t unpacked_size);

/// Queues a file's stored bytes (copied) for decoding ahead; false when
/// there is no room for it.
bool QueueDecodingAhead(const AheadKey& key, format::PackingType type, const uint8_t* stored,
                        size_t stored_size, uint64_t unpacked_size);

/// The file decoded ahead for `key` (waits while the helper decodes it), or
/// null when it was not queued, did not end within its room, or the helper
/// had not started on it yet: then it is the extraction's to decode, so the
/// two share the work. Files queued before it are let go. The result stays
/// valid until ReleaseDecodedAhead.
const DecodedAhead* TakeDecodedAhead(const AheadKey& key);
void ReleaseDecodedAhead();

/// Waits for the helper and forgets every file queued.
void ForgetDecodedAhead();

/// The slice loop of the extraction on stored bytes held in memory, each
/// step recorded.
void DecodeAheadNow(DecodedAhead& ahead);

}  // namespace install
