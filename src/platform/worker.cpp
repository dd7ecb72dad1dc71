#include "platform/worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

namespace platform {

// One job at a time, so a single slot under one mutex is the whole protocol:
// the caller puts a job in and waits for `done`; the thread waits for a job,
// runs it outside the lock and says it is done. The thread is a jthread that
// the process stops and joins at exit, between jobs.
struct Worker {
  std::mutex mutex;
  std::condition_variable_any changed;
  WorkerJob job = nullptr;  // under mutex: the job queued and not yet taken
  void* context = nullptr;
  bool done = false;     // under mutex: the job taken has ended
  bool running = false;  // the caller's: a job was started and not yet waited for
  bool unavailable = false;
  std::jthread thread;  // last, so that it stops before the rest goes
};

namespace {

void WorkerLoop(const std::stop_token& stop, Worker* worker) {
  std::unique_lock lock(worker->mutex);
  for (;;) {
    if (!worker->changed.wait(lock, stop, [worker] { return worker->job != nullptr; })) return;
    const WorkerJob job = worker->job;
    void* const context = worker->context;
    worker->job = nullptr;
    lock.unlock();
    job(context);
    lock.lock();
    worker->done = true;
    worker->changed.notify_all();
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
  {
    const std::lock_guard lock(worker.mutex);
    worker.job = job;
    worker.context = context;
    worker.done = false;
  }
  worker.running = true;
  worker.changed.notify_all();
  return true;
}

void WaitWork(Worker& worker) {
  if (!worker.running) return;
  std::unique_lock lock(worker.mutex);
  worker.changed.wait(lock, [&worker] { return worker.done; });
  worker.running = false;
}

bool WorkerAvailable(Worker& worker) {
  return EnsureThread(worker);
}

bool WorkRunning(Worker& worker) {
  if (!worker.running) return false;
  const std::lock_guard lock(worker.mutex);
  return !worker.done;
}

void PauseWhileWorking() {
  std::this_thread::yield();
}

}  // namespace platform
