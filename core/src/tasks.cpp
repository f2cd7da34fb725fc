#include "core/tasks.h"

#include <memory>
#include <new>

namespace Concrt {

Task* SpawnDelegateTask(void* user, DelegateTask::Function function) {
  Threading::ThreadPool* pool = Threading::GetThreadPool();
  if (pool == nullptr) throw InvalidOperation();
  if (user == nullptr || function == nullptr) throw InvalidArguments();
  std::unique_ptr<TaskClassJob> job;
  Task* task = nullptr;
  try {
    auto owned_task = std::make_unique<DelegateTask>(user, function);
    task = owned_task.get();
    job = std::make_unique<TaskClassJob>(owned_task.release());
  } catch (const std::bad_alloc&) {
    delete task;
    throw OutOfMemory();
  }
  pool->Submit(job.release(), true);
  return task;
}

void WaitAllTasks() {
  Threading::ThreadPool* pool = Threading::GetThreadPool();
  if (pool == nullptr) throw InvalidOperation();
  pool->WaitAll();
}

}  // namespace Concrt
