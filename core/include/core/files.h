#pragma once
// Files and the virtual file system: the four base folders, the read-only archives mounted
// through PhysicsFS (searched before the disk for resources), IO::File, and the path and
// file-name operations around them. Paths are UTF-8 and use '/'.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PHYSFS_File;

// No asset comes near this; a member or file claiming more is damaged, not loaded.
inline constexpr uint64_t kMaxWholeFileBytes = uint64_t{1} << 30;

// Where a name is looked for. Any value outside 0..2 behaves like Unassigned.
enum class FileLocation : int {
  Resources = 0,   // names used unchanged: archives first, then the working folder
  UserData = 1,    // the per-user application-data folder
  Pictures = 2,    // the user's pictures folder, or the user-data folder without one
  Unassigned = 3,  // never set: an empty base
};

namespace IO {

// A whole file read into memory. One zero byte always follows the data, so text can be used
// as a C string; size() does not count it. Empty after a failed or empty read.
class Buffer {
 public:
  Buffer() = default;
  // Takes a block of size + 1 bytes whose last byte is zero.
  Buffer(std::unique_ptr<uint8_t[]> block, size_t size) : block_(std::move(block)), size_(size) {}

  const uint8_t* data() const { return block_.get(); }
  uint8_t* data() { return block_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The data as text; "" when empty.
  const char* c_str() const { return block_ ? reinterpret_cast<const char*>(block_.get()) : ""; }
  std::string_view view() const { return {c_str(), size_}; }
  void reset() {
    block_.reset();
    size_ = 0;
  }
  // Keeps the first count bytes (a short read) and moves the terminator behind them.
  void Shrink(size_t count) {
    if (count >= size_) return;
    size_ = count;
    block_[count] = 0;
  }

  // A zero-filled buffer of size bytes plus the terminator; empty when memory runs out.
  static Buffer Allocate(size_t size);

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t size_ = 0;
};

}  // namespace IO

// One open PhysicsFS file: an archive member. Each handle is used by one thread at a time.
// A member found damaged, because its data breaks off before its declared length or, once read
// from its start to its end, does not match the checksum its archive stores, is logged once a
// run with its name and reads nothing more.
class VfsFileHandle {
 public:
  ~VfsFileHandle() { Close(); }
  VfsFileHandle(const VfsFileHandle&) = delete;
  VfsFileHandle& operator=(const VfsFileHandle&) = delete;

  // Null when the archives do not hold the name (or it is a folder there, or cannot be opened).
  static std::unique_ptr<VfsFileHandle> Open(const std::string& name);

  // Bytes read; 0 on error, at the end, without a handle, for a null buffer, and from the read
  // that finds the member damaged on.
  size_t Read(void* buffer, size_t count);
  // Absolute position; the position after the call (0 when it cannot be told).
  uint64_t Seek(uint64_t position);
  uint64_t Tell();
  // The member's length; 0 when it cannot be told.
  uint64_t Length();
  // True at the end of the member and without a handle.
  bool Eof();
  // The whole member from the start: bytes read (0 and an empty buffer for an empty or damaged
  // member, or for one whose declared length passes limit: nothing of it is read then).
  size_t ReadAll(IO::Buffer& out, uint64_t limit = kMaxWholeFileBytes);
  // Closes the handle (retrying a bounded number of times); the holder stays valid and empty.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // True once the member was found damaged.
  bool Damaged() const { return damaged_; }

 private:
  explicit VfsFileHandle(PHYSFS_File* handle) : handle_(handle) {}
  // Adds bytes read at position to the checksum when they continue the run read from the start;
  // false when that run has reached the end and does not match.
  bool Verify(uint64_t position, const void* bytes, size_t count);
  void MarkDamaged(const std::string& why);

  PHYSFS_File* handle_ = nullptr;
  std::string name_;
  std::string archive_;  // the mounted archive that holds it
  uint64_t length_ = 0;
  std::optional<uint32_t> checksum_;  // none when the archive's directory gives none
  uint32_t crc_ = 0;                  // of the first verified_ bytes
  uint64_t verified_ = 0;
  bool damaged_ = false;
};

namespace IO {

// One open file, backed by an archive member or by a disk file. Owned by its opener; used by
// one thread at a time.
class File {
 public:
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens for reading. Resources: the archives first (the name exactly as given), then the
  // working folder; other locations: the disk under their base. A font file (".fnt") is looked
  // for only as its language variant. For UserData the missing parent folders are created.
  // Null when missing, when the name is a folder, or when the archives hold it (also damaged)
  // but cannot open it.
  static std::unique_ptr<File> Open(FileLocation location, const std::string& name);
  // Creates or truncates a disk file under the user-data folder, creating its parents, with the
  // usual permissions.
  static std::unique_ptr<File> OpenWrite(const std::string& name);
  // Creates or truncates the disk file at path (no location), which the user alone may read
  // (0600, also when it already existed), never through a symbolic link. Null when it cannot
  // (errno tells why).
  static std::unique_ptr<File> CreatePrivate(const std::string& path);

