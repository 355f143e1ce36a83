#include "compress/subtrie_compare.h"

#include <algorithm>

namespace triemill {

bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b) {
  std::int16_t count_a = 0;
  std::int16_t count_b = 0;
  const std::int32_t head_b = b;
  for (std::int32_t ia = a; ia != 0;) {
    const Unit& ua = store[ia];
    if (ua.letter == 0) {
      ia = ua.alt;
      continue;
    }
    ++count_a;
    std::int32_t ib = head_b;
    while (ib != 0 && store[ib].letter != ua.letter) ib = store[ib].alt;
    if (ib == 0) return false;
    const Unit& ub = store[ib];
    if (ua.word_end() != ub.word_end()) return false;
    if (ua.child != 0 && ub.child != 0) {
      if (!same_subtrie(store, ua.child, ub.child)) return false;
    } else if (ua.child != 0 || ub.child != 0) {
      return false;
    }
    ia = ua.alt;
  }
  for (std::int32_t ib = head_b; ib != 0; ib = store[ib].alt) {
    if (store[ib].letter != 0) ++count_b;
  }
  return count_a == count_b;
}

namespace {

// The distinct chain signatures met so far, each numbered from 1 in order
// of first appearance. A signature is a chain's members, one word each
// (letter, word end, class of the child chain), in increasing order. Most
// chains hold one unit, so a signature's first word is kept in its slot
// and only the rest goes to a pool.
class SignatureTable {
 public:
  // The number of `signature`; a new signature gets the next number.
  std::int32_t number(const std::vector<std::uint64_t>& signature) {
    if (8 * (count_ + 1) > 5 * slots_.size()) grow();
    const std::uint64_t h = hash(signature);
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32) | 1;  // never 0
    const std::uint32_t length = static_cast<std::uint32_t>(signature.size());
    // A member's word is never 0 (its letter is not), so 0 stands for none.
    const std::uint64_t first = length == 0 ? 0 : signature[0];
    const auto rest = length == 0 ? signature.end() : signature.begin() + 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.tag == 0) {
        s.tag = tag;
        s.low = static_cast<std::uint32_t>(h);
        s.first = first;
        s.length = length;
        s.offset = static_cast<std::uint32_t>(pool_.size());
        pool_.insert(pool_.end(), rest, signature.end());
        ++count_;
        return s.number = static_cast<std::int32_t>(count_);
      }
      if (s.tag == tag && s.first == first && s.length == length &&
          std::equal(rest, signature.end(), pool_.begin() + s.offset)) {
        return s.number;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t first = 0;  // the signature's first word
    std::uint32_t tag = 0;    // high half of the hash, never 0; 0 = free
    std::uint32_t low = 0;    // low half of the hash
    std::uint32_t length = 0;
    std::uint32_t offset = 0;  // where the words after the first are in pool_
    std::int32_t number = 0;
  };

  static std::uint64_t hash(const std::vector<std::uint64_t>& signature) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ signature.size();
    for (std::uint64_t w : signature) {
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    return h * 0xC4CEB9FE1A85EC53ull;
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.tag == 0) continue;
      std::size_t i = s.low & mask_;
      while (slots_[i].tag != 0) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::vector<std::uint64_t> pool_;
};

}  // namespace

SubtrieClasses::SubtrieClasses(const UnitStore& store)
    : classes_(static_cast<std::size_t>(store.count()), 0) {
  const std::int32_t n = store.count();
  std::vector<bool> is_head(static_cast<std::size_t>(n), false);
  if (n > 0) is_head[0] = true;
  for (std::int32_t i = 0; i < n; ++i) {
    if (store[i].child > 0 && store[i].child < n) is_head[static_cast<std::size_t>(store[i].child)] = true;
  }

  // Children have higher indices than their parents, so walking heads from
  // the highest index down settles every child chain before the chains
  // that use it. A member's word is its letter in the top byte, the word
  // end in bit 23 and the class of its child chain below (classes are
  // numbered up to the number of chains, far below 2^23).
  SignatureTable table;
  std::vector<std::uint64_t> signature;
  for (std::int32_t h = n; h-- > 0;) {
    if (!is_head[static_cast<std::size_t>(h)]) continue;
    signature.clear();
    std::int32_t i = h;
    do {
      const Unit& u = store[i];
      if (u.letter != 0) {
        const std::uint32_t child_class =
            u.child == 0 ? 0 : static_cast<std::uint32_t>(classes_[static_cast<std::size_t>(u.child)]);
        signature.push_back((static_cast<std::uint64_t>(u.letter) << 33) |
                            (static_cast<std::uint64_t>(u.word_end()) << 32) | child_class);
      }
      i = u.alt;
    } while (i != 0);
    std::sort(signature.begin(), signature.end());
    classes_[static_cast<std::size_t>(h)] = table.number(signature);
  }
}

}  // namespace triemill
