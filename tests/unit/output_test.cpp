// Writing the trie file: the record order of the serialisation, the
// record numbers it gives the units, its progress lines, and the link
// fixup, checked against the documented bytes and against a plainly
// recursive serialisation on random and on very deep tries.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "faulty_files.h"
#include "format/trie_record.h"
#include "in_process.h"
#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "test_files.h"
#include "trie/trie_builder.h"
#include "trie/unit_store.h"
#include "unit_reference.h"

namespace triemill {
namespace {

using testing::build_units;
using testing::encode_records;
using testing::records_of;
using testing::trie_file_bytes;

std::vector<std::uint8_t> hex(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

// The serialisation as a recursive procedure: the descent through first
// children, then for the call's first unit and each unit below it on that
// path, every alternative along its chain in turn.
void reference_sort(UnitStore& s, std::int32_t a, std::vector<TrieRecord>& records, Console& out) {
  const std::int32_t first = a;
  for (;;) {
    if (records.size() % kRecordsPerProgressLine == 0) {
      out << static_cast<long>(records.size()) << " of " << static_cast<long>(s.count())
          << " sorted\r";
    }
    const Unit& u = s[a];
    if (s.new_index(a) != -1) return;
    TrieRecord r;
    r.letter = u.letter;
    r.flags =
        static_cast<std::uint8_t>((u.word_end() ? WORD_END : 0) | (u.child == 0 ? NO_CHILD : 0));
    r.link = static_cast<std::uint32_t>(u.alt);
    s.set_new_index(a, static_cast<std::int32_t>(records.size()));
    records.push_back(r);
    a = u.child;
    if (a == 0) break;
  }
  std::int32_t u = first;
  do {
    std::int32_t x = u;
    while (s[x].alt != 0 && s[x].letter != 0) {
      reference_sort(s, s[x].alt, records, out);
      x = s[x].alt;
    }
    u = s[u].child;
  } while (u != 0);
}

struct Sorted {
  Status status;
  UnitStore store;
  RecordList records;
  std::string output;
};

Sorted sort(const UnitStore& units) {
  Sorted r{std::nullopt, units, {}, {}};
  Console out(-1);
  r.status = serialise_trie(r.store, r.records, out);
  r.output = out.captured();
  return r;
}

struct ReferenceSorted {
  UnitStore store;
  std::vector<TrieRecord> records;
  std::string output;
};

ReferenceSorted reference(const UnitStore& units) {
  ReferenceSorted r{units, {}, {}};
  Console out(-1);
  reference_sort(r.store, 0, r.records, out);
  r.output = out.captured();
  return r;
}

std::vector<std::int32_t> new_indices(const UnitStore& s) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 0; i < s.count(); ++i) v.push_back(s.new_index(i));
  return v;
}

TEST(Serialisation, DocumentedListsBeforeAndAfterTheFixup) {
  struct Case {
    const char* name;
    UnitStore units;
    std::vector<std::uint8_t> sorted;  // links still unit indices
    std::vector<std::int32_t> new_index;
    std::vector<std::uint8_t> fixed;
  };
  // bat cat after compression: unit 4 (a below c) is a jump to the a-t
  // below b, and unit 5 hangs from nothing.
  UnitStore bat_cat = build_units("bat\ncat\n");
  bat_cat.set(4, Unit{0, 0, 0, 1, 0});
  const Case cases[] = {
      {"cat car cot",
       build_units("cat\ncar\ncot\n"),
       hex({0x63, 0, 0, 0, 0x61, 0,    4, 0, 0x74, 0x30, 3, 0,
            0x6f, 0, 0, 0, 0x74, 0x30, 0, 0, 0x72, 0x30, 0, 0}),
       {0, 1, 2, 5, 3, 4},
       hex({0x63, 0, 0, 0, 0x61, 0,    3, 0, 0x74, 0x30, 5, 0,
            0x6f, 0, 0, 0, 0x74, 0x30, 0, 0, 0x72, 0x30, 0, 0})},
      {"bat cat",
       build_units("bat\ncat\n"),
       hex({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0,
            0x63, 0, 0, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0}),
       {0, 1, 2, 3, 4, 5},
       hex({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0,
            0x63, 0, 0, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0})},
      {"bat cat with a jump",
       bat_cat,
       hex({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0}),
       {0, 1, 2, 3, 4, -1},
       hex({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0})},
      {"ab",
       build_units("ab\n"),
       hex({0x61, 0, 0, 0, 0x62, 0x30, 0, 0}),
       {0, 1},
       hex({0x61, 0, 0, 0, 0x62, 0x30, 0, 0})},
  };
  for (const Case& c : cases) {
    Sorted s = sort(c.units);
    ASSERT_FALSE(s.status) << c.name;
    EXPECT_EQ(trie_file_bytes(s.records), c.sorted) << c.name;
    EXPECT_EQ(new_indices(s.store), c.new_index) << c.name;
    EXPECT_EQ(s.output, "0 of " + std::to_string(c.units.count()) + " sorted\r") << c.name;
    Console out(-1);
    ASSERT_FALSE(fix_links(s.store, s.records, out)) << c.name;
    EXPECT_EQ(trie_file_bytes(s.records), c.fixed) << c.name;
    EXPECT_EQ(out.captured(), "0 of " + std::to_string(s.records.size()) + "\r") << c.name;
  }
}

TEST(LinkFixup, StopsAtALinkToAUnitNeverWritten) {
  // The jump below c leads to unit 5, the t below c, which the jump cuts off.
  UnitStore units = build_units("bat\ncat\n");
  units.set(4, Unit{0, 0, 0, 5, 0});
  Sorted s = sort(units);
  ASSERT_FALSE(s.status);
  ASSERT_EQ(s.records.size(), 5u);
  Console out(-1);
  const Status st = fix_links(s.store, s.records, out);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->exit_code, 3);
  static constexpr char kMessage[] = "\nFixup error at unit 5 ('t' alt of 4 '\0')\n";
  EXPECT_EQ(st->message, std::string(kMessage, sizeof kMessage - 1));
  EXPECT_EQ(out.captured(), "0 of 5\r");
  // Records 0 to 3 are fixed (unchanged here), record 4 still holds the unit index.
  EXPECT_EQ(trie_file_bytes(s.records),
            hex({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 5, 0}));
}