  // Bytes read; 0 for a null buffer, at the end or once closed.
  size_t Read(void* buffer, size_t count);
  // Bytes written; disk files only (an archive member writes nothing).
  size_t Write(const void* buffer, size_t count);
  // Absolute position from the start; false when it cannot be set.
  bool Seek(uint64_t position);
  // Current position; 0 when it cannot be told.
  uint64_t Tell();
  // Length in bytes; 0 when it cannot be told.
  uint64_t Length();
  // True at the end and once closed.
  bool Eof();
  // True once a read met an error (not the end): of a disk file, or an archive member found
  // damaged. Its data is incomplete.
  bool ReadFailed() const;
  // True once the archive member it reads was found damaged (the file layer has logged it).
  bool DamagedInArchive() const { return in_archive_ && archive_ && archive_->Damaged(); }
  // The whole file from the start into out (zero-terminated); bytes read, 0 for an empty file
  // and a damaged archive member. A file longer than limit (the largest its kind may be) is
  // refused unread: 0, and logged.
  size_t ReadAll(Buffer& out, uint64_t limit = kMaxWholeFileBytes);
  // Pushes everything written so far onto the disk. False when any write failed or the data
  // could not be stored (a full disk shows here at the latest).
  bool Flush();
  // Closes both handles; the object stays and reads nothing.
  void Close();

  bool InArchive() const { return in_archive_; }
  // The name that was opened: the archive member, or the composed disk path.
  const std::string& Path() const { return path_; }

