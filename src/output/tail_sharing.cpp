#include "output/tail_sharing.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/limits.h"
#include "compress/probe_table.h"
#include "compress/subtrie_compare.h"
#include "output/link_fixup.h"

namespace triemill {
namespace {

static_assert(kMaxRecords == std::uint32_t{1} << SharedTails::kNodeBits);

// A slot of the table of nodes: the number of a node (never 0, the root's,
// which the table does not hold), 0 when free.
struct NodeSlot {
  std::uint32_t node = 0;
  bool free() const { return node == 0; }
};

// What the writer knows of a node besides its record.
enum : std::uint8_t {
  kParented = 1,  // the next level of some node: written right after the first one
  kWalked = 2,    // the walk along its alternatives is done or on its way
};

// The records a node needs besides those of its next level: its own, and
// a jump record after it when it has a next level that is written
// elsewhere.
long records_for(std::uint64_t node) { return SharedTails::has_child(node) ? 2 : 1; }

constexpr std::uint32_t kUnwritten = ~std::uint32_t{0};

class SharedWriter {
 public:
  SharedWriter(const SharedTails& tails, RecordList& records, std::vector<std::uint32_t>& record_of,
               std::int32_t units, Console& out)
      : tails_(tails), records_(records), record_of_(record_of), out_(out) {
    char count[Console::kMaxDecimalLength];
    tail_ = " of ";
    tail_.append(count, Console::format_decimal(static_cast<long>(units), count));
    tail_ += " sorted\r";
  }

  Status run() {
    const std::uint32_t n = tails_.count();
    record_of_.assign(n, kUnwritten);
    state_.assign(n, 0);
    for (std::uint32_t k = 0; k < n; ++k) {
      if (const std::uint32_t c = tails_.child(k); c != 0) state_[c] |= kParented;
    }
    if (Status s = write_from(0)) return s;
    while (!stack_.empty()) {
      const std::uint32_t u = stack_.back();
      stack_.pop_back();
      if (Status s = walk(u)) return s;
    }
    return std::nullopt;
  }

 private:
  // Writes node `k` and its first children, until one has no next level
  // or one whose next level is written already (a jump record then leads
  // there); leaves their alternatives to be walked, `k`'s first.
  Status write_from(std::uint32_t k) {
    const std::size_t mark = stack_.size();
    for (;;) {
      if (Status s = room()) return s;
      const std::uint32_t child = tails_.child(k);
      const std::uint8_t flags = static_cast<std::uint8_t>((tails_.word_end(k) ? WORD_END : 0) |
                                                           (child == 0 ? NO_CHILD : 0));
      record_of_[k] = static_cast<std::uint32_t>(records_.size());
      records_.push(tails_.letter(k), flags, tails_.alt(k));
      stack_.push_back(k);
      if (child == 0) break;
      if (record_of_[child] != kUnwritten) {
        if (Status s = room()) return s;
        records_.push(0, NO_CHILD, child);
        break;
      }
      k = child;
    }
    std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
    return std::nullopt;
  }

  // Takes the alternatives after node `u` in its chain: the first one not
  // written yet is written with all that hangs from it, unless it is some
  // node's next level (then it is written after the first of those and
  // only passed here); the walk ends at a node walked already.
  Status walk(std::uint32_t u) {
    if ((state_[u] & kWalked) != 0) return std::nullopt;
    state_[u] |= kWalked;
    for (std::uint32_t a = tails_.alt(u); a != 0; a = tails_.alt(a)) {
      if (record_of_[a] == kUnwritten && (state_[a] & kParented) == 0) return write_from(a);
      if ((state_[a] & kWalked) != 0) break;
      state_[a] |= kWalked;
    }
    return std::nullopt;
  }

  // The progress line before a record, and the record limit.
  Status room() {
    const std::size_t sorted = records_.size();
    if (sorted % kRecordsPerProgressLine == 0)
      out_.progress() << static_cast<long>(sorted) << std::string_view(tail_);
    if (sorted >= kMaxRecords) return dictionary_too_large();
    return std::nullopt;
  }

