#include "trie/trie_builder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace triemill {
namespace {

// A chain holds distinct letters, so a walk longer than this means the
// unit links are damaged.
constexpr int kMaxChainWalk = 256;

std::uint32_t rotate_lanes(std::uint32_t x) { return ((x << 8) | (x >> 16)) & 0xFFFFFFu; }

// Folds the suffixes of one word in O(1) each. update_hash XORs byte j of
// the suffix, mixed with k, into byte lane (j mod 3) of the low 24 bits and
// counts it in the top byte; the XOR of the raw bytes per lane is computed
// for every suffix start once, and the part contributed by k depends only
// on the suffix length. Words of any length are folded.
class SuffixFolder {
 public:
  explicit SuffixFolder(std::string_view word) : length_(word.size()), lanes_(length_ + 1) {
    lanes_[length_] = 0;
    for (std::size_t s = length_; s-- > 0;) {
      lanes_[s] = static_cast<std::uint8_t>(word[s]) ^ rotate_lanes(lanes_[s + 1]);
    }
  }

  // The result of update_hash(hash, word.substr(start)).
  std::uint32_t fold(std::uint32_t hash, std::size_t start) const {
    const std::uint32_t n = static_cast<std::uint32_t>(length_ - start);
    if (n == 0) return hash;
    const std::uint32_t k = hash_mixing_byte(hash);
    std::uint32_t key = 0;
    for (std::uint32_t lane = 0; lane < 3; ++lane) {
      const std::uint32_t times = n / 3 + (n % 3 > lane ? 1 : 0);
      if (times & 1) key |= k << (8 * lane);
    }
    return (hash ^ lanes_[start] ^ key) + (n << 24);
  }

 private:
  std::size_t length_;
  std::vector<std::uint32_t> lanes_;
};

}  // namespace

Status insert_word(std::string_view word, UnitStore& store, int verbosity, Console& out) {
  const std::size_t n = word.size();
  if (n < 2) return std::nullopt;
  if (verbosity > 1) out << "processing " << word << '\n';

  const SuffixFolder folder(word);
  std::size_t p = 0;
  std::int32_t prev = 0;
  bool sibling_mode = false;

  if (store.count() > 0) {
    std::int32_t cur = 0;
    for (;;) {
      const std::uint8_t letter = lower_letter(static_cast<std::uint8_t>(word[p]));
      std::int32_t match = -1;
      int visits = 0;
      for (std::int32_t i = cur;;) {
        if (++visits > kMaxChainWalk || !store.contains(i)) {
          return fail("Problem: loop!\nERROR: The trie structure is damaged.\n");
        }
        prev = i;
        const Unit& u = store[i];
        if (u.letter == letter) {
          match = i;
          break;
        }
        if (u.alt == 0) break;
        i = u.alt;
      }
      if (match < 0) {
        sibling_mode = true;
        break;
      }
      Unit& m = store[match];
      if (p + 1 < n) {
        m.hash = folder.fold(m.hash, p + 1);
      } else {
        m.flags |= WORD_END;
      }
      prev = match;
      cur = m.child;
      ++p;
      if (p == n) return std::nullopt;
      if (cur == 0) break;
    }
  }

  for (; p < n; ++p) {
    if (store.count() > kMaxUnitIndex) {
      return Failure{kExitTooLarge, "\nERROR: dictionary is too large.\n"};
    }
    Unit u;
    u.letter = lower_letter(static_cast<std::uint8_t>(word[p]));
    u.flags = p + 1 == n ? WORD_END : 0;
    u.hash = folder.fold(0, p + 1);
    const std::int32_t index = store.append(u);
    if (sibling_mode) {
      store[prev].alt = index;
      sibling_mode = false;
    } else if (index != 0) {
      store[prev].child = index;
    }
    prev = index;
  }
  return std::nullopt;
}

Status build_trie(WordReader& reader, const std::string& list_name, UnitStore& store,
                  int verbosity, Console& out) {
  long words = 0;
  std::string piece;
  for (;;) {
    const WordReader::Result r = reader.next_piece(piece);
    if (r == WordReader::Result::kError) return fail("\nERROR: Cannot read " + list_name + ".\n");
    if (r == WordReader::Result::kEnd) break;
    if (Status s = insert_word(piece_word(piece), store, verbosity, out)) return s;
    if (words % 16 == 0) {
      out.progress() << words << " words processed (" << static_cast<long>(store.count()) << " units)\r";
    }
    ++words;
  }
  out << ' ' << words << " words processed (" << static_cast<long>(store.count())
      << " units allocated)\n";
  if (store.count() == 0) return fail("ERROR: dictionary is empty.\n");
  return std::nullopt;
}

}  // namespace triemill
