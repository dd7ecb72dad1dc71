#include "install/decode_ahead.h"

#include <algorithm>
#include <array>

#include "platform/worker.h"

namespace install {
namespace {

// The files queued for decoding ahead, a ring of slots. The caller fills a
// slot and then publishes it by moving `tail`; the helper decodes the slots
// in order (those the caller has not claimed) and moves `decoded` past each;
// the caller takes them in order from `head`.
struct AheadQueue {
  std::array<DecodedAhead, kAheadSlots> slots;
  size_t head = 0;                  // the caller's: oldest slot not let go
  std::atomic<size_t> tail{0};      // slots published
  std::atomic<size_t> decoded{0};   // the helper's: next slot to look at
  bool taken = false;               // the head slot is being replayed
  std::atomic<bool> cancel{false};  // the helper stops after the slot in hand
};

// Never destroyed: the helper may still be decoding into it while the
// process exits after a quit.
AheadQueue* const Ahead = new AheadQueue;

DecodedAhead& SlotAt(size_t index) {
  return Ahead->slots[index % kAheadSlots];
}

// The helper's job: every published slot, in order, until there are none;
// a slot the extraction claimed is passed over.
void DecodeQueued(void*) {
  for (;;) {
    const size_t index = Ahead->decoded.load(std::memory_order_relaxed);
    if (index >= Ahead->tail.load(std::memory_order_acquire)) return;
    DecodedAhead& ahead = SlotAt(index);
    int queued = DecodedAhead::kQueued;
    if (ahead.state.compare_exchange_strong(queued, DecodedAhead::kDecoding,
                                            std::memory_order_acq_rel)) {
      if (Ahead->cancel.load(std::memory_order_acquire)) {
        ahead.complete = false;
      } else {
        DecodeAheadNow(ahead);
      }
      ahead.state.store(DecodedAhead::kDone, std::memory_order_release);
    }
    // From here on the slot is the caller's again.
    Ahead->decoded.store(index + 1, std::memory_order_release);
  }
}

// Makes sure the helper works through what is published. A job that has
// ended may have looked at `tail` before the last slot came: it is started
// again. False when there is no helper thread.
bool KeepHelperGoing() {
  platform::Worker& worker = platform::DecodeWorker();
  if (platform::WorkRunning(worker)) return true;
  return platform::StartWork(worker, DecodeQueued, nullptr);
}

// The slot for the extraction to use: decoded by the helper (waited for
// while it decodes), or claimed, when the helper has not begun it, so that
// the extraction decodes it itself. True when the helper decoded it.
bool DecodedByHelper(DecodedAhead& ahead) {
  int queued = DecodedAhead::kQueued;
  if (ahead.state.compare_exchange_strong(queued, DecodedAhead::kClaimed,
                                          std::memory_order_acq_rel))
    return false;
  for (;;) {
    const int state = ahead.state.load(std::memory_order_acquire);
    if (state == DecodedAhead::kDone) return true;
    if (state != DecodedAhead::kDecoding) return false;  // claimed before
    platform::PauseWhileWorking();
  }
}

}  // namespace

void DecodeAheadNow(DecodedAhead& ahead) {
  ahead.output.clear();
  ahead.steps.clear();
  ahead.complete = false;
  uint8_t* work = ahead.work.data();
  if (ahead.type == PackingType::Dictionary) InitDictionaryDecoder(work);
  if (ahead.type == PackingType::Window) InitWindowDecoder(work);
  const size_t stored_size = ahead.stored.size();
  size_t read = 0;
  bool ended = stored_size == 0;
  // The same slices and pieces as the extraction's loop: slices of at most
  // one slice size, room for one slice a call, empty last slices while the
  // stream still gives output after its last stored byte.
  while (!ended) {
    const size_t length = std::min(kSliceSize, stored_size - read);
    const uint8_t* in = ahead.stored.data() + read;
    read += length;
    const bool last_slice = read == stored_size;
    size_t offset = 0;
    do {
      if (ahead.output.size() > kMaxDecodedAhead) return;
      const size_t at = ahead.output.size();
      ahead.output.resize(at + kSliceSize);
      size_t in_count = length - offset;
      size_t piece_length = kSliceSize;
      const bool done = ahead.type == PackingType::Dictionary
                            ? DecodeDictionary(in + offset, in_count, ahead.output.data() + at,
                                               piece_length, work, last_slice)
                            : DecodeWindow(in + offset, in_count, ahead.output.data() + at,
                                           piece_length, work, last_slice);
      ahead.output.resize(at + piece_length);
      ahead.steps.push_back(
          {static_cast<uint32_t>(in_count), static_cast<uint32_t>(piece_length), done});
      offset += in_count;
      ended = done || (last_slice && in_count == 0 && piece_length == 0);
    } while (offset < length && !ended);
  }
  ahead.complete = true;
}

// A slot is free again once the caller has let go of it and the helper has
// passed it.
bool AheadHasRoom() {
  if (!platform::WorkerAvailable(platform::DecodeWorker())) return false;
  const size_t oldest = std::min(Ahead->head, Ahead->decoded.load(std::memory_order_acquire));
  return Ahead->tail.load(std::memory_order_relaxed) - oldest < kAheadSlots;
}

void QueueDecodingAhead(const AheadKey& key, PackingType type, const uint8_t* stored,
                        size_t stored_size, uint64_t unpacked_size) {
  if (!AheadHasRoom()) return;
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  DecodedAhead& ahead = SlotAt(tail);
  ahead.key = key;
  ahead.type = type;
  ahead.stored.assign(stored, stored + stored_size);
  ahead.work.resize(kExtractionWorkAreaSize);
  ahead.output.reserve(
      std::min<uint64_t>(unpacked_size + kSliceSize, kMaxDecodedAhead + kSliceSize));
  ahead.state.store(DecodedAhead::kQueued, std::memory_order_relaxed);
  Ahead->tail.store(tail + 1, std::memory_order_release);
  KeepHelperGoing();
}

const DecodedAhead* TakeDecodedAhead(const AheadKey& key) {
  ReleaseDecodedAhead();
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  // Files queued before this one were skipped, or are of an archive given up.
  while (Ahead->head < tail && SlotAt(Ahead->head).key.file < key.file) {
    DecodedByHelper(SlotAt(Ahead->head));
    ++Ahead->head;
  }
  if (Ahead->head == tail || SlotAt(Ahead->head).key.file != key.file) return nullptr;
  DecodedAhead& ahead = SlotAt(Ahead->head);
  if (!DecodedByHelper(ahead) || !(ahead.key == key) || !ahead.complete) {
    ++Ahead->head;
    return nullptr;
  }
  Ahead->taken = true;
  return &ahead;
}

void ReleaseDecodedAhead() {
  if (!Ahead->taken) return;
  Ahead->taken = false;
  ++Ahead->head;
}

void ForgetDecodedAhead() {
  Ahead->cancel.store(true, std::memory_order_release);
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  for (; Ahead->head < tail; ++Ahead->head) DecodedByHelper(SlotAt(Ahead->head));
  platform::WaitWork(platform::DecodeWorker());
  Ahead->decoded.store(tail, std::memory_order_relaxed);
  Ahead->cancel.store(false, std::memory_order_relaxed);
  Ahead->taken = false;
}

}  // namespace install
