// The program's one seam to the files on disk. The compiler makes every
// file operation through the FileSystem that run_compiler is given: the
// program gives system_files(), the real one over POSIX descriptors; tests
// and the fuzzer give another (files held in memory, or the real files
// with faults injected). trielook reads through the same File functions,
// but always on system_files() (their default argument): nothing hands it
// another, and its tests and fuzzer write real scratch files.
//
// Outside the seam, on purpose, are the descriptors that are no file of
// the program's: standard output and error (written by Console), standard
// input and the terminal /dev/tty (the compiler's yes/no question reads a
// key in raw mode and shows the question there, which only the terminal
// itself can do), and the unlink of the signal handler in
// common/signal_cleanup.h, which must be async-signal-safe and is armed
// only for files of system_files().
//
// Every call reports failure through its return value with errno set;
// nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace triemill {

// How a file is opened.
enum class OpenMode {
  kRead,             // reading; a FIFO without a writer blocks
  kReadNonBlocking,  // reading, never waiting for a FIFO's writer
  kReadWrite,        // reading and writing an existing file
  kCreateNew,        // reading and writing a file that must not exist yet
  // Reading and writing a file that must not exist yet, not even as a
  // symbolic link (a link at the path is refused, not followed).
  kCreateExclusive,
  kCreateTruncate,  // created or truncated, reading and writing; a link is followed
  // Scratch: created or truncated for reading and writing, mode 0666 before
  // the umask, but never through a symbolic link, and only when it is a
  // regular file of one name (a hard link, a FIFO or a device is refused
  // and left as it was).
  // It fails with errno kErrorNotPlainFile when the path is anything else.
  kScratch,
  kLock,       // a lock file: created when missing, opened for reading, no link followed
  kDirectory,  // a directory, for reading (locking, syncing its entries)
};

enum class FileKind { kRegular, kDirectory, kFifo, kLink, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  unsigned permissions = 0;  // the mode's permission bits (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

enum class LockResult { kLocked, kBusy, kFailed };

// Handles are small integers that only the FileSystem that issued them
// understands. Reads and writes are one call each and may be short; the
// File helpers below complete them. EINTR is retried inside.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A handle >= 0, or -1 with errno set.
  virtual int open(const std::string& path, OpenMode mode) = 0;
  virtual bool close(int handle) = 0;
  // Reads at the handle's position and moves it; the count, 0 at the end,
  // -1 on error.
  virtual long read(int handle, void* data, std::size_t size) = 0;
  // Reads and writes at `offset`, not moving the position; the count or -1.
  virtual long read_at(int handle, void* data, std::size_t size, std::uint64_t offset) = 0;
  virtual long write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) = 0;
  virtual bool truncate(int handle, std::uint64_t length) = 0;
  // Forces the file's bytes (and its size) to the disk.
  virtual bool sync(int handle) = 0;
  virtual bool info(int handle, FileInfo& info) = 0;
  // The file at `path` itself (a symbolic link is not followed).
  virtual bool path_info(const std::string& path, FileInfo& info) = 0;
  virtual bool remove(const std::string& path) = 0;
  // Renames `from` to `to`, replacing what `to` names (one step: a reader
  // of `to` sees the old file or the new one, never a mix).
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // What the symbolic link at `path` points to; false (errno EINVAL) when
  // `path` is not a link.
  virtual bool read_link(const std::string& path, std::string& target) = 0;
  // The symbolic link at `path` itself, looked at once: what path_info
  // gives of it (its owner above all) and what it points to, both of the
  // same link even when another one takes its name meanwhile. False (errno
  // EINVAL) when `path` is not a link, or with the system's reason when it
  // cannot be looked at.
  virtual bool read_link_info(const std::string& path, FileInfo& info, std::string& target) = 0;
  // The user the program acts for (the effective user id): the owner of
  // the files it creates.
  virtual std::uint32_t effective_user() = 0;
  // Gives the open file the owner and group of `like` where the system
  // allows it (an error there is not reported: the file stays its
  // creator's), then exactly its permission bits.
  virtual bool copy_access(int handle, const FileInfo& like) = 0;
  // Forces the directory entries of the directory holding `path` (its
  // creations, deletions) to the disk.
  virtual bool sync_directory_of(const std::string& path) = 0;
  // An exclusive (or, with `shared`, a shared) advisory lock on the open
  // file, held until it is closed. Without `wait` a lock held elsewhere
  // gives kBusy at once.
  virtual LockResult lock(int handle, bool shared, bool wait) = 0;
};

// The real files, through the system calls.
FileSystem& system_files();

// The reason given for a scratch file that is not a regular file of one
// name (it is no errno value).
inline constexpr int kErrorNotPlainFile = -1;
// The reason given for a path whose symbolic links may not be followed
// (see common/link_rule.h); no errno value either.
inline constexpr int kErrorUntrustedLink = -2;

