#include "platform/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform {

enum WorkStage : int { kIdle = 0, kQueued = 1, kDone = 2 };

// One job at a time, so a single slot and a stage word are the whole
// protocol. Each side waits by spinning a while before it sleeps, and the
// other side wakes it only when it says it sleeps: on a virtual machine a
// wake-up across processors costs more than the write of a block.
struct Worker {
  std::atomic<int> stage{kIdle};
  std::atomic<bool> worker_sleeps{false};
  std::atomic<bool> caller_sleeps{false};
  WorkerJob job = nullptr;
  void* context = nullptr;
  bool running = false;  // a job was started and not yet waited for
  bool started = false;
  bool unavailable = false;
};

namespace {

constexpr auto kSpinTime = std::chrono::microseconds(50);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until the stage is `wanted`: spinning first, then asleep with
// `sleeps` raised so that the other side knows to wake it.
void AwaitStage(Worker& worker, int wanted, std::atomic<bool>& sleeps) {
  const auto spin_end = std::chrono::steady_clock::now() + kSpinTime;
  for (int round = 0; worker.stage.load(std::memory_order_acquire) != wanted; ++round) {
    if ((round & 63) != 0 || std::chrono::steady_clock::now() < spin_end) {
      Relax();
      continue;
    }
    sleeps.store(true, std::memory_order_seq_cst);
    for (int stage = worker.stage.load(std::memory_order_seq_cst); stage != wanted;
         stage = worker.stage.load(std::memory_order_seq_cst)) {
      worker.stage.wait(stage, std::memory_order_acquire);
    }
    sleeps.store(false, std::memory_order_relaxed);
    return;
  }
}

// Moves to `stage` and wakes the other side if it sleeps.
void SetStage(Worker& worker, int stage, const std::atomic<bool>& sleeps) {
  worker.stage.store(stage, std::memory_order_seq_cst);
  if (sleeps.load(std::memory_order_seq_cst)) worker.stage.notify_all();
}

[[noreturn]] void WorkerLoop(Worker* worker) {
  for (;;) {
    AwaitStage(*worker, kQueued, worker->worker_sleeps);
    worker->job(worker->context);
    SetStage(*worker, kDone, worker->caller_sleeps);
  }
}

// VANTIDOR_THREADS=1 keeps all work on the main thread (to compare, or on
// a host where threads misbehave).
bool OneThreadAsked() {
  const char* threads = std::getenv("VANTIDOR_THREADS");
  return threads != nullptr && std::strcmp(threads, "1") == 0;
}

// The thread is detached, so an exit never waits for it: it waits only
// between jobs, and what a job uses is the caller's to keep alive.
bool EnsureThread(Worker& worker) {
  if (worker.started) return true;
  if (worker.unavailable) return false;
  // On a single processor the two would only take turns, and the spinning
  // side would hold the processor from the other.
  if (std::thread::hardware_concurrency() < 2 || OneThreadAsked()) {
    worker.unavailable = true;
    return false;
  }
  try {
    std::thread(WorkerLoop, &worker).detach();
  } catch (const std::system_error&) {
    worker.unavailable = true;
    return false;
  }
  worker.started = true;
  return true;
}

// Never destroyed: a detached thread may still look at its worker while
// the process exits.
Worker* const kWriteWorker = new Worker;
Worker* const kDecodeWorkerPool = new Worker[kDecodeWorkers];

}  // namespace

Worker& WriteWorker() {
  return *kWriteWorker;
}

Worker& DecodeWorker(int number) {
  return kDecodeWorkerPool[number];
}

int DecodeWorkerCount() {
  static const int count =
      std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 2, 1, kDecodeWorkers);
  return count;
}

bool StartWork(Worker& worker, WorkerJob job, void* context) {
  WaitWork(worker);
  if (!EnsureThread(worker)) return false;
  worker.job = job;
  worker.context = context;
  worker.running = true;
  SetStage(worker, kQueued, worker.worker_sleeps);
  return true;
}

void WaitWork(Worker& worker) {
  if (!worker.running) return;
  AwaitStage(worker, kDone, worker.caller_sleeps);
  worker.stage.store(kIdle, std::memory_order_relaxed);
  worker.running = false;
}

bool WorkerAvailable(Worker& worker) {
  return EnsureThread(worker);
}

bool WorkRunning(Worker& worker) {
  return worker.running && worker.stage.load(std::memory_order_acquire) != kDone;
}

void PauseWhileWorking() {
  for (int i = 0; i < 64; ++i) Relax();
  std::this_thread::yield();
}

}  // namespace platform
