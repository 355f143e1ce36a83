#include "compress/subtrie_compare.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace triemill {

bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b) {
  std::int16_t count_a = 0;
  std::int16_t count_b = 0;
  const std::int32_t head_b = b;
  for (std::int32_t ia = a; ia != 0;) {
    const Unit& ua = store[ia];
    if (ua.letter == 0) {
      ia = ua.alt;
      continue;
    }
    ++count_a;
    std::int32_t ib = head_b;
    while (ib != 0 && store[ib].letter != ua.letter) ib = store[ib].alt;
    if (ib == 0) return false;
    const Unit& ub = store[ib];
    if (ua.word_end() != ub.word_end()) return false;
    if (ua.child != 0 && ub.child != 0) {
      if (!same_subtrie(store, ua.child, ub.child)) return false;
    } else if (ua.child != 0 || ub.child != 0) {
      return false;
    }
    ia = ua.alt;
  }
  for (std::int32_t ib = head_b; ib != 0; ib = store[ib].alt) {
    if (store[ib].letter != 0) ++count_b;
  }
  return count_a == count_b;
}

SubtrieClasses::SubtrieClasses(const UnitStore& store)
    : classes_(static_cast<std::size_t>(store.count()), 0) {
  const std::int32_t n = store.count();
  std::vector<bool> is_head(static_cast<std::size_t>(n), false);
  if (n > 0) is_head[0] = true;
  for (std::int32_t i = 0; i < n; ++i) {
    if (store[i].child > 0 && store[i].child < n) is_head[static_cast<std::size_t>(store[i].child)] = true;
  }

  // A chain is identified by its members' (letter, word end, class of the
  // child chain), sorted by letter. Children have higher indices than their
  // parents, so walking heads from the highest index down settles every
  // child chain before the chains that use it.
  struct Member {
    std::uint8_t letter;
    std::uint8_t word_end;
    std::int32_t child_class;
  };
  std::unordered_map<std::string, std::int32_t> ids;
  ids.reserve(static_cast<std::size_t>(n) / 2 + 1);
  std::vector<Member> members;
  std::string key;
  for (std::int32_t h = n; h-- > 0;) {
    if (!is_head[static_cast<std::size_t>(h)]) continue;
    members.clear();
    std::int32_t i = h;
    do {
      const Unit& u = store[i];
      if (u.letter != 0) {
        members.push_back({u.letter, static_cast<std::uint8_t>(u.word_end()),
                           u.child == 0 ? 0 : classes_[static_cast<std::size_t>(u.child)]});
      }
      i = u.alt;
    } while (i != 0);
    std::sort(members.begin(), members.end(),
              [](const Member& x, const Member& y) { return x.letter < y.letter; });
    key.clear();
    for (const Member& m : members) {
      key.push_back(static_cast<char>(m.letter));
      key.push_back(static_cast<char>(m.word_end));
      for (int s = 0; s < 32; s += 8) key.push_back(static_cast<char>(m.child_class >> s));
    }
    auto [it, inserted] = ids.try_emplace(key, static_cast<std::int32_t>(ids.size()) + 1);
    classes_[static_cast<std::size_t>(h)] = it->second;
  }
}

}  // namespace triemill
