#include "look/suggestions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) && !defined(TRIEMILL_PORTABLE_BANDS)
#include <emmintrin.h>
#endif

#include "format/word_text.h"
#include "look/sound_keys.h"
#include "look/trie_shape.h"

namespace triemill::look {
namespace {

// A row of either table is kept as the band of it around the diagonal, one
// byte a lane: lane k of the row of the prefixes of length d holds the
// entry of the first j = d - kLengthDrift + k letters of the word. Entries
// stop at kCap (a lane outside the word holds it). A Band holds the rows of
// both measures, the search's in its first 8 lanes and the cost's in the
// next 8, so that both are computed at once, a whole row an operation.
constexpr std::uint64_t kLanes = 0x0101010101010101;
constexpr std::uint8_t kCap = 0x7f;
constexpr std::uint64_t kAllCap = kLanes * kCap;
constexpr unsigned kBand = 2 * kLengthDrift + 1;
static_assert(kBand < 8, "the band and a lane to shift in fit 8 lanes");
// The lanes past the band, held at kCap.
constexpr std::uint64_t kPastBand = kAllCap << (8 * kBand);
// Letter columns start this far into their bytes, so that a row of any
// depth reads them from a place at or after their start.
constexpr std::size_t kColumnPad = 8;

std::uint64_t load(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of each lane of the band of `row` (one measure's) whose
// entry is at most `bound`.
std::uint64_t within_lanes(std::uint64_t row, unsigned bound) {
  constexpr std::uint64_t kHighBits = kLanes * 0x80;
  const std::uint64_t b = kLanes * std::min<unsigned>(bound, kCap);
  return ((b | kHighBits) - row) & kHighBits & ~kPastBand;
}

#if defined(__SSE2__) && !defined(TRIEMILL_PORTABLE_BANDS)
struct Band {
  __m128i v;
};
Band band(std::uint64_t search, std::uint64_t cost) {
  return {_mm_set_epi64x(static_cast<long long>(cost), static_cast<long long>(search))};
}
std::uint64_t search_half(Band b) { return static_cast<std::uint64_t>(_mm_cvtsi128_si64(b.v)); }
std::uint64_t cost_half(Band b) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b.v, b.v)));
}
// a + b in each lane, stopping at kCap.
Band add(Band a, Band b) {
  return {_mm_min_epu8(_mm_adds_epu8(a.v, b.v), _mm_set1_epi8(static_cast<char>(kCap)))};
}
Band band(const SuggestionRows& rows) {
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(&rows))};
}
void store(Band b, SuggestionRows& rows) {
  _mm_store_si128(reinterpret_cast<__m128i*>(&rows), b.v);
}
Band least(Band a, Band b) { return {_mm_min_epu8(a.v, b.v)}; }
Band either(Band a, Band b) { return {_mm_or_si128(a.v, b.v)}; }
// Lane k takes lane k - kShift of each row, the first kShift lanes kCap.
template <int kShift>
Band shifted_up(Band b) {
  return either({_mm_slli_epi64(b.v, 8 * kShift)},
                band(kAllCap >> (64 - 8 * kShift), kAllCap >> (64 - 8 * kShift)));
}
// Lane k takes lane k + 1 of each row, the last lane kCap.
Band shifted_down(Band b) {
  return either({_mm_srli_epi64(b.v, 8)}, band(kAllCap << 56, kAllCap << 56));
}
// Bit 0: a lane of the band of the search row is at most `search`; bit 1:
// one of the cost row at most `cost`.
unsigned within(Band b, unsigned search, unsigned cost) {
  const Band bounds =
      band(kLanes * std::min<unsigned>(search, kCap), kLanes * std::min<unsigned>(cost, kCap));
  const unsigned m =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b.v, bounds.v), b.v)));
  constexpr unsigned kBandBits = (1u << kBand) - 1;
  return ((m & kBandBits) != 0 ? 1u : 0u) | ((m >> 8 & kBandBits) != 0 ? 2u : 0u);
}
#else
// Without SSE2 (or with TRIEMILL_PORTABLE_BANDS defined, to test this on a
// machine that has it) the rows are two words, the sum of two lanes below kCap
// never reaching the next one.
struct Band {
  std::uint64_t search;
  std::uint64_t cost;
};
constexpr std::uint64_t kHigh = kLanes * 0x80;
Band band(std::uint64_t search, std::uint64_t cost) { return {search, cost}; }
Band band(const SuggestionRows& rows) { return {rows.search, rows.cost}; }
void store(Band b, SuggestionRows& rows) { rows = {b.search, b.cost}; }
std::uint64_t search_half(Band b) { return b.search; }
std::uint64_t cost_half(Band b) { return b.cost; }
std::uint64_t add_lanes(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  const std::uint64_t over = sum & kHigh;
  return (sum & ~kHigh) | (over - (over >> 7));
}
std::uint64_t least_lanes(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t take_b = ((((a | kHigh) - b) & kHigh) >> 7) * 0xff;
  return (a & ~take_b) | (b & take_b);
}
Band add(Band a, Band b) { return {add_lanes(a.search, b.search), add_lanes(a.cost, b.cost)}; }
Band least(Band a, Band b) {
  return {least_lanes(a.search, b.search), least_lanes(a.cost, b.cost)};
}
Band either(Band a, Band b) { return {a.search | b.search, a.cost | b.cost}; }
template <int kShift>
Band shifted_up(Band b) {
  constexpr std::uint64_t kIn = kAllCap >> (64 - 8 * kShift);
  return {b.search << (8 * kShift) | kIn, b.cost << (8 * kShift) | kIn};
}
Band shifted_down(Band b) { return {b.search >> 8 | kAllCap << 56, b.cost >> 8 | kAllCap << 56}; }
unsigned within(Band b, unsigned search, unsigned cost) {
  return (within_lanes(b.search, search) != 0 ? 1u : 0u) |
         (within_lanes(b.cost, cost) != 0 ? 2u : 0u);
}
#endif

