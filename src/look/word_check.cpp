#include "look/word_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "format/word_reader.h"
#include "format/word_text.h"

namespace triemill::look {
namespace {

// A word the sort found to repeat one before it, dropped after the sort.
constexpr std::uint64_t kRepeat = ~std::uint64_t{0};

// Ranges of at most this many words are sorted by insertion.
constexpr std::size_t kSmallRange = 24;

// How far ahead the counting pass asks for a word's bytes.
constexpr std::size_t kPrefetchAhead = 8;

// The radix sort of words given as offset << 8 | length into `text`
// (most significant byte first, in place: an American flag sort). Every
// word of a range shares its first `depth` bytes; the range is split by
// the byte at `depth` into 257 buckets, the words that end there first,
// then by byte value. The words that end there are equal, so all but the
// first are marked kRepeat, as are the repeats a small range's insertion
// sort meets. The byte at `depth` of each word is read once a level, into
// `keys`, beside the words.
class RadixSort {
 public:
  explicit RadixSort(const char* text) : text_(reinterpret_cast<const unsigned char*>(text)) {}

  void sort(std::uint64_t* words, std::size_t n) {
    std::vector<std::uint8_t> keys(n);
    sort(words, keys.data(), n, 0);
  }

 private:
  static std::size_t length(std::uint64_t w) { return w & 0xFF; }

  // The bytes of `w` from `depth` on.
  std::string_view tail(std::uint64_t w, std::size_t depth) const {
    return {reinterpret_cast<const char*>(text_) + (w >> 8) + depth, length(w) - depth};
  }

  // The bucket of a word whose byte at `depth` (if it has one) is `key`.
  static std::size_t bucket(std::uint64_t w, std::uint8_t key, std::size_t depth) {
    return length(w) == depth ? 0 : std::size_t{key} + 1;
  }

  void sort(std::uint64_t* w, std::uint8_t* k, std::size_t n, std::size_t depth) {
    for (;;) {
      if (n <= kSmallRange) {
        insertion_sort(w, n, depth);
        return;
      }
      std::array<std::size_t, 257> count{};
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kPrefetchAhead < n)
          __builtin_prefetch(text_ + (w[i + kPrefetchAhead] >> 8) + depth);
        if (length(w[i]) == depth) {
          k[i] = 0;
          ++count[0];
        } else {
          k[i] = text_[(w[i] >> 8) + depth];
          ++count[std::size_t{k[i]} + 1];
        }
      }
      // One bucket holds them all: the next byte decides, without moving
      // anything.
      if (count[0] == 0) {
        const std::size_t b = std::size_t{k[0]} + 1;
        if (count[b] == n) {
          ++depth;
          continue;
        }
      }
      std::array<std::size_t, 257> next;
      std::array<std::size_t, 257> end;
      std::size_t at = 0;
      for (std::size_t b = 0; b < 257; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
      }
      // Each word is carried round its cycle to its bucket once.
      for (std::size_t b = 0; b < 257; ++b) {
        while (next[b] < end[b]) {
          std::uint64_t word = w[next[b]];
          std::uint8_t key = k[next[b]];
          for (std::size_t d = bucket(word, key, depth); d != b; d = bucket(word, key, depth)) {
            std::swap(word, w[next[d]]);
            std::swap(key, k[next[d]]);
            ++next[d];
          }
          w[next[b]] = word;
          k[next[b]] = key;
          ++next[b];
        }
      }
      for (std::size_t i = 1; i < count[0]; ++i) w[i] = kRepeat;
      // The buckets below, the largest last, so that it needs no frame
      // of its own.
      std::size_t largest = 1;
      for (std::size_t b = 2; b < 257; ++b) {
        if (count[b] > count[largest]) largest = b;
      }
      for (std::size_t b = 1; b < 257; ++b) {
        const std::size_t from = end[b] - count[b];
        if (b != largest && count[b] > 1) sort(w + from, k + from, count[b], depth + 1);
      }
      const std::size_t from = end[largest] - count[largest];
      w += from;
      k += from;
      n = count[largest];
      ++depth;
      if (n <= 1) return;
    }
  }

