#include "driver/base_lock.h"

#include <cerrno>

namespace triemill {
namespace {

// Locks `file` at once; when another run holds it and `wait` is set, calls
// `before_waiting` (unless `waited` tells it was called before) and waits.
LockResult lock_file(FileSystem& fs, const File& file, bool shared, bool wait,
                     const std::function<void()>& before_waiting, bool& waited) {
  const LockResult now = fs.lock(file.handle(), shared, false);
  if (now != LockResult::kBusy || !wait) return now;
  if (!waited && before_waiting) before_waiting();
  waited = true;
  return fs.lock(file.handle(), shared, true);
}

}  // namespace

BaseLock::~BaseLock() {
  // Deleted while it is still held: a run waiting for it then finds the
  // name gone and starts over.
  if (file_.is_open()) fs_->remove(path_);
}

LockResult BaseLock::take(File& file, bool shared) {
  return lock_file(*fs_, file, shared, wait_, *before_waiting_, waited_);
}

LockResult BaseLock::acquire(const std::string& base, bool wait,
                             const std::function<void()>& before_waiting, FileSystem& fs) {
  fs_ = &fs;
  path_ = lock_name(base);
  wait_ = wait;
  before_waiting_ = &before_waiting;

  directory_ = open_file(directory_of(path_), OpenMode::kDirectory, fs);
  // The directory lock is shared by all runs that lock their own file; a
  // file system without directory locks leaves only the file lock.
  if (directory_.is_open() && take(directory_, true) == LockResult::kBusy) return LockResult::kBusy;
  for (;;) {
    File file = open_file(path_, OpenMode::kLock, fs);
    if (!file.is_open()) {
      const int why = errno;
      if (!directory_.is_open()) {
        // No directory, no file of the base: nothing to lock.
        if (why == ENOENT) return LockResult::kLocked;
        errno = why;
        return LockResult::kFailed;
      }
      if (why != EACCES && why != EROFS && why != EPERM) {
        errno = why;
        return LockResult::kFailed;
      }
      // Not allowed to create the lock file: the whole directory instead.
      directory_.close();
      directory_ = open_file(directory_of(path_), OpenMode::kDirectory, fs);
      if (!directory_.is_open()) return LockResult::kFailed;
      return take(directory_, false);
    }
    FileInfo held;
    if (!file_info(file, held) || held.kind != FileKind::kRegular) {
      errno = EEXIST;
      return LockResult::kFailed;
    }
    if (const LockResult r = take(file, false); r != LockResult::kLocked) return r;
    FileInfo named;
    if (path_info(path_, named, fs) && named.device == held.device && named.inode == held.inode) {
      file_ = std::move(file);
      return LockResult::kLocked;
    }
    // The run before deleted the file while this one waited for it.
  }
}

LockResult MainListLock::acquire(const std::string& path, bool wait,
                                 const std::function<void()>& before_waiting, FileSystem& fs) {
  bool waited = false;
  for (;;) {
    // Looked at before it is opened: opening a FIFO, even without waiting,
    // would let its writer in before the run reads it.
    std::string resolved;
    FileInfo named;
    if (!resolve_links(path, resolved, fs) || !path_info(resolved, named, fs) ||
        named.kind != FileKind::kRegular) {
      return LockResult::kLocked;  // nothing to lock
    }
    File file = open_file(path, OpenMode::kReadNonBlocking, fs);
    FileInfo held;
    if (!file.is_open() || !file_info(file, held) || held.kind != FileKind::kRegular) {
      return LockResult::kLocked;  // nothing to lock
    }
    const LockResult r = lock_file(fs, file, false, wait, before_waiting, waited);
    if (r != LockResult::kLocked) return wait ? LockResult::kFailed : r;
    if (!resolve_links(path, resolved, fs) || !path_info(resolved, named, fs) ||
        (named.device == held.device && named.inode == held.inode)) {
      file_ = std::move(file);
      return LockResult::kLocked;
    }
    // The name leads to another file now: lock that one.
  }
}

}  // namespace triemill
