// trielook's suggestions by brute force, for the tests and the fuzz
// checks to hold the trie walk of look/suggestions.h against: both
// measures computed on the whole table of each stored word (but for the
// band the manual gives), then the words sorted as the manual says.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "look/edit_costs.h"
#include "look/sound_keys.h"
#include "look/suggestions.h"

namespace triemill::testing {

// The two measures of the suggestions straight from their definition, on
// the whole table but for the band of `drift` around its diagonal (the
// search's look::kLengthDrift unless given):
// {search measure, cost} of `word` (A-Z folded) against `stored`.
inline std::pair<int, int> reference_measures(const look::EditCosts& costs, const std::string& word,
                                              const std::string& stored,
                                              int drift = static_cast<int>(look::kLengthDrift)) {
  const auto* a = reinterpret_cast<const std::uint8_t*>(word.data());
  const auto* b = reinterpret_cast<const std::uint8_t*>(stored.data());
  const int n = static_cast<int>(word.size());
  const int m = static_cast<int>(stored.size());
  constexpr int kFar = 1 << 20;
  std::vector<std::vector<int>> s(n + 1, std::vector<int>(m + 1, kFar));
  std::vector<std::vector<int>> k(n + 1, std::vector<int>(m + 1, kFar));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      if (std::abs(i - j) > drift) continue;
      if (i == 0 && j == 0) {
        s[i][j] = k[i][j] = 0;
        continue;
      }
      const std::uint8_t typed_before = i > 1 ? a[i - 2] : 0;
      const std::uint8_t stored_before = j > 1 ? b[j - 2] : 0;
      if (i > 0 && j > 0) {
        s[i][j] = std::min(s[i][j], s[i - 1][j - 1] + costs.search_replace(a[i - 1], b[j - 1]));
        k[i][j] = std::min(k[i][j], k[i - 1][j - 1] + costs.replace(a[i - 1], b[j - 1]));
      }
      if (i > 0) {  // a typed letter the stored word lacks
        s[i][j] = std::min(s[i][j], s[i - 1][j] + costs.search_remove(a[i - 1], typed_before));
        k[i][j] = std::min(k[i][j], k[i - 1][j] + costs.remove(a[i - 1], typed_before));
      }
      if (j > 0) {  // a stored letter left out
        s[i][j] = std::min(s[i][j], s[i][j - 1] + costs.search_insert(b[j - 1], stored_before));
        k[i][j] = std::min(k[i][j], k[i][j - 1] + costs.insert(b[j - 1], stored_before));
      }
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && a[i - 1] != a[i - 2]) {
        s[i][j] = std::min(s[i][j], s[i - 2][j - 2] + 2);
        k[i][j] = std::min(k[i][j], k[i - 2][j - 2] + costs.exchange());
      }
    }
  }
  return {s[n][m], k[n][m]};
}

// The words of `items` that differ from each other only in their accents
// (look::accents_only), put in the places they hold by the manual's prior: the sum over their
// letters with accented forms of log(1 + how often the stored words have
// that letter between the same neighbours), the likelier first.
template <typename Words>
void reference_accent_order(const look::EditCosts& costs, const Words& stored,
                            std::vector<std::pair<int, std::string>>& items) {
  const auto accented = [&](std::uint8_t c) { return c >= 0x80 || costs.has_accented_form(c); };
  const auto prior = [&](const std::string& w) {
    double sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (!accented(static_cast<std::uint8_t>(w[i]))) continue;
      const char before = i > 0 ? w[i - 1] : '\0';
      const char after = i + 1 < w.size() ? w[i + 1] : '\0';
      std::size_t n = 0;
      for (const std::string& s : stored) {
        for (std::size_t q = 0; q < s.size(); ++q) {
          if (s[q] == w[i] && (q > 0 ? s[q - 1] : '\0') == before &&
              (q + 1 < s.size() ? s[q + 1] : '\0') == after) {
            ++n;
          }
        }
      }
      sum += std::log1p(static_cast<double>(n));
    }
    return sum;
  };
  std::vector<bool> done(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (done[i]) continue;
    std::vector<std::size_t> places{i};
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (!done[j] && look::accents_only(costs, items[i].second, items[j].second))
        places.push_back(j);
    }
    std::vector<std::pair<double, std::pair<int, std::string>>> group;
    for (const std::size_t p : places) {
      done[p] = true;
      group.emplace_back(-prior(items[p].second), items[p]);
    }
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < places.size(); ++k) items[places[k]] = group[k].second;
  }
}

