#include "common/resident_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace triemill {
namespace {

// From getpagesize() rather than sysconf(), whose code in the C library is
// otherwise never run: its pages would add to the program's resident size.
std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const int n = getpagesize();
    return n > 0 ? static_cast<std::uintptr_t>(n) : std::uintptr_t{4096};
  }();
  return size;
}

std::uintptr_t page_down(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(page_size() - 1);
}

}  // namespace

bool populate(const void* begin, const void* end) {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t b = page_down(begin);
  const std::uintptr_t e = page_down(end);
  if (b >= e) return true;
  return madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)end;
  return false;
#endif
}

void release(const void* begin, const void* end) {
  const std::uintptr_t b = page_down(static_cast<const char*>(begin) + page_size() - 1);
  const std::uintptr_t e = page_down(end);
  if (b >= e) return;
  (void)madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED);
}

}  // namespace triemill
