#pragma once
// A small task layer over the process-wide thread pool.

#include <memory>
#include <stdexcept>

#include "core/threading.h"

namespace Concrt {

class InvalidOperation : public std::runtime_error {
 public:
  InvalidOperation()
      : std::runtime_error(
            "Invalid Operation. Task scheduler not initialized or failed to initialize.") {}
};

class InvalidArguments : public std::runtime_error {
 public:
  InvalidArguments() : std::runtime_error("Invalid Arguments.") {}
};

class OutOfMemory : public std::runtime_error {
 public:
  OutOfMemory() : std::runtime_error("Out of memory.") {}
};

class Task {
 public:
  virtual ~Task() = default;
  virtual void Run() = 0;
};

// Calls a plain function with its user data.
class DelegateTask final : public Task {
 public:
  using Function = void (*)(void* user);
  DelegateTask(void* user, Function function) : user_(user), function_(function) {}
  void Run() override {
    if (function_ != nullptr) function_(user_);
  }

 private:
  void* user_;
  Function function_;
};

// A pool job that owns one task and runs it; the job argument is ignored.
class TaskClassJob final : public Threading::ThreadPool::Job {
 public:
  explicit TaskClassJob(std::unique_ptr<Task> task) : task_(std::move(task)) {}
  void Run(int) override {
    if (task_ != nullptr) task_->Run();
  }

 private:
  std::unique_ptr<Task> task_;
};

// Runs function(user) on the pool, which owns the job and its task and deletes both once the
// task has run. Throws InvalidOperation without a running pool, InvalidArguments for a null
// user or function, OutOfMemory when the task cannot be allocated. Main thread.
void SpawnDelegateTask(void* user, DelegateTask::Function function);

// Waits until every spawned task has run, running the main-thread work they post meanwhile
// (uploads of the textures they load). Throws InvalidOperation without a running pool.
void WaitAllTasks();

}  // namespace Concrt
