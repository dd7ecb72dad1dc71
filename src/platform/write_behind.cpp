#include "platform/write_behind.h"

#include <unistd.h>

#include <cerrno>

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
