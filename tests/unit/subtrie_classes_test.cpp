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

// The classes `classes` keeps for the units of `s` that `taken` says, in
// the units' order: by head below by_index_below(), then all the stack
// holds.
std::vector<std::int32_t> take_all(const UnitStore& s, SubtrieClasses& classes,
                                   SubtrieClasses::Taken taken) {
  std::vector<std::int32_t> all;
  for (std::int32_t u = 0; u < classes.by_index_below(); ++u) {
    if (taken == SubtrieClasses::Taken::kEveryUnit || SubtrieClasses::takes_class(s.hash(u))) {
      all.push_back(classes.class_of(s.child(u)));
    }
  }
  const std::size_t by_head = all.size();
  all.resize(by_head + static_cast<std::size_t>(classes.left()));
  EXPECT_EQ(classes.next(all.data() + by_head, all.size() - by_head), all.size() - by_head);
  std::int32_t more = 0;
  EXPECT_EQ(classes.next(&more, 1), 0u);
  EXPECT_EQ(classes.left(), 0);
  return all;
}

// compute() on `s` for `taken`, with `waiting_bound` or the default one
// (a failure to get the memory fails the test).
SubtrieClasses computed(const UnitStore& s, SubtrieClasses::Taken taken,
                        std::optional<std::size_t> waiting_bound = std::nullopt) {
  std::optional<SubtrieClasses> classes = waiting_bound
                                              ? SubtrieClasses::compute(s, taken, *waiting_bound)
                                              : SubtrieClasses::compute(s, taken);
  EXPECT_TRUE(classes.has_value());
  if (!classes) throw std::bad_alloc();
  return std::move(*classes);
}

// The classes of `s` by chain head (-1 for units that head no chain), as
// compute() keeps them for every unit, with their count and whether they
// were kept by unit index while computed.
struct HeadNumbers {
  std::vector<std::int32_t> of;
  std::int32_t count = 0;
  bool kept_by_index = false;
};

HeadNumbers classes_of(const UnitStore& s,
                       std::optional<std::size_t> waiting_bound = std::nullopt) {
  SubtrieClasses classes = computed(s, SubtrieClasses::Taken::kEveryUnit, waiting_bound);
  HeadNumbers heads;
  heads.count = classes.count();
  heads.kept_by_index = classes.kept_by_index();
  const std::vector<std::int32_t> by_unit = take_all(s, classes, SubtrieClasses::Taken::kEveryUnit);
  EXPECT_EQ(by_unit.size(), static_cast<std::size_t>(s.count()));
  heads.of.assign(static_cast<std::size_t>(s.count()), -1);
  for (std::int32_t u = 0; u < s.count() && static_cast<std::size_t>(u) < by_unit.size(); ++u) {
    const std::int32_t h = s.child(u);
    // A unit without a child chain has the empty chain's class.
    if (h == 0) {
      EXPECT_EQ(by_unit[static_cast<std::size_t>(u)], 0) << "unit " << u;
    } else {
      heads.of[static_cast<std::size_t>(h)] = by_unit[static_cast<std::size_t>(u)];
    }
  }
  return heads;
}

