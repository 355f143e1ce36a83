/*
 * Keeps two maps: one from a path to its file, the other from a handle to an open file with its
 * own read position. Both hold the file through a shared_ptr, so bytes written by one handle are
 * seen by the others and by path, and a file that was removed or replaced lives on until its last
 * handle is closed. Failures set errno, as the system calls would. There is no locking between
 * threads, and lock() only checks the handle.
 */
#include "memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace triemill::testing {
namespace {

// No file in memory grows past this (a write there fails as on a full disk).
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

}  // namespace

void MemoryFiles::put(const std::string& path, std::string_view bytes) {
  // A new file takes the path rather than new bytes going into the old one, so handles opened
  // earlier go on reading the old content.
  auto node = make_node(FileKind::kRegular);
  node->bytes.assign(bytes);
  files_[path] = std::move(node);
}

bool MemoryFiles::get(const std::string& path, std::string& bytes) const {
  const auto it = files_.find(path);
  if (it == files_.end()) return false;
  bytes = it->second->bytes;
  return true;
}

std::vector<std::string> MemoryFiles::names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : files_) names.push_back(name);
  return names;
}

std::shared_ptr<MemoryFiles::Node> MemoryFiles::make_node(FileKind kind) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  // Numbers are not reused, so a file put again under the same path can be told from the old one
  // by its inode.
  node->inode = next_inode_++;
  return node;
}

// The pointer stays good until that handle is closed, since a map does not move its entries when
// others come or go.
MemoryFiles::Open* MemoryFiles::find(int handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) {
    errno = EBADF;
    return nullptr;
  }
  return &it->second;
}

int MemoryFiles::open(const std::string& path, OpenMode mode) {
  std::shared_ptr<Node> node;
  if (mode == OpenMode::kDirectory) {
    // The directory gets a file of its own for this handle and is not entered in files_, so
    // names() and path_info() do not show it.
    node = make_node(FileKind::kDirectory);
  } else {
    const auto it = files_.find(path);
    const bool found = it != files_.end();
    switch (mode) {
      case OpenMode::kRead:
      case OpenMode::kReadNonBlocking:
      case OpenMode::kReadWrite:
        if (!found) {
          errno = ENOENT;
          return -1;
        }
        node = it->second;
        break;
      case OpenMode::kCreateNew:
      case OpenMode::kCreateExclusive:
        if (found) {
          errno = EEXIST;
          return -1;
        }
        break;
      case OpenMode::kCreateTruncate:
      case OpenMode::kScratch:
        if (found) {
          node = it->second;
          // Empties the file itself, so other handles open on it see it become empty too.
          node->bytes.clear();
        }
        break;
      case OpenMode::kLock:
        // Unlike the two modes above, an existing file keeps its bytes.
        if (found) node = it->second;
        break;
      case OpenMode::kDirectory:
        break;
    }
    // Only the modes that may create a file arrive here without one.
    if (!node) {
      node = make_node(FileKind::kRegular);
      files_[path] = node;
    }
  }
  // Counts up without reusing closed handles, so a late use of one fails with EBADF instead of
  // reaching another file.
  const int handle = next_handle_++;
  open_[handle] = Open{std::move(node), 0};
  return handle;
}

bool MemoryFiles::close(int handle) {
  if (open_.erase(handle) == 0) {
    errno = EBADF;
    return false;
  }
  return true;
}

long MemoryFiles::read(int handle, void* data, std::size_t size) {
  Open* o = find(handle);
  if (o == nullptr) return -1;
  const long n = read_at(handle, data, size, o->position);
  // Only read() moves the position; read_at() and write_at() leave it alone.
  if (n > 0) o->position += static_cast<std::uint64_t>(n);
  return n;
}

long MemoryFiles::read_at(int handle, void* data, std::size_t size, std::uint64_t offset) {
  Open* o = find(handle);
  if (o == nullptr) return -1;
  if (o->node->kind == FileKind::kDirectory) {
    errno = EISDIR;
    return -1;
  }
  const std::string& bytes = o->node->bytes;
  // At or past the end is the end of the file, not an error. It also keeps the subtraction below
  // from wrapping.
  if (offset >= bytes.size()) return 0;
  const std::size_t n =
      std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(data, bytes.data() + offset, n);
  return static_cast<long>(n);
}

long MemoryFiles::write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) {
  Open* o = find(handle);
  if (o == nullptr) return -1;
  if (o->node->kind == FileKind::kDirectory) {
    errno = EISDIR;
    return -1;
  }
  if (offset + size > kMaxFileBytes) {
    errno = EFBIG;
    return -1;
  }
  std::string& bytes = o->node->bytes;
  // Writing past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file make
  // it 7 long, with bytes 3 and 4 zero.
  if (bytes.size() < offset + size) bytes.resize(static_cast<std::size_t>(offset + size));
  std::memcpy(bytes.data() + offset, data, size);
  return static_cast<long>(size);
}

bool MemoryFiles::truncate(int handle, std::uint64_t length) {
  Open* o = find(handle);
  if (o == nullptr) return false;
  if (length > kMaxFileBytes) {
    errno = EFBIG;
    return false;
  }
  // Cuts the file, or lengthens it with zero bytes.
  o->node->bytes.resize(static_cast<std::size_t>(length));
  return true;
}

bool MemoryFiles::sync(int handle) { return find(handle) != nullptr; }

void MemoryFiles::describe(const Node& node, FileInfo& info) {
  info.kind = node.kind;
  info.size = node.bytes.size();
  info.links = 1;
  info.device = 1;
  info.inode = node.inode;
}

bool MemoryFiles::info(int handle, FileInfo& info) {
  Open* o = find(handle);
  if (o == nullptr) return false;
  describe(*o->node, info);
  return true;
}

bool MemoryFiles::path_info(const std::string& path, FileInfo& info) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    errno = ENOENT;
    return false;
  }
  describe(*it->second, info);
  return true;
}

bool MemoryFiles::remove(const std::string& path) {
  // Only the name goes; an open handle still reads and writes the file.
  if (files_.erase(path) == 0) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool MemoryFiles::rename(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) {
    errno = ENOENT;
    return false;
  }
  // Holds the file while its old name is erased. A file already at the new name is replaced, and
  // renaming a file to itself leaves it in place.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
  return true;
}

bool MemoryFiles::read_link(const std::string&, std::string&) {
  errno = EINVAL;
  return false;
}

// Files in memory hold no links.
bool MemoryFiles::read_link_info(const std::string& path, FileInfo&, std::string&) {
  // EINVAL is what readlink() gives for a path that is not a link, so callers can tell that from a
  // missing file.
  errno = exists(path) ? EINVAL : ENOENT;
  return false;
}

bool MemoryFiles::copy_access(int handle, const FileInfo&) { return find(handle) != nullptr; }

bool MemoryFiles::sync_directory_of(const std::string&) { return true; }

LockResult MemoryFiles::lock(int handle, bool, bool) {
  return find(handle) != nullptr ? LockResult::kLocked : LockResult::kFailed;
}

}  // namespace triemill::testing
