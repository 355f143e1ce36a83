#include "trie/trie_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

#include "common/little_endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace triemill {
namespace {

// A chain holds distinct letters, so a walk longer than this means the
// unit links are damaged.
constexpr int kMaxChainWalk = 256;

// The byte lanes that folding XORs its mixing byte into an odd number
// of times for a suffix of length n, by n mod 6: lane j gets it n / 3
// times, plus once when n mod 3 > j.
constexpr std::uint32_t odd_lanes(std::uint32_t m) {
  std::uint32_t mask = 0;
  for (std::uint32_t lane = 0; lane < 3; ++lane) {
    if ((m / 3 + (m % 3 > lane ? 1 : 0)) % 2 == 1) mask |= 0xFFu << (8 * lane);
  }
  return mask;
}
constexpr std::uint32_t kOddLanes[6] = {odd_lanes(0), odd_lanes(1), odd_lanes(2),
                                        odd_lanes(3), odd_lanes(4), odd_lanes(5)};
// The odd lanes of a suffix as it shortens: entry i is those of a length
// of -i mod 6, so that from entry (6 - n mod 6) mod 6 on they are those of
// n, n - 1, n - 2 and so on, for every suffix of a piece.
constexpr auto kOddAsShortened = [] {
  std::array<std::uint32_t, kMaxPieceLength + 6> lanes{};
  for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] = kOddLanes[(6 - i % 6) % 6];
  return lanes;
}();

// Folds the suffixes of one word in O(1) each. Folding XORs byte j of the
// suffix, mixed with k, into byte lane (j mod 3) of the low 24 bits and
// counts it in the top byte (format/unit.h); the XOR of the raw bytes per lane is computed
// for every suffix start once, and the part contributed by k depends only
// on the suffix length. Words of any length are folded.
class SuffixFolder {
 public:
  // Works on `word` with `lanes` as its buffer (reused from word to word,
  // so that no word needs an allocation of its own).
  SuffixFolder(std::string_view word, std::vector<std::uint32_t>& lanes)
      : length_(word.size()), lanes_(lanes) {
    if (lanes_.size() < length_ + 1) lanes_.resize(length_ + 1);
    std::uint32_t* const out = lanes_.data();
    out[length_] = 0;
    // The lanes of suffix s hold byte s + i in lane i mod 3. They are the
    // XOR of every byte j >= s in lane j mod 3 (one XOR a byte from the
    // word's end), turned down by s mod 3 lanes: no suffix waits for the
    // turn of the one after it. Three suffixes at a time, from one whose
    // start is a multiple of 3, so that every shift is a constant.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    std::uint32_t all = 0;
    std::size_t s = length_;
    for (; s % 3 != 0; --s) {
      const unsigned shift = 8 * static_cast<unsigned>((s - 1) % 3);
      all ^= std::uint32_t{bytes[s - 1]} << shift;
      out[s - 1] = turned_down(all, shift);
    }
    for (; s > 0; s -= 3) {
      all ^= std::uint32_t{bytes[s - 1]} << 16;
      out[s - 1] = turned_down(all, 16);
      all ^= std::uint32_t{bytes[s - 2]} << 8;
      out[s - 2] = turned_down(all, 8);
      all ^= bytes[s - 3];
      out[s - 3] = all;
    }
  }

  // The result of folding word.substr(start) into `hash`.
  std::uint32_t fold(std::uint32_t hash, std::size_t start) const {
    const std::uint32_t n = static_cast<std::uint32_t>(length_ - start);
    if (n == 0) return hash;
    return folded(hash, lanes_[start], kOddLanes[n % 6], n);
  }

