#include "common/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace triemill {
namespace {

#ifdef TRIEMILL_WRITE_FAULTS
WriteFaultHook write_fault_hook = nullptr;
#endif

// How many of `size` bytes the next write to `fd` may pass on: all of them,
// except in a test build with a fault hook.
std::size_t writable_part(int fd, std::size_t size) {
#ifdef TRIEMILL_WRITE_FAULTS
  if (write_fault_hook != nullptr) {
    const std::size_t allowed = write_fault_hook(fd, size);
    return allowed < size ? allowed : size;
  }
#endif
  (void)fd;
  return size;
}

}  // namespace

#ifdef TRIEMILL_WRITE_FAULTS
void set_write_fault_hook(WriteFaultHook hook) { write_fault_hook = hook; }
#endif

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  // After an EINTR the descriptor is released on Linux; do not retry.
  if (::close(fd) == 0 || errno == EINTR) return true;
  error_ = errno;
  return false;
}

std::string error_text(int error) {
  if (error == kErrorNotPlainFile) return "not a regular file of one name";
  return std::strerror(error);
}

namespace {
// The file for descriptor `fd` from an open call, with the call's errno
// when it failed.
File opened(int fd) { return fd >= 0 ? File(fd) : File::failed(errno); }
}  // namespace

File open_for_reading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return opened(fd);
}

bool can_open_for_reading(const std::string& path) {
  // Without O_NONBLOCK a FIFO that no one writes to would block the open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return File(fd).is_open();
}

bool is_directory(const File& file) {
  struct stat st;
  return ::fstat(file.fd(), &st) == 0 && S_ISDIR(st.st_mode);
}

File create_read_write(const std::string& path, bool no_follow) {
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY;
  // A scratch file is looked at before it is truncated.
  flags |= no_follow ? O_NOFOLLOW | O_NONBLOCK : O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  File file = opened(fd);
  struct stat st;
  // O_NOFOLLOW fails with ELOOP on a link at `path` itself: that is a
  // refused scratch file, not a loop of links.
  if (!file.is_open() && no_follow && file.error() == ELOOP && ::lstat(path.c_str(), &st) == 0 &&
      S_ISLNK(st.st_mode)) {
    return File::failed(kErrorNotPlainFile);
  }
  if (!file.is_open() || !no_follow) return file;
  if (::fstat(fd, &st) != 0) return File::failed(errno);
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return File::failed(kErrorNotPlainFile);
  int r;
  do {
    r = ::ftruncate(fd, 0);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return File::failed(errno);
  // Blocking again, as any other file the program writes.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return File::failed(errno);
  return file;
}

long read_some(const File& file, void* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(file.fd(), data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      file.set_error(errno);
      return -1;
    }
  }
}

bool write_all(const File& file, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t part = writable_part(file.fd(), size);
    if (part == 0) {
      errno = ENOSPC;
      file.set_error(errno);
      return false;
    }
    ssize_t n = ::write(file.fd(), p, part);
    if (n < 0) {
      if (errno == EINTR) continue;
      file.set_error(errno);
      return false;
    }
    if (n == 0) {
      file.set_error(EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all_at(const File& file, const void* data, std::size_t size, std::uint64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t part = writable_part(file.fd(), size);
    if (part == 0) {
      errno = ENOSPC;
      file.set_error(errno);
      return false;
    }
    ssize_t n = ::pwrite(file.fd(), p, part, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      file.set_error(errno);
      return false;
    }
    if (n == 0) {
      file.set_error(EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool remove_file(const std::string& path, int* error) {
  if (::unlink(path.c_str()) == 0) return true;
  if (error != nullptr) *error = errno;
  return false;
}

}  // namespace triemill
