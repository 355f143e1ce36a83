// The numbering of sub-tries: every chain head's class against a plain
// numbering by ordered maps, on lists small and large, with the signatures
// of longer chains kept apart and pooled as for large stores; and the
// packed numbers that hold the classes, in every width.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compress/subtrie_compare.h"
#include "in_process.h"
#include "unit_reference.h"

namespace triemill {
namespace {

using testing::build_units;

// The plain numbering: a chain is the sorted list of its members (letter,
// word end, number of the child chain), jumps passed through, numbered in
// a map from that list. Returns the number of every chain head (-1 for
// units that head no chain) and sets `distinct` to the numbers given.
std::vector<int> reference_classes(const UnitStore& s, int& distinct) {
  using Member = std::tuple<std::uint8_t, bool, int>;
  std::map<std::vector<Member>, int> numbers;
  std::vector<int> of(static_cast<std::size_t>(s.count()), -1);
  std::vector<int> cache(static_cast<std::size_t>(s.count()), -1);
  std::function<int(std::int32_t)> number = [&](std::int32_t head) -> int {
    if (head == 0) return 0;
    int& cached = cache[static_cast<std::size_t>(head)];
    if (cached >= 0) return cached;
    std::vector<Member> members;
    for (std::int32_t i = head; i != 0; i = s.alt(i)) {
      if (s.letter(i) != 0) members.emplace_back(s.letter(i), s.word_end(i), number(s.child(i)));
    }
    std::sort(members.begin(), members.end());
    const auto [it, added] = numbers.emplace(members, static_cast<int>(numbers.size()) + 1);
    return cached = it->second;
  };
  for (std::int32_t i = 0; i < s.count(); ++i) {
    const std::int32_t h = s.child(i);
    if (h != 0) of[static_cast<std::size_t>(h)] = number(h);
  }
  distinct = static_cast<int>(numbers.size());
  return of;
}

// The classes of `s`, computed (a failure to get their memory fails the
// test).
SubtrieClasses classes_of(const UnitStore& s) {
  std::optional<SubtrieClasses> classes = SubtrieClasses::compute(s);
  EXPECT_TRUE(classes.has_value());
  if (!classes) throw std::bad_alloc();
  return std::move(*classes);
}

// Checks that `classes` gives two heads of `s` one number exactly when the
// plain numbering does, that the numbers run from 1 to count(), and
// returns count().
int expect_classes_match(const UnitStore& s, const SubtrieClasses& classes) {
  int distinct = 0;
  const std::vector<int> expected = reference_classes(s, distinct);
  std::map<int, std::int32_t> to_class;
  std::map<std::int32_t, int> to_expected;
  int mismatches = 0;
  for (std::int32_t h = 1; h < s.count(); ++h) {
    const int e = expected[static_cast<std::size_t>(h)];
    if (e < 0) continue;
    const std::int32_t c = classes.class_of(h);
    const bool in_range = c >= 1 && c <= classes.count();
    const bool same_forward = to_class.emplace(e, c).first->second == c;
    const bool same_back = to_expected.emplace(c, e).first->second == e;
    if ((!in_range || !same_forward || !same_back) && ++mismatches <= 5) {
      ADD_FAILURE() << "head " << h << ": class " << c << " of " << classes.count()
                    << ", plain number " << e;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(classes.count(), distinct);
  EXPECT_EQ(classes.class_of(0), 0);
  return classes.count();
}

std::string random_list(std::uint32_t seed, int words, int alphabet, int min_length,
                        int max_length) {
  std::mt19937 rng(seed);
  std::string text;
  for (int w = 0; w < words; ++w) {
    const int length =
        min_length + static_cast<int>(rng() % static_cast<unsigned>(max_length - min_length + 1));
    for (int k = 0; k < length; ++k) {
      text.push_back(static_cast<char>('a' + rng() % static_cast<unsigned>(alphabet)));
    }
    text.push_back('\n');
  }
  return text;
}

// The forms a store's classes can take: the default one of a small store,
// and pooled signatures, reached by padding the store past kPoolUnits with
// units that head no chain and that nothing links to (which change no
// class).
struct Form {
  const char* what;
  bool pooled;
};
constexpr Form kForms[] = {{"default", false}, {"pooled", true}};

UnitStore in_form(const UnitStore& s, const Form& f) {
  UnitStore padded = s;
  if (!f.pooled) return padded;
  padded.reserve(SubtrieClasses::kPoolUnits + 1);
  while (padded.count() <= SubtrieClasses::kPoolUnits) padded.append(Unit{'z', 0, 0, 0, 0});
  return padded;
}

TEST(SubtrieClasses, MatchPlainNumberingInEveryForm) {
  struct Case {
    const char* what;
    std::uint32_t seed;
    int words, alphabet, min_length, max_length;
    int more_classes_than;  // what the list is there to reach
  };
  const Case cases[] = {
      // Numbers of 17 bits and more.
      {"more than 2^16 classes", 7, 40000, 12, 8, 12, 1 << 16},
      // Far more classes than the table is first sized for (16 % of the
      // units), with many chains of several members to place again.
      {"table grows", 11, 3000, 4, 1, 9, 0},
      {"long chains", 13, 2000, 26, 1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UnitStore list =
        build_units(random_list(c.seed, c.words, c.alphabet, c.min_length, c.max_length));
    for (const Form& f : kForms) {
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      const SubtrieClasses classes = classes_of(s);
      const int count = expect_classes_match(s, classes);
      EXPECT_GT(count, c.more_classes_than);
      EXPECT_GT(count, list.count() * 4 / 25 + 64);
    }
  }
}

TEST(SubtrieClasses, MatchPlainNumberingOnSmallLists) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t seed = rng();
    const int words = 1 + static_cast<int>(rng() % 60);
    const int alphabet = 2 + static_cast<int>(rng() % 5);
    const std::string text = random_list(seed, words, alphabet, 1, 7);
    SCOPED_TRACE(text);
    const UnitStore list = build_units(text);
    // The pooled form on every tenth list: each takes a store of its size.
    for (const Form& f : kForms) {
      if (f.pooled && round % 10 != 0) continue;
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      expect_classes_match(s, classes_of(s));
    }
  }
}

// Chains of up to 26 members, built in different orders: the same set of
// members is one class, one word end or letter more or less is another.
TEST(SubtrieClasses, LongChainsCompareAsSets) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const auto below = [](char top, const std::string& seconds, const std::string& tail) {
    std::string text;
    for (char c : seconds) text += std::string{top, c} + tail + "\n";
    return text;
  };
  std::string reversed = letters;
  std::reverse(reversed.begin(), reversed.end());
  struct Case {
    const char* what;
    std::string y_list;
    bool same;
  };
  const Case cases[] = {
      {"reversed order", below('y', reversed, "qs"), true},
      {"one letter less", below('y', letters.substr(1), "qs"), false},
      {"one word end more", below('y', letters, "qs") + "ymq\n", false},
      {"deep difference", below('y', letters.substr(0, 25), "qs") + "yzqt\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UnitStore list = build_units(below('x', letters, "qs") + c.y_list);
    std::int32_t y = 0;
    while (list.letter(y) != 'y') y = list.alt(y);
    for (const Form& f : kForms) {
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      const SubtrieClasses classes = classes_of(s);
      EXPECT_EQ(classes.class_of(s.child(0)) == classes.class_of(s.child(y)), c.same);
      expect_classes_match(s, classes);
    }
  }
}

// A chain of a jump and one unit spells what a chain of that unit alone
// spells; a second member makes another sub-trie.
TEST(SubtrieClasses, JumpIsPassedThrough) {
  struct Case {
    const char* what;
    std::int32_t second_member;  // alt of the unit the jump leads to
    bool same;
  };
  const Case cases[] = {{"one member behind the jump", 0, true}, {"two members", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitStore list;
    list.append(Unit{'x', 0, 1, 2, 0});               // 0: x, its chain at 1
    list.append(Unit{'a', Unit::kWordEnd, 0, 0, 0});  // 1
    list.append(Unit{'y', 0, 3, 0, 0});               // 2: y, its chain at 3
    list.append(Unit{0, 0, 0, 4, 0});                 // 3: a jump to 4
    list.append(Unit{'a', Unit::kWordEnd, 0, c.second_member, 0});
    list.append(Unit{'b', Unit::kWordEnd, 0, 0, 0});  // 5
    EXPECT_EQ(testing::same_subtrie(list, 1, 3), c.same);
    for (const Form& f : kForms) {
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      const SubtrieClasses classes = classes_of(s);
      EXPECT_EQ(classes.class_of(1) == classes.class_of(3), c.same);
      expect_classes_match(s, classes);
    }
  }
}

// One word of n letters (2 or more): n units, each but the first heading a
// class of its own, numbered up to n - 1 in the narrow widths (its top bit
// in use when n is one more than a power of two).
TEST(SubtrieClasses, OneWordFillsTheNarrowWidth) {
  for (int length = 2; length <= 70; ++length) {
    SCOPED_TRACE(length);
    const UnitStore s = build_units(std::string(static_cast<std::size_t>(length), 'e') + "\n");
    ASSERT_EQ(s.count(), length);
    EXPECT_EQ(expect_classes_match(s, classes_of(s)), length - 1);
  }
}

// The compression pass gives back the numbers of the heads below the unit
// it has reached: the numbers of every head from there on must be intact,
// at every place of a page, wherever the cut falls.
TEST(SubtrieClasses, ReleasingBelowAUnitKeepsEveryHeadAbove) {
  const UnitStore s = build_units(random_list(5, 20000, 10, 3, 10));
  const SubtrieClasses whole = classes_of(s);
  SubtrieClasses released = classes_of(s);
  std::vector<std::int32_t> heads;
  for (std::int32_t i = 0; i < s.count(); ++i) {
    if (s.child(i) != 0) heads.push_back(s.child(i));
  }
  std::sort(heads.begin(), heads.end());
  // Cuts more than a page of numbers apart, at odd places, upwards.
  for (std::int32_t cut = 1; cut < s.count(); cut += 1777 + cut / 3) {
    released.release_below(cut);
    for (auto h = std::lower_bound(heads.begin(), heads.end(), cut); h != heads.end(); ++h) {
      ASSERT_EQ(released.class_of(*h), whole.class_of(*h))
          << "head " << *h << " after a cut at " << cut;
    }
  }
  const int bits = static_cast<int>(std::bit_width(static_cast<unsigned>(s.count())));
  EXPECT_GT(s.count() * static_cast<std::int64_t>(bits) / 8, 16 * 4096);
  // A head below the cut is not to be asked for: a debug build stops.
  EXPECT_DEBUG_DEATH((void)released.class_of(heads.front()), "");
}

// Stores in `numbers` (of `bits` bits, just allocated for `count`) the
// widest value, 0 and random ones, side by side, and returns them.
std::vector<std::uint32_t> fill_numbers(PackedNumbers& numbers, std::int32_t count, int bits,
                                        std::uint32_t seed) {
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1);
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> want(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t value = i % 3 == 0 ? mask : i % 3 == 1 ? 0 : rng() & mask;
    want[static_cast<std::size_t>(i)] = value;
    numbers.set_zeroed(i, value);
  }
  return want;
}

// Numbers of every width hold every value beside their neighbours, and
// giving back the memory below a place keeps every number from there on,
// at odd places across many pages.
TEST(PackedNumbers, HoldEveryWidthAndSurviveReleasingBelow) {
  constexpr std::int32_t kCount = 100000;
  for (int bits = 1; bits <= PackedNumbers::kMaxBits; ++bits) {
    SCOPED_TRACE(bits);
    PackedNumbers numbers;
    ASSERT_TRUE(numbers.allocate(kCount, bits));
    const std::vector<std::uint32_t> want =
        fill_numbers(numbers, kCount, bits, static_cast<std::uint32_t>(bits));
    // Storing a number again changes nothing.
    numbers.set_zeroed(kCount - 1, want[kCount - 1]);
    for (std::int32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(numbers.get(i), want[static_cast<std::size_t>(i)]) << i;
    }
    for (std::int32_t cut = 1; cut < kCount; cut += 4099 + cut / 2) {
      numbers.release_below(cut);
      for (std::int32_t i = cut; i < kCount; ++i) {
        ASSERT_EQ(numbers.get(i), want[static_cast<std::size_t>(i)]) << i << " after " << cut;
      }
    }
  }
}

TEST(PackedNumbers, WideningKeepsEveryNumber) {
  constexpr std::int32_t kCount = 50000;
  constexpr std::int32_t kHeldZero = 25000;  // i % 3 == 1: holds 0 below
  const std::pair<int, int> widths[] = {{1, 2}, {5, 13}, {18, 19}, {18, PackedNumbers::kMaxBits}};
  for (const auto& [from, to] : widths) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << from) - 1);
    PackedNumbers numbers;
    ASSERT_TRUE(numbers.allocate(kCount, from));
    std::vector<std::uint32_t> want =
        fill_numbers(numbers, kCount, from, static_cast<std::uint32_t>(from * 100 + to));
    ASSERT_TRUE(numbers.widen(to));
    EXPECT_EQ(numbers.bits(), to);
    // The new width takes numbers that the old one could not.
    const std::uint32_t widest = static_cast<std::uint32_t>((std::uint64_t{1} << to) - 1);
    numbers.set_zeroed(kHeldZero, widest & ~mask);
    want[kHeldZero] = widest & ~mask;
    ASSERT_NE(want[kHeldZero], 0u);
    for (std::int32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(numbers.get(i), want[static_cast<std::size_t>(i)]) << i;
    }
  }
}