  const SharedTails& tails_;
  RecordList& records_;
  std::vector<std::uint32_t>& record_of_;
  Console& out_;
  std::string tail_;  // " of <unit count> sorted\r"
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> stack_;  // nodes whose alternatives are still to be walked
};

}  // namespace

Status share_tails(const UnitStore& store, SharedTails& tails) {
  const std::int32_t n = store.count();
  if (n == 0) return std::nullopt;
  // The node of each unit's tail, asked for by the unit before it in its
  // chain or by its parent, both of lower index.
  PackedNumbers node_of;
  if (!node_of.allocate(n, SharedTails::kNodeBits)) return not_enough_memory();
  std::vector<std::uint64_t>& nodes = tails.nodes_;
  // The records of the chain from each node on, for the count of records
  // saved: a node with a next level counts twice, for the jump record it
  // needs after it wherever its next level is not written after it.
  std::vector<std::uint32_t> length{0};
  nodes.push_back(0);  // node 0, the root chain's head, comes last
  ProbeTable<NodeSlot> table;
  const auto hash_of = [&nodes](const NodeSlot& s) { return nodes[s.node]; };
  long chain_lengths = 0;

  for (std::int32_t u = n; u-- > 0;) {
    const std::int32_t child = store.child(u);
    const std::int32_t alt = store.alt(u);
    if ((child != 0 && (child <= u || child >= n)) || (alt != 0 && (alt <= u || alt >= n)) ||
        store.is_jump(u)) {
      return trie_damaged();
    }
    const std::uint32_t child_node = child == 0 ? 0 : node_of.get(child);
    const std::uint32_t alt_node = alt == 0 ? 0 : node_of.get(alt);
    // Equal tails have equal keys: the nodes of the child and of the
    // alternative stand for everything after them.
    const std::uint64_t key =
        SharedTails::pack(store.letter(u), store.word_end(u), child_node, alt_node);
    if (u == 0) {
      nodes[0] = key;
      chain_lengths += records_for(key) + length[alt_node];
      continue;
    }
    table.make_room(hash_of);
    NodeSlot& slot = table.probe(key, [&](const NodeSlot& s) { return nodes[s.node] == key; });
    if (slot.free()) {
      if (nodes.size() >= kMaxRecords) return dictionary_too_large();
      slot.node = static_cast<std::uint32_t>(nodes.size());
      table.filled();
      nodes.push_back(key);
      length.push_back(records_for(key) + length[alt_node]);
    }
    node_of.set_zeroed(u, slot.node);
  }
  // Every distinct next level counted once: a node is the head of a chain
  // exactly when some node's child is it. The jumps that every distinct
  // chain but the root chain spares by following its first parent are the
  // same in both files.
  std::vector<bool> head(nodes.size(), false);
  long shared_records = 0;
  for (std::uint32_t k = 0; k < nodes.size(); ++k) {
    shared_records += records_for(nodes[k]);
    const std::uint32_t c = tails.child(k);
    if (c != 0 && !head[c]) {
      head[c] = true;
      chain_lengths += length[c];
    }
  }
  tails.saved_ = chain_lengths - shared_records;
  return std::nullopt;
}

Status serialise_shared(const SharedTails& tails, RecordList& records,
                        std::vector<std::uint32_t>& record_of, std::int32_t units, Console& out) {
  if (tails.empty()) return trie_damaged();
  // Room for the most records a file holds: pages no record reaches stay
  // untouched.
  records.prepare(static_cast<std::int32_t>(kMaxRecords));
  return SharedWriter(tails, records, record_of, units, out).run();
}

void fix_shared_links(const std::vector<std::uint32_t>& record_of, RecordList& records,
                      Console& out) {
  relink_with_progress(records, out, [&record_of](std::uint32_t link) {
    return static_cast<std::int32_t>(record_of[link]);
  });
}

}  // namespace triemill