TEST(LinkFixup, RecordsWithoutLinksStayAsTheyAre) {
  UnitStore units = build_units("abcdef\n");
  Sorted s = sort(units);
  const std::vector<std::uint8_t> before = trie_file_bytes(s.records);
  Console out(-1);
  ASSERT_FALSE(fix_links(s.store, s.records, out));
  EXPECT_EQ(trie_file_bytes(s.records), before);
}

// Random stores whose links all point to higher indices (so every walk
// ends), with units reachable along several paths: the written order, the
// record numbers, the links after the fixup and every progress line (also
// those repeated by calls that find their unit written) match the
// recursive procedure.
TEST(Serialisation, MatchesTheRecursiveProcedureOnRandomStores) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % (round < 200 ? 40 : 400));
    UnitStore units;
    for (std::int32_t i = 0; i < n; ++i) {
      Unit u;
      u.letter = rng() % 8 == 0 ? 0 : static_cast<std::uint8_t>('a' + rng() % 26);
      u.flags = rng() % 2 ? Unit::kWordEnd : 0;
      const auto later = [&]() -> std::int32_t {
        if (i + 1 >= n || rng() % 3 == 0) return 0;
        return i + 1 +
               static_cast<std::int32_t>(rng() %
                                         static_cast<std::uint32_t>(std::min(n - i - 1, 6)));
      };
      u.child = later();
      u.alt = later();
      units.append(u);
    }
    Sorted got = sort(units);
    ReferenceSorted want = reference(units);
    ASSERT_FALSE(got.status);
    ASSERT_EQ(records_of(got.records), want.records) << "round " << round;
    ASSERT_EQ(trie_file_bytes(got.records), encode_records(want.records)) << "round " << round;
    ASSERT_EQ(new_indices(got.store), new_indices(want.store)) << "round " << round;
    ASSERT_EQ(got.output, want.output) << "round " << round;
  }
}

