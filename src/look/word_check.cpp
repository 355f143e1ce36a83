#include "look/word_check.h"

#include <algorithm>

namespace triemill::look {
namespace {

// Below this many words repeats are left until sort_unique().
constexpr std::size_t kFewWords = std::size_t{1} << 20;

}  // namespace

void WordSet::add(std::string_view word) {
  if (words_.size() >= kFewWords && words_.size() >= 2 * unique_) sort_unique();
  words_.push_back(static_cast<std::uint64_t>(bytes_.size()) << 8 | word.size());
  bytes_.append(word);
}

void WordSet::sort_unique() {
  // The words up to unique_ are sorted already: sort the rest and merge.
  const auto less = [this](std::uint64_t a, std::uint64_t b) { return view(a) < view(b); };
  const auto middle = words_.begin() + static_cast<long>(unique_);
  std::sort(middle, words_.end(), less);
  std::inplace_merge(words_.begin(), middle, words_.end(), less);
  words_.erase(std::unique(words_.begin(), words_.end(),
                           [this](std::uint64_t a, std::uint64_t b) { return view(a) == view(b); }),
               words_.end());
  // The bytes of the words left, in their order: a fresh block when
  // repeats made the old one larger than needed.
  std::size_t total = 0;
  for (std::uint64_t w : words_) total += w & 0xFF;
  if (total < bytes_.size()) {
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

void WordMerge::missing(std::string_view word) {
  ++c_.missing_count;
  if (c_.missing.size() < shown_) c_.missing.emplace_back(word);
}

void WordMerge::stored(std::string_view word) {
  ++c_.stored;
  while (next_ < expected_.size() && expected_[next_] < word) missing(expected_[next_++]);
  if (next_ < expected_.size() && expected_[next_] == word) {
    ++next_;
    return;
  }
  ++c_.extra_count;
  if (c_.extra.size() < shown_) c_.extra.emplace_back(word);
}

WordComparison WordMerge::finish() {
  while (next_ < expected_.size()) missing(expected_[next_++]);
  c_.expected = expected_.size();
  return std::move(c_);
}

WordComparison compare_words(const std::vector<std::string>& expected,
                             std::vector<std::string> stored, std::size_t shown) {
  WordSet set;
  for (const std::string& w : expected) set.add(w);
  set.sort_unique();
  std::sort(stored.begin(), stored.end());
  stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
  WordMerge merge(set, shown);
  for (const std::string& w : stored) merge.stored(w);
  return merge.finish();
}

}  // namespace triemill::look
