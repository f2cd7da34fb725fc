#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "core/clocks.h"
#include "core/diagnostics.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/regular_file.h"
#include "zip_checksums.h"

namespace {

// PhysicsFS may refuse a close while it flushes; this many tries, then the handle is dropped.
constexpr int kCloseAttempts = 8;

std::atomic<bool> g_vfs_mounted{false};

struct FileState {
  std::array<std::string, 4> base_paths;
  std::atomic<LanguageSuffixSource> suffix_source{nullptr};
  std::string pictures_folder;  // main thread only
  std::mutex pack_note_mutex;
  std::string pack_note;  // what is wrong with the resource pack; empty when nothing is
};

FileState& Files() {
  return platform::ProcessState<FileState>();
}

// What is known of each mounted archive, under the path it was mounted by, which PhysicsFS
// gives back as the real folder of its members.
struct MountedArchive {
  zip_checksums::Table checksums;
  std::set<std::string> reported;  // members already logged as damaged
};
struct Archives {
  std::mutex mutex;
  std::map<std::string, MountedArchive> mounted;
};

Archives& MountedArchives() {
  return platform::ProcessState<Archives>();
}

std::optional<uint32_t> StoredChecksum(const std::string& archive, const std::string& name) {
  Archives& archives = MountedArchives();
  std::lock_guard lock(archives.mutex);
  const auto mounted = archives.mounted.find(archive);
  if (mounted == archives.mounted.end()) return std::nullopt;
  const auto entry = mounted->second.checksums.find(name);
  if (entry == mounted->second.checksums.end()) return std::nullopt;
  return entry->second;
}

// A looping sound or a screen's every visit may read the same member again: one line a member.
void ReportDamagedMember(const std::string& archive, const std::string& name,
                         const std::string& why) {
  Archives& archives = MountedArchives();
  std::lock_guard lock(archives.mutex);
  if (!archives.mounted[archive].reported.insert(name).second) return;
  LOG_HERE("Archive member %s of %s is damaged (%s); it is read no further", name.c_str(),
           archive.c_str(), why.c_str());
}

size_t LocationIndex(FileLocation location) {
  int value = static_cast<int>(location);
  return value >= 0 && value <= 2 ? static_cast<size_t>(value) : 3;
}

// Resources resolve against the working folder with an empty base; the user locations must
// have a base, or a name like "/Zanthelo/game.abc" would land at the file-system root.
bool BaseUsable(FileLocation location) {
  size_t index = LocationIndex(location);
  return index == 0 || index == 3 || !Files().base_paths[index].empty();
}

bool IsDiskFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates or truncates a file only the user may read. An existing file keeps its inode, so its
// permissions are narrowed too; a symbolic link is refused rather than followed.
std::FILE* OpenPrivateForWriting(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

// Makes a rename inside the folder survive a crash of the machine; best effort.
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Fills the buffer from the reader a piece at a time: the block is reserved for the declared
// length, but only the pages that real bytes arrive in are ever touched, so a length that
// promises more than the data holds costs no memory. Bytes read; stops at the first 0.
template <class Reader>
size_t ReadChunked(IO::Buffer& buffer, Reader read) {
  constexpr size_t kChunk = size_t{1} << 20;
  size_t got = 0;
  while (got < buffer.size()) {
    const size_t piece = read(buffer.data() + got, std::min(kChunk, buffer.size() - got));
    if (piece == 0) break;
    got += piece;
  }
  return got;
}

int FolderMode(FileLocation location) {
  return location == FileLocation::UserData ? 0700 : 0755;
}

// mkdir that counts an existing folder as success.
bool MakeFolder(const std::string& path, FileLocation location) {
  if (IsDiskFolder(path)) return true;
  if (mkdir(path.c_str(), FolderMode(location)) == 0) return true;
  return errno == EEXIST && IsDiskFolder(path);
}

// The base of a user location is made before anything is created inside it (fresh HOME).
bool EnsureBase(FileLocation location) {
  const std::string& base = FileBasePath(location);
  return base.empty() || platform::CreateFolders(base);
}

}  // namespace

namespace IO {

Buffer Buffer::Allocate(size_t size) {
  if (size == SIZE_MAX) return {};
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size + 1]);
  if (!block) return {};
  block[size] = 0;
  return Buffer(std::move(block), size);
}

}  // namespace IO