// A list whose serialisation nests one call deeper for every alternative
// taken: at each of 76 levels a chain of 200 letters, continued below its
// last letter. The recursive procedure needs a call depth of about 15000.
UnitStore deep_trie() {
  std::vector<std::uint8_t> letters;
  for (int c = 1; c < 256 && letters.size() < 200; ++c) {
    if (c < 'A' || c > 'Z') letters.push_back(static_cast<std::uint8_t>(c));
  }
  const char last = static_cast<char>(letters.back());
  UnitStore units;
  for (int level = 0; level < 76; ++level) {
    const std::string prefix(static_cast<std::size_t>(level), last);
    for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
      const std::string word = prefix + static_cast<char>(letters[i]) + 'q';
      testing::insert_plainly(units, word);
    }
  }
  testing::insert_plainly(units, std::string(77, last));
  return units;
}

// Runs `f` on a thread with a stack of `bytes`.
void run_with_stack(std::size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Serialisation, DeepTriesNeedNoDeepCallStack) {
  const UnitStore units = deep_trie();
  ASSERT_GT(units.count(), 76 * 200);
  ReferenceSorted want;
  run_with_stack(std::size_t{1} << 30, [&] { want = reference(units); });
  Sorted got;
  // Far too small for one stack frame per nesting level.
  run_with_stack(std::size_t{256} << 10, [&] { got = sort(units); });
  ASSERT_FALSE(got.status);
  EXPECT_EQ(got.records.size(), static_cast<std::size_t>(units.count()));
  EXPECT_EQ(records_of(got.records), want.records);
  EXPECT_EQ(new_indices(got.store), new_indices(want.store));
  EXPECT_EQ(got.output, want.output);

  Console out(-1);
  RecordList fixed = got.records;
  ASSERT_FALSE(fix_links(got.store, fixed, out));
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const std::int32_t unit = static_cast<std::int32_t>(got.records.link(i));
    ASSERT_EQ(fixed.link(i), static_cast<std::uint32_t>(got.store.new_index(unit))) << i;
  }
  // Every node's child chain starts at the record after it.
  for (std::int32_t u = 0; u < got.store.count(); ++u) {
    const std::int32_t child = got.store[u].child;
    if (child != 0) {
      ASSERT_EQ(got.store.new_index(child), got.store.new_index(u) + 1) << u;
    }
  }
}

TEST(Serialisation, ALinkOutsideTheStoreIsAnError) {
  UnitStore units = build_units("ab\n");
  units.set_alt(1, 7);
  Sorted s = sort(units);
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.status->exit_code, 1);
  EXPECT_NE(s.status->message.find("ERROR: "), std::string::npos);
}

}  // namespace
}  // namespace triemill

