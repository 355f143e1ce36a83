/*
 * Performs file operations through POSIX calls and builds on them the helpers that finish short
 * reads and writes. A call on a File goes through its FileSystem to the descriptor, and a failure
 * comes back as a return value with the reason in errno. The reading, writing, truncating and
 * syncing helpers copy that reason into the File at once, before a later call can overwrite errno.
 * For the same reason, cleanup that closes a descriptor after a failure saves errno first and
 * restores it afterwards. A File must be open before it is passed to those helpers, since they use
 * its FileSystem unchecked.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace triemill {
namespace {

// The mode 0666 counts only when `flags` has O_CREAT, and the umask reduces it. O_CLOEXEC keeps
// the descriptor out of programs started later, and O_NOCTTY keeps a terminal at `path` from
// becoming the controlling one. A signal can interrupt an open that waits, such as one on a FIFO,
// so EINTR starts it again.
int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The kind can be kLink only when `st` describes the link itself, from lstat or from a descriptor
// opened with O_PATH and O_NOFOLLOW.
void fill_info(const struct stat& st, FileInfo& info) {
  info.kind = S_ISREG(st.st_mode)    ? FileKind::kRegular
              : S_ISDIR(st.st_mode)  ? FileKind::kDirectory
              : S_ISFIFO(st.st_mode) ? FileKind::kFifo
              : S_ISLNK(st.st_mode)  ? FileKind::kLink
                                     : FileKind::kOther;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  // Drops the file type and keeps the set-user-ID, set-group-ID and sticky bits with the nine
  // access bits: 0100644 becomes 0644.
  info.permissions = static_cast<unsigned>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
}

// A scratch file is looked at before it is truncated: opened without
// following a link and without waiting for a FIFO, kept only when it is a
// regular file of one name, then truncated and made blocking again.
int open_scratch(const std::string& path) {
  // No O_TRUNC here: it would empty a file with a second name before the link count could be
  // checked.
  const int fd = open_retrying(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd < 0) {
    // O_NOFOLLOW fails with ELOOP on a link at `path` itself: that is a
    // refused scratch file, not a loop of links.
    if (errno == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      errno = kErrorNotPlainFile;
    }
    return -1;
  }
  // Stays -1 through the refusing branch below, so a refused file takes the same closing path as a
  // failed call.
  int r = -1;
  if (::fstat(fd, &st) != 0) {
    r = -1;
  } else if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
    do {
      r = ::ftruncate(fd, 0);
    } while (r != 0 && errno == EINTR);
    if (r == 0) r = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else {
    errno = kErrorNotPlainFile;
  }
  if (r != 0) {
    // close() may change errno, and the caller needs the reason of the earlier failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

class SystemFiles final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override {
    switch (mode) {
      case OpenMode::kRead:
        return open_retrying(path, O_RDONLY);
      case OpenMode::kReadNonBlocking:
        return open_retrying(path, O_RDONLY | O_NONBLOCK);
      case OpenMode::kReadWrite:
        return open_retrying(path, O_RDWR);
      case OpenMode::kCreateNew:
        return open_retrying(path, O_RDWR | O_CREAT | O_EXCL);
      case OpenMode::kCreateExclusive:
        return open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
      case OpenMode::kCreateTruncate:
        return open_retrying(path, O_RDWR | O_CREAT | O_TRUNC);
      case OpenMode::kScratch:
        return open_scratch(path);
      case OpenMode::kLock:
        // Reading is enough, because flock does not depend on the access mode. O_NONBLOCK keeps a
        // FIFO at this path from holding up the open.
        return open_retrying(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
      case OpenMode::kDirectory:
        return open_retrying(path, O_RDONLY | O_DIRECTORY);
    }
    // Reached only by a value that is none of the enumerators.
    errno = EINVAL;
    return -1;
  }

  // A second close after EINTR could hit a descriptor number that has been given out again
  // meanwhile, so EINTR counts as closed.
  bool close(int handle) override {
    // After an EINTR the descriptor is released on Linux; do not retry.
    return ::close(handle) == 0 || errno == EINTR;
  }

  long read(int handle, void* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(handle, data, size);
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

  long read_at(int handle, void* data, std::size_t size, std::uint64_t offset) override {
    for (;;) {
      const ssize_t n = ::pread(handle, data, size, static_cast<off_t>(offset));
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

  long write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) override {
    for (;;) {
      const ssize_t n = ::pwrite(handle, data, size, static_cast<off_t>(offset));
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

  bool truncate(int handle, std::uint64_t length) override {
    int r;
    do {
      r = ::ftruncate(handle, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    return r == 0;
  }

  bool sync(int handle) override {
    int r;
    do {
      r = ::fsync(handle);
    } while (r != 0 && errno == EINTR);
    return r == 0;
  }

  bool info(int handle, FileInfo& info) override {
    struct stat st;
    if (::fstat(handle, &st) != 0) return false;
    fill_info(st, info);
    return true;
  }

  bool path_info(const std::string& path, FileInfo& info) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    fill_info(st, info);
    return true;
  }

  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool read_link(const std::string& path, std::string& target) override {
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (n < 0) return false;
      // readlink cuts a long target silently and adds no terminating zero. A count equal to the
      // buffer size may therefore mean a cut, and only a smaller one proves the target whole: 255
      // bytes fit the first buffer, while 256 bring another round with 512.
      if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        target = std::move(buffer);
        return true;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  bool read_link_info(const std::string& path, FileInfo& info, std::string& target) override {
    // The link itself, held open: its owner and its target are read from
    // the one inode, whatever happens to the name meanwhile.
    const int fd = open_retrying(path, O_PATH | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISLNK(st.st_mode)) {
      // O_PATH opens a file of any kind, so the check for a link is made here, with the errno that
      // readlink gives for a non-link.
      errno = EINVAL;
      ok = false;
    }
    std::string buffer(256, '\0');
    while (ok) {
      const ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
      if (n < 0) {
        ok = false;
      } else if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        break;
      } else {
        buffer.resize(buffer.size() * 2);
      }
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!ok) return false;
    // `info` and `target` are filled only after both lookups have succeeded, so a failure leaves
    // the caller's values untouched.
    fill_info(st, info);
    target = std::move(buffer);
    return true;
  }

  std::uint32_t effective_user() override { return static_cast<std::uint32_t>(::geteuid()); }

  bool copy_access(int handle, const FileInfo& like) override {
    // Owner first: a change of owner clears the set-user-ID bits.
    (void)!::fchown(handle, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group));
    return ::fchmod(handle, static_cast<mode_t>(like.permissions)) == 0;
  }

  bool sync_directory_of(const std::string& path) override {
    const int fd = open_retrying(directory_of(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = sync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
  }

  // An flock lock belongs to the open file, not to the process: a second open of the same file in
  // this program also finds it busy. A wait broken by a signal is resumed.
  LockResult lock(int handle, bool shared, bool wait) override {
    const int operation = (shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    int r;
    do {
      r = ::flock(handle, operation);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return LockResult::kLocked;
    return errno == EWOULDBLOCK ? LockResult::kBusy : LockResult::kFailed;
  }
};

}  // namespace

// The program's own reasons are tested first, since strerror has no text for them.
std::string error_text(int error) {
  if (error == kErrorNotPlainFile) return "not a regular file of one name";
  if (error == kErrorUntrustedLink) {
    return "a symbolic link owned by neither you nor the owner of its directory: not followed";
  }
  return std::strerror(error);
}

// "a/b/c" gives "a/b", "/x" gives "/" and "x" gives ".". The root needs its own case because
// cutting at position 0 would leave an empty path.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileSystem& system_files() {
  // Built on the first call and shared by all callers, which works because the class holds no
  // data.
  static SystemFiles files;
  return files;
}

File::~File() {
  if (is_open() && owned_) fs_->close(handle_);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open() && owned_) fs_->close(handle_);
    fs_ = other.fs_;
    handle_ = other.handle_;
    owned_ = other.owned_;
    error_ = other.error_;
    // Without this both objects would own the handle and it would be closed twice.
    other.release();
  }
  return *this;
}

// The members are copied before release() resets them. The File thus counts as not open even when
// the close fails, and its destructor does not try again. A borrowed descriptor is only let go of,
// which succeeds.
bool File::close() {
  if (!is_open()) return true;
  FileSystem* fs = fs_;
  const int handle = handle_;
  const bool owned = owned_;
  release();
  if (!owned || fs->close(handle)) return true;
  error_ = errno;
  return false;
}

File open_file(const std::string& path, OpenMode mode, FileSystem& fs) {
  const int handle = fs.open(path, mode);
  return handle >= 0 ? File(fs, handle) : File::failed(errno);
}

bool can_open_for_reading(const std::string& path, FileSystem& fs) {
  // The temporary File closes the handle again at the end of this statement.
  return open_file(path, OpenMode::kReadNonBlocking, fs).is_open();
}

bool file_info(const File& file, FileInfo& info) {
  return file.is_open() && file.system().info(file.handle(), info);
}

bool is_directory(const File& file) {
  FileInfo info;
  return file_info(file, info) && info.kind == FileKind::kDirectory;
}

long read_some(const File& file, void* data, std::size_t size) {
  const long n = file.system().read(file.handle(), data, size);
  if (n < 0) file.set_error(errno);
  return n;
}

// Asks again after a short read until `size` bytes are there or a read gives 0. With 70 bytes left
// after `offset` and a `size` of 100, it returns 70. An error returns -1 even when earlier rounds
// had read something.
long read_fully_at(const File& file, void* data, std::size_t size, std::uint64_t offset) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long n = file.system().read_at(file.handle(), p + done, size - done, offset + done);
    if (n < 0) {
      file.set_error(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool read_up_to(const File& file, std::string& bytes, std::size_t limit) {
  char buffer[1 << 16];
  std::size_t got = 0;
  while (got < limit) {
    // Never asks beyond `limit`, so the file's position does not pass it either: a limit of 100000
    // is read as at most 65536 and then the rest. Bytes appended before an error stay in `bytes`.
    const std::size_t want = limit - got < sizeof buffer ? limit - got : sizeof buffer;
    const long n = read_some(file, buffer, want);
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all_at(const File& file, const void* data, std::size_t size, std::uint64_t offset,
                  std::size_t* written) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    const long n = file.system().write_at(file.handle(), p + done, size - done, offset + done);
    if (n <= 0) {
      // A write that takes nothing sets no errno and would repeat forever, so it is reported as a
      // full disk.
      if (n == 0) errno = ENOSPC;
      file.set_error(errno);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Set on failure too, so the caller can tell how much of the range was written.
  if (written != nullptr) *written = done;
  return ok;
}

bool truncate_file(const File& file, std::uint64_t length) {
  if (file.system().truncate(file.handle(), length)) return true;
  file.set_error(errno);
  return false;
}

bool sync_file(const File& file) {
  if (file.system().sync(file.handle())) return true;
  file.set_error(errno);
  return false;
}

bool remove_file(const std::string& path, FileSystem& fs, int* error) {
  if (fs.remove(path)) return true;
  if (error != nullptr) *error = errno;
  return false;
}

bool path_info(const std::string& path, FileInfo& info, FileSystem& fs) {
  return fs.path_info(path, info);
}

bool sync_directory_of(const std::string& path, FileSystem& fs) {
  return fs.sync_directory_of(path);
}

// Follows one link per round. A chain of 40 links still succeeds, because the last round finds the
// path that is no link; a chain of 41 ends in ELOOP, as does a circle. `resolved` is set only on
// success.
bool resolve_links(const std::string& path, std::string& resolved, FileSystem& fs) {
  // As many links as the system itself follows in one path.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::string target;
    // Not a link (or nothing there, or a path that cannot be looked at,
    // which the caller's own call then reports): the end of the chain.
    if (!fs.read_link(current, target)) {
      resolved = std::move(current);
      return true;
    }
    // front() below needs at least one character.
    if (target.empty()) {
      errno = ENOENT;
      return false;
    }
    // A relative target is read from the directory that holds the link.
    if (target.front() != '/' && current.find('/') != std::string::npos) {
      // With "a/b/link" pointing to "../c" this gives "a/b/../c". A link named without a slash
      // lies in the working directory, so its relative target can stand as it is.
      target = directory_of(current) + "/" + target;
    }
    current = std::move(target);
  }
  errno = ELOOP;
  return false;
}

}  // namespace triemill
