// Files held in memory behind the program's FileSystem seam: the fuzzer
// and tests run the whole compiler on them without touching the disk.
// Every directory exists, locks are always granted, syncs do nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"

namespace triemill::testing {

class MemoryFiles final : public FileSystem {
 public:
  // Creates or replaces the regular file `path`.
  void put(const std::string& path, std::string_view bytes);
  // The bytes of `path`; false when there is no such file.
  bool get(const std::string& path, std::string& bytes) const;
  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  // The names of every file, sorted.
  std::vector<std::string> names() const;
  // Removes every file (open handles keep theirs).
  void clear() { files_.clear(); }

  int open(const std::string& path, OpenMode mode) override;
  bool close(int handle) override;
  long read(int handle, void* data, std::size_t size) override;
  long read_at(int handle, void* data, std::size_t size, std::uint64_t offset) override;
  long write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) override;
  bool truncate(int handle, std::uint64_t length) override;
  bool sync(int handle) override;
  bool info(int handle, FileInfo& info) override;
  bool path_info(const std::string& path, FileInfo& info) override;
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool read_link(const std::string& path, std::string& target) override;
  bool read_link_info(const std::string& path, FileInfo& info, std::string& target) override;
  // Every file belongs to the one user the program runs as.
  std::uint32_t effective_user() override { return 0; }
  bool copy_access(int handle, const FileInfo& like) override;
  bool sync_directory_of(const std::string& path) override;
  LockResult lock(int handle, bool shared, bool wait) override;

 private:
  struct Node {
    std::string bytes;
    FileKind kind = FileKind::kRegular;
    std::uint64_t inode = 0;
  };
  struct Open {
    std::shared_ptr<Node> node;
    std::uint64_t position = 0;
  };

  std::shared_ptr<Node> make_node(FileKind kind);
  Open* find(int handle);
  // What info() and path_info() give of a file: one name, on one device.
  static void describe(const Node& node, FileInfo& info);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<int, Open> open_;
  int next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
};

}  // namespace triemill::testing