  void insertion_sort(std::uint64_t* w, std::size_t n, std::size_t depth) const {
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint64_t word = w[i];
      const std::string_view t = tail(word, depth);
      std::size_t j = i;
      for (; j > 0 && t < tail(w[j - 1], depth); --j) w[j] = w[j - 1];
      w[j] = word;
    }
    std::size_t kept = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (tail(w[i], depth) == tail(w[kept], depth)) {
        w[i] = kRepeat;
      } else {
        kept = i;
      }
    }
  }

  const unsigned char* text_;
};

// An upper bound of the pieces the compiler reads in `text`: a piece ends
// at a line feed, or has kMaxPieceLength bytes, or is the last.
std::size_t most_pieces(std::string_view text) {
  std::size_t lines = 0;
  for (const char *p = text.data(), *end = p + text.size();; ++p, ++lines) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
  }
  return lines + text.size() / kMaxPieceLength + 1;
}

}  // namespace

void WordSet::reserve(std::size_t bytes) {
  bytes_.reserve(bytes);
  few_words_ = std::max(kFewWords, bytes / sizeof(std::uint64_t));
}

void WordSet::add_word(std::uint64_t offset, std::size_t length) {
  words_.push_back(offset << 8 | length);
}

void WordSet::add(std::string_view word) {
  if (words_.size() >= few_words_ && words_.size() >= 2 * unique_) sort_unique(true);
  add_word(bytes_.size(), word.size());
  bytes_.append(word);
}

void WordSet::add_list(std::string text) {
  few_words_ = std::max(kFewWords, text.size() / sizeof(std::uint64_t));
  words_.reserve(most_pieces(text));
  bytes_ = std::move(text);
  // Each piece's word is made of bytes of the piece (carriage returns
  // aside), so it moves to bytes the reader has left behind.
  WordReader reader{std::string_view(bytes_)};
  std::string_view word;
  std::size_t kept = 0;  // bytes of the words kept so far, at the front
  while (reader.next_word(word) == WordReader::Result::kPiece) {
    if (word.size() < 2) continue;
    if (words_.size() >= few_words_ && words_.size() >= 2 * unique_) sort_unique(false);
    char* to = bytes_.data() + kept;
    std::memmove(to, word.data(), word.size());
    lower_word(to, word.size());
    add_word(kept, word.size());
    kept += word.size();
  }
  bytes_.resize(kept);
}

void WordSet::sort_unique() { sort_unique(false); }

void WordSet::sort_unique(bool repack) {
  // The words up to unique_ are sorted already: sort the rest and merge.
  const auto middle = words_.begin() + static_cast<long>(unique_);
  RadixSort(bytes_.data()).sort(words_.data() + unique_, words_.size() - unique_);
  words_.erase(std::remove(middle, words_.end(), kRepeat), words_.end());
  if (unique_ > 0 && unique_ < words_.size()) {
    const auto less = [this](std::uint64_t a, std::uint64_t b) { return view(a) < view(b); };
    std::inplace_merge(words_.begin(), words_.begin() + static_cast<long>(unique_), words_.end(),
                       less);
    words_.erase(
        std::unique(words_.begin(), words_.end(),
                    [this](std::uint64_t a, std::uint64_t b) { return view(a) == view(b); }),
        words_.end());
  }
  // The bytes of the words left, in their order: a fresh block when
  // repeats made the old one larger than needed.
  std::size_t total = 0;
  for (std::uint64_t w : words_) total += w & 0xFF;
  if (repack && total < bytes_.size()) {
    std::string packed;
    packed.reserve(total);
    for (std::uint64_t& w : words_) {
      const std::string_view text = view(w);
      w = static_cast<std::uint64_t>(packed.size()) << 8 | text.size();
      packed.append(text);
    }
    bytes_ = std::move(packed);
  }
  unique_ = words_.size();
}

namespace {

constexpr std::uint32_t kUnknown = ~std::uint32_t{0};

}  // namespace

StoredRanks::StoredRanks(const TrieFile& file) : file_(file), below_(file.size(), kUnknown) {
  if (file.records.empty()) return;
  for (std::uint32_t i = 0;; i = file[i].link) {
    words_ += words_below(i);
    if (file[i].link == 0) break;
  }
}

