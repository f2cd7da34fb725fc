#include <unistd.h>

#include <mutex>

#include "core/files.h"
#include "core/player_profile.h"

namespace {

// Two profile objects of one process may name the same file; their saves take turns.
std::mutex& ProfileFileMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string ProfileFileStore::TemporaryName() const {
  // One name per process: another running copy of the game never writes into ours.
  return name_ + "." + std::to_string(getpid()) + ".tmp";
}

bool ProfileFileStore::Read(BinaryStream& out) {
  out.Reset();
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::UserData, name_);
  if (!file || file->Length() > kMaxProfileFileBytes) return false;
  return out.LoadFrom(file.get()) == 1;
}

bool ProfileFileStore::Write(const BinaryStream& sealed) {
  std::lock_guard lock(ProfileFileMutex());
  const std::string temporary = TemporaryName();
  std::unique_ptr<IO::File> file = IO::File::OpenWrite(temporary, IO::FileAccess::Private);
  if (!file) return false;
  const bool written = sealed.SaveTo(file.get()) == 1 && file->Flush();
  file->Close();
  if (written && ReplaceUserFile(temporary, name_)) return true;
  RemoveUserFile(temporary);
  return false;
}