  // Folds word.substr(p + 1) into the hash of unit `units[p]` for every
  // p < `count` (below the word's length), as fold() does.
  void fold_into(UnitStore& store, const std::int32_t* units, std::size_t count) const {
    const std::uint32_t* const lanes = lanes_.data() + 1;
    const auto first = static_cast<std::uint32_t>(length_ - 1);  // the suffix length at p = 0
    const std::uint32_t* const odd = kOddAsShortened.data() + (6 - first % 6) % 6;
    if (count + 6 > std::size(kOddAsShortened)) {
      for (std::size_t p = 0; p < count; ++p) {
        store.set_hash(units[p], fold(store.hash(units[p]), p + 1));
      }
      return;
    }
    std::size_t p = 0;
#if defined(__SSE2__)
    // Four units at a time: their hashes are loaded and stored one by one,
    // and folded side by side (the units of a path are all different).
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i mixing = _mm_set1_epi32(0x71);
    const __m128i four_fewer = _mm_set1_epi32(4 << kFoldedCountShift);
    __m128i counts = _mm_setr_epi32(static_cast<int>(first << kFoldedCountShift),
                                    static_cast<int>((first - 1) << kFoldedCountShift),
                                    static_cast<int>((first - 2) << kFoldedCountShift),
                                    static_cast<int>((first - 3) << kFoldedCountShift));
    for (; count - p >= 4; p += 4) {
      const __m128i h = _mm_setr_epi32(
          static_cast<int>(store.hash(units[p])), static_cast<int>(store.hash(units[p + 1])),
          static_cast<int>(store.hash(units[p + 2])), static_cast<int>(store.hash(units[p + 3])));
      const __m128i k =
          _mm_and_si128(_mm_xor_si128(_mm_xor_si128(h, mixing),
                                      _mm_xor_si128(_mm_srli_epi32(h, 8), _mm_srli_epi32(h, 16))),
                        byte);
      const __m128i spread =
          _mm_or_si128(k, _mm_or_si128(_mm_slli_epi32(k, 8), _mm_slli_epi32(k, 16)));
      const __m128i lane_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + p));
      const __m128i odd_lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + p));
      const __m128i sum = _mm_add_epi32(
          _mm_xor_si128(_mm_xor_si128(h, lane_bytes), _mm_and_si128(spread, odd_lanes)), counts);
      counts = _mm_sub_epi32(counts, four_fewer);
      store.set_hash(units[p], static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum)));
      store.set_hash(units[p + 1],
                     static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 1))));
      store.set_hash(units[p + 2],
                     static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 2))));
      store.set_hash(units[p + 3],
                     static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 3))));
    }
#endif
    for (; p < count; ++p) {
      const std::int32_t unit = units[p];
      store.set_hash(
          unit, folded(store.hash(unit), lanes[p], odd[p], first - static_cast<std::uint32_t>(p)));
    }
  }

 private:
  // The lanes of `lanes` moved down by `shift` / 8, lane 0 going to lane 2.
  static std::uint32_t turned_down(std::uint32_t lanes, unsigned shift) {
    return mixed_lanes((lanes >> shift) | (lanes << (24 - shift)));
  }

  // Folding a suffix of n > 0 bytes, whose lanes are `lanes`, with the
  // lanes that n makes odd `odd`, into `hash`.
  static std::uint32_t folded(std::uint32_t hash, std::uint32_t lanes, std::uint32_t odd,
                              std::uint32_t n) {
    const std::uint32_t k = hash_mixing_byte(hash);
    return (hash ^ lanes ^ ((k | (k << 8) | (k << 16)) & odd)) + (n << kFoldedCountShift);
  }

  std::size_t length_;
  std::vector<std::uint32_t>& lanes_;
};

// Eight bytes (low byte first) lower-cased as lower_letter does, all at
// once: a byte gets 0x20 added where it is below 0x80 and its low seven
// bits lie from 'A' to 'Z' (none of the sums carries into the next byte).
std::uint64_t lower_letters(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low = x & (kOnes * 0x7F);
  const std::uint64_t from_a = low + kOnes * (0x80 - 'A');
  const std::uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t upper = from_a & ~past_z & ~x & (kOnes * 0x80);
  return x | (upper >> 2);
}
static_assert((0x80 >> 2) == 'a' - 'A');

// Inserts words one after another, remembering the units that spelled the
// last word stored. A chain only ever grows at its end, so a unit once
// matched or made for a letter stays the first unit of that letter in its
// chain: the next word's walk along the prefix it shares with the last one
// (letters compared lower-cased) would end at the same units, and is
// skipped. Word lists are mostly sorted, so most of every walk is saved;
// the units on the shared prefix still get their hash fold or word end.
class Inserter {
 public:
  Inserter(UnitStore& store, std::int32_t max_unit_index)
      : store_(store), max_unit_index_(max_unit_index) {}

