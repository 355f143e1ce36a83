/*
 * Cuts a write down to what the hook allows, so that a smaller answer reaches the real files as a
 * short write.
 */
#include "faulty_files.h"

#include <cerrno>

namespace triemill::testing {

long FaultyFiles::write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) {
  const auto it = paths_.find(handle);
  std::size_t allowed = it == paths_.end() ? size : hook_(it->second, size);
  if (allowed > size) allowed = size;
  // A write of no bytes is no refusal, so it is passed on.
  if (allowed == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  return real_.write_at(handle, data, allowed, offset);
}

}  // namespace triemill::testing
