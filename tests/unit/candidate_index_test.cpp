// The candidate index of the compression pass against a plain list of
// every member: the same winner and the same conflicts for every unit, on
// the rare paths too (a class meeting a second hash, a first member cut
// off, tables growing past their first size).
#include "compress/candidate_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace triemill {
namespace {

struct Member {
  std::uint32_t hash;
  std::int32_t subtrie_class;
  std::int32_t unit;
  bool cut;
};

// An empty index for the classes 0 to `classes`.
CandidateIndex empty_index(std::int32_t classes) {
  std::optional<CandidateIndex> index = CandidateIndex::create(classes);
  if (!index) throw std::bad_alloc();
  return std::move(*index);
}

// Every member kept, searched in index order: the earlier members of the
// hash are the candidates; one of another class is a conflict, and the
// first of the same class wins unless it is cut off and the unit is not.
class MemberList {
 public:
  CandidateIndex::Choice add(const Member& m) {
    CandidateIndex::Choice choice;
    for (const Member& e : members_) {
      if (e.hash != m.hash) continue;
      if (e.subtrie_class != m.subtrie_class) {
        ++choice.conflicts;
      } else if (m.cut || !e.cut) {
        choice.winner = e.unit;
        break;
      }
    }
    members_.push_back(m);
    hashes_.insert(m.hash);
    // The index keeps a pair whole when it is not its class's first, or
    // when the first member of that first pair is cut off.
    const auto [first, added] = first_hash_.emplace(m.subtrie_class, m.hash);
    if (first->second != m.hash || (added && m.cut)) whole_pairs_.emplace(m.hash, m.subtrie_class);
    return choice;
  }

  // The distinct hashes met, and the pairs the index keeps whole.
  std::size_t hashes() const { return hashes_.size(); }
  std::size_t whole_pairs() const { return whole_pairs_.size(); }

 private:
  std::vector<Member> members_;
  std::set<std::uint32_t> hashes_;
  std::map<std::int32_t, std::uint32_t> first_hash_;
  std::set<std::pair<std::uint32_t, std::int32_t>> whole_pairs_;
};

struct Step {
  std::uint32_t hash;
  std::int32_t subtrie_class;
  bool cut;
  std::int32_t winner;
  std::int32_t conflicts;
};

TEST(CandidateIndex, WorkedSequences) {
  struct Case {
    std::string name;
    std::int32_t classes;
    std::vector<Step> steps;  // unit i is steps[i]
  };
  const Case cases[] = {
      {"the first member of the class wins, after the other classes before it",
       3,
       {{7, 1, false, -1, 0},
        {7, 2, false, -1, 1},
        {7, 2, false, 1, 1},
        {7, 1, false, 0, 0},
        {7, 3, false, -1, 4},
        {9, 1, false, -1, 0}}},
      {"a class meeting a second hash: its members of the first hash are no candidates",
       2,
       {{5, 1, false, -1, 0},
        {6, 1, false, -1, 0},
        {6, 2, false, -1, 1},
        {6, 1, false, 1, 0},
        {5, 1, false, 0, 0},
        {6, 2, true, 2, 1}}},
      {"the class's first member cut off: passed over by units not cut off",
       2,
       {{4, 2, false, -1, 0},
        {4, 1, true, -1, 1},
        {4, 2, true, 0, 0},
        {4, 1, true, 1, 1},
        {4, 1, false, -1, 2},
        {4, 1, false, 4, 2},
        {4, 1, true, 1, 1}}},
      {"a second hash whose first member is cut off",
       1,
       {{3, 1, false, -1, 0},
        {8, 1, true, -1, 0},
        {8, 1, true, 1, 0},
        {8, 1, false, -1, 0},
        {8, 1, false, 3, 0},
        {3, 1, true, 0, 0}}},
      {"every member of the class cut off, other classes among them",
       2,
       {{2, 1, true, -1, 0},
        {2, 2, false, -1, 1},
        {2, 1, true, 0, 0},
        {2, 2, false, 1, 1},
        {2, 1, false, -1, 2},
        {2, 1, true, 0, 0}}},
      {"the empty chain's class 0",
       1,
       {{1, 0, false, -1, 0}, {1, 1, false, -1, 1}, {1, 0, false, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateIndex index = empty_index(c.classes);
    MemberList model;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("unit " + std::to_string(i));
      const Step& s = c.steps[i];
      const std::int32_t unit = static_cast<std::int32_t>(i);
      const CandidateIndex::Choice want = model.add({s.hash, s.subtrie_class, unit, s.cut});
      ASSERT_EQ(want.winner, s.winner);  // the case as worked out by hand
      ASSERT_EQ(want.conflicts, s.conflicts);
      const CandidateIndex::Choice got = index.add(s.hash, s.subtrie_class, unit, s.cut);
      EXPECT_EQ(got.winner, s.winner);
      EXPECT_EQ(got.conflicts, s.conflicts);
    }
  }
}

// Random members over few hashes and classes, so that classes meet several
// hashes and first members are cut off; with more hashes than classes and
// many pairs beyond the classes' first, both tables grow while they are
// used.
TEST(CandidateIndex, MatchesTheMemberListOnRandomSequences) {
  struct Shape {
    std::int32_t classes;
    std::uint32_t hashes;
    int members;
    int cut_percent;
  };
  const Shape shapes[] = {
      {1, 2, 40, 50},       // one class, two hashes
      {8, 3, 200, 30},      // few hashes: many conflicts
      {4, 60, 600, 20},     // far more hashes than classes: the hash table doubles
      {40, 40, 3000, 10},   // hundreds of second pairs: the pair table doubles
      {300, 20, 3000, 90},  // most units cut off
      {1000, 1200, 5000, 5},
  };
  std::mt19937 rng(20261223);
  bool grew_hashes = false;
  bool grew_pairs = false;
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(shape.classes) + " classes, " + std::to_string(shape.hashes) +
                   " hashes, round " + std::to_string(round));
      CandidateIndex index = empty_index(shape.classes);
      MemberList model;
      std::int32_t unit = static_cast<std::int32_t>(rng() % 3);
      for (int k = 0; k < shape.members; ++k) {
        // Distinct hashes far apart, never 0 (which is never indexed).
        const std::uint32_t hash =
            (static_cast<std::uint32_t>(rng()) % shape.hashes + 1) * 0x9E3779B1u;
        const auto subtrie_class =
            static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(shape.classes + 1));
        const bool cut = static_cast<int>(rng() % 100) < shape.cut_percent;
        const CandidateIndex::Choice want = model.add({hash, subtrie_class, unit, cut});
        const CandidateIndex::Choice got = index.add(hash, subtrie_class, unit, cut);
        ASSERT_EQ(got.winner, want.winner) << "member " << k;
        ASSERT_EQ(got.conflicts, want.conflicts) << "member " << k;
        unit += 1 + static_cast<std::int32_t>(rng() % 4);
      }
      grew_hashes |= model.hashes() > static_cast<std::size_t>(shape.classes) * 2;
      grew_pairs |= model.whole_pairs() > 200;
    }
  }
  EXPECT_TRUE(grew_hashes);
  EXPECT_TRUE(grew_pairs);
}

}  // namespace
}  // namespace triemill
