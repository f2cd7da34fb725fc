/*
 * Runs a function with its user pointer as a thread pool job and waits for such jobs, throwing if
 * the pool has not been started.
 */
#include "core/tasks.h"

#include <memory>
#include <new>

namespace Concrt {

void SpawnDelegateTask(void* user, DelegateTask::Function function) {
  Threading::ThreadPool* pool = Threading::GetThreadPool();
  if (pool == nullptr) throw InvalidOperation();
  if (user == nullptr || function == nullptr) throw InvalidArguments();
  std::unique_ptr<TaskClassJob> job;
  try {
    job = std::make_unique<TaskClassJob>(std::make_unique<DelegateTask>(user, function));
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  }
  // The pool owns the job from here. Submit blocks until a worker is idle; in a pool without
  // workers it runs the job on this thread.
  pool->Submit(std::move(job));
}

void WaitAllTasks() {
  Threading::ThreadPool* pool = Threading::GetThreadPool();
  if (pool == nullptr) throw InvalidOperation();
  pool->WaitAll();
}

}  // namespace Concrt
