// One run per base at a time. A run locks the base name before it touches
// any file of it and holds the lock to its end, so that two runs never
// append the same user list or delete each other's unit file.
//
// The lock is an flock() on the lock file BASE.LK$, which is created when
// it is missing and deleted by the run that holds it just before it lets
// go; a run that was killed leaves an empty BASE.LK$, which the next run
// takes over. A run that wakes up holding a lock file that was deleted
// meanwhile (its name now gone or another file) starts over. Every run also
// holds a shared lock on the base's directory; where BASE.LK$ cannot be
// created (a directory the user may not write to), the run takes that
// directory lock exclusively instead, which excludes every run in the
// directory. A base whose directory does not exist has no file to protect
// and is not locked.
#pragma once

#include <functional>
#include <string>

#include "common/file_io.h"

namespace triemill {

class BaseLock {
 public:
  // The name of the lock file of `base`.
  static std::string lock_name(const std::string& base) { return base + ".LK$"; }

  BaseLock() = default;
  ~BaseLock();
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // Takes the lock on `base`. When another run holds it: with `wait`,
  // calls `before_waiting` once and waits; without, returns kBusy. kFailed
  // (errno set) when the lock cannot be taken at all.
  LockResult acquire(const std::string& base, bool wait,
                     const std::function<void()>& before_waiting, FileSystem& fs = system_files());

 private:
  LockResult take(File& file, bool shared);

  FileSystem* fs_ = nullptr;
  std::string path_;
  File directory_;
  File file_;
  bool wait_ = true;
  bool waited_ = false;
  const std::function<void()>* before_waiting_ = nullptr;
};

// The main list's own file, locked after the base: two base names of one
// file (BASE.DIC a symbolic or a hard link to another base's main list)
// would otherwise each append to it as if alone. The lock is an flock() on
// BASE.DIC opened for reading, held to the run's end; a main list that is
// missing or cannot be opened, or is no regular file, is not locked (the
// run reports it where it reads it). A run that wakes up holding a file
// that its name no longer leads to starts over. Runs take the base lock
// first and this one second, so two runs never wait for each other in a
// circle.
class MainListLock {
 public:
  MainListLock() = default;
  MainListLock(const MainListLock&) = delete;
  MainListLock& operator=(const MainListLock&) = delete;

  // Takes the lock on the main list `path`, as BaseLock::acquire does.
  LockResult acquire(const std::string& path, bool wait,
                     const std::function<void()>& before_waiting, FileSystem& fs = system_files());

 private:
  File file_;
};

}  // namespace triemill
