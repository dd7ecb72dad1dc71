// A helper thread that carries out one job at a time beside the caller: the
// host writes a block while the next is decoded, the next file is decoded
// while this one is put in place. A job touches only what its context owns;
// the caller waits for it before it uses that again.
#pragma once

namespace platform {

using WorkerJob = void (*)(void* context);

/// One thread and its job slot. Plain state: a Worker is a static object,
/// started at its first job, stopped and joined when the process exits.
struct Worker;

/// Threads that decode ahead at most.
constexpr int kDecodeWorkers = 2;

/// The worker for writing behind (dosfs) and those for decoding ahead
/// (0 to DecodeWorkerCount() - 1).
Worker& WriteWorker();
Worker& DecodeWorker(int number);

/// How many decoding workers this host has processors for, besides the
/// caller and the writer: at least one, at most kDecodeWorkers.
int DecodeWorkerCount();

/// Hands a job to the worker's thread; false when there is no thread (a
/// single processor, or the host refused one): the caller then does the
/// job itself. The caller waits for one job before it starts the next.
bool StartWork(Worker& worker, WorkerJob job, void* context);

/// Waits for the job last started (at once when none is running).
void WaitWork(Worker& worker);

/// Whether the worker has a thread (starting it when it has none yet).
bool WorkerAvailable(Worker& worker);

/// Whether a job was started and has not ended yet (it may still need
/// WaitWork once it has ended).
bool WorkRunning(Worker& worker);

/// A short pause in a wait for something a running job does.
void PauseWhileWorking();

}  // namespace platform