// The bands of `a` where `lanes` is 0xff, of `b` elsewhere.
Band blend(std::uint64_t lanes, Band a, Band b) {
  return band((search_half(a) & lanes) | (search_half(b) & ~lanes),
              (cost_half(a) & lanes) | (cost_half(b) & ~lanes));
}

// 0xff in the lanes of `bytes` that are `b`, 0 in the others.
std::uint64_t equal_lanes(std::uint64_t bytes, std::uint8_t b) {
  constexpr std::uint64_t kLow = kLanes * 0x7f;
  const std::uint64_t x = bytes ^ (kLanes * b);
  const std::uint64_t nonzero = (((x & kLow) + kLow) | x) & (kLanes * 0x80);
  return ((nonzero ^ (kLanes * 0x80)) >> 7) * 0xff;
}

// 0xff in the lanes where `here` is `b` and `there` is not, 0 in the others.
std::uint64_t this_not_that(std::uint64_t here, std::uint64_t there, std::uint8_t b) {
#if defined(__SSE2__) && !defined(TRIEMILL_PORTABLE_BANDS)
  const __m128i equal =
      _mm_cmpeq_epi8(_mm_set_epi64x(static_cast<long long>(there), static_cast<long long>(here)),
                     _mm_set1_epi8(static_cast<char>(b)));
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_andnot_si128(_mm_unpackhi_epi64(equal, equal), equal)));
#else
  return equal_lanes(here, b) & ~equal_lanes(there, b);
#endif
}

std::uint8_t lane(std::uint64_t row, unsigned k) {
  return static_cast<std::uint8_t>(row >> (8 * k));
}

std::uint8_t capped(unsigned value) {
  return static_cast<std::uint8_t>(std::min<unsigned>(value, kCap));
}

}  // namespace

