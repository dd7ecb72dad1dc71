#include "install/decode_ahead.h"

#include <algorithm>
#include <array>

#include "platform/worker.h"

namespace install {
namespace {

// The files queued for decoding ahead, a ring of slots. The caller fills a
// slot and then publishes it by moving `tail`; each helper takes the next
// slot from `decoded` and decodes it unless the extraction claimed it; the
// caller takes the slots in order from `head`. A slot's state word decides
// who decodes it, so a helper that took a slot late (even one filled again
// since) can do no harm: it decodes only a slot it moved from queued.
struct AheadQueue {
  std::array<DecodedAhead, kAheadSlots> slots;
  size_t head = 0;                  // the caller's: oldest slot not let go
  std::atomic<size_t> tail{0};      // slots published
  std::atomic<size_t> decoded{0};   // the next slot a helper takes up
  uint64_t queued_bytes = 0;        // the caller's: output the slots from head may hold
  bool taken = false;               // the head slot is being replayed
  std::atomic<bool> cancel{false};  // the helpers stop after the slot in hand
};

// Never destroyed: a helper may still be decoding into it while the
// process exits after a quit.
AheadQueue* const Ahead = new AheadQueue;

// Buffers larger than this are given back when their slot is let go, so
// that one large file does not keep its memory for the rest of the fetch.
constexpr size_t kKeptCapacity = 256 * 1024;

DecodedAhead& SlotAt(size_t index) {
  return Ahead->slots[index % kAheadSlots];
}

// Decodes a slot if it is still queued; false when someone else has it.
bool DecodeIfQueued(DecodedAhead& ahead) {
  int queued = DecodedAhead::kQueued;
  if (!ahead.state.compare_exchange_strong(queued, DecodedAhead::kDecoding,
                                           std::memory_order_acq_rel))
    return false;
  if (Ahead->cancel.load(std::memory_order_acquire)) {
    ahead.complete = false;
  } else {
    DecodeAheadNow(ahead);
  }
  ahead.state.store(DecodedAhead::kDone, std::memory_order_release);
  return true;
}

// A helper's job: the published slots, one after the other, until there
// are none.
void DecodeQueued(void*) {
  for (;;) {
    size_t index = Ahead->decoded.load(std::memory_order_acquire);
    if (index >= Ahead->tail.load(std::memory_order_acquire)) return;
    if (!Ahead->decoded.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel))
      continue;
    DecodeIfQueued(SlotAt(index));
  }
}

// Makes sure the helpers work through what is published. A job that has
// ended may have looked at `tail` before the last slot came: it is started
// again.
void KeepHelpersGoing() {
  for (int number = 0; number < platform::DecodeWorkerCount(); ++number) {
    platform::Worker& worker = platform::DecodeWorker(number);
    if (!platform::WorkRunning(worker)) platform::StartWork(worker, DecodeQueued, nullptr);
  }
}

// While a helper decodes the slot the extraction waits for, the extraction
// decodes a later slot no helper has begun: the wait turns into work the
// helpers are spared. False when there is none.
bool DecodeALaterSlot(size_t waited_for) {
  if (Ahead->cancel.load(std::memory_order_acquire)) return false;
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  for (size_t later = waited_for + 1; later < tail; ++later) {
    DecodedAhead& slot = SlotAt(later);
    if (slot.state.load(std::memory_order_relaxed) == DecodedAhead::kQueued && DecodeIfQueued(slot))
      return true;
  }
  return false;
}

// The slot for the extraction to use: decoded ahead (waited for while it is
// decoded), or claimed, when no helper has begun it, so that the extraction
// decodes it itself. True when it was decoded ahead.
bool DecodedByHelper(size_t index, bool help_meanwhile) {
  DecodedAhead& ahead = SlotAt(index);
  int queued = DecodedAhead::kQueued;
  if (ahead.state.compare_exchange_strong(queued, DecodedAhead::kClaimed,
                                          std::memory_order_acq_rel))
    return false;
  for (;;) {
    const int state = ahead.state.load(std::memory_order_acquire);
    if (state == DecodedAhead::kDone) return true;
    if (state != DecodedAhead::kDecoding) return false;  // claimed before
    if (!help_meanwhile || !DecodeALaterSlot(index)) platform::PauseWhileWorking();
  }
}

void GiveBackLarge(std::vector<uint8_t>& buffer) {
  if (buffer.capacity() > kKeptCapacity) std::vector<uint8_t>().swap(buffer);
}

// The head slot is done with; its output counts no more against the budget.
void LetGoOfHead() {
  DecodedAhead& ahead = SlotAt(Ahead->head);
  Ahead->queued_bytes -= ahead.room;
  GiveBackLarge(ahead.output);
  GiveBackLarge(ahead.stored);
  ++Ahead->head;
}

}  // namespace