// Checks that `classes` gives two heads of `s` one number exactly when the
// plain numbering does, that the numbers run from 1 to count(), and
// returns count().
int expect_classes_match(const UnitStore& s, const HeadNumbers& classes) {
  int distinct = 0;
  const std::vector<int> expected = reference_classes(s, distinct);
  std::map<int, std::int32_t> to_class;
  std::map<std::int32_t, int> to_expected;
  int mismatches = 0;
  for (std::int32_t h = 1; h < s.count(); ++h) {
    const int e = expected[static_cast<std::size_t>(h)];
    if (e < 0) continue;
    const std::int32_t c = classes.of[static_cast<std::size_t>(h)];
    const bool in_range = c >= 1 && c <= classes.count;
    const bool same_forward = to_class.emplace(e, c).first->second == c;
    const bool same_back = to_expected.emplace(c, e).first->second == e;
    if ((!in_range || !same_forward || !same_back) && ++mismatches <= 5) {
      ADD_FAILURE() << "head " << h << ": class " << c << " of " << classes.count
                    << ", plain number " << e;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(classes.count, distinct);
  return classes.count;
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
// class), with the heads waiting for their parents' chains on a stack, by
// unit index from the start, or on a stack that goes over to unit index
// once two wait.
struct Form {
  const char* what;
  bool pooled;
  std::optional<std::size_t> waiting_bound;
};
const Form kForms[] = {{"default", false, std::nullopt},
                       {"pooled", true, std::nullopt},
                       {"pooled, by unit index", true, 0},
                       {"pooled, going over to unit index", true, 2}};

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
      const HeadNumbers classes = classes_of(s, f.waiting_bound);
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
    // The pooled forms on every tenth list: each takes a store of its size.
    for (const Form& f : kForms) {
      if (f.pooled && round % 10 != 0) continue;
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      expect_classes_match(s, classes_of(s, f.waiting_bound));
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
      const HeadNumbers classes = classes_of(s, f.waiting_bound);
      EXPECT_EQ(classes.of[static_cast<std::size_t>(s.child(0))] ==
                    classes.of[static_cast<std::size_t>(s.child(y))],
                c.same);
      expect_classes_match(s, classes);
    }
  }
}

// Many chains of the same length that differ only after their first
// member: "a" (a word end, no child) first, then members whose sub-tries
// all differ. A signature's slot tells only some bits of its hash, so
// probes meet slots of other signatures of the same length and first
// member that way: only comparing every member tells them apart.
TEST(SubtrieClasses, ChainsAlikeUpToTheirLastMembersStayApart) {
  const auto letters_of = [](int n, int digits) {
    std::string text;
    for (int k = 0; k < digits; ++k, n /= 26) text.push_back(static_cast<char>('a' + n % 26));
    return text;
  };
  struct Case {
    const char* what;
    int members;  // of each chain, "a" included
  };
  const Case cases[] = {{"two members", 2}, {"three members", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (int i = 0; i < 12000; ++i) {
      std::string head(1, 'q');
      head.append(letters_of(i, 3));
      // The last member's sub-trie is the chain's own; those before it
      // are the same in every chain.
      for (int m = 0; m < c.members; ++m) {
        text.append(head);
        text.push_back(static_cast<char>('a' + m));
        if (m > 0) text.append(m + 1 < c.members ? "zz" : letters_of(i, 3));
        text.push_back('\n');
      }
    }
    const UnitStore list = build_units(text);
    for (const Form& f : kForms) {
      SCOPED_TRACE(f.what);
      const UnitStore s = in_form(list, f);
      EXPECT_GT(expect_classes_match(s, classes_of(s, f.waiting_bound)), 12000);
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
      const HeadNumbers classes = classes_of(s, f.waiting_bound);
      EXPECT_EQ(classes.of[1] == classes.of[3], c.same);
      expect_classes_match(s, classes);
    }
  }
}

// The heads waiting for their parents' chains stay on a stack until too
// many wait or they come back too far out of order; from there on every
// head's class is kept by unit index. Wherever that happens, the classes
// and the order they are kept in are those of keeping them by unit index
// from the start; and the classes kept by hash are those of the units
// takes_class() picks.
TEST(SubtrieClasses, GoingOverToUnitIndexKeepsEveryClass) {
  const std::string text = random_list(17, 6000, 5, 2, 9);
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  const auto join = [](const std::vector<std::string>& list) {
    std::string joined;
    for (const std::string& w : list) joined += w + "\n";
    return joined;
  };
  struct Order {
    const char* what;
    std::string text;
    bool stack_holds;  // with the default bound
  };
  const Order orders[] = {{"sorted", join(sorted), true},
                          {"reversed", join(reversed), true},
                          {"as drawn", text, false}};
  using Taken = SubtrieClasses::Taken;
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    const UnitStore s = in_form(build_units(o.text), kForms[1]);
    SubtrieClasses by_index_every = computed(s, Taken::kEveryUnit, 0);
    SubtrieClasses by_index_by_hash = computed(s, Taken::kByHash, 0);
    EXPECT_TRUE(by_index_every.kept_by_index());
    const std::int32_t count = by_index_every.count();
    EXPECT_EQ(by_index_every.by_index_below(), s.count());
    EXPECT_EQ(by_index_every.left(), 0);
    const std::vector<std::int32_t> every = take_all(s, by_index_every, Taken::kEveryUnit);
    const std::vector<std::int32_t> by_hash = take_all(s, by_index_by_hash, Taken::kByHash);
    std::vector<std::int32_t> picked;
    for (std::int32_t u = 0; u < s.count(); ++u) {
      if (SubtrieClasses::takes_class(s.hash(u)))
        picked.push_back(every[static_cast<std::size_t>(u)]);
    }
    EXPECT_EQ(by_hash, picked);
    EXPECT_GT(picked.size(), 1000u);

    struct Bound {
      std::optional<std::size_t> waiting;
      bool over;  // whether the classes go over to unit index
    };
    const Bound bounds[] = {{1, true},
                            {3, true},
                            {std::nullopt, !o.stack_holds},
                            {std::size_t{1} << 30, !o.stack_holds}};
    for (const Bound& b : bounds) {
      SCOPED_TRACE(b.waiting ? std::to_string(*b.waiting) : "default");
      SubtrieClasses got_every =
          b.waiting ? computed(s, Taken::kEveryUnit, *b.waiting) : computed(s, Taken::kEveryUnit);
      SubtrieClasses got_by_hash =
          b.waiting ? computed(s, Taken::kByHash, *b.waiting) : computed(s, Taken::kByHash);
      EXPECT_EQ(got_every.kept_by_index(), b.over);
      EXPECT_EQ(got_by_hash.kept_by_index(), b.over);
      EXPECT_EQ(got_every.count(), count);
      // Going over part of the way moves the classes on the stack to their
      // heads: every unit by head.
      EXPECT_EQ(got_every.by_index_below(), b.over ? s.count() : 0);
      EXPECT_EQ(got_by_hash.by_index_below(), b.over ? s.count() : 0);
      if (b.over) {
        EXPECT_EQ(got_every.left(), 0);
        EXPECT_EQ(got_by_hash.left(), 0);
      }
      EXPECT_EQ(take_all(s, got_every, Taken::kEveryUnit), every);
      EXPECT_EQ(take_all(s, got_by_hash, Taken::kByHash), by_hash);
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

// The compression pass takes the classes from a stack, last first: every
// number comes back, beside numbers of every code length, across the
// blocks the stack fills and gives back, taken one at a time or in
// batches of any size, with pushes between the takes.
TEST(ClassStack, GivesEveryNumberBackLastFirst) {
  const std::uint32_t widest = (std::uint32_t{1} << ClassStack::kMaxBits) - 1;
  const std::uint32_t edges[] = {0,        1,      255,        256, 4095, 4096, (1u << 18) - 1,
                                 1u << 18, widest, widest - 1, 77,  300,  5000, 200000};
  std::mt19937 rng(20261226);
  const auto any = [&] {
    const std::uint32_t r = rng();
    switch (r % 5) {
      case 0:
        return edges[(r >> 3) % std::size(edges)];
      case 1:
        return (r >> 3) & 0xFF;
      case 2:
        return (r >> 3) & 0xFFF;
      case 3:
        return (r >> 3) & 0x3FFFF;
      default:
        return (r >> 3) & widest;
    }
  };
  ClassStack stack;
  std::vector<std::uint32_t> model;
  std::vector<std::int32_t> out;
  // 0: a run of single take()s.
  const std::size_t batches[] = {0, 1, 3, 64, 1000, 70000};
  std::size_t most_held = 0;
  for (int round = 0; round < 12; ++round) {
    const std::size_t pushes = round % 3 == 0 ? 600000 : 1 + rng() % 40000;
    for (std::size_t k = 0; k < pushes; ++k) {
      const std::uint32_t number = any();
      ASSERT_TRUE(stack.push(number));
      model.push_back(number);
    }
    most_held = std::max(most_held, model.size());
    ASSERT_EQ(stack.size(), static_cast<std::int64_t>(model.size()));
    std::size_t pops = rng() % (model.size() + 1);
    if (round == 11) pops = model.size() + 5;  // more than are left
    while (pops > 0) {
      const std::size_t chosen = batches[rng() % std::size(batches)];
      const std::size_t batch = std::min(pops, chosen == 0 ? 1 + rng() % 5000 : chosen);
      out.assign(batch, -1);
      std::size_t got = 0;
      if (chosen != 0) {
        got = stack.pop(out.data(), batch);
      } else {
        for (; got < batch && stack.size() > 0; ++got) {
          out[got] = static_cast<std::int32_t>(stack.take());
        }
      }
      ASSERT_EQ(got, std::min(batch, model.size()));
      for (std::size_t k = 0; k < got; ++k) {
        ASSERT_EQ(static_cast<std::uint32_t>(out[k]), model.back())
            << "round " << round << ", " << model.size() << " left";
        model.pop_back();
      }
      pops -= batch;
    }
  }
  EXPECT_EQ(stack.size(), 0);
  EXPECT_EQ(stack.pop(out.data(), 1), 0u);
  EXPECT_EQ(stack.take(), 0u);
  EXPECT_EQ(stack.size(), 0);
  // More than two blocks held at once (a code takes 9 bits at the fewest).
  EXPECT_GT(most_held * 9 / 8, 2 * ClassStack::kBlockBytes);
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
  // Kept by unit index, widened on the way; and on the stack, in codes
  // of every length.
  for (const Form& f : {kForms[0], kForms[1], kForms[2]}) {
    SCOPED_TRACE(f.what);
    const UnitStore padded = in_form(s, f);
    const HeadNumbers classes = classes_of(padded, f.waiting_bound);
    ASSERT_EQ(classes.count, kUnits - 1);
    std::vector<bool> seen(static_cast<std::size_t>(kUnits), false);
    for (std::int32_t h = 1; h < kUnits; ++h) {
      const std::int32_t c = classes.of[static_cast<std::size_t>(h)];
      ASSERT_GE(c, 1) << h;
      ASSERT_LT(c, kUnits) << h;
      ASSERT_FALSE(seen[static_cast<std::size_t>(c)]) << "class " << c << " twice, at " << h;
      seen[static_cast<std::size_t>(c)] = true;
    }
  }
}

}  // namespace
}  // namespace triemill