// --- VfsFileHandle ----------------------------------------------------------------------------

std::unique_ptr<VfsFileHandle> VfsFileHandle::Open(const std::string& name) {
  if (!VfsHolds(name)) return nullptr;
  PHYSFS_Stat info{};
  if (PHYSFS_stat(name.c_str(), &info) != 0 && info.filetype == PHYSFS_FILETYPE_DIRECTORY) {
    return nullptr;
  }
  PHYSFS_File* handle = PHYSFS_openRead(name.c_str());
  if (handle == nullptr) return nullptr;
  std::unique_ptr<VfsFileHandle> holder(new (std::nothrow) VfsFileHandle(handle));
  if (!holder) {
    PHYSFS_close(handle);
    return nullptr;
  }
  const char* archive = PHYSFS_getRealDir(name.c_str());
  holder->name_ = name;
  holder->archive_ = archive != nullptr ? archive : "";
  holder->length_ = holder->Length();
  holder->checksum_ = StoredChecksum(holder->archive_, name);
  return holder;
}

size_t VfsFileHandle::Read(void* buffer, size_t count) {
  if (handle_ == nullptr || buffer == nullptr || count == 0 || damaged_) return 0;
  const uint64_t position = Tell();
  const uint64_t expected = std::min<uint64_t>(count, length_ - std::min(position, length_));
  const PHYSFS_sint64 read = PHYSFS_readBytes(handle_, buffer, count);
  const size_t got = read > 0 ? static_cast<size_t>(read) : 0;
  // PhysicsFS hands out what inflated before the damage as if it were all.
  if (got < expected) {
    MarkDamaged("its data breaks off at byte " + std::to_string(position + got) + " of " +
                std::to_string(length_));
    return 0;
  }
  return Verify(position, buffer, got) ? got : 0;
}

bool VfsFileHandle::Verify(uint64_t position, const void* bytes, size_t count) {
  if (!checksum_ || position != verified_ || count == 0) return true;
  crc_ = static_cast<uint32_t>(crc32_z(crc_, static_cast<const Bytef*>(bytes), count));
  verified_ += count;
  if (verified_ < length_ || crc_ == *checksum_) return true;
  MarkDamaged("its data does not match the archive's checksum");
  return false;
}

void VfsFileHandle::MarkDamaged(const std::string& why) {
  damaged_ = true;
  ReportDamagedMember(archive_, name_, why);
}

uint64_t VfsFileHandle::Seek(uint64_t position) {
  if (handle_ == nullptr) return 0;
  // A compressed member is inflated up to the place: damage before it stops the seek.
  if (PHYSFS_seek(handle_, position) == 0 && position <= length_ && !damaged_) {
    MarkDamaged("its data breaks off before byte " + std::to_string(position) + " of " +
                std::to_string(length_));
  }
  return Tell();
}

uint64_t VfsFileHandle::Tell() {
  if (handle_ == nullptr) return 0;
  PHYSFS_sint64 position = PHYSFS_tell(handle_);
  return position > 0 ? static_cast<uint64_t>(position) : 0;
}

uint64_t VfsFileHandle::Length() {
  if (handle_ == nullptr) return 0;
  PHYSFS_sint64 length = PHYSFS_fileLength(handle_);
  return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool VfsFileHandle::Eof() {
  return handle_ == nullptr || PHYSFS_eof(handle_) != 0;
}

size_t VfsFileHandle::ReadAll(IO::Buffer& out, uint64_t limit) {
  out.reset();
  uint64_t length = Length();
  // The declared length is checked before a byte is inflated: a small archive may hold a huge
  // member. PhysicsFS never yields more than the declared length, so a lying header cannot
  // pass the limit either; one that promises more than it holds is damaged.
  if (length == 0 || length > limit || length > kMaxWholeFileBytes) return 0;
  if (PHYSFS_seek(handle_, 0) == 0) return 0;
  IO::Buffer buffer = IO::Buffer::Allocate(static_cast<size_t>(length));
  if (buffer.empty()) return 0;
  size_t got = ReadChunked(buffer, [this](void* to, size_t count) { return Read(to, count); });
  if (got == 0 || damaged_) return 0;
  buffer.Shrink(got);
  out = std::move(buffer);
  return got;
}

void VfsFileHandle::Close() {
  if (handle_ == nullptr) return;
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
    if (PHYSFS_close(handle_) != 0) break;
  }
  handle_ = nullptr;
}

