// The real files with write faults injected, behind the program's
// FileSystem seam: before every write the hook is asked, with the path the
// file was opened by and the number of bytes about to be written, how many
// of them may go through; 0 makes the write fail with ENOSPC, as on a full
// disk. An optional second hook is told of every deletion before it is
// made (a test may end the process there), and others of every open,
// before and after it is made (a test may change the files there, as
// another program would).
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "common/file_io.h"

namespace triemill::testing {

class FaultyFiles final : public FileSystem {
 public:
  using Hook = std::function<std::size_t(const std::string& path, std::size_t size)>;
  using RemoveHook = std::function<void(const std::string& path)>;
  using OpenHook = std::function<void(const std::string& path, OpenMode mode)>;

  FaultyFiles(FileSystem& real, Hook hook, RemoveHook before_remove = nullptr)
      : real_(real), hook_(std::move(hook)), before_remove_(std::move(before_remove)) {}

  // Calls `hook` before every open from now on.
  void before_open(OpenHook hook) { before_open_ = std::move(hook); }
  // Calls `hook` after every open from now on (errno kept as the open
  // left it).
  void after_open(OpenHook hook) { after_open_ = std::move(hook); }

  int open(const std::string& path, OpenMode mode) override {
    if (before_open_) before_open_(path, mode);
    const int handle = real_.open(path, mode);
    if (after_open_) {
      const int error = errno;
      after_open_(path, mode);
      errno = error;
    }
    if (handle >= 0) paths_[handle] = path;
    return handle;
  }
  bool close(int handle) override {
    paths_.erase(handle);
    return real_.close(handle);
  }
  long read(int handle, void* data, std::size_t size) override {
    return real_.read(handle, data, size);
  }
  long read_at(int handle, void* data, std::size_t size, std::uint64_t offset) override {
    return real_.read_at(handle, data, size, offset);
  }
  long write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) override;
  bool truncate(int handle, std::uint64_t length) override {
    return real_.truncate(handle, length);
  }
  bool sync(int handle) override { return real_.sync(handle); }
  bool info(int handle, FileInfo& info) override { return real_.info(handle, info); }
  bool path_info(const std::string& path, FileInfo& info) override {
    return real_.path_info(path, info);
  }
  bool remove(const std::string& path) override {
    if (before_remove_) before_remove_(path);
    return real_.remove(path);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  bool read_link(const std::string& path, std::string& target) override {
    return real_.read_link(path, target);
  }
  bool read_link_info(const std::string& path, FileInfo& info, std::string& target) override {
    return real_.read_link_info(path, info, target);
  }
  std::uint32_t effective_user() override { return real_.effective_user(); }
  bool copy_access(int handle, const FileInfo& like) override {
    return real_.copy_access(handle, like);
  }
  bool sync_directory_of(const std::string& path) override { return real_.sync_directory_of(path); }
  LockResult lock(int handle, bool shared, bool wait) override {
    return real_.lock(handle, shared, wait);
  }

 private:
  FileSystem& real_;
  Hook hook_;
  RemoveHook before_remove_;
  OpenHook before_open_;
  OpenHook after_open_;
  std::map<int, std::string> paths_;
};

}  // namespace triemill::testing