// The reason a file call failed, for a message: the system's text for an
// errno value, or this program's own for kErrorNotPlainFile and
// kErrorUntrustedLink.
std::string error_text(int error);

// The directory that holds `path`: what stands before its last '/', or "."
// for a name without one.
std::string directory_of(const std::string& path);

// An open file of a FileSystem, closed when it goes out of scope (close
// errors there are ignored: call close() to check them).
class File {
 public:
  File() = default;
  File(FileSystem& fs, int handle) : fs_(handle >= 0 ? &fs : nullptr), handle_(handle) {}
  // A file that could not be opened, for the reason `error` (an errno value).
  static File failed(int error) {
    File f;
    f.error_ = error;
    return f;
  }
  // A descriptor of the real files that stays open at the end (standard
  // input).
  static File borrowed(int fd) {
    File file(system_files(), fd);
    file.owned_ = false;
    return file;
  }
  ~File();
  File(File&& other) noexcept
      : fs_(other.fs_), handle_(other.handle_), owned_(other.owned_), error_(other.error_) {
    other.release();
  }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ >= 0; }
  FileSystem& system() const { return *fs_; }
  int handle() const { return handle_; }

  // Closes the file; false when that failed. Closing a file that is not
  // open succeeds.
  bool close();

  // Why the last call on this file that failed did (an errno value, taken
  // where it failed: the open, a read, a write, the close), 0 when none has.
  int error() const { return error_; }
  // Records `error` as the reason of a failure on this file.
  void set_error(int error) const { error_ = error; }

 private:
  void release() {
    fs_ = nullptr;
    handle_ = -1;
    owned_ = true;
  }
  FileSystem* fs_ = nullptr;
  int handle_ = -1;
  bool owned_ = true;
  mutable int error_ = 0;
};

// Opens `path` as `mode` says. Not open on failure (errno and error() set).
File open_file(const std::string& path, OpenMode mode, FileSystem& fs = system_files());

// Opens `path` for reading. Not open on failure.
inline File open_for_reading(const std::string& path, FileSystem& fs = system_files()) {
  return open_file(path, OpenMode::kRead, fs);
}

// True when `path` can be opened for reading (the file exists for the
// program's purposes). Never waits: a FIFO without a writer exists.
bool can_open_for_reading(const std::string& path, FileSystem& fs = system_files());

// Creates or truncates `path` for reading and writing (kCreateTruncate),
// or with `no_follow` as a scratch file (kScratch). Not open on failure.
inline File create_read_write(const std::string& path, bool no_follow,
                              FileSystem& fs = system_files()) {
  return open_file(path, no_follow ? OpenMode::kScratch : OpenMode::kCreateTruncate, fs);
}

// What the open file is; false when that cannot be found out.
bool file_info(const File& file, FileInfo& info);

// True when `file` is a directory.
bool is_directory(const File& file);

// Reads up to `size` bytes at the file's position; the count, 0 at the
// end, -1 on error.
long read_some(const File& file, void* data, std::size_t size);

// Reads up to `size` bytes at `offset`, as many as there are; the count
// (short only at the end of the file), -1 on error.
long read_fully_at(const File& file, void* data, std::size_t size, std::uint64_t offset);

// Appends what can be read from `file` to `bytes`, at most `limit` bytes
// in all: false on a read error. `bytes` then holds `limit` bytes when the
// file had at least that many.
bool read_up_to(const File& file, std::string& bytes, std::size_t limit);

// Writes all `size` bytes at byte `offset`; false on any failure. `written`
// (when given) gets the number of bytes that reached the file.
bool write_all_at(const File& file, const void* data, std::size_t size, std::uint64_t offset,
                  std::size_t* written = nullptr);

// Cuts the file to `length` bytes (or extends it with zero bytes).
bool truncate_file(const File& file, std::uint64_t length);

// Forces the file's bytes to the disk.
bool sync_file(const File& file);

// Deletes `path`; false on failure, with the reason in `*error` when given.
bool remove_file(const std::string& path, FileSystem& fs, int* error = nullptr);

// The file at `path` itself, not following a link; false when it is not there.
bool path_info(const std::string& path, FileInfo& info, FileSystem& fs = system_files());

// Forces the creations and deletions in the directory that holds `path`.
bool sync_directory_of(const std::string& path, FileSystem& fs = system_files());

// The path that `path` finally names when symbolic links at it are
// followed (the last one's target may not exist yet; links among the
// directories on the way are left to the system). False, with errno
// ELOOP, for a chain of more links than the system follows.
bool resolve_links(const std::string& path, std::string& resolved, FileSystem& fs = system_files());

}  // namespace triemill