namespace triemill {
namespace {

// The compiler's 4-byte records give the same fields and file bytes as
// TrieRecord, in a list narrow (links of 20 bits) and wide (a store past
// kMaxRecords units, links of up to 27 bits before the fixup).
TEST(RecordList, HoldsEveryFieldAndLinkWidth) {
  struct Case {
    std::uint8_t letter;
    std::uint8_t flags;
    std::uint32_t link;
    bool wide;
  };
  const Case cases[] = {
      {'c', 0, 0, false},
      {'t', WORD_END | NO_CHILD, 5, false},
      {0, NO_CHILD, 1, false},
      {'x', WORD_END, 0xFABCD, false},
      {0xFF, NO_CHILD, kMaxRecords - 1, false},
      {'a', 0, kMaxRecords, true},
      {'b', WORD_END, 0x5A5A5A5, true},
      {0, NO_CHILD, (std::uint32_t{1} << UnitStore::kLinkBits) - 1, true},
      {'d', WORD_END | NO_CHILD, 0x30001, true},
  };
  for (const bool wide : {false, true}) {
    RecordList list;
    list.prepare(wide ? std::int32_t{kMaxRecords} + 1 : 1000);
    std::vector<const Case*> pushed;
    for (const Case& c : cases) {
      if (c.wide && !wide) continue;
      list.push(c.letter, c.flags, c.link);
      pushed.push_back(&c);
    }
    ASSERT_EQ(list.size(), pushed.size());
    const std::vector<TrieRecord> held = records_of(list);
    for (std::size_t i = 0; i < pushed.size(); ++i) {
      const Case& c = *pushed[i];
      EXPECT_EQ(held[i], (TrieRecord{c.letter, c.flags, c.link})) << i;
      EXPECT_EQ(list.letter(i), c.letter) << i;
      EXPECT_EQ(list.link(i), c.link) << i;
    }
    // Relinking to record numbers keeps letter and flags and drops the
    // bits above the 20th; the file bytes are TrieRecord's. It stops at the
    // first link without a number and leaves that record and the rest.
    const auto number_of = [](std::uint32_t link) { return (link * 7 + 3) & (kMaxRecords - 1); };
    const std::size_t last = pushed.size() - 1;
    std::vector<std::uint32_t> asked;
    const std::size_t stop = list.relink(1, pushed.size(), [&](std::uint32_t link) {
      asked.push_back(link);
      return asked.size() == last ? -1 : static_cast<std::int32_t>(number_of(link));
    });
    EXPECT_EQ(stop, last);
    std::vector<std::uint32_t> want_asked;
    for (std::size_t i = 1; i <= last; ++i) want_asked.push_back(pushed[i]->link);
    EXPECT_EQ(asked, want_asked);
    EXPECT_EQ(list.relink(0, 1, number_of), 1u);
    EXPECT_EQ(list.relink(last, pushed.size(), number_of), pushed.size());
    std::vector<TrieRecord> want;
    for (std::size_t i = 0; i < pushed.size(); ++i) {
      want.push_back(TrieRecord{pushed[i]->letter, pushed[i]->flags, number_of(pushed[i]->link)});
    }
    EXPECT_EQ(records_of(list), want);
    EXPECT_EQ(trie_file_bytes(list), encode_records(want));
  }
}

TEST(RecordList, RelinkStopsAtARecordWithoutANumber) {
  RecordList list;
  list.prepare(std::int32_t{kMaxRecords} + 5);
  const std::uint32_t links[] = {7, kMaxRecords + 3, 9, 11};
  for (const std::uint32_t link : links) list.push('q', WORD_END, link);
  // No number for the link above 20 bits: it and the records after it stay.
  const std::size_t stop = list.relink(0, 4, [](std::uint32_t link) {
    return link > (kMaxRecords - 1) ? -1 : static_cast<std::int32_t>(link + 100);
  });
  EXPECT_EQ(stop, 1u);
  EXPECT_EQ(records_of(list), (std::vector<TrieRecord>{{'q', WORD_END, 107},
                                                       {'q', WORD_END, kMaxRecords + 3},
                                                       {'q', WORD_END, 9},
                                                       {'q', WORD_END, 11}}));
}

// A store past kMaxRecords units (--large) whose reachable units lie at
// indices above 2^20: before the fixup the records link to the whole unit
// indices, after it to record numbers; a link to a unit above 2^20 that
// was never written is the fixup error, with that unit's whole index.
TEST(Serialisation, LinksAboveTwentyBitsOnALargeStore) {
  constexpr std::int32_t kUnits = std::int32_t{kMaxRecords} + 70000;
  constexpr std::int32_t kHigh = kUnits - 10;  // the units of the trie
  UnitStore units;
  units.reserve(kUnits);
  // 0: 'r' -> child kHigh; kHigh: 'a' alt kHigh+1; kHigh+1: 'b' alt
  // kHigh+2 (a jump to kHigh+3); kHigh+3: 'c', which only the jump reaches.
  units.append(Unit{'r', 0, kHigh, 0, 0});
  for (std::int32_t i = 1; i < kHigh; ++i) units.append(Unit{'z', 0, 0, 0, 0});
  units.append(Unit{'a', Unit::kWordEnd, 0, kHigh + 1, 0});
  units.append(Unit{'b', 0, kHigh + 2, 0, 0});
  units.append(Unit{0, 0, 0, kHigh + 3, 0});
  units.append(Unit{'c', Unit::kWordEnd, 0, 0, 0});
  while (units.count() < kUnits) units.append(Unit{'z', 0, 0, 0, 0});

  Sorted s = sort(units);
  ASSERT_FALSE(s.status);
  const std::vector<TrieRecord> before = {
      {'r', 0, 0},
      {'a', WORD_END | NO_CHILD, static_cast<std::uint32_t>(kHigh + 1)},
      {'b', 0, 0},
      {0, NO_CHILD, static_cast<std::uint32_t>(kHigh + 3)},
  };
  EXPECT_EQ(records_of(s.records), before);
  EXPECT_EQ(s.store.new_index(kHigh + 1), 2);
  EXPECT_EQ(s.store.new_index(kHigh + 3), -1);

  // The jump's target never became a record: the fixup stops there.
  RecordList stopped = s.records;
  Console out(-1);
  const Status st = fix_links(s.store, stopped, out);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->exit_code, 3);
  static constexpr char kMessage[] = "\nFixup error at unit ?? ('c' alt of 3 '\0')\n";
  std::string message(kMessage, sizeof kMessage - 1);
  message.replace(message.find("??"), 2, std::to_string(kHigh + 3));
  EXPECT_EQ(st->message, message);
  EXPECT_EQ(stopped.link(1), 2u);
  EXPECT_EQ(stopped.link(3), static_cast<std::uint32_t>(kHigh + 3));

