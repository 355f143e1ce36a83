// Thin, checked wrappers over POSIX file descriptors. Every call reports
// failure through its return value; nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace triemill {

// An open file descriptor, closed when it goes out of scope (close errors
// there are ignored: call close() to check them).
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  // A file that could not be opened, for the reason `error` (an errno value).
  static File failed(int error) {
    File f;
    f.error_ = error;
    return f;
  }
  ~File();
  File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Closes the descriptor; false when close() failed. Closing a file that
  // is not open succeeds.
  bool close();

  // Why the last call on this file that failed did (an errno value, taken
  // where it failed: the open, a read, a write, the close), 0 when none has.
  int error() const { return error_; }
  // Records `error` as the reason of a failure on this file.
  void set_error(int error) const { error_ = error; }

 private:
  int fd_ = -1;
  mutable int error_ = 0;
};

// The reason a file call failed, for a message: the system's text for an
// errno value, or this program's own for kErrorNotPlainFile.
std::string error_text(int error);

// The reason create_read_write gives a scratch file that is not a regular
// file of one name (it is no errno value).
inline constexpr int kErrorNotPlainFile = -1;

// Opens `path` for reading. Not open on failure.
File open_for_reading(const std::string& path);

// True when `path` can be opened for reading (the file exists for the
// program's purposes). Never waits: a FIFO without a writer exists.
bool can_open_for_reading(const std::string& path);

// True when `file` is a directory.
bool is_directory(const File& file);

// Creates or truncates `path` for reading and writing, mode 0666 before
// the umask. With `no_follow` (for scratch files) a symbolic link at
// `path` is refused rather than followed, and so is anything that is not a
// regular file of one name (a hard link, a FIFO, a device), which is left
// as it was. Not open on failure.
File create_read_write(const std::string& path, bool no_follow);

// Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
// Retries on EINTR.
long read_some(const File& file, void* data, std::size_t size);

// Writes all `size` bytes at the current position; false on any failure,
// including a short write that cannot be completed.
bool write_all(const File& file, const void* data, std::size_t size);

// Writes all `size` bytes at byte `offset`; false on any failure.
bool write_all_at(const File& file, const void* data, std::size_t size, std::uint64_t offset);

// Deletes `path`; false on failure, with the reason in `*error` when given.
bool remove_file(const std::string& path, int* error = nullptr);

#ifdef TRIEMILL_WRITE_FAULTS
// Test builds only (the program is never built with it): a hook asked
// before every write system call of write_all and write_all_at, with the
// descriptor and the number of bytes about to be written. It returns how
// many of them the call may write; 0 makes the call fail with ENOSPC, as
// on a full disk. No hook (the default) lets every write through.
using WriteFaultHook = std::size_t (*)(int fd, std::size_t size);
void set_write_fault_hook(WriteFaultHook hook);
#endif

}  // namespace triemill
