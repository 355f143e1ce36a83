// A growable array of plain values held in memory mapped from the system
// for it alone. Growing it moves no value and touches no page: the system
// moves the mapping's pages as they are (where a vector copies every value
// into a new block, faulting in twice the memory while it does), so the
// array only ever holds the pages its values were written to. Shrinking
// hands the pages and the address space beyond the values back.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace triemill {

namespace mapped_block {

// The size of a huge page, and the size from which a block is mapped in
// whole huge pages starting on a boundary of one, asking the system to
// back it with them: a page fault then makes 2 MiB resident at once, and
// the passes that walk a large block all over take far fewer address
// translations. The last huge page of a block may be filled only in
// part, so smaller blocks stay in ordinary pages: from 1 MiB on, the
// blocks of the small lists took up to 1.8 MiB more resident memory
// (italian: 6,184 KiB -> 7,976) for no time measured on french or ngerman.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
inline constexpr std::size_t kHugeFrom = std::size_t{8} << 20;

// A mapping and its size in bytes.
struct Block {
  void* data;
  std::size_t bytes;
};

inline void* map_anonymous(std::size_t bytes) {
  return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// A fresh mapping of at least `bytes` (whole pages): from kHugeFrom on, of
// whole huge pages on a boundary of one (a huge page more is mapped, and
// the parts before and after the boundary are given back). Where the
// system cannot spare that much address space, one of `bytes` as it
// comes; data is MAP_FAILED when even that is refused.
inline Block map_fresh(std::size_t bytes) {
  if (bytes >= kHugeFrom) {
    const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* raw = map_anonymous(whole + kHugePageBytes);
    if (raw != MAP_FAILED) {
      const auto start = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
      if (aligned > start) (void)munmap(raw, aligned - start);
      const std::size_t after = kHugePageBytes - (aligned - start);
      if (after > 0) (void)munmap(reinterpret_cast<void*>(aligned + whole), after);
      void* block = reinterpret_cast<void*>(aligned);
      (void)madvise(block, whole, MADV_HUGEPAGE);  // a hint
      return {block, whole};
    }
  }
  return {map_anonymous(bytes), bytes};
}

// Moves the block `block` of `old_bytes` (nullptr and 0 for none) to a
// mapping of at least `new_bytes` (whole pages), keeping the bytes both
// hold; the rest read as zeros. Returns the block (nullptr for 0 bytes);
// throws std::bad_alloc when the system refuses, the block left as it was.
inline Block resize(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes == 0) {
    if (block != nullptr) (void)munmap(block, old_bytes);
    return {nullptr, 0};
  }
  if (block == nullptr) {
    const Block fresh = map_fresh(new_bytes);
    if (fresh.data == MAP_FAILED) throw std::bad_alloc();
    return fresh;
  }
  if (new_bytes > old_bytes && new_bytes >= kHugeFrom) {
    // Onto a fresh mapping as map_fresh() places it: the pages go over as
    // they are.
    const Block target = map_fresh(new_bytes);
    if (target.data != MAP_FAILED) {
      void* moved =
          mremap(block, old_bytes, target.bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target.data);
      if (moved != MAP_FAILED) {
        (void)madvise(moved, target.bytes, MADV_HUGEPAGE);
        return {moved, target.bytes};
      }
      (void)munmap(target.data, target.bytes);
    }
  }
  void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  return {moved, new_bytes};
}

}  // namespace mapped_block

template <class T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  MappedArray(const MappedArray& other) {
    reserve(other.size_);
    if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_ * sizeof(T));
    size_ = other.size_;
  }
  MappedArray(MappedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        bytes_(std::exchange(other.bytes_, 0)) {}
  MappedArray& operator=(MappedArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~MappedArray() { (void)mapped_block::resize(data_, bytes_, 0); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Makes room for `n` values (whole pages: the capacity may come out
  // larger); throws std::bad_alloc when the system refuses.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    remap(n);
  }

  // Grows to `n` values (at least size()), the new ones all zero bytes:
  // no value beyond size() has ever been written.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }

  // Appends `value`, doubling the room when it is full.
  void push_back(const T& value) {
    if (size_ == capacity_) reserve(std::max<std::size_t>(2 * capacity_, 16));
    data_[size_++] = value;
  }

  // Gives back the room beyond the values; keeps it when the system
  // refuses (a hint, as for a vector).
  void shrink_to_fit() {
    if (capacity_ * sizeof(T) - size_ * sizeof(T) < page_bytes()) return;
    try {
      remap(size_);
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  static std::size_t page_bytes() { return 4096; }

  // Moves the values to a mapping of room for at least `n` values.
  void remap(std::size_t n) {
    const std::size_t page = page_bytes();
    const std::size_t bytes = (n * sizeof(T) + page - 1) / page * page;
    const mapped_block::Block block = mapped_block::resize(data_, bytes_, bytes);
    data_ = static_cast<T*>(block.data);
    bytes_ = block.bytes;
    capacity_ = bytes_ / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t bytes_ = 0;  // of the mapping
};

}  // namespace triemill