Suggester::Suggester(const TrieFile& file, const EditCosts& costs)
    : file_(file), costs_(costs), sounding_(!costs.any_accents()) {
  const std::vector<TrieRecord>& records = file.records;
  if (records.empty()) return;
  // Each record is laid out once, at most one entry of letter 0 added per
  // chain, so the places fit their bits.
  static_assert(2 * std::uint64_t{kMaxRecords} < (std::uint64_t{1} << (32 - kPlaceShift)));
  constexpr std::uint32_t kNone = 0xffffffff;
  std::vector<std::uint32_t> placed(records.size(), kNone);  // by record: its place
  chains_.reserve(records.size() + records.size() / 4);
  // Lays out the chain from `start` (a record that is no jump) if it is
  // not yet, each entry holding its record where the place below goes;
  // returns its place.
  const auto place = [&](std::uint32_t start) {
    if (placed[start] != kNone) return placed[start];
    const auto at = static_cast<std::uint32_t>(chains_.size());
    for (std::uint32_t i = start;; i = records[i].link) {
      if (placed[i] != kNone) {
        chains_.push_back(placed[i] << kPlaceShift);
        break;
      }
      placed[i] = static_cast<std::uint32_t>(chains_.size());
      const TrieRecord& r = records[i];
      chains_.push_back(r.letter | (r.word_end() ? kEnd : 0) | (r.link == 0 ? kLast : 0) |
                        i << kPlaceShift);
      if (r.link == 0) break;
    }
    return at;
  };
  place(file.chain_start(0));
  // In place order, so that the chains laid out meanwhile come too.
  for (std::size_t p = 0; p < chains_.size(); ++p) {
    if ((chains_[p] & 0xff) == 0) continue;
    const std::uint32_t i = chains_[p] >> kPlaceShift;
    const std::uint32_t below = records[i].has_child() ? place(file.chain_start(i + 1)) : 0;
    chains_[p] = (chains_[p] & ((1u << kPlaceShift) - 1)) | below << kPlaceShift;
  }
}

void SuggestionCosts::fill_removes(bool search, std::uint8_t* one, std::size_t size) const {
  const std::size_t n = word_.size();
  const auto at = [&](std::size_t j) { return static_cast<std::uint8_t>(word_[j]); };
  std::fill(one, one + 3 * size, kCap);
  std::uint8_t* two = one + size;
  std::uint8_t* four = two + size;
  for (std::size_t j = 1; j <= n; ++j) {
    const std::uint8_t before = j > 1 ? at(j - 2) : 0;
    one[kColumnPad + j] =
        search ? costs_->search_remove(at(j - 1), before) : costs_->remove(at(j - 1), before);
  }
  for (std::size_t x = 1; x < size; ++x) two[x] = capped(one[x] + one[x - 1]);
  for (std::size_t x = 2; x < size; ++x) four[x] = capped(two[x] + two[x - 2]);
}

void SuggestionCosts::start(std::string_view w, const EditCosts& costs, std::size_t depth) {
  const std::size_t n = w.size();
  if (costs_ != &costs) {
    costs_ = &costs;
    // Byte 0 is no stored letter and shares its base with none.
    for (int c = 1; c < 256; ++c) {
      const auto b = static_cast<std::uint8_t>(c);
      inserts_[b] = {kLanes * costs.search_insert(b, 0), kLanes * costs.insert(b, 0)};
    }
    doubled_ = {kLanes * costs.search_insert('a', 'a'), kLanes * costs.insert('a', 'a')};
  }
  word_ = w;
  depth_ = depth;
  // The letter typed at j (1 to n) too many: its cost, and that of two
  // and of four of them ending at j, for each measure; lane k of the
  // prefixes of length d reads place d - kLengthDrift + k.
  const std::size_t size = n + 1 + 2 * kColumnPad;
  scratch_.resize(6 * size);
  fill_removes(true, scratch_.data(), size);
  fill_removes(false, scratch_.data() + 3 * size, size);
  removes_.resize(3 * (depth + 1));
  for (std::size_t d = 1; d <= depth; ++d) {
    for (std::size_t run = 0; run < 3; ++run) {
      const std::uint8_t* place = scratch_.data() + run * size + kColumnPad + d - kLengthDrift;
      removes_[3 * d + run] = {load(place), load(place + 3 * size)};
    }
  }
  // The first rows: the first letters of the word typed too many.
  std::uint64_t first[2] = {kAllCap, kAllCap};
  for (int m = 0; m < 2; ++m) {
    unsigned sum = 0;
    for (std::size_t j = 0; j <= n && j <= kLengthDrift; ++j) {
      if (j > 0) sum += scratch_[3 * size * m + kColumnPad + j];
      first[m] &= ~(std::uint64_t{0xff} << (8 * (kLengthDrift + j)));
      first[m] |= std::uint64_t{capped(sum)} << (8 * (kLengthDrift + j));
    }
  }
  first_ = {first[0], first[1]};
  columns_.resize(256 * (depth + 1));
  filled_ = {};
}