 private:
  File() = default;
  // Takes the open disk file; null (and the file closed) when there is none or no memory.
  static std::unique_ptr<File> WritingTo(std::FILE* disk, const std::string& path);
  std::FILE* disk_ = nullptr;
  std::unique_ptr<VfsFileHandle> archive_;
  bool in_archive_ = false;
  std::string path_;
};

}  // namespace IO

// --- Start-up and archives ------------------------------------------------------------------

// Resolves the base folders once: user data from the XDG data folder (created when missing),
// pictures from the XDG pictures folder or else the user-data folder. Without any home folder
// the "Game Error!" box and exit code 1.
void InitUserFolders();
// Starts PhysicsFS. False when it cannot start.
[[nodiscard]] bool VfsInit();
// Stops PhysicsFS; every archive lookup misses afterwards. Close archive files first.
bool VfsDeinit();
// Mounts one archive (a path on disk, a ZIP file or a folder) in front of the earlier ones; for
// a ".vfs" name that cannot be mounted, the ".zip" name is tried. False when neither mounts,
// PhysicsFS is down or the name is a FIFO, device or socket.
[[nodiscard]] bool VfsMount(const std::string& archive);
// A file the game looks for in its working folder at start-up (the archives, the splash images,
// the default textures): the name as given when the working folder has it, else the same relative
// name beside the executable when that exists there, else the name unchanged. So a launcher or a
// shell in any folder can start the game.
std::string LocateStartupFile(const std::string& name);
// The same with the executable's folder given (tests).
std::string LocateStartupFile(const std::string& name, const std::string& executable_folder);
// Start-up: base folders, PhysicsFS, "resources.vfs" (or "resources.zip"), then "patch0.zip",
// each located by LocateStartupFile. False only when PhysicsFS cannot start. A pack that is
// missing, damaged, unreadable or a folder, and a patch that will not open, are logged.
[[nodiscard]] bool MountResourceArchives();
// What the last MountResourceArchives found wrong with the resource pack, as a sentence for the
// player (no full stop, for the message of a file the game cannot go on without): the folders a
// missing pack was looked for in, or where the damaged, unreadable or folder pack is; "" when
// the pack was mounted from an archive. Any thread.
std::string ResourcePackNote();
// The player's message for a file the game cannot go on without: its name, why it cannot be
// used, and what is wrong with the resource pack when something is.
std::string RequiredFileMessage(const std::string& name, const std::string& problem);
// True when PhysicsFS runs, something was mounted and the archives hold the name (file or
// folder).
bool VfsHolds(const std::string& name);
// True when the archives list the name but cannot give it: a damaged member, such as one whose
// central directory and local header disagree. Such a name is not looked for on the disk.
bool VfsHoldsDamaged(const std::string& name);

// The base folder of a location (no trailing '/'); empty for Resources and Unassigned.
const std::string& FileBasePath(FileLocation location);
// Test hook: sets a base folder directly.
void SetFileBasePath(FileLocation location, std::string base);

// The user's pictures folder; when there is none, the user-data folder. Never the file-system
// root: a path to join "/name" to. Main thread.
std::string GetPicturesFolder();

// The font-file suffix of the current language ("_rus", ...; "" for none). The language
// tables install their source; until then fonts have no variant. Any thread.
using LanguageSuffixSource = const char* (*)();
void SetLanguageSuffixSource(LanguageSuffixSource source);
std::string CurrentLanguageSuffix();

// --- Paths and folders ----------------------------------------------------------------------

// out = base + "/" + name (or name alone for an empty base), one left-to-right pass turning
// "//" into "/", then every backslash into "/". With create_parents in UserData, the result is
// that of CreateParentFolders(name); otherwise true.
bool ComposePath(std::string& out, const std::string& name, FileLocation location,
                 bool create_parents = false);
// A name taken from content (the defines, a layout, a scene, a model, config.xml) stays inside the
// folder it is joined to: no ".." level, nothing absolute, no drive letter ("C:") at any level; a
// backslash counts as '/'.
bool IsContentName(std::string_view name);
// folder + name for a name taken from content; nothing (and one log line for each name) when the
// name would lead out of the folder. Any thread.
std::optional<std::string> ContentPath(const std::string& folder, const std::string& name);
// The separator rewriting of ComposePath alone; false for an empty path.
bool NormalizePath(const std::string& in, std::string& out);
// True when the archives hold the name, else when the composed disk path is a folder.
bool FolderExists(const std::string& name, FileLocation location);
// Creates the folder (all_levels: every missing level of it) under the location's base, which
// is created too when missing. False for an empty path or a failed creation.
[[nodiscard]] bool CreateFolders(const std::string& path, FileLocation location, bool all_levels);
// CreateFolders of the part before the last '/' in UserData, all levels; true without a '/';
// false for an empty name.
[[nodiscard]] bool CreateParentFolders(const std::string& name);
// Renames the disk file `from` over the disk file `to` in one step, so that a reader finds
// either the old file or the new one, whole. False when it cannot (errno tells why); `from` then
// stays.
[[nodiscard]] bool ReplaceFile(const std::string& from, const std::string& to);
// Gives the disk file `from` a second name, the first of `to`, `to`.1, `to`.2, ... that is free,
// never over a file that is there, so that `from` stays in its place until something replaces
// it; a name that already is this file counts. On a file system without hard links the file is
// moved there instead. The path it is kept under; "" when it could not be kept (errno tells why:
// ENOENT when there is no `from`).
std::string KeepFileAside(const std::string& from, const std::string& to);
// The names in a folder, sorted byte-wise: from the archives when they hold it (sub-folders
// included), else from the disk (files only; ".", "..", ".svn" and sub-folders left out).
std::vector<std::string> ListFolder(const std::string& folder);

// Reads a whole resource (Resources location): bytes read, 0 and an empty buffer when it is
// missing, empty or longer than limit. The buffer is zero-terminated.
size_t LoadFile(const std::string& name, IO::Buffer& out, uint64_t limit = kMaxWholeFileBytes);
// Reads the whole of a resource the game relies on into out (zero-terminated): "" when all of it
// was read, else why it cannot be used, in words for the player: "it is missing", "it is damaged
// in its archive", "it is empty", "it is larger than <larger_than> (N bytes)" for one longer than
// limit, or "only N of its M bytes could be read (damaged)".
std::string ReadRequiredResource(const std::string& name, IO::Buffer& out, uint64_t limit,
                                 std::string_view larger_than);

// --- File names (all on the last '.' of the whole name) ---------------------------------------

// name before its last '.', then text, then the rest; unchanged without '.'; "" for "".
std::string InsertBeforeExtension(const std::string& name, const std::string& text);
// The text after the last '.'; "" without one.
std::string GetExtension(const std::string& name);
// name up to and including its last '.', then ext; unchanged without '.'; "" when either is "".
std::string ReplaceExtension(const std::string& name, const std::string& ext);
// GetExtension(name) == ext, case-sensitive; false for "".
bool HasExtension(const std::string& name, const std::string& ext);
// The decimal millisecond clock inserted before the extension (screenshot names).
std::string MakeTimestampedFileName(const std::string& name);
// True when the text from the last '.', lower-cased, is ".fnt".
bool IsFontFileName(const std::string& name);
// The current language's font suffix inserted before the last '.'; unchanged without a suffix.
std::string LanguageVariantName(const std::string& name);