  // With the target written too (as the chain of another node), every
  // link becomes a record number.
  units.set(kHigh + 1, Unit{'b', 0, kHigh + 2, kHigh + 3, 0});
  Sorted whole = sort(units);
  ASSERT_FALSE(whole.status);
  ASSERT_EQ(whole.records.size(), 5u);
  EXPECT_EQ(whole.records.link(1), static_cast<std::uint32_t>(kHigh + 1));
  EXPECT_EQ(whole.records.link(2), static_cast<std::uint32_t>(kHigh + 3));
  ASSERT_FALSE(fix_links(whole.store, whole.records, out));
  EXPECT_EQ(records_of(whole.records), (std::vector<TrieRecord>{
                                           {'r', 0, 0},
                                           {'a', WORD_END | NO_CHILD, 2},
                                           {'b', 0, 4},
                                           {0, NO_CHILD, 4},
                                           {'c', WORD_END | NO_CHILD, 0},
                                       }));
}

// Every record number a trie file can have survives beside its
// neighbours, whichever order they are given in, and -1 takes one away.
TEST(RecordNumbers, HoldEveryValueBesideTheirNeighbours) {
  const std::int32_t values[] = {
      0, 1, 0xFF, 0x100, 0xFFFF, 0x10000, 0xABCDE, static_cast<std::int32_t>(kMaxRecords) - 1};
  constexpr std::int32_t kUnits = 11;
  UnitStore units;
  for (std::int32_t i = 0; i < kUnits; ++i) units.append(Unit{'a', 0, 0, 0, 0});
  std::vector<std::int32_t> want(kUnits, -1);
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const std::int32_t unit = static_cast<std::int32_t>(rng() % kUnits);
    const std::int32_t value = rng() % 5 == 0 ? -1 : values[rng() % std::size(values)];
    units.set_new_index(unit, value);
    want[static_cast<std::size_t>(unit)] = value;
    ASSERT_EQ(new_indices(units), want) << "round " << round;
  }
  // The unit file carries them as written.
  const UnitStore read_back = testing::decode_units(testing::unit_file_bytes(units));
  EXPECT_EQ(new_indices(read_back), want);
}

