#include "platform/write_behind.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace platform {
namespace {

enum Stage : int { kIdle = 0, kQueued = 1, kDone = 2 };

// One job at a time: the caller never starts a write before it has waited
// for the last, so a single slot and a stage word are the whole protocol.
// Each side waits by spinning a while before it sleeps, and the other side
// wakes it only when it says it sleeps: on a virtual machine a wake-up
// across processors costs far more than the write of a block.
struct WriterChannel {
  std::atomic<int> stage{kIdle};
  std::atomic<bool> writer_sleeps{false};
  std::atomic<bool> caller_sleeps{false};
  HostWrite job;
  bool started = false;
  bool unavailable = false;
};

WriterChannel Channel;

constexpr auto kSpinTime = std::chrono::microseconds(50);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until the stage is `wanted`: spinning first, then asleep with
// `sleeps` raised so that the other side knows to wake it.
void AwaitStage(int wanted, std::atomic<bool>& sleeps) {
  const auto spin_end = std::chrono::steady_clock::now() + kSpinTime;
  for (int round = 0; Channel.stage.load(std::memory_order_acquire) != wanted; ++round) {
    if ((round & 63) != 0 || std::chrono::steady_clock::now() < spin_end) {
      Relax();
      continue;
    }
    sleeps.store(true, std::memory_order_seq_cst);
    for (int stage = Channel.stage.load(std::memory_order_seq_cst); stage != wanted;
         stage = Channel.stage.load(std::memory_order_seq_cst)) {
      Channel.stage.wait(stage, std::memory_order_acquire);
    }
    sleeps.store(false, std::memory_order_relaxed);
    return;
  }
}

// Moves to `stage` and wakes the other side if it sleeps.
void SetStage(int stage, const std::atomic<bool>& sleeps) {
  Channel.stage.store(stage, std::memory_order_seq_cst);
  if (sleeps.load(std::memory_order_seq_cst)) Channel.stage.notify_all();
}

[[noreturn]] void WriterLoop() {
  for (;;) {
    AwaitStage(kQueued, Channel.writer_sleeps);
    RunHostWrite(Channel.job);
    SetStage(kDone, Channel.caller_sleeps);
  }
}

// The thread is started at the first job and lives as long as the process:
// it is detached, so an exit never waits for it (it waits only between
// jobs, and every job is waited for before the file is touched again).
bool EnsureWriter() {
  if (Channel.started) return true;
  if (Channel.unavailable) return false;
  // On a single processor the two would only take turns, and the spinning
  // side would hold the processor from the other.
  if (std::thread::hardware_concurrency() < 2) {
    Channel.unavailable = true;
    return false;
  }
  try {
    std::thread(WriterLoop).detach();
  } catch (const std::system_error&) {
    Channel.unavailable = true;
    return false;
  }
  Channel.started = true;
  return true;
}

}  // namespace

void RunHostWrite(HostWrite& job) {
  job.done = 0;
  job.error = 0;
  while (job.done < job.length) {
    const ssize_t n =
        pwrite(job.fd, job.data + job.done, static_cast<size_t>(job.length - job.done),
               static_cast<off_t>(job.offset + job.done));
    if (n < 0) {
      if (errno == EINTR) continue;
      job.error = errno;
      return;
    }
    job.done += static_cast<uint64_t>(n);
  }
}

bool StartHostWrite(const HostWrite& job) {
  if (!EnsureWriter()) return false;
  Channel.job = job;
  SetStage(kQueued, Channel.writer_sleeps);
  return true;
}

HostWrite WaitHostWrite() {
  AwaitStage(kDone, Channel.caller_sleeps);
  HostWrite job = Channel.job;
  Channel.stage.store(kIdle, std::memory_order_relaxed);
  return job;
}

}  // namespace platform
