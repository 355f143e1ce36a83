#include "look/suggestions.h"

#include <algorithm>

#include "format/word_text.h"
#include "look/trie_shape.h"

namespace triemill::look {
namespace {

// Entries of the table are kept at most one above the bound: any larger
// value would be cut all the same.
constexpr std::uint8_t kBeyond = kSuggestionDistance + 1;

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
  // outside the band are never written and stay kBeyond.
  const std::size_t depth = std::min<std::size_t>(file_.shape.depth, n + kSuggestionDistance);
  if (depth == 0) return {};
  rows_.assign((depth + 1) * (n + 1), kBeyond);
  for (std::size_t j = 0; j <= n && j < kBeyond; ++j) rows_[j] = static_cast<std::uint8_t>(j);
  prefix_.resize(depth + 1);
  walk(0, 0);
  return {best_.data(), count_};
}

std::uint8_t Suggester::bound() const {
  // With the list full, only a word at most as far as its last can enter.
  return count_ == max_ ? best_[count_ - 1].distance : kSuggestionDistance;
}

void Suggester::walk(std::uint32_t head, std::uint32_t depth) {
  const std::size_t n = word_.size();
  const std::uint32_t d = depth + 1;  // the length of the prefixes of this chain
  const std::uint8_t* up = row(depth);
  const std::uint8_t* up2 = depth > 0 ? row(depth - 1) : nullptr;
  std::uint8_t* here = row(d);
  const std::size_t lo = d > kSuggestionDistance ? d - kSuggestionDistance : 1;
  const std::size_t hi = std::min<std::size_t>(n, d + kSuggestionDistance);
  const auto* w = reinterpret_cast<const std::uint8_t*>(word_.data());
  const std::uint8_t before = depth > 0 ? static_cast<std::uint8_t>(prefix_[depth - 1]) : 0;
  // When nothing in reach of this row is below the bound, a record keeps an
  // entry within it only by matching the word: its letter must be w[j-1]
  // where up[j-1] is at the bound. (An exchange would need an entry of up2
  // below the bound at j-2, and then up[j-2] is at most the bound, which
  // already lets w[j-2] in.) The rows of other records are not computed.
  const std::uint8_t b = bound();
  bool any_letter = d <= b;
  for (std::size_t j = lo - 1; j <= hi && !any_letter; ++j) any_letter = up[j] < b;
  std::uint64_t allowed[4] = {0, 0, 0, 0};
  if (!any_letter) {
    bool some = false;
    for (std::size_t j = lo; j <= hi; ++j) {
      if (up[j - 1] == b) {
        allowed[w[j - 1] >> 6] |= std::uint64_t{1} << (w[j - 1] & 63);
        some = true;
      }
    }
    if (!some) return;
  }
  for (std::uint32_t i = file_.chain_start(head);; i = file_[i].link) {
    const TrieRecord& r = file_[i];
    const std::uint8_t c = r.letter;
    if (!any_letter && (allowed[c >> 6] >> (c & 63) & 1) == 0) {
      if (r.link == 0) break;
      continue;
    }
    prefix_[depth] = static_cast<char>(c);
    std::uint8_t least = kBeyond;
    if (d <= kSuggestionDistance) {
      here[0] = static_cast<std::uint8_t>(d);
      least = here[0];
    }
    for (std::size_t j = lo; j <= hi; ++j) {
      std::uint8_t v = static_cast<std::uint8_t>(up[j - 1] + (w[j - 1] != c ? 1 : 0));
      v = std::min<std::uint8_t>(v, static_cast<std::uint8_t>(up[j] + 1));
      v = std::min<std::uint8_t>(v, static_cast<std::uint8_t>(here[j - 1] + 1));
      if (up2 != nullptr && j > 1 && c == w[j - 2] && before == w[j - 1]) {
        v = std::min<std::uint8_t>(v, static_cast<std::uint8_t>(up2[j - 2] + 1));
      }
      v = std::min(v, kBeyond);
      here[j] = v;
      least = std::min(least, v);
    }
    if (r.word_end() && hi == n && here[n] <= bound()) offer(d, here[n]);
    if (r.has_child() && least <= bound() && d < file_.shape.depth && d < n + kSuggestionDistance) {
      walk(i + 1, d);
    }
    if (r.link == 0) break;
  }
}

void Suggester::offer(std::uint32_t length, std::uint8_t distance) {
  const std::string_view candidate(prefix_.data(), length);
  const auto better = [&](const Suggestion& s) {
    return distance < s.distance || (distance == s.distance && candidate < s.word);
  };
  if (count_ == max_) {
    if (!better(best_[count_ - 1])) return;
    --count_;  // the last one makes room
  }
  if (count_ == best_.size()) best_.emplace_back();
  // Fill the spare entry at the end, then move it to its place.
  Suggestion& spare = best_[count_];
  spare.word.assign(candidate);
  spare.distance = distance;
  std::size_t at = count_;
  while (at > 0 && better(best_[at - 1])) {
    std::swap(best_[at], best_[at - 1]);
    --at;
  }
  ++count_;
}

}  // namespace triemill::look