void SuggestionCosts::fill_column(std::uint8_t c) {
  SuggestionRows* column = columns_.data() + c * (depth_ + 1);
  filled_[c >> 6] |= std::uint64_t{1} << (c & 63);
  // Lane k of the prefixes of length d: the word's letter at place
  // d - kLengthDrift - 1 + k (from 0) replaced.
  const std::size_t size = word_.size() + 2 * kColumnPad;
  scratch_.assign(2 * size, kCap);
  for (std::size_t q = 0; q < word_.size(); ++q) {
    const auto t = static_cast<std::uint8_t>(word_[q]);
    scratch_[kColumnPad + q] = costs_->search_replace(t, c);
    scratch_[size + kColumnPad + q] = costs_->replace(t, c);
  }
  for (std::size_t d = 1; d <= depth_; ++d) {
    const std::uint8_t* place = scratch_.data() + kColumnPad + d - kLengthDrift - 1;
    column[d] = {load(place) | kPastBand, load(place + size) | kPastBand};
  }
}

namespace {

// The rows of the stored letter `c` after `before` (0 at the top), the
// prefixes of length `d`, from its parent's `up` and the entries an
// exchange gives (`exchanged`).
Band next_row(SuggestionCosts& laid_out, Band up, Band exchanged, std::uint32_t d, std::uint8_t c,
              std::uint8_t before) {
  const Band inserts = band(laid_out.inserted(c, before));
  // Lane k of the parent's row is the entry of one letter fewer typed, its
  // lane k + 1 that of the same letters typed.
  Band v =
      either(least(least(add(up, band(laid_out.replaced_by(c)[d])), add(shifted_down(up), inserts)),
                   exchanged),
             band(kPastBand, kPastBand));
  // Typed letters too many: the least over the entries to the left of each
  // with the letters between removed, in three steps.
  const SuggestionRows* removes = laid_out.removes(d);
  v = least(v, add(shifted_up<1>(v), band(removes[0])));
  v = least(v, add(shifted_up<2>(v), band(removes[1])));
  v = least(v, add(shifted_up<4>(v), band(removes[2])));
  return either(v, band(kPastBand, kPastBand));
}

}  // namespace

std::span<const Suggestion> Suggester::suggest(std::string_view word, std::size_t max) {
  count_ = 0;
  bound_ = kCap;
  max_ = max;
  if (max == 0 || file_.records.empty() || word.size() > kLongestNearWord) {
    return {};
  }
  word_.assign(word);
  lower_word(word_);
  const std::size_t n = word_.size();
  // Rows for the longest path that can stay within the bound; the first
  // entry of each is the row above the top, all beyond.
  const std::size_t depth = std::min<std::size_t>(file_.shape.depth, n + kLengthDrift);
  if (depth == 0) return {};
  padded_.assign(n + 2 * kColumnPad, 0);
  std::copy(word_.begin(), word_.end(), padded_.begin() + kColumnPad);
  laid_out_.start(word_, costs_, depth);
  rows_.assign(depth + 2, SuggestionRows{kAllCap, kAllCap});
  rows_[1] = laid_out_.first();
  prefix_.resize(depth + 1);
  search_bound_ = kSearchBound;
  walk(0, 0);
  add_sound_alikes();
  // A sound-alike near enough stands for the wider search.
  bool alike = false;
  for (std::size_t k = 0; k < count_; ++k) {
    alike = alike || (best_[k].sounds_alike && best_[k].cost <= kAlikeInsteadOfWidening);
  }
  if (n >= kWidenFrom && (count_ == 0 || best_[0].cost > widen_above(n)) && !alike) {
    count_ = 0;
    bound_ = kCap;
    search_bound_ = kWideSearchBound;
    walk(0, 0);
    add_sound_alikes();
  }
  order_accents();
  return {best_.data(), count_};
}

namespace {

// Whether `b` has accented forms: some byte above ASCII shares its base
// letter, or it is such a byte.
bool accented_letter(const EditCosts& costs, std::uint8_t b) {
  return b >= 0x80 || costs.has_accented_form(b);
}

}  // namespace

bool accents_only(const EditCosts& costs, std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a == b) return false;
  bool accent = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<std::uint8_t>(a[i]);
    const auto y = static_cast<std::uint8_t>(b[i]);
    if (!costs.same_base(x, y)) return false;
    if (x != y && (x >= 0x80 || y >= 0x80)) accent = true;
  }
  return accent;
}

