/*
 * Loads a file into the caller's string under a size bound: a regular file is refused by its
 * reported size, and the read itself enforces the bound for everything else.
 */
#include "look/whole_file.h"

#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "common/resident_memory.h"

namespace triemill::look {

WholeFile read_whole_file(const std::string& path, std::uint64_t limit, std::string& bytes,
                          std::string& reason) {
  bytes.clear();
  const File in = open_for_reading(path);
  if (!in.is_open()) {
    reason = std::string("cannot open: ") + std::strerror(errno);
    return WholeFile::kFailed;
  }
  FileInfo info;
  if (file_info(in, info) && info.kind == FileKind::kRegular) {
    if (info.size > limit) return WholeFile::kTooLong;
    // Room for the whole file at once, not grown (and copied) as it is read.
    bytes.reserve(static_cast<std::size_t>(info.size));
    populate(bytes.data(), bytes.data() + info.size);
  }
  // The extra byte tells a file that just fits from a longer one: with a limit of 10, 10 bytes
  // give kRead and 11 give kTooLong.
  if (!read_up_to(in, bytes, static_cast<std::size_t>(limit) + 1)) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    return WholeFile::kFailed;
  }
  return bytes.size() > limit ? WholeFile::kTooLong : WholeFile::kRead;
}

}  // namespace triemill::look