// --- IO::File ---------------------------------------------------------------------------------

namespace IO {

File::~File() {
  Close();
}

std::unique_ptr<File> File::Open(FileLocation location, const std::string& name) {
  if (!BaseUsable(location)) return nullptr;
  std::string composed;
  ComposePath(composed, name, location, true);
  const bool font = IsFontFileName(name);

  if (LocationIndex(location) == 0) {
    // Archive names are taken exactly as given: resource names already use '/'.
    std::string candidate = font ? LanguageVariantName(name) : name;
    if (VfsHolds(candidate)) {
      std::unique_ptr<VfsFileHandle> handle = VfsFileHandle::Open(candidate);
      if (!handle) return nullptr;
      std::unique_ptr<File> file(new (std::nothrow) File());
      if (!file) return nullptr;
      file->archive_ = std::move(handle);
      file->in_archive_ = true;
      file->path_ = candidate;
      return file;
    }
    // A damaged member is the archive's, not a reason to read another file from the disk.
    if (VfsHoldsDamaged(candidate)) return nullptr;
  }

  std::FILE* disk = platform::OpenRegularFile(font ? LanguageVariantName(composed) : composed);
  if (disk == nullptr) return nullptr;
  std::unique_ptr<File> file(new (std::nothrow) File());
  if (!file) {
    std::fclose(disk);
    return nullptr;
  }
  file->disk_ = disk;
  file->path_ = composed;
  return file;
}

std::unique_ptr<File> File::OpenWrite(const std::string& name) {
  if (!BaseUsable(FileLocation::UserData) || name.empty()) return nullptr;
  std::string path;
  ComposePath(path, name, FileLocation::UserData);
  if (!CreateParentFolders(name)) return nullptr;
  return WritingTo(std::fopen(path.c_str(), "wb"), path);
}

std::unique_ptr<File> File::CreatePrivate(const std::string& path) {
  return WritingTo(OpenPrivateForWriting(path), path);
}

std::unique_ptr<File> File::WritingTo(std::FILE* disk, const std::string& path) {
  if (disk == nullptr) return nullptr;
  std::unique_ptr<File> file(new (std::nothrow) File());
  if (!file) {
    std::fclose(disk);
    errno = ENOMEM;
    return nullptr;
  }
  file->disk_ = disk;
  file->path_ = path;
  return file;
}

size_t File::Read(void* buffer, size_t count) {
  if (buffer == nullptr || count == 0) return 0;
  if (in_archive_) return archive_ ? archive_->Read(buffer, count) : 0;
  if (disk_ == nullptr) return 0;
  return std::fread(buffer, 1, count, disk_);
}

size_t File::Write(const void* buffer, size_t count) {
  if (in_archive_ || disk_ == nullptr || buffer == nullptr || count == 0) return 0;
  return std::fwrite(buffer, 1, count, disk_);
}

bool File::Seek(uint64_t position) {
  if (in_archive_) return archive_ && archive_->Seek(position) == position;
  if (disk_ == nullptr || position > static_cast<uint64_t>(INT64_MAX)) return false;
  return fseeko(disk_, static_cast<off_t>(position), SEEK_SET) == 0;
}

uint64_t File::Tell() {
  if (in_archive_) return archive_ ? archive_->Tell() : 0;
  if (disk_ == nullptr) return 0;
  off_t position = ftello(disk_);
  return position > 0 ? static_cast<uint64_t>(position) : 0;
}

uint64_t File::Length() {
  if (in_archive_) return archive_ ? archive_->Length() : 0;
  if (disk_ == nullptr) return 0;
  std::fflush(disk_);
  struct stat info {};
  if (fstat(fileno(disk_), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

bool File::Eof() {
  if (in_archive_) return !archive_ || archive_->Eof();
  if (disk_ == nullptr) return true;
  return Tell() >= Length();
}

bool File::ReadFailed() const {
  return DamagedInArchive() || (disk_ != nullptr && std::ferror(disk_) != 0);
}

size_t File::ReadAll(Buffer& out, uint64_t limit) {
  out.reset();
  const uint64_t length = Length();
  if (length > limit || length > kMaxWholeFileBytes) {
    LOG_HERE("%s refused: %llu bytes, more than the %llu its kind may have", path_.c_str(),
             static_cast<unsigned long long>(length),
             static_cast<unsigned long long>(std::min(limit, kMaxWholeFileBytes)));
    return 0;
  }
  if (in_archive_) return archive_ ? archive_->ReadAll(out, limit) : 0;
  if (disk_ == nullptr) return 0;
  if (length == 0 || !Seek(0)) return 0;
  Buffer buffer = Buffer::Allocate(static_cast<size_t>(length));
  if (buffer.empty()) return 0;
  size_t got = ReadChunked(
      buffer, [this](void* to, size_t count) { return std::fread(to, 1, count, disk_); });
  if (got == 0) return 0;
  buffer.Shrink(got);
  out = std::move(buffer);
  return got;
}

bool File::Flush() {
  if (in_archive_ || disk_ == nullptr) return false;
  // A write that failed earlier leaves the error flag; fsync reports what the disk refused.
  if (std::fflush(disk_) != 0 || std::ferror(disk_) != 0) return false;
  return fsync(fileno(disk_)) == 0;
}

void File::Close() {
  if (disk_ != nullptr) {
    std::fclose(disk_);
    disk_ = nullptr;
  }
  if (archive_) {
    archive_->Close();
    archive_.reset();
  }
}

}  // namespace IO

// --- Start-up and archives ------------------------------------------------------------------

void InitUserFolders() {
  std::string data = platform::LocalAppDataFolder();
  FatalCheck(!data.empty(), "%s", "Could not obtain LOCAL APP DATA directory.");
  if (!platform::CreateFolders(data)) {
    LOG_HERE("Could not create the user-data folder %s", data.c_str());
  }
  std::string pictures = platform::PicturesFolder();
  std::array<std::string, 4>& base_paths = Files().base_paths;
  base_paths[0].clear();
  base_paths[1] = data;
  base_paths[2] = pictures.empty() ? data : pictures;
  base_paths[3].clear();
}

bool VfsInit() {
  if (PHYSFS_isInit() != 0) return true;
  return PHYSFS_init(nullptr) != 0;
}

bool VfsDeinit() {
  g_vfs_mounted.store(false);
  {
    Archives& archives = MountedArchives();
    std::lock_guard lock(archives.mutex);
    archives.mounted.clear();
  }
  if (PHYSFS_isInit() == 0) return false;
  return PHYSFS_deinit() != 0;
}

namespace {

// One archive (or folder) in front of the search path. PhysicsFS opens whatever it is given, so
// a FIFO or device under the name is refused first: it would hold the game before any screen.
bool MountArchive(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return false;
  if (PHYSFS_mount(path.c_str(), nullptr, 0) == 0) return false;
  zip_checksums::Table checksums = zip_checksums::ReadFile(path);
  {
    Archives& archives = MountedArchives();
    std::lock_guard lock(archives.mutex);
    archives.mounted[path] = MountedArchive{std::move(checksums), {}};
  }
  g_vfs_mounted.store(true);
  return true;
}

std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  char folder[4096];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// Why a resource pack that is there did not mount, as a sentence for the player (no full stop);
// "" when there is nothing under the name.
std::string PackProblem(const std::string& path) {
  struct stat info {};
  const std::string pack = "Its resource pack " + AbsolutePath(path);
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return pack + " cannot be reached (" + std::strerror(errno) + ")";
  }
  if (!S_ISREG(info.st_mode)) return pack + " is not a file";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return pack + " cannot be read (" + std::strerror(errno) + ")";
  close(fd);
  if (info.st_size == 0) return pack + " is damaged: it is empty";
  return pack + " is damaged: it is not a ZIP archive the game can read";
}

}  // namespace

bool VfsMount(const std::string& archive) {
  if (PHYSFS_isInit() == 0 || archive.empty()) return false;
  if (MountArchive(archive)) return true;
  return HasExtension(archive, "vfs") && MountArchive(ReplaceExtension(archive, "zip"));
}

std::string LocateStartupFile(const std::string& name, const std::string& executable_folder) {
  struct stat info {};
  if (name.empty() || name.front() == '/' || stat(name.c_str(), &info) == 0) return name;
  if (executable_folder.empty()) return name;
  std::string beside = executable_folder + "/" + name;
  return stat(beside.c_str(), &info) == 0 ? beside : name;
}

std::string LocateStartupFile(const std::string& name) {
  return LocateStartupFile(name, platform::ExecutableFolder());
}

bool MountResourceArchives() {
  InitUserFolders();
  if (!VfsInit()) return false;
  FileState& files = Files();
  std::lock_guard lock(files.pack_note_mutex);
  std::string& note = files.pack_note;
  note.clear();
  // The order of VfsMount ("resources.vfs") and then VfsMount ("resources.zip"), each name
  // tried on its own so that the player can be told which one is at fault.
  const std::string vfs = LocateStartupFile("resources.vfs");
  const std::string candidates[] = {vfs, ReplaceExtension(vfs, "zip"),
                                    LocateStartupFile("resources.zip")};
  const auto mounted = std::find_if(std::begin(candidates), std::end(candidates), MountArchive);
  if (mounted == std::end(candidates)) {
    for (const std::string& candidate : candidates) {
      note = PackProblem(candidate);
      if (!note.empty()) break;
    }
  } else if (IsDiskFolder(*mounted)) {
    note = "Its resource pack " + AbsolutePath(*mounted) + " is a folder, not the game's archive";
  }
  if (mounted == std::end(candidates) && note.empty()) {
    char folder[4096];
    const char* working = getcwd(folder, sizeof folder) != nullptr ? folder : ".";
    const std::string beside = platform::ExecutableFolder();
    note = "Its resource pack resources.vfs (or resources.zip) was not found in " +
           std::string(working) +
           (beside.empty() ? std::string() : " nor beside the game in " + beside);
  }
  if (!note.empty()) LOG_HERE("%s", note.c_str());
  const std::string patch = LocateStartupFile("patch0.zip");
  struct stat info {};
  if (!VfsMount(patch) && stat(patch.c_str(), &info) == 0) {
    LOG_HERE("The patch %s cannot be opened; the game goes on without it", patch.c_str());
  }
  return true;
}

std::string RequiredFileMessage(const std::string& name, const std::string& problem) {
  // The fatal box adds its own full stop and is short: no sentence end here.
  std::string text = "The game cannot use its file " + name;
  if (!problem.empty()) text += ": " + problem;
  const std::string pack = ResourcePackNote();
  if (!pack.empty()) text += ". " + pack;
  return text;
}

std::string ResourcePackNote() {
  FileState& files = Files();
  std::lock_guard lock(files.pack_note_mutex);
  return files.pack_note;
}

bool VfsHolds(const std::string& name) {
  if (!g_vfs_mounted.load() || PHYSFS_isInit() == 0) return false;
  return PHYSFS_getRealDir(name.c_str()) != nullptr;
}

bool VfsHoldsDamaged(const std::string& name) {
  if (!g_vfs_mounted.load() || PHYSFS_isInit() == 0) return false;
  // The search ends at the first archive that has the name but cannot read its entry, with that
  // archive's error; the error state is the calling thread's.
  PHYSFS_Stat info{};
  return PHYSFS_stat(name.c_str(), &info) == 0 && PHYSFS_getLastErrorCode() == PHYSFS_ERR_CORRUPT;
}

const std::string& FileBasePath(FileLocation location) {
  return Files().base_paths[LocationIndex(location)];
}

void SetFileBasePath(FileLocation location, std::string base) {
  Files().base_paths[LocationIndex(location)] = std::move(base);
}

std::string GetPicturesFolder() {
  FileState& files = Files();
  if (files.pictures_folder.empty()) files.pictures_folder = platform::PicturesFolder();
  if (!files.pictures_folder.empty()) return files.pictures_folder;
  // Without a pictures folder the user-data folder takes the screenshots, as it does for the
  // pictures location; the working folder is the last resort, never the root.
  if (!files.base_paths[1].empty()) return files.base_paths[1];
  std::string data = platform::LocalAppDataFolder();
  return data.empty() ? std::string(".") : data;
}

void SetLanguageSuffixSource(LanguageSuffixSource source) {
  Files().suffix_source.store(source);
}

std::string CurrentLanguageSuffix() {
  LanguageSuffixSource source = Files().suffix_source.load();
  if (source == nullptr) return {};
  const char* suffix = source();
  return suffix != nullptr ? std::string(suffix) : std::string();
}

// --- Paths and folders ----------------------------------------------------------------------

namespace {

// One left-to-right pass over non-overlapping "//" (so "///" becomes "//"), then '\\' to '/'.
void RewriteSeparators(std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    out.push_back(path[i]);
    if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') ++i;
  }
  std::replace(out.begin(), out.end(), '\\', '/');
  path = std::move(out);
}

}  // namespace

bool ComposePath(std::string& out, const std::string& name, FileLocation location,
                 bool create_parents) {
  const std::string& base = FileBasePath(location);
  out = base.empty() ? name : base + "/" + name;
  if (!out.empty()) RewriteSeparators(out);
  if (location == FileLocation::UserData && create_parents) return CreateParentFolders(name);
  return true;
}

bool IsContentName(std::string_view name) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (!name.empty() && separator(name.front())) return false;
  // At every level, not only the first: a loader joins its folder in front of the name, and
  // "music/C:\windows\win.ini" still names another drive.
  auto drive = [](std::string_view level) {
    const bool letter = level.size() >= 2 && ((level[0] >= 'A' && level[0] <= 'Z') ||
                                              (level[0] >= 'a' && level[0] <= 'z'));
    return letter && level[1] == ':';
  };
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !separator(name[end])) ++end;
    const std::string_view level = name.substr(start, end - start);
    if (level == ".." || drive(level)) return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> ContentPath(const std::string& folder, const std::string& name) {
  if (IsContentName(name)) return folder + name;
  // A hostile patch may name the same file every frame: one line for each name is enough.
  struct Refused {
    std::mutex mutex;
    std::set<std::string> names;
  };
  Refused& refused = platform::ProcessState<Refused>();
  std::lock_guard lock(refused.mutex);
  if (refused.names.insert(name).second) {
    LOG_HERE("The content name \"%s\" leads out of the game's folders; it is not opened",
             name.c_str());
  }
  return std::nullopt;
}