void Suggester::order_accents() {
  std::vector<bool> done(count_, false);
  for (std::size_t i = 0; i < count_; ++i) {
    if (done[i]) continue;
    std::vector<std::size_t> places{i};
    for (std::size_t j = i + 1; j < count_; ++j) {
      if (!done[j] && accents_only(costs_, best_[i].word, best_[j].word)) places.push_back(j);
    }
    if (places.size() < 2) continue;
    if (!counted_) count_letters();
    std::vector<std::pair<double, Suggestion>> group;
    for (const std::size_t p : places) {
      done[p] = true;
      group.emplace_back(-spelling_prior(best_[p].word), std::move(best_[p]));
    }
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < places.size(); ++k) best_[places[k]] = std::move(group[k].second);
  }
}

double Suggester::spelling_prior(std::string_view w) {
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(w[i]);
    if (!accented_letter(costs_, c)) continue;
    const std::uint32_t key = (i > 0 ? static_cast<std::uint8_t>(w[i - 1]) : 0u) << 16 | c << 8 |
                              (i + 1 < w.size() ? static_cast<std::uint8_t>(w[i + 1]) : 0u);
    const auto it = letter_counts_.find(key);
    sum += std::log1p(it == letter_counts_.end() ? 0.0 : static_cast<double>(it->second));
  }
  return sum;
}

template <typename Enter, typename F>
void Suggester::each_stored_word(std::uint32_t head, std::size_t depth, std::string& path,
                                 Enter& enter, F& f) {
  if (depth >= path.size()) return;
  for (std::uint32_t p = head;; ++p) {
    while ((chains_[p] & 0xff) == 0) p = chains_[p] >> kPlaceShift;
    const std::uint32_t r = chains_[p];
    const auto letter = static_cast<char>(r & 0xff);
    if (enter(depth, letter)) {
      path[depth] = letter;
      if ((r & kEnd) != 0) f(std::string_view(path.data(), depth + 1));
      if ((r >> kPlaceShift) != 0) each_stored_word(r >> kPlaceShift, depth + 1, path, enter, f);
    }
    if ((r & kLast) != 0) break;
  }
}

void Suggester::count_letters() {
  counted_ = true;
  counting_.assign(kLongestNearWord + 1, '\0');
  const auto count = [&](std::string_view w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(w[i]);
      if (!accented_letter(costs_, c)) continue;
      const std::uint32_t key = (i > 0 ? static_cast<std::uint8_t>(w[i - 1]) : 0u) << 16 | c << 8 |
                                (i + 1 < w.size() ? static_cast<std::uint8_t>(w[i + 1]) : 0u);
      ++letter_counts_[key];
    }
  };
  const auto every = [](std::size_t, char) { return true; };
  if (!chains_.empty()) each_stored_word(0, 0, counting_, every, count);
}

void Suggester::index_sounds() {
  sounds_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file_.shape.words, 1u << 24)));
  counting_.assign(kLongestNearWord + 1, '\0');
  // The keys are made along the walk, each letter read once for all the
  // words that go through it; a branch of letters no key has is left.
  KeyPath keys;
  const auto keyed = [&](std::size_t depth, char letter) { return keys.step(depth, letter); };
  const auto add = [&](std::string_view w) { sounds_.add(w, keys.key(w.size())); };
  if (!chains_.empty()) each_stored_word(0, 0, counting_, keyed, add);
  sounds_.finish();
}