// Recursive: a checked file's descents are at most kMaxWordLength deep.
std::uint32_t StoredRanks::words_below(std::uint32_t record) {
  if (below_[record] != kUnknown) return below_[record];
  const TrieRecord& r = file_[record];
  std::uint32_t words = r.word_end() ? 1 : 0;
  if (r.has_child()) {
    for (std::uint32_t i = file_.chain_start(record + 1);; i = file_[i].link) {
      words += words_below(i);
      if (file_[i].link == 0) break;
    }
  }
  below_[record] = words;
  return words;
}

std::int64_t StoredRanks::rank(std::string_view word) {
  if (word.empty() || file_.records.empty()) return -1;
  // levels_[p] depends on the bytes before p only: the levels of the last
  // lookup hold as far as it shares the word's bytes.
  std::size_t p = 0;
  while (p < levels_.size() && p < word.size() && last_[p] == word[p]) ++p;
  p = std::min({p, word.size() - 1, levels_.empty() ? 0 : levels_.size() - 1});
  Level level = levels_.empty() ? Level{0, 0} : levels_[p];
  levels_.resize(p);
  last_.resize(p);
  for (;; ++p) {
    levels_.push_back(level);
    last_.push_back(word[p]);
    const auto letter = static_cast<std::uint8_t>(word[p]);
    std::uint32_t found = 0;
    bool held = false;
    std::uint64_t at = level.before;
    for (std::uint32_t i = level.start;; i = file_[i].link) {
      const TrieRecord& r = file_[i];
      if (r.letter < letter) {
        at += below_[i];
      } else if (r.letter == letter) {
        found = i;
        held = true;
      }
      if (r.link == 0) break;
    }
    if (!held) return -1;
    const TrieRecord& r = file_[found];
    if (p + 1 == word.size()) return r.word_end() ? static_cast<std::int64_t>(at) : -1;
    if (!r.has_child()) return -1;
    level = {file_.chain_start(found + 1), at + (r.word_end() ? 1 : 0)};
  }
}

std::string StoredRanks::word_at(std::uint64_t rank) const {
  std::string word;
  std::uint32_t start = 0;
  for (;;) {
    // The chain's records by letter.
    std::array<std::uint32_t, 256> by_letter;
    std::array<bool, 256> held{};
    for (std::uint32_t i = start;; i = file_[i].link) {
      by_letter[file_[i].letter] = i;
      held[file_[i].letter] = true;
      if (file_[i].link == 0) break;
    }
    for (std::size_t c = 0;; ++c) {
      if (!held[c]) continue;
      const std::uint32_t i = by_letter[c];
      if (rank >= below_[i]) {
        rank -= below_[i];
        continue;
      }
      word.push_back(static_cast<char>(c));
      if (file_[i].word_end()) {
        if (rank == 0) return word;
        --rank;
      }
      start = file_.chain_start(i + 1);
      break;
    }
  }
}

std::uint64_t RankSet::count() const {
  std::uint64_t n = 0;
  for (std::uint64_t b : bits_) n += static_cast<std::uint64_t>(std::popcount(b));
  return n;
}

std::vector<std::uint64_t> RankSet::first_absent(std::size_t most) const {
  std::vector<std::uint64_t> ranks;
  for (std::size_t k = 0; k < bits_.size() && ranks.size() < most; ++k) {
    for (std::uint64_t absent = ~bits_[k]; absent != 0 && ranks.size() < most;
         absent &= absent - 1) {
      const std::uint64_t rank = k * 64 + static_cast<std::uint64_t>(std::countr_zero(absent));
      if (rank >= size_) return ranks;
      ranks.push_back(rank);
    }
  }
  return ranks;
}

WordTally::WordTally(const TrieFile& file, std::size_t shown)
    : ranks_(file), found_(ranks_.size()), shown_(shown) {}

WordComparison WordTally::finish() {
  missing_.sort_unique();
  WordComparison c;
  const std::uint64_t found = found_.count();
  c.expected = static_cast<std::size_t>(found) + missing_.size();
  c.stored = static_cast<std::size_t>(ranks_.size());
  c.missing_count = missing_.size();
  c.extra_count = static_cast<std::size_t>(ranks_.size() - found);
  for (std::size_t i = 0; i < missing_.size() && i < shown_; ++i) {
    c.missing.emplace_back(missing_[i]);
  }
  for (std::uint64_t rank : found_.first_absent(shown_)) c.extra.push_back(ranks_.word_at(rank));
  return c;
}

}  // namespace triemill::look