TEST(SubtrieClasses, MoreClassesThanTheStartingWidthHolds) {
  // One path of units, each the single member of its parent's child
  // chain: every chain spells another sub-trie, so there are as many
  // classes as units but one, more than 18 bits of numbers hold.
  constexpr std::int32_t kUnits = (1 << 18) + 1000;
  UnitStore s;
  s.reserve(kUnits);
  for (std::int32_t i = 0; i < kUnits; ++i) {
    const std::int32_t child = i + 1 < kUnits ? i + 1 : 0;
    s.append(Unit{static_cast<std::uint8_t>('a' + i % 3),
                  static_cast<std::uint8_t>(i % 5 == 0 ? Unit::kWordEnd : 0), child, 0, 0});
  }
  const SubtrieClasses classes = classes_of(s);
  ASSERT_EQ(classes.count(), kUnits - 1);
  std::vector<bool> seen(static_cast<std::size_t>(kUnits), false);
  for (std::int32_t h = 1; h < kUnits; ++h) {
    const std::int32_t c = classes.class_of(h);
    ASSERT_GE(c, 1) << h;
    ASSERT_LT(c, kUnits) << h;
    ASSERT_FALSE(seen[static_cast<std::size_t>(c)]) << "class " << c << " twice, at " << h;
    seen[static_cast<std::size_t>(c)] = true;
  }
}

}  // namespace
}  // namespace triemill