unsigned Suggester::whole_cost(std::string_view stored, unsigned limit) {
  // The cost measure on the whole table, two rows and the one before them
  // kept, but for the entries too far from the diagonal to be within
  // `limit` (each letter of drift costs at least least_insert()); a row
  // whose every entry is above `limit` ends it.
  const std::size_t n = word_.size();
  const std::size_t m = stored.size();
  const auto* a = reinterpret_cast<const std::uint8_t*>(word_.data());
  const auto* b = reinterpret_cast<const std::uint8_t*>(stored.data());
  const std::size_t reach = limit / std::max(1u, costs_.least_insert());
  constexpr unsigned kFar = 1u << 20;
  whole_rows_.assign(4 * (m + 1), kFar);
  unsigned* before = whole_rows_.data();
  unsigned* up = before + (m + 1);
  unsigned* row = up + (m + 1);
  unsigned* inserts = row + (m + 1);  // by j: the stored letter j left out
  for (std::size_t j = 1; j <= m; ++j) inserts[j] = costs_.insert(b[j - 1], j > 1 ? b[j - 2] : 0);
  up[0] = 0;
  for (std::size_t j = 1; j <= m && j <= reach; ++j) up[j] = up[j - 1] + inserts[j];
  for (std::size_t i = 1; i <= n; ++i) {
    const std::uint8_t t = a[i - 1];
    const std::uint8_t* replace = costs_.replacing(t);
    const unsigned remove = costs_.remove(t, i > 1 ? a[i - 2] : 0);
    // The stored letters j - 1 and j that are the typed t and the one
    // before it exchanged.
    const std::uint8_t t0 = i > 1 && t != a[i - 2] ? a[i - 2] : 0;
    const std::size_t from = i > reach ? i - reach : 0;
    const std::size_t to = std::min(m, i + reach);
    if (from > 0) row[from - 1] = kFar;
    unsigned least = kFar;
    if (from == 0) least = row[0] = up[0] + remove;
    for (std::size_t j = std::max<std::size_t>(from, 1); j <= to; ++j) {
      unsigned v = std::min(up[j - 1] + replace[b[j - 1]], up[j] + remove);
      v = std::min(v, row[j - 1] + inserts[j]);
      if (t0 != 0 && j > 1 && b[j - 1] == t0 && b[j - 2] == t) {
        v = std::min(v, before[j - 2] + costs_.exchange());
      }
      row[j] = v;
      least = std::min(least, v);
    }
    if (to < m) row[to + 1] = kFar;
    if (least > limit) return limit + 1;
    std::swap(before, up);
    std::swap(up, row);
  }
  return std::min(up[m], limit + 1);
}

void Suggester::add_sound_alikes() {
  if (!sounding_ || !sound_key(word_, sound_key_)) return;
  if (!sounds_.ready()) index_sounds();
  add_sounding(sound_key_, kSoundAlike);
  // For a long key, the key with one class left out: a letter too many, or
  // one sounded that is not written. (A short key left so has too many
  // words to try.)
  if (sound_key_.size() < kNearSoundFrom) return;
  for (std::size_t p = 0; p < sound_key_.size(); ++p) {
    fewer_.assign(sound_key_).erase(p, 1);
    if (!fewer_.empty()) add_sounding(fewer_, kNearSoundAlike);
  }
}

void Suggester::add_sounding(std::string_view key, const SoundTerms& terms) {
  sounds_.each_word(key, [&](std::string_view w) {
    const unsigned first = starts_alike(w) ? 0 : kOtherFirstCost;
    const std::size_t drift =
        w.size() > word_.size() ? w.size() - word_.size() : word_.size() - w.size();
    if (drift > terms.most_drift) return;
    // Its cost less the discount may be at most the list's last one, and
    // each letter of drift costs at least least_insert().
    const unsigned limit =
        std::min(terms.most_edits, count_ == max_ ? bound() + terms.discount : kCap * 4u);
    if (first + drift * costs_.least_insert() > limit) return;
    const unsigned edits = whole_cost(w, limit - first) + first;
    if (edits > limit) return;
    const unsigned cost = std::max(edits, terms.discount) - terms.discount;
    for (std::size_t k = 0; k < count_; ++k) {
      if (best_[k].word != w) continue;
      if (best_[k].cost <= cost) return;
      // Cheaper this way: taken out, to come in again below.
      std::rotate(best_.begin() + static_cast<long>(k), best_.begin() + static_cast<long>(k) + 1,
                  best_.begin() + static_cast<long>(count_));
      --count_;
      bound_ = kCap;
      break;
    }
    offer_word(w, cost, terms.discount != 0);
  });
}

void Suggester::walk(std::uint32_t head, std::uint32_t depth) {
  // The last record's chain is walked here rather than by a call of its own.
  for (; head != kNoChain; ++depth) head = walk_chain(head, depth);
}