bool NormalizePath(const std::string& in, std::string& out) {
  out = in;
  if (in.empty()) return false;
  RewriteSeparators(out);
  return true;
}

bool FolderExists(const std::string& name, FileLocation location) {
  if (VfsHolds(name)) return true;
  if (!BaseUsable(location)) return false;
  std::string path;
  ComposePath(path, name, location);
  return !path.empty() && IsDiskFolder(path);
}

bool CreateFolders(const std::string& path, FileLocation location, bool all_levels) {
  if (path.empty() || !BaseUsable(location)) return false;
  if (!EnsureBase(location)) return false;
  std::string composed;
  if (!all_levels) {
    ComposePath(composed, path, location);
    return MakeFolder(composed, location);
  }
  std::string normal;
  NormalizePath(path, normal);
  // A leading '/' is not a split point: the first level is "/name".
  for (size_t pos = normal.find('/', 1); pos != std::string::npos;
       pos = normal.find('/', pos + 1)) {
    ComposePath(composed, normal.substr(0, pos), location);
    if (!MakeFolder(composed, location)) return false;
  }
  ComposePath(composed, normal, location);
  return MakeFolder(composed, location);
}

bool CreateParentFolders(const std::string& name) {
  if (name.empty()) return false;
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;
  // "/name": the parent is the user-data folder itself.
  if (slash == 0) return BaseUsable(FileLocation::UserData) && EnsureBase(FileLocation::UserData);
  return CreateFolders(name.substr(0, slash), FileLocation::UserData, true);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    errno = EINVAL;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  return true;
}