// The suggestions for `word` tried against every stored word, in the
// order the manual gives: {cost, stored word}, at most `max`.
// `stored` is any set of strings.
template <typename Words>
std::vector<std::pair<int, std::string>> brute_force_suggestions(const look::EditCosts& costs,
                                                                 const Words& stored,
                                                                 std::string word,
                                                                 std::size_t max) {
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  struct Near {
    int cost;
    bool alike;  // its cost is its edits less the discount of look::kSoundAlike
    bool other_first;
    std::size_t drift;
    std::size_t length;
    std::string word;
    auto operator<=>(const Near&) const = default;
  };
  // Each stored word at the least of the costs it has: within the search
  // (the narrow one, or the wide one), and as a sound-alike.
  std::map<std::string, Near> near;
  std::map<std::string, Near> wide;  // within kWideSearchBound
  std::map<std::string, Near> alikes;
  const auto keep = [](std::map<std::string, Near>& to, const Near& n) {
    const auto [at, added] = to.emplace(n.word, n);
    if (!added && n < at->second) at->second = n;
  };
  std::string key;
  const bool keyed = !costs.any_accents() && look::sound_key(word, key);
  for (const std::string& s : stored) {
    const bool same_first = !word.empty() && costs.same_base(static_cast<std::uint8_t>(s[0]),
                                                             static_cast<std::uint8_t>(word[0]));
    const std::size_t drift =
        s.size() > word.size() ? s.size() - word.size() : word.size() - s.size();
    const int first_cost = word.empty() || same_first ? 0 : static_cast<int>(look::kOtherFirstCost);
    std::string stored_key;
    if (keyed && look::sound_key(s, stored_key)) {
      // The same key, or for a long one the key with a class left out.
      const look::SoundTerms* terms = stored_key == key ? &look::kSoundAlike : nullptr;
      for (std::size_t p = 0;
           terms == nullptr && key.size() >= look::kNearSoundFrom && p < key.size(); ++p) {
        if (std::string(key).erase(p, 1) == stored_key) terms = &look::kNearSoundAlike;
      }
      if (terms != nullptr && drift <= terms->most_drift) {
        const int edits = reference_measures(costs, word, s, 1 << 20).second + first_cost;
        if (edits <= static_cast<int>(terms->most_edits)) {
          const int discount = static_cast<int>(terms->discount);
          keep(alikes, {std::max(edits, discount) - discount, discount != 0, !same_first, drift,
                        s.size(), s});
        }
      }
    }
    if (drift > look::kLengthDrift) continue;
    const auto [search, cost] = reference_measures(costs, word, s);
    if (search > look::kWideSearchBound) continue;
    const Near n{cost + first_cost, false, !same_first, drift, s.size(), s};
    keep(wide, n);
    if (search <= look::kSearchBound) keep(near, n);
  }
  // The first `max` of the words of `found` and the sound-alikes, in order.
  const auto first = [&](std::map<std::string, Near> found) {
    for (const auto& [w, n] : alikes) keep(found, n);
    std::vector<Near> sorted;
    for (const auto& [w, n] : found) sorted.push_back(n);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() > max) sorted.resize(max);
    return sorted;
  };
  std::vector<Near> list = first(near);
  const bool alike_enough = std::any_of(list.begin(), list.end(), [](const Near& n) {
    return n.alike && n.cost <= static_cast<int>(look::kAlikeInsteadOfWidening);
  });
  if (word.size() >= look::kWidenFrom && !alike_enough &&
      (list.empty() || list[0].cost > static_cast<int>(look::widen_above(word.size())))) {
    list = first(wide);
  }
  std::vector<std::pair<int, std::string>> items;
  for (const Near& n : list) items.emplace_back(n.cost, n.word);
  reference_accent_order(costs, stored, items);
  return items;
}

}  // namespace triemill::testing