std::uint32_t Suggester::walk_chain(std::uint32_t head, std::uint32_t depth) {
  const std::size_t n = word_.size();
  const std::uint32_t d = depth + 1;  // the length of the prefixes of this chain
  const Band up_band = band(rows_[depth + 1]);
  const std::uint64_t up = rows_[depth + 1].search;
  const std::uint64_t up2 = rows_[depth].search;
  const std::uint64_t cup = rows_[depth + 1].cost;
  const std::uint64_t cup2 = rows_[depth].cost;
  const auto* w = reinterpret_cast<const std::uint8_t*>(word_.data());
  const std::uint8_t before = depth > 0 ? static_cast<std::uint8_t>(prefix_[depth - 1]) : 0;
  // The lanes of this depth and the places in the word they stand for:
  // lane k, the first j letters typed.
  const auto j_of = [&](unsigned k) {
    return static_cast<long>(d) - static_cast<long>(kLengthDrift) + k;
  };
  // The lanes where a letter of the word and the one before it may come
  // exchanged: the word's letter j is `before` and its letter j - 1 is
  // not; the stored letter then must be the word's letter j - 1. Lanes of
  // 0xff, the padding of the word matching no letter.
  const std::uint8_t* typed = padded_.data() + kColumnPad;
  const std::uint64_t typed_before = load(typed + d - kLengthDrift - 2);
  const std::uint64_t exchange_lanes =
      depth > 0
          ? this_not_that(load(typed + d - kLengthDrift - 1), typed_before, before) & ~kPastBand
          : 0;
  // Near the bound only a few letters keep an entry of the search row
  // within it: those that replace a letter of the word for at most what is
  // left, one inserted for 1, or the letter of an exchange. The rows of
  // other records are not computed.
  // A chain of one record is tried without: its rows cost less than them.
  const bool alone = (chains_[head] & kLast) != 0;
  const bool any_letter = alone || within_lanes(up, search_bound_ - 2) != 0;
  EditCosts::Letters allowed{};
  const auto add_letters = [](EditCosts::Letters& to, const EditCosts::Letters& more) {
    for (std::size_t q = 0; q < to.size(); ++q) to[q] |= more[q];
  };
  const auto add_letter = [](EditCosts::Letters& to, std::uint8_t c) {
    to[c >> 6] |= std::uint64_t{1} << (c & 63);
  };
  // Calls `f` with each lane of `lanes` (a high bit each) whose letter of
  // the word is one (j at most n).
  const auto each_lane = [&](std::uint64_t lanes, auto f) {
    for (; lanes != 0; lanes &= lanes - 1) {
      const auto k = static_cast<unsigned>(std::countr_zero(lanes)) / 8;
      if (j_of(k) <= static_cast<long>(n)) f(k, j_of(k));
    }
  };
  if (!any_letter) {
    if (within_lanes(up, search_bound_ - 1) != 0) {
      add_letters(allowed, costs_.near_letters(before, 0));
      add_letters(allowed, costs_.cheap_inserts());
    }
    each_lane(within_lanes(up, search_bound_), [&](unsigned k, long j) {
      add_letters(allowed, costs_.near_letters(w[j - 1], search_bound_ - lane(up, k)));
    });
    each_lane(within_lanes(up2, search_bound_ - 2) & exchange_lanes,
              [&](unsigned, long j) { add_letter(allowed, w[j - 2]); });
  }
  // With the list full, the same for the costs: only letters that keep a
  // cost within the last word's can lead to a word that enters.
  bool any_cost = true;
  const unsigned b = bound();
  if (count_ == max_ && !alone) {
    any_cost = b >= costs_.least_insert() && within_lanes(cup, b - costs_.least_insert()) != 0;
    if (!any_cost) {
      EditCosts::Letters letters{};
      each_lane(within_lanes(cup, b), [&](unsigned k, long j) {
        add_letters(letters, costs_.letters_within(w[j - 1], b - lane(cup, k)));
      });
      if (b >= costs_.exchange()) {
        each_lane(within_lanes(cup2, b - costs_.exchange()) & exchange_lanes,
                  [&](unsigned, long j) { add_letter(letters, w[j - 2]); });
      }
      if (any_letter) {
        allowed = letters;
      } else {
        for (std::size_t q = 0; q < allowed.size(); ++q) allowed[q] &= letters[q];
      }
    }
  }
  const bool every_letter = any_letter && any_cost;
  // The lane of the whole word, if this depth has one.
  const long end_lane =
      static_cast<long>(n) - static_cast<long>(d) + static_cast<long>(kLengthDrift);
  const bool may_end = end_lane >= 0 && end_lane < static_cast<long>(kBand);
  const bool may_go_on = d < file_.shape.depth && d < n + kLengthDrift;
  for (std::uint32_t p = head;; ++p) {
    while ((chains_[p] & 0xff) == 0) p = chains_[p] >> kPlaceShift;
    const std::uint32_t r = chains_[p];
    const auto c = static_cast<std::uint8_t>(r);
    const bool last = (r & kLast) != 0;
    if (!every_letter && (allowed[c >> 6] >> (c & 63) & 1) == 0) {
      if (last) break;
      continue;
    }
    // The exchange of the stored letter and the one before it.
    Band exchanged = band(kAllCap, kAllCap);
    if (exchange_lanes != 0) {
      const std::uint64_t lanes = exchange_lanes & equal_lanes(typed_before, c);
      if (lanes != 0) {
        const Band up2_band = band(up2, cup2);
        exchanged =
            blend(lanes, add(up2_band, band(kLanes * 2, kLanes * costs_.exchange())), exchanged);
      }
    }
    const Band here = next_row(laid_out_, up_band, exchanged, d, c, before);
    // Whether the search row is near, and the cost row within the last
    // word's cost as it stood (a looser bound once the offer below fills
    // the list: no branch is left that should not be).
    const unsigned near = within(here, search_bound_, bound());
    if ((near & 1) == 0) {
      if (last) break;
      continue;
    }
    prefix_[depth] = static_cast<char>(c);
    if ((r & kEnd) != 0 && may_end && lane(search_half(here), end_lane) <= search_bound_ &&
        lane(cost_half(here), end_lane) <= bound()) {
      offer(d, lane(cost_half(here), end_lane));
    }
    const std::uint32_t below = r >> kPlaceShift;
    if (below != 0 && may_go_on && near == 3) {
      store(here, rows_[d + 1]);
      if (last) return below;
      walk(below, d);
    }
    if (last) break;
  }
  return kNoChain;
}

