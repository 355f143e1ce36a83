#include "look/suggestions.h"

#include <algorithm>

#include "format/word_text.h"
#include "look/trie_shape.h"

namespace triemill::look {
namespace {

// Entries of the search table are kept at most one above its widest bound: any
// larger value would be cut all the same. Costs stop at the largest byte.
constexpr std::uint8_t kBeyond = kWideSearchBound + 1;
constexpr unsigned kCostCap = 255;

std::uint8_t capped(unsigned value, unsigned cap) {
  return static_cast<std::uint8_t>(std::min(value, cap));
}

// One of the two measures (the search measure or the cost), with the
// value it stops at.
template <bool kSearch>
struct Measure {
  const EditCosts& costs;
  static constexpr unsigned kCap = kSearch ? kBeyond : kCostCap;
  unsigned replace(std::uint8_t t, std::uint8_t s) const {
    return kSearch ? costs.search_replace(t, s) : costs.replace(t, s);
  }
  unsigned insert(std::uint8_t s, std::uint8_t b) const {
    return kSearch ? costs.search_insert(s, b) : costs.insert(s, b);
  }
  unsigned remove(std::uint8_t t, std::uint8_t b) const {
    return kSearch ? costs.search_remove(t, b) : costs.remove(t, b);
  }
  unsigned exchange() const { return kSearch ? 2 : costs.exchange(); }
};
using SearchMeasure = Measure<true>;
using CostMeasure = Measure<false>;

// Where a row stands: the word, the band of it, the length of the
// prefixes and the letter before the new one.
struct RowPlace {
  const std::uint8_t* w;
  std::size_t lo;
  std::size_t hi;
  std::uint32_t d;
  std::uint8_t before;
};

// Fills the row `here` of the stored letter `c` from the rows of its
// parent (`up`) and grandparent (`up2`, null at the top) in `measure`;
// returns its least entry.
template <typename M>
unsigned fill_row(const M& measure, const RowPlace& p, const std::uint8_t* up,
                  const std::uint8_t* up2, std::uint8_t* here, std::uint8_t c) {
  const unsigned insert = measure.insert(c, p.before);
  unsigned least = M::kCap;
  if (p.d <= kLengthDrift) {
    here[0] = capped(up[0] + insert, M::kCap);
    least = here[0];
  }
  for (std::size_t j = p.lo; j <= p.hi; ++j) {
    const std::uint8_t typed = p.w[j - 1];
    const std::uint8_t typed_before = j > 1 ? p.w[j - 2] : 0;
    unsigned v = up[j - 1] + measure.replace(typed, c);
    v = std::min(v, up[j] + insert);
    v = std::min(v, here[j - 1] + measure.remove(typed, typed_before));
    if (up2 != nullptr && j > 1 && c == typed_before && p.before == typed && c != p.before) {
      v = std::min(v, up2[j - 2] + measure.exchange());
    }
    here[j] = capped(v, M::kCap);
    least = std::min<unsigned>(least, here[j]);
  }
  return least;
}

}  // namespace

std::span<const Suggestion> Suggester::suggest(std::string_view word, std::size_t max) {
  count_ = 0;
  max_ = max;
  if (max == 0 || file_.records.empty() || word.size() > kLongestNearWord) {
    return {};
  }
  word_.assign(word);
  lower_word(word_);
  const std::size_t n = word_.size();
  // Rows for the longest path that can stay within the bound. Entries
  // outside the band are never written and stay above the bounds.
  const std::size_t depth = std::min<std::size_t>(file_.shape.depth, n + kLengthDrift);
  if (depth == 0) return {};
  rows_.assign((depth + 1) * (n + 1), kBeyond);
  cost_rows_.assign((depth + 1) * (n + 1), kCostCap);
  const auto* w = reinterpret_cast<const std::uint8_t*>(word_.data());
  rows_[0] = 0;
  cost_rows_[0] = 0;
  for (std::size_t j = 1; j <= n && j <= kLengthDrift; ++j) {
    const std::uint8_t before = j > 1 ? w[j - 2] : 0;
    rows_[j] = capped(rows_[j - 1] + costs_.search_remove(w[j - 1], before), kBeyond);
    cost_rows_[j] = capped(cost_rows_[j - 1] + costs_.remove(w[j - 1], before), kCostCap);
  }
  prefix_.resize(depth + 1);
  search_bound_ = kSearchBound;
  walk(0, 0);
  if (n >= kWidenFrom && (count_ == 0 || best_[0].cost > kWidenAbove)) {
    count_ = 0;
    search_bound_ = kWideSearchBound;
    walk(0, 0);
  }
  return {best_.data(), count_};
}

std::uint32_t Suggester::bound() const {
  // With the list full, only a word at most as costly as its last can enter.
  return count_ == max_ ? best_[count_ - 1].cost : kCostCap;
}

void Suggester::walk(std::uint32_t head, std::uint32_t depth) {
  const std::size_t n = word_.size();
  const std::uint32_t d = depth + 1;  // the length of the prefixes of this chain
  const std::uint8_t* up = row(depth);
  const std::uint8_t* up2 = depth > 0 ? row(depth - 1) : nullptr;
  std::uint8_t* here = row(d);
  const std::uint8_t* cup = cost_row(depth);
  const std::uint8_t* cup2 = depth > 0 ? cost_row(depth - 1) : nullptr;
  std::uint8_t* chere = cost_row(d);
  const std::size_t lo = d > kLengthDrift ? d - kLengthDrift : 1;
  const std::size_t hi = std::min<std::size_t>(n, d + kLengthDrift);
  const auto* w = reinterpret_cast<const std::uint8_t*>(word_.data());
  const std::uint8_t before = depth > 0 ? static_cast<std::uint8_t>(prefix_[depth - 1]) : 0;
  const RowPlace place{w, lo, hi, d, before};
  // Near the bound only a few letters keep an entry of the search row
  // within it: those that replace a letter of the word for at most what is
  // left, one inserted for 1, or the letter of an exchange. The rows of
  // other records are not computed.
  std::uint8_t least_up = up[lo - 1];
  for (std::size_t j = lo; j <= hi; ++j) least_up = std::min(least_up, up[j]);
  const bool any_letter = least_up + 2u <= search_bound_;
  EditCosts::Letters allowed{};
  if (!any_letter) {
    const auto add = [&](const EditCosts::Letters& more) {
      for (std::size_t q = 0; q < allowed.size(); ++q) allowed[q] |= more[q];
    };
    if (least_up + 1u <= search_bound_) {
      add(costs_.near_letters(before, 0));
      add(costs_.cheap_inserts());
    }
    for (std::size_t j = lo; j <= hi; ++j) {
      if (up[j - 1] <= search_bound_) add(costs_.near_letters(w[j - 1], search_bound_ - up[j - 1]));
      if (up2 != nullptr && j > 1 && up2[j - 2] + 2u <= search_bound_) {
        allowed[w[j - 2] >> 6] |= std::uint64_t{1} << (w[j - 2] & 63);
      }
    }
  }
  // With the list full, the same for the costs: only letters that keep a
  // cost within the last word's can lead to a word that enters.
  bool any_cost = true;
  if (count_ == max_) {
    const unsigned b = bound();
    unsigned least_cup = cup[lo - 1];
    for (std::size_t j = lo; j <= hi; ++j) least_cup = std::min<unsigned>(least_cup, cup[j]);
    any_cost = least_cup + costs_.least_insert() <= b;
    if (!any_cost) {
      EditCosts::Letters within{};
      for (std::size_t j = lo; j <= hi; ++j) {
        if (cup[j - 1] <= b) {
          const EditCosts::Letters& more = costs_.letters_within(w[j - 1], b - cup[j - 1]);
          for (std::size_t q = 0; q < within.size(); ++q) within[q] |= more[q];
        }
        if (cup2 != nullptr && j > 1 && cup2[j - 2] + costs_.exchange() <= b) {
          within[w[j - 2] >> 6] |= std::uint64_t{1} << (w[j - 2] & 63);
        }
      }
      if (any_letter) {
        allowed = within;
      } else {
        for (std::size_t q = 0; q < allowed.size(); ++q) allowed[q] &= within[q];
      }
    }
  }
  const bool every_letter = any_letter && any_cost;
  for (std::uint32_t i = file_.chain_start(head);; i = file_[i].link) {
    const TrieRecord& r = file_[i];
    const std::uint8_t c = r.letter;
    if (!every_letter && (allowed[c >> 6] >> (c & 63) & 1) == 0) {
      if (r.link == 0) break;
      continue;
    }
    prefix_[depth] = static_cast<char>(c);
    if (fill_row(SearchMeasure{costs_}, place, up, up2, here, c) > search_bound_) {
      if (r.link == 0) break;
      continue;
    }
    // The costs, only for the records the search keeps.
    const unsigned least_cost = fill_row(CostMeasure{costs_}, place, cup, cup2, chere, c);
    if (r.word_end() && hi == n && here[n] <= search_bound_ && chere[n] <= bound()) {
      offer(d, chere[n]);
    }
    if (r.has_child() && least_cost <= bound() && d < file_.shape.depth && d < n + kLengthDrift) {
      walk(i + 1, d);
    }
    if (r.link == 0) break;
  }
}

bool Suggester::before(std::string_view candidate, std::uint32_t cost, const Suggestion& s) const {
  if (cost != s.cost) return cost < s.cost;
  const auto first = [&](std::string_view x) {
    return !x.empty() && !word_.empty() &&
           costs_.same_base(static_cast<std::uint8_t>(x[0]), static_cast<std::uint8_t>(word_[0]));
  };
  const bool a_first = first(candidate);
  const bool b_first = first(s.word);
  if (a_first != b_first) return a_first;
  const auto drift = [&](std::string_view x) {
    return x.size() > word_.size() ? x.size() - word_.size() : word_.size() - x.size();
  };
  if (drift(candidate) != drift(s.word)) return drift(candidate) < drift(s.word);
  if (candidate.size() != s.word.size()) return candidate.size() < s.word.size();
  return candidate < s.word;
}

void Suggester::offer(std::uint32_t length, std::uint32_t cost) {
  const std::string_view candidate(prefix_.data(), length);
  if (count_ == max_) {
    if (!before(candidate, cost, best_[count_ - 1])) return;
    --count_;  // the last one makes room
  }
  if (count_ == best_.size()) best_.emplace_back();
  // Fill the spare entry at the end, then move it to its place.
  Suggestion& spare = best_[count_];
  spare.word.assign(candidate);
  spare.cost = static_cast<std::uint16_t>(cost);
  std::size_t at = count_;
  while (at > 0 && before(best_[at].word, best_[at].cost, best_[at - 1])) {
    std::swap(best_[at], best_[at - 1]);
    --at;
  }
  ++count_;
}

}  // namespace triemill::look