namespace {

// Renames without replacing: false with EEXIST when `to` is there. File systems without an
// exclusive rename (NFS) get a hard link, which fails the same way.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// A second name for `from`, never over a file that is there (EEXIST); a file system without
// hard links (FAT) moves the file instead.
bool LinkNoReplace(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return RenameNoReplace(from, to);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// More set-aside files than a player would ever make; past it a refused file stays in place.
constexpr int kMaxSetAsideNames = 1000;

}  // namespace

std::string KeepFileAside(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    errno = EINVAL;
    return {};
  }
  for (int number = 0; number < kMaxSetAsideNames; ++number) {
    const std::string name = number == 0 ? to : to + "." + std::to_string(number);
    if (LinkNoReplace(from, name)) {
      SyncFolderOf(name);
      return name;
    }
    if (errno != EEXIST) return {};
    // Left so by a save cut off between keeping the file and replacing it.
    if (SameFile(from, name)) return name;
  }
  errno = EEXIST;
  return {};
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (VfsHolds(folder)) {
    char** list = PHYSFS_enumerateFiles(folder.c_str());
    if (list != nullptr) {
      for (char** entry = list; *entry != nullptr; ++entry) names.emplace_back(*entry);
      PHYSFS_freeList(list);
    }
  } else {
    std::string path;
    if (!NormalizePath(folder, path)) return names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    const std::string prefix = path.back() == '/' ? path : path + "/";
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || name == ".svn") continue;
      if (entry->d_type == DT_DIR) continue;
      if (entry->d_type == DT_UNKNOWN && IsDiskFolder(prefix + name)) continue;
      names.push_back(std::move(name));
    }
    closedir(dir);
  }
  // Disk enumeration order is arbitrary; both sources come out in one byte-wise order.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