bool Suggester::starts_alike(std::string_view candidate) const {
  return !candidate.empty() && !word_.empty() &&
         costs_.same_base(static_cast<std::uint8_t>(candidate[0]),
                          static_cast<std::uint8_t>(word_[0]));
}

bool Suggester::before(std::string_view candidate, std::uint32_t cost, bool alike,
                       const Suggestion& s) const {
  if (cost != s.cost) return cost < s.cost;
  // The fewer edits first.
  if (alike != s.sounds_alike) return !alike;
  const bool a_first = starts_alike(candidate);
  const bool b_first = starts_alike(s.word);
  if (a_first != b_first) return a_first;
  const auto drift = [&](std::string_view x) {
    return x.size() > word_.size() ? x.size() - word_.size() : word_.size() - x.size();
  };
  if (drift(candidate) != drift(s.word)) return drift(candidate) < drift(s.word);
  if (candidate.size() != s.word.size()) return candidate.size() < s.word.size();
  return candidate < s.word;
}

void Suggester::offer(std::uint32_t length, std::uint32_t edits) {
  const std::string_view candidate(prefix_.data(), length);
  // The rows' cost is never more than this, so no branch left by it could
  // hold a word that enters.
  offer_word(candidate, edits + (word_.empty() || starts_alike(candidate) ? 0 : kOtherFirstCost),
             false);
}

void Suggester::offer_word(std::string_view candidate, std::uint32_t cost, bool alike) {
  if (count_ == max_) {
    if (!before(candidate, cost, alike, best_[count_ - 1])) return;
    --count_;  // the last one makes room
  }
  if (count_ == best_.size()) best_.emplace_back();
  // Fill the spare entry at the end, then move it to its place.
  Suggestion& spare = best_[count_];
  spare.word.assign(candidate);
  spare.cost = static_cast<std::uint16_t>(cost);
  spare.sounds_alike = alike;
  std::size_t at = count_;
  while (at > 0 && before(best_[at].word, best_[at].cost, best_[at].sounds_alike, best_[at - 1])) {
    std::swap(best_[at], best_[at - 1]);
    --at;
  }
  ++count_;
  if (count_ == max_) bound_ = best_[count_ - 1].cost;
}

}  // namespace triemill::look