  // Inserts one word (bytes as read, without its line end). Words shorter
  // than 2 bytes are not stored. With verbosity > 1 prints "processing
  // <word>". Fails with exit code 2 when a unit beyond index
  // `max_unit_index` would be needed (the units made so far stay), and
  // with exit code 1 when a chain walk finds a damaged chain.
  Status insert(std::string_view word, int verbosity, Console& out) {
    const std::size_t n = word.size();
    if (n < 2) return std::nullopt;
    if (verbosity > 1) out << "processing " << word << '\n';

    const SuffixFolder folder(word, lanes_);
    if (path_.size() < n) {
      path_.resize(n);
      letters_.resize(n);
    }
    Place at;
    if (store_.count() > 0) {
      const std::size_t shared = follow_last_word(word, folder);
      if (shared == n) {
        store_.mark_word_end(path_[n - 1]);
        path_length_ = n;
        return std::nullopt;
      }
      // The search goes on in the root chain, or in the chain below the
      // last shared letter when it has one.
      at.letter = shared;
      std::int32_t head = 0;
      if (shared > 0) {
        at.above = path_[shared - 1];
        head = store_.child(at.above);
      }
      if (shared == 0 || head != 0) {
        switch (walk(word, folder, head, at)) {
          case Walk::kWhole:
            path_length_ = n;
            return std::nullopt;
          case Walk::kDamaged:
            path_length_ = 0;
            return fail("Problem: loop!\nERROR: The trie structure is damaged.\n");
          case Walk::kMissing:
            break;
        }
      }
    }
    return append_chain(word, folder, at);
  }

 private:
  // Where the rest of a word goes: its letter `letter` on needs new units,
  // the first of them linked in below the unit `above`, or after it in its
  // chain when `sibling`.
  struct Place {
    std::size_t letter = 0;
    std::int32_t above = 0;
    bool sibling = false;
  };

  enum class Walk { kWhole, kMissing, kDamaged };

  // The walk along the chain from `head` for `letter`: the unit that has
  // it (`matched`) or the last unit of the chain; `unit` is -1 when the
  // chain is damaged.
  struct ChainStop {
    std::int32_t unit;
    bool matched;
  };

  // Folds the word into the units of the prefix it shares with the last
  // word stored, never the whole word: those are the units on the path,
  // and each gets its fold as after a walk (the last letter of the word
  // gets its word end from the caller). Returns the length of the prefix.
  std::size_t follow_last_word(std::string_view word, const SuffixFolder& folder) {
    const std::size_t shared = shared_prefix(word);
    folder.fold_into(store_, path_.data(), std::min(shared, word.size() - 1));
    return shared;
  }

  // The length of the prefix that `word` shares with the last word stored,
  // letters compared lower-cased; eight at a time while eight are left.
  std::size_t shared_prefix(std::string_view word) const {
    const std::size_t limit = std::min(word.size(), path_length_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    std::size_t shared = 0;
    for (; limit - shared >= 8; shared += 8) {
      const std::uint64_t differ =
          lower_letters(load_le64(bytes + shared)) ^ load_le64(letters_.data() + shared);
      if (differ != 0) return shared + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
    while (shared < limit && letters_[shared] == lower_letter(bytes[shared])) ++shared;
    return shared;
  }

  ChainStop find_in_chain(std::int32_t head, std::uint8_t letter) const {
    int visits = 0;
    for (std::int32_t i = head;;) {
      if (++visits > kMaxChainWalk || !store_.contains(i)) return {-1, false};
      if (store_.letter(i) == letter) return {i, true};
      const std::int32_t next = store_.alt(i);
      if (next == 0) return {i, false};
      i = next;
    }
  }

  // Walks down from the chain at `head` along the units that spell the
  // word from `at.letter` on, giving each its fold, or the last its word
  // end: kWhole when they spell the rest of the word, kMissing with `at`
  // where the new units go when a letter has none.
  Walk walk(std::string_view word, const SuffixFolder& folder, std::int32_t head, Place& at) {
    const std::size_t n = word.size();
    for (;;) {
      const std::uint8_t letter = lower_letter(static_cast<std::uint8_t>(word[at.letter]));
      const ChainStop stop = find_in_chain(head, letter);
      if (stop.unit < 0) return Walk::kDamaged;
      at.above = stop.unit;
      if (!stop.matched) {
        at.sibling = true;
        return Walk::kMissing;
      }
      remember(at.letter, letter, stop.unit);
      if (at.letter + 1 < n) {
        store_.set_hash(stop.unit, folder.fold(store_.hash(stop.unit), at.letter + 1));
      } else {
        store_.mark_word_end(stop.unit);
      }
      head = store_.child(stop.unit);
      if (++at.letter == n) return Walk::kWhole;
      if (head == 0) return Walk::kMissing;
    }
  }

  // Gives the letters of the word from `at.letter` on new units at the end
  // of the store, one below the other, each but the last made with its
  // child link (the unit made after it); only the first is linked in. When
  // not all of them fit below the unit limit, those that fit are made and
  // the insertion fails.
  Status append_chain(std::string_view word, const SuffixFolder& folder, const Place& at) {
    const std::size_t n = word.size();
    const std::int32_t first = store_.count();
    const std::int64_t room = std::int64_t{max_unit_index_} + 1 - first;
    const std::size_t wanted = n - at.letter;
    const std::size_t made =
        room <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(room, wanted));
    if (made > 0) {
      if (at.sibling) {
        store_.set_alt(at.above, first);
      } else if (first != 0) {
        store_.set_child(at.above, first);
      }
    }
    const std::size_t end = at.letter + made;
    std::int32_t index = first;
    for (std::size_t p = at.letter; p < end; ++p, ++index) {
      Unit u;
      u.letter = lower_letter(static_cast<std::uint8_t>(word[p]));
      u.flags = p + 1 == n ? Unit::kWordEnd : 0;
      u.child = p + 1 == end ? 0 : index + 1;
      u.hash = folder.fold(0, p + 1);
      store_.append(u);
      remember(p, u.letter, index);
    }
    if (made < wanted) {
      path_length_ = 0;
      return dictionary_too_large();
    }
    path_length_ = n;
    return std::nullopt;
  }

  void remember(std::size_t p, std::uint8_t letter, std::int32_t unit) {
    letters_[p] = letter;
    path_[p] = unit;
  }

  UnitStore& store_;
  std::int32_t max_unit_index_;
  // The lower-cased letters of the last word stored and the unit of each;
  // path_length_ is 0 when there is none.
  std::vector<std::uint8_t> letters_ = std::vector<std::uint8_t>(kMaxPieceLength);
  std::vector<std::int32_t> path_ = std::vector<std::int32_t>(kMaxPieceLength);
  std::size_t path_length_ = 0;
  std::vector<std::uint32_t> lanes_ = std::vector<std::uint32_t>(kMaxPieceLength + 1);
};

// The progress line of building, "<words> words processed (<units>
// units)\r", composed in place and handed to the Console as one text, so
// that its numbers are not formatted through the Console one by one. Each
// line goes to the Console on its own, so that on a terminal it is shown
// or held back as any progress line.
class BuildProgress {
 public:
  explicit BuildProgress(Console& out) : out_(out), shown_(out.shows_progress()) {}

