#include "trie/trie_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace triemill {
namespace {

// A chain holds distinct letters, so a walk longer than this means the
// unit links are damaged.
constexpr int kMaxChainWalk = 256;

std::uint32_t rotate_lanes(std::uint32_t x) { return ((x << 8) | (x >> 16)) & 0xFFFFFFu; }

// The byte lanes that update_hash XORs its mixing byte into an odd number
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

// Folds the suffixes of one word in O(1) each. update_hash XORs byte j of
// the suffix, mixed with k, into byte lane (j mod 3) of the low 24 bits and
// counts it in the top byte; the XOR of the raw bytes per lane is computed
// for every suffix start once, and the part contributed by k depends only
// on the suffix length. Words of any length are folded.
class SuffixFolder {
 public:
  // Works on `word` with `lanes` as its buffer (reused from word to word,
  // so that no word needs an allocation of its own).
  SuffixFolder(std::string_view word, std::vector<std::uint32_t>& lanes)
      : length_(word.size()), lanes_(lanes) {
    if (lanes_.size() < length_ + 1) lanes_.resize(length_ + 1);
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
    return (hash ^ lanes_[start] ^ ((k * 0x010101u) & kOddLanes[n % 6])) + (n << 24);
  }

 private:
  std::size_t length_;
  std::vector<std::uint32_t>& lanes_;
};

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

  Status insert(std::string_view word, int verbosity, Console& out) {
    const std::size_t n = word.size();
    if (n < 2) return std::nullopt;
    if (verbosity > 1) out << "processing " << word << '\n';

    const SuffixFolder folder(word, lanes_);
    if (path_.size() < n) {
      path_.resize(n);
      letters_.resize(n);
    }
    std::size_t p = 0;
    std::int32_t prev = 0;
    bool sibling_mode = false;

    if (store_.count() > 0) {
      // The prefix shared with the last word stored, never the whole word:
      // the unit of the last shared letter is taken from the path, and the
      // search goes on from there as it would after a walk.
      std::size_t shared = 0;
      const std::size_t limit = std::min(n, path_length_);
      while (shared < limit &&
             letters_[shared] == lower_letter(static_cast<std::uint8_t>(word[shared]))) {
        ++shared;
      }
      // The units of the shared prefix are those on the path: each gets its
      // fold, or the last letter of the word its word end, as after a walk.
      for (const std::size_t folded = std::min(shared, n - 1); p < folded; ++p) {
        const std::int32_t unit = path_[p];
        store_.set_hash(unit, folder.fold(store_.hash(unit), p + 1));
      }
      if (shared == n) {
        store_.mark_word_end(path_[n - 1]);
        path_length_ = n;
        return std::nullopt;
      }
      // The search goes on in the root chain, or in the chain below the
      // last shared letter when it has one.
      std::int32_t cur = 0;
      bool chain = true;
      if (shared > 0) {
        prev = path_[shared - 1];
        cur = store_.child(prev);
        chain = cur != 0;
      }
      while (chain) {
        const std::uint8_t letter = lower_letter(static_cast<std::uint8_t>(word[p]));
        std::int32_t match = -1;
        int visits = 0;
        for (std::int32_t i = cur;;) {
          if (++visits > kMaxChainWalk || !store_.contains(i)) {
            path_length_ = 0;
            return fail("Problem: loop!\nERROR: The trie structure is damaged.\n");
          }
          prev = i;
          if (store_.letter(i) == letter) {
            match = i;
            break;
          }
          const std::int32_t next = store_.alt(i);
          if (next == 0) break;
          i = next;
        }
        if (match < 0) {
          sibling_mode = true;
          break;
        }
        remember(p, letter, match);
        if (p + 1 < n) {
          store_.set_hash(match, folder.fold(store_.hash(match), p + 1));
        } else {
          store_.mark_word_end(match);
        }
        prev = match;
        cur = store_.child(match);
        ++p;
        if (p == n) {
          path_length_ = n;
          return std::nullopt;
        }
        chain = cur != 0;
      }
    }

    // The rest of the word gets new units, one below the other. When all of
    // them fit, each but the last is made with its child link (the unit
    // made after it) and only the first is linked in afterwards.
    const std::int32_t first = store_.count();
    if (p < n && static_cast<std::int64_t>(first) + static_cast<std::int64_t>(n - p) - 1 <=
                     max_unit_index_) {
      if (sibling_mode) {
        store_.set_alt(prev, first);
      } else if (first != 0) {
        store_.set_child(prev, first);
      }
      for (std::int32_t index = first; p < n; ++p, ++index) {
        Unit u;
        u.letter = lower_letter(static_cast<std::uint8_t>(word[p]));
        u.flags = p + 1 == n ? Unit::kWordEnd : 0;
        u.child = p + 1 == n ? 0 : index + 1;
        u.hash = folder.fold(0, p + 1);
        store_.append(u);
        remember(p, u.letter, index);
      }
      path_length_ = n;
      return std::nullopt;
    }
    // Otherwise they are made one by one up to the limit, as far as they go.
    for (; p < n; ++p) {
      if (store_.count() > max_unit_index_) {
        path_length_ = 0;
        return dictionary_too_large();
      }
      Unit u;
      u.letter = lower_letter(static_cast<std::uint8_t>(word[p]));
      u.flags = p + 1 == n ? Unit::kWordEnd : 0;
      u.hash = folder.fold(0, p + 1);
      const std::int32_t index = store_.append(u);
      if (sibling_mode) {
        store_.set_alt(prev, index);
        sibling_mode = false;
      } else if (index != 0) {
        store_.set_child(prev, index);
      }
      remember(p, u.letter, index);
      prev = index;
    }
    path_length_ = n;
    return std::nullopt;
  }

 private:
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

Status insert_word(std::string_view word, UnitStore& store, int verbosity, Console& out,
                   std::int32_t max_unit_index) {
  return Inserter(store, max_unit_index).insert(word, verbosity, out);
}

Status build_trie(WordReader& reader, const std::string& list_name, UnitStore& store, int verbosity,
                  Console& out, std::int32_t max_unit_index) {
  // Room for the most units a trie may have by default, so that the store
  // never moves while it grows within that limit; memory is only used as
  // units are made. Past it (--large) the store grows as a vector does.
  // A text of n bytes makes at most n units.
  store.reserve(static_cast<std::int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(kMaxUnitIndex) + 1, reader.size_bound())));
  Status s = insert_all(reader, list_name, store, verbosity, out, max_unit_index);
  // No unit is made after this: what the store made ready ahead goes back.
  store.release_spare();
  return s;
}

}  // namespace triemill
