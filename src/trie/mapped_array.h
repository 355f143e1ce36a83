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

// The size of a huge page: a block of that size or more is placed on a
// boundary of one, so that the system can back it with huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

inline void* map_anonymous(std::size_t bytes) {
  return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// A fresh mapping of `bytes` (whole pages) starting on a huge page
// boundary when it is that large: a huge page more is mapped and the
// parts before and after the boundary are given back. Where the system
// cannot spare that much address space, a mapping of `bytes` as it comes.
// MAP_FAILED when even that is refused.
inline void* map_aligned(std::size_t bytes) {
  if (bytes >= kHugePageBytes) {
    void* raw = map_anonymous(bytes + kHugePageBytes);
    if (raw != MAP_FAILED) {
      const auto start = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
      if (aligned > start) (void)munmap(raw, aligned - start);
      const std::size_t after = kHugePageBytes - (aligned - start);
      if (after > 0) (void)munmap(reinterpret_cast<void*>(aligned + bytes), after);
      return reinterpret_cast<void*>(aligned);
    }
  }
  return map_anonymous(bytes);
}

// Moves the block `block` of `old_bytes` (nullptr and 0 for none) to a
// mapping of `new_bytes`, keeping the bytes both hold; the rest read as
// zeros. Returns the block (nullptr for 0 bytes); throws std::bad_alloc
// when the system refuses, the block left as it was.
inline void* resize(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes == 0) {
    if (block != nullptr) (void)munmap(block, old_bytes);
    return nullptr;
  }
  if (block == nullptr) {
    void* fresh = map_aligned(new_bytes);
    if (fresh == MAP_FAILED) throw std::bad_alloc();
    return fresh;
  }
  if (new_bytes > old_bytes && new_bytes >= kHugePageBytes) {
    // Moved onto a huge page boundary of its own (the pages go over as
    // they are), or where the system puts it when it has no room for that.
    void* target = map_aligned(new_bytes);
    if (target != MAP_FAILED) {
      void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (moved != MAP_FAILED) return moved;
      (void)munmap(target, new_bytes);
    }
  }
  void* moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  return moved;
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
        capacity_(std::exchange(other.capacity_, 0)) {}
  MappedArray& operator=(MappedArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~MappedArray() { (void)mapped_block::resize(data_, capacity_ * sizeof(T), 0); }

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
  // From this size on an array asks for huge pages (its mapping starts on
  // a boundary of one): a page fault then makes 2 MiB resident at once.
  static constexpr std::size_t kHugeFrom = mapped_block::kHugePageBytes;

  // Moves the values to a mapping of room for at least `n` values.
  void remap(std::size_t n) {
    const std::size_t page = page_bytes();
    const std::size_t bytes = (n * sizeof(T) + page - 1) / page * page;
    data_ = static_cast<T*>(mapped_block::resize(data_, capacity_ * sizeof(T), bytes));
    capacity_ = bytes / sizeof(T);
    // A large array is walked all over by the passes: in huge pages it
    // takes far fewer page faults and address translations (a hint).
    if (bytes >= kHugeFrom) (void)madvise(data_, bytes, MADV_HUGEPAGE);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace triemill