  void print(long words, std::int32_t units) {
    if (!shown_) return;
    char* p = line_;
    p += Console::format_decimal(words, p);
    p = append(p, kMiddle);
    p += Console::format_decimal(static_cast<long>(units), p);
    p = append(p, kEnd);
    out_.progress() << std::string_view(line_, static_cast<std::size_t>(p - line_));
  }

 private:
  static constexpr std::string_view kMiddle = " words processed (";
  static constexpr std::string_view kEnd = " units)\r";

  static char* append(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  Console& out_;
  bool shown_;
  char line_[2 * Console::kMaxDecimalLength + kMiddle.size() + kEnd.size()];
};

// build_trie() on a store with its room reserved.
Status insert_all(WordReader& reader, const std::string& list_name, UnitStore& store, int verbosity,
                  Console& out, std::int32_t max_unit_index) {
  long words = 0;
  std::string_view word;
  Inserter inserter(store, max_unit_index);
  BuildProgress progress(out);
  for (;;) {
    const WordReader::Result r = reader.next_word(word);
    if (r == WordReader::Result::kError) return fail("\nERROR: Cannot read " + list_name + ".\n");
    if (r == WordReader::Result::kEnd) break;
    if (Status s = inserter.insert(word, verbosity, out)) return s;
    if (words % 16 == 0) progress.print(words, store.count());
    ++words;
  }
  out << ' ' << words << " words processed (" << static_cast<long>(store.count())
      << " units allocated)\n";
  if (store.count() == 0) return fail("ERROR: dictionary is empty.\n");
  return std::nullopt;
}

}  // namespace

Status build_trie(WordReader& reader, const std::string& list_name, UnitStore& store, int verbosity,
                  Console& out, std::int32_t max_unit_index) {
  // Room for the most units the list can make (a text of n bytes makes at
  // most n units), so that the store never moves while it grows; memory is
  // only used as units are made. Under --large, where the system cannot
  // spare the address space for that, the room for the most units a trie
  // may have by default, past which the store grows as a vector does.
  const std::size_t bound = reader.size_bound();
  const auto limit = static_cast<std::size_t>(max_unit_index) + 1;
  if (limit > static_cast<std::size_t>(kMaxUnitIndex) + 1 && bound <= limit) {
    try {
      store.reserve(static_cast<std::int32_t>(bound));
    } catch (const std::bad_alloc&) {
      store.release_spare();
    }
  }
  store.reserve(static_cast<std::int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(kMaxUnitIndex) + 1, bound)));
  Status s = insert_all(reader, list_name, store, verbosity, out, max_unit_index);
  // No unit is made after this: what the store made ready ahead goes back.
  store.release_spare();
  return s;
}

}  // namespace triemill
