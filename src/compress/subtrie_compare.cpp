#include "compress/subtrie_compare.h"

#include <algorithm>

#include "compress/probe_table.h"

namespace triemill {

namespace {

// The distinct chain signatures met so far, each numbered from 1 in order
// of first appearance. A signature is a chain's members, one word each
// (letter, word end, class of the child chain, in the low 41 bits), in
// increasing order. Most chains hold one unit, so a slot holds a
// signature's first word and its length; only the words after the first
// go to a pool. Slots are 16 bytes, for few cache misses. The table
// starts at 64 slots and doubles, so that a short list clears little.
class SignatureTable {
 public:
  // The number of `signature`; a new signature gets the next number.
  std::int32_t number(const std::vector<std::uint64_t>& signature) {
    slots_.make_room([this](const Slot& s) { return hash_of(words_of(s)); });
    const std::uint64_t key = key_of(signature);
    const auto rest = signature.size() < 2 ? signature.end() : signature.begin() + 1;
    Slot& s = slots_.probe(hash_of(signature), [&](const Slot& t) {
      return t.key == key && std::equal(rest, signature.end(), pool_.begin() + t.offset);
    });
    if (!s.free()) return s.number;
    s.key = key;
    s.offset = static_cast<std::uint32_t>(pool_.size());
    pool_.insert(pool_.end(), rest, signature.end());
    slots_.filled();
    return s.number = static_cast<std::int32_t>(slots_.size());
  }

  // Signatures numbered so far.
  std::int32_t size() const { return static_cast<std::int32_t>(slots_.size()); }

 private:
  struct Slot {
    std::uint64_t key = 0;     // the first word (0 when none), the length above bit 41
    std::int32_t number = 0;   // 0 = free
    std::uint32_t offset = 0;  // where the words after the first are in pool_
    bool free() const { return number == 0; }
  };

  static std::uint64_t key_of(const std::vector<std::uint64_t>& signature) {
    // A member's word is never 0 (its letter is not), so 0 stands for none.
    const std::uint64_t first = signature.empty() ? 0 : signature[0];
    return first | (static_cast<std::uint64_t>(signature.size()) << 41);
  }

  static std::uint64_t hash_of(const std::vector<std::uint64_t>& signature) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ signature.size();
    for (std::uint64_t w : signature) {
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    return h * 0xC4CEB9FE1A85EC53ull;
  }

  // The signature a slot holds, rebuilt (in a buffer reused for every slot).
  const std::vector<std::uint64_t>& words_of(const Slot& s) {
    const std::size_t length = static_cast<std::size_t>(s.key >> 41);
    rebuilt_.clear();
    if (length > 0) rebuilt_.push_back(s.key & ((std::uint64_t{1} << 41) - 1));
    if (length > 1) {
      rebuilt_.insert(rebuilt_.end(), pool_.begin() + s.offset, pool_.begin() + s.offset + (length - 1));
    }
    return rebuilt_;
  }

  ProbeTable<Slot> slots_{64};
  std::vector<std::uint64_t> pool_;
  std::vector<std::uint64_t> rebuilt_;
};

}  // namespace

SubtrieClasses::SubtrieClasses(const UnitStore& store)
    : classes_(static_cast<std::size_t>(store.count()), 0) {
  const std::int32_t n = store.count();

  // Every chain but the root chain is the child chain of one unit, and
  // children have higher indices than their parents: walking the parents
  // from the highest index down settles every child chain before the
  // chains that use it. (The root chain is never asked for: class_of(0)
  // is the empty chain.) A member's word is its letter in bits 33 to 40,
  // the word end in bit 32 and the class of its child chain in the low 32
  // bits.
  SignatureTable table;
  std::vector<std::uint64_t> signature;
  for (std::int32_t parent = n; parent-- > 0;) {
    const std::int32_t h = store.child(parent);
    if (h <= 0 || h >= n) continue;
    signature.clear();
    std::int32_t i = h;
    do {
      const std::uint8_t letter = store.letter(i);
      if (letter != 0) {
        const std::int32_t child = store.child(i);
        const std::uint32_t child_class =
            child == 0 ? 0 : static_cast<std::uint32_t>(classes_[static_cast<std::size_t>(child)]);
        signature.push_back((static_cast<std::uint64_t>(letter) << 33) |
                            (static_cast<std::uint64_t>(store.word_end(i)) << 32) | child_class);
      }
      i = store.alt(i);
    } while (i != 0);
    if (signature.size() > 1) std::sort(signature.begin(), signature.end());
    classes_[static_cast<std::size_t>(h)] = table.number(signature);
  }
  count_ = table.size();
}

}  // namespace triemill