// Numbers given in turn, as the serialisation gives them, read back the
// same whichever way they are indexed (through a second array on the
// first lookup, or in place), in the unit file written before any lookup,
// and through changes made after them. The units given a number are a
// shuffled subset that crosses many groups of 64 units and their edges.
TEST(RecordNumbers, GivenInTurnReadBackThroughEveryForm) {
  struct Case {
    const char* name;
    std::int32_t units;
    std::int32_t first;   // the first number given
    std::uint32_t every;  // about one unit in `every` gets a number
  };
  const Case cases[] = {
      {"every unit", 1000, 0, 1},
      {"sparse, numbers from 7", 5000, 7, 9},
      {"one unit", 130, 0, 1000},
      {"a single group", 64, 3, 2},
      {"numbers up to the last a trie file has", 300, static_cast<std::int32_t>(kMaxRecords) - 300,
       1},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<std::uint32_t>(c.units));
    UnitStore units;
    for (std::int32_t i = 0; i < c.units; ++i) units.append(Unit{'a', 0, 0, 0, 0});
    std::vector<std::int32_t> order(static_cast<std::size_t>(c.units));
    for (std::int32_t i = 0; i < c.units; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::int32_t> want(static_cast<std::size_t>(c.units), -1);
    std::int32_t next = c.first;
    RecordNumbers in_turn;
    in_turn.prepare(c.units);
    for (const std::int32_t u : order) {
      // The edges of the groups, and the last unit, always get one.
      if (rng() % c.every != 0 && u % 64 != 0 && u % 64 != 63 && u != c.units - 1) continue;
      ASSERT_FALSE(units.has_new_index(u)) << c.name;
      units.set_new_index(u, next);
      in_turn.set(u, next);
      ASSERT_TRUE(units.has_new_index(u)) << c.name;
      want[static_cast<std::size_t>(u)] = next++;
    }
    const std::vector<std::uint8_t> file = testing::unit_file_bytes(units);
    EXPECT_EQ(new_indices(testing::decode_units(file)), want) << c.name;
    EXPECT_EQ(new_indices(units), want) << c.name;
    in_turn.index_in_place();
    for (std::int32_t i = 0; i < c.units; ++i) {
      ASSERT_EQ(in_turn.get(i), want[static_cast<std::size_t>(i)]) << c.name << " unit " << i;
    }

    // Changes after indexing: numbers replaced, taken away, added.
    for (int round = 0; round < 200; ++round) {
      const std::int32_t u = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(c.units));
      const std::int32_t value =
          rng() % 3 == 0 ? -1 : static_cast<std::int32_t>(rng() % kMaxRecords);
      units.set_new_index(u, value);
      want[static_cast<std::size_t>(u)] = value;
    }
    EXPECT_EQ(new_indices(units), want) << c.name;
    for (std::int32_t i = 0; i < c.units; ++i) {
      ASSERT_EQ(units.has_new_index(i), want[static_cast<std::size_t>(i)] != -1) << c.name << i;
    }
  }
}

// The record numbers start unset, and a second preparation changes none
// given already.
TEST(RecordNumbers, StartUnsetAndStayOnceGiven) {
  UnitStore units = build_units("cat\ncar\ncot\n");
  ASSERT_EQ(units.count(), 6);
  units.prepare_record_numbers();
  EXPECT_EQ(new_indices(units), std::vector<std::int32_t>(6, -1));
  Sorted s = sort(units);
  ASSERT_FALSE(s.status);
  EXPECT_EQ(new_indices(s.store), (std::vector<std::int32_t>{0, 1, 2, 5, 3, 4}));
  s.store.prepare_record_numbers();
  EXPECT_EQ(new_indices(s.store), (std::vector<std::int32_t>{0, 1, 2, 5, 3, 4}));

  UnitStore given = build_units("ab\n");
  given.set_new_index(1, 9);
  given.prepare_record_numbers();
  EXPECT_EQ(new_indices(given), (std::vector<std::int32_t>{-1, 9}));
}

}  // namespace
}  // namespace triemill

