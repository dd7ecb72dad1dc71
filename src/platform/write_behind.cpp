#include "platform/write_behind.h"

#include "platform/worker.h"

namespace platform {
namespace {

// The job in hand: the caller waits for it before it starts the next.
HostWrite Job;

void RunJob(void* context) {
  RunHostWrite(*static_cast<HostWrite*>(context));
}

}  // namespace

void RunHostWrite(HostWrite& job) {
  job.error = job.file->WriteAt(job.data, job.length, job.offset, job.done);
}

bool StartHostWrite(const HostWrite& job) {
  // The slot is the writer's until its last job is waited for.
  WaitWork(WriteWorker());
  Job = job;
  return StartWork(WriteWorker(), RunJob, &Job);
}

HostWrite WaitHostWrite() {
  WaitWork(WriteWorker());
  return Job;
}

}  // namespace platform