size_t LoadFile(const std::string& name, IO::Buffer& out, uint64_t limit) {
  out.reset();
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
  if (!file) return 0;
  return file->ReadAll(out, limit);
}

std::string ReadRequiredResource(const std::string& name, IO::Buffer& out, uint64_t limit,
                                 std::string_view larger_than) {
  out.reset();
  static constexpr const char* kDamaged = "it is damaged in its archive";
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
  if (!file) return VfsHoldsDamaged(name) ? kDamaged : "it is missing";
  const uint64_t length = file->Length();
  if (length == 0) return "it is empty";
  if (length > limit) {
    return "it is larger than " + std::string(larger_than) + " (" + std::to_string(length) +
           " bytes)";
  }
  const size_t got = file->ReadAll(out, limit);
  if (file->DamagedInArchive()) return kDamaged;
  if (got != length) {
    out.reset();
    return "only " + std::to_string(got) + " of its " + std::to_string(length) +
           " bytes could be read (damaged)";
  }
  return {};
}

// --- File names -------------------------------------------------------------------------------

std::string InsertBeforeExtension(const std::string& name, const std::string& text) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, dot) + text + name.substr(dot);
}

std::string GetExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ReplaceExtension(const std::string& name, const std::string& ext) {
  if (name.empty() || ext.empty()) return {};
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, dot + 1) + ext;
}

bool HasExtension(const std::string& name, const std::string& ext) {
  return !name.empty() && GetExtension(name) == ext;
}

std::string MakeTimestampedFileName(const std::string& name) {
  return InsertBeforeExtension(name, std::to_string(MillisecondTimer::Now()));
}

bool IsFontFileName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string tail = name.substr(dot);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".fnt";
}

std::string LanguageVariantName(const std::string& name) {
  std::string suffix = CurrentLanguageSuffix();
  return suffix.empty() ? name : InsertBeforeExtension(name, suffix);
}