namespace triemill {
namespace {

// A list of `n` records with distinct bytes (so that a misplaced block shows).
RecordList numbered_records(std::size_t n) {
  RecordList list;
  list.prepare(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    list.push(static_cast<std::uint8_t>('a' + i % 26), (i % 3 == 0 ? WORD_END : 0),
              static_cast<std::uint32_t>(i * 37) & (kMaxRecords - 1));
  }
  return list;
}

// The file is written a block of records at a time, never a record at a
// time: the write calls are the blocks, and the file holds the records'
// bytes whole, for lengths at and around the block boundaries.
TEST(RecordList, WritesTheFileInBlocks) {
  constexpr std::size_t kBlock = RecordList::kBlockRecords;
  const struct {
    std::size_t records;
    int writes;
  } cases[] = {{0, 0}, {1, 1}, {kBlock - 1, 1}, {kBlock, 1}, {kBlock + 1, 2}, {3 * kBlock + 5, 4}};
  for (const auto& c : cases) {
    const RecordList list = numbered_records(c.records);
    testing::TempDir dir;
    std::vector<std::size_t> sizes;
    testing::FaultyFiles files(system_files(), [&](const std::string&, std::size_t size) {
      sizes.push_back(size);
      return size;
    });
    File file = create_read_write(dir.file("t.TRI"), false, files);
    ASSERT_TRUE(file.is_open());
    ASSERT_TRUE(list.write_to(file)) << c.records;
    ASSERT_TRUE(file.close());
    EXPECT_EQ(static_cast<int>(sizes.size()), c.writes) << c.records;
    for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
      EXPECT_EQ(sizes[k], kBlock * TrieRecord::kEncodedLength) << c.records;
    }
    const std::vector<std::uint8_t> bytes = trie_file_bytes(list);
    EXPECT_EQ(testing::read_file(dir.file("t.TRI")), std::string(bytes.begin(), bytes.end()))
        << c.records;
  }
}

// A write that fails in the middle: the file keeps the blocks before it
// and the part of the failing block that got through, and nothing is
// written after the failure; the file's error is the system's reason.
TEST(RecordList, AFailedWriteLeavesWhatReachedTheFile) {
  constexpr std::size_t kBlockBytes = RecordList::kBlockRecords * TrieRecord::kEncodedLength;
  const RecordList list = numbered_records(3 * RecordList::kBlockRecords + 100);
  const std::vector<std::uint8_t> bytes = trie_file_bytes(list);
  const struct {
    const char* name;
    int failing_call;     // 1-based
    std::size_t allowed;  // bytes that call lets through before the next one fails
    std::size_t kept;     // bytes the file holds afterwards
  } cases[] = {
      {"first block at once", 1, 0, 0},
      {"second block at once", 2, 0, kBlockBytes},
      {"second block part-way", 2, 6, kBlockBytes + 6},
      {"third block all but a byte", 3, kBlockBytes - 1, 3 * kBlockBytes - 1},
      {"last block part-way", 4, 9, 3 * kBlockBytes + 9},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    int calls = 0;
    bool failed = false;
    testing::FaultyFiles files(system_files(), [&](const std::string&, std::size_t size) {
      ++calls;
      if (failed) return std::size_t{0};
      if (calls < c.failing_call) return size;
      failed = true;
      return c.allowed;
    });
    File file = create_read_write(dir.file("t.TRI"), false, files);
    ASSERT_TRUE(file.is_open());
    EXPECT_FALSE(list.write_to(file)) << c.name;
    EXPECT_EQ(file.error(), ENOSPC) << c.name;
    // The failing call, and one more for the rest of a partial write.
    EXPECT_EQ(calls, c.failing_call + (c.allowed > 0 ? 1 : 0)) << c.name;
    file.close();
    EXPECT_EQ(testing::read_file(dir.file("t.TRI")),
              std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.kept)))
        << c.name;
  }
}

}  // namespace
}  // namespace triemill
