#include "platform/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

namespace platform {

enum WorkStage : int { kIdle = 0, kQueued = 1, kDone = 2 };

// One job at a time, so a single slot and its stage are the whole protocol:
// the caller puts a job in and waits for kDone; the thread waits for
// kQueued, runs the job and says it is done. Each side waits by looking at
// the stage a short while before it sleeps on the condition variable, and
// the other side notifies only a side that sleeps: a wake-up across
// processors (on a virtual machine above all) costs more than the write of
// a block. The stage changes under the mutex, which also guards the
// sleepers' flags, so no wake-up is lost. The thread is a jthread that the
// process stops and joins at exit, between jobs.
struct Worker {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::atomic<int> stage{kIdle};  // set under mutex; looked at without it
  WorkerJob job = nullptr;        // set by the caller before kQueued
  void* context = nullptr;
  bool worker_sleeps = false;  // under mutex
  bool caller_sleeps = false;  // under mutex
  bool running = false;        // the caller's: a job was started and not yet waited for
  bool unavailable = false;
  std::jthread thread;  // last, so that it stops before the rest goes
};

namespace {

constexpr auto kLookTime = std::chrono::microseconds(50);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until the stage is `wanted`: looking first, then asleep with
// `sleeps` raised. False when `stop` ends the wait first.
bool AwaitStage(Worker& worker, int wanted, bool& sleeps, const std::stop_token& stop = {}) {
  const auto look_end = std::chrono::steady_clock::now() + kLookTime;
  for (int round = 0; worker.stage.load(std::memory_order_acquire) != wanted; ++round) {
    if ((round & 63) != 0 || std::chrono::steady_clock::now() < look_end) {
      Relax();
      continue;
    }
    std::unique_lock lock(worker.mutex);
    sleeps = true;
    const bool reached = worker.changed.wait(lock, stop, [&worker, wanted] {
      return worker.stage.load(std::memory_order_relaxed) == wanted;
    });
    sleeps = false;
    return reached;
  }
  return true;
}

// Moves to `stage` and wakes the other side if it sleeps.
void SetStage(Worker& worker, int stage, const bool& sleeps) {
  bool wake = false;
  {
    const std::lock_guard lock(worker.mutex);
    worker.stage.store(stage, std::memory_order_release);
    wake = sleeps;
  }
  if (wake) worker.changed.notify_all();
}

void WorkerLoop(const std::stop_token& stop, Worker* worker) {
  for (;;) {
    if (!AwaitStage(*worker, kQueued, worker->worker_sleeps, stop)) return;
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

bool EnsureThread(Worker& worker) {
  if (worker.thread.joinable()) return true;
  if (worker.unavailable) return false;
  // On a single processor the two would only take turns.
  if (std::thread::hardware_concurrency() < 2 || OneThreadAsked()) {
    worker.unavailable = true;
    return false;
  }
  try {
    worker.thread = std::jthread(WorkerLoop, &worker);
  } catch (const std::system_error&) {
    worker.unavailable = true;
    return false;
  }
  return true;
}

struct WorkerPool {
  Worker write;
  Worker decode[kDecodeWorkers];
};

WorkerPool& Pool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace

Worker& WriteWorker() {
  return Pool().write;
}

Worker& DecodeWorker(int number) {
  return Pool().decode[number];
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