void DecodeAheadNow(DecodedAhead& ahead) {
  ahead.output.clear();
  ahead.steps.clear();
  format::SliceDecoder decoder;
  format::StartSliceDecoder(decoder, ahead.type, ahead.work.data(), ahead.stored.size(),
                            ahead.room);
  const size_t stored_size = ahead.stored.size();
  size_t read = 0;
  bool ended = decoder.end != format::StreamEnd::kNotYet;
  // The same slices and pieces as the extraction's loop: slices of at most
  // one slice size, room for one slice a step, empty last slices while the
  // stream still gives output after its last stored byte.
  while (!ended) {
    const size_t length = std::min(format::kSliceSize, stored_size - read);
    const uint8_t* in = ahead.stored.data() + read;
    read += length;
    size_t offset = 0;
    do {
      const size_t at = ahead.output.size();
      ahead.output.resize(at + format::kSliceSize);
      const format::SliceStep step = format::DecodeSlice(
          decoder, in + offset, length - offset, ahead.output.data() + at, format::kSliceSize);
      ahead.output.resize(at + step.produced);
      ahead.steps.push_back(step);
      offset += step.consumed;
      ended = step.ended;
    } while (offset < length && !ended);
  }
  // A stream that does not fit its record is left to the extraction, which
  // meets the error itself.
  ahead.complete = decoder.end == format::StreamEnd::kWhole;
}

bool DecodingAheadPossible() {
  return platform::WorkerAvailable(platform::DecodeWorker(0));
}

bool AheadHasRoom(uint64_t unpacked_size) {
  if (!DecodingAheadPossible() || unpacked_size > kMaxDecodedAhead) return false;
  // A slot is free again once the caller has let go of it and the helpers
  // have passed it.
  const size_t oldest = std::min(Ahead->head, Ahead->decoded.load(std::memory_order_acquire));
  if (Ahead->tail.load(std::memory_order_relaxed) - oldest >= kAheadSlots) return false;
  return Ahead->queued_bytes + unpacked_size <= kAheadBudget;
}

bool QueueDecodingAhead(const AheadKey& key, format::PackingType type, const uint8_t* stored,
                        size_t stored_size, uint64_t unpacked_size) {
  if (!AheadHasRoom(unpacked_size)) return false;
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  DecodedAhead& ahead = SlotAt(tail);
  ahead.key = key;
  ahead.type = type;
  ahead.stored.assign(stored, stored + stored_size);
  ahead.work.resize(format::kExtractionWorkAreaSize);
  // The decoding stops where the output passes the catalogue's size.
  ahead.room = unpacked_size;
  ahead.output.reserve(unpacked_size + format::kSliceSize);
  Ahead->queued_bytes += unpacked_size;
  ahead.state.store(DecodedAhead::kQueued, std::memory_order_release);
  Ahead->tail.store(tail + 1, std::memory_order_release);
  KeepHelpersGoing();
  return true;
}

const DecodedAhead* TakeDecodedAhead(const AheadKey& key) {
  ReleaseDecodedAhead();
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  // Files queued before this one were skipped, or are of an archive given up.
  while (Ahead->head < tail && SlotAt(Ahead->head).key.file < key.file) {
    DecodedByHelper(Ahead->head, false);
    LetGoOfHead();
  }
  if (Ahead->head == tail || SlotAt(Ahead->head).key.file != key.file) return nullptr;
  DecodedAhead& ahead = SlotAt(Ahead->head);
  if (!DecodedByHelper(Ahead->head, true) || !(ahead.key == key) || !ahead.complete) {
    LetGoOfHead();
    return nullptr;
  }
  Ahead->taken = true;
  return &ahead;
}

void ReleaseDecodedAhead() {
  if (!Ahead->taken) return;
  Ahead->taken = false;
  LetGoOfHead();
}

void ForgetDecodedAhead() {
  Ahead->cancel.store(true, std::memory_order_release);
  const size_t tail = Ahead->tail.load(std::memory_order_relaxed);
  while (Ahead->head < tail) {
    DecodedByHelper(Ahead->head, false);
    LetGoOfHead();
  }
  for (int number = 0; number < platform::DecodeWorkerCount(); ++number)
    platform::WaitWork(platform::DecodeWorker(number));
  Ahead->decoded.store(tail, std::memory_order_relaxed);
  Ahead->cancel.store(false, std::memory_order_relaxed);
  Ahead->taken = false;
  Ahead->queued_bytes = 0;
}

}  // namespace install
