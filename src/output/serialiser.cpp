#include "output/serialiser.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"

namespace triemill {
namespace {

// One pending call whose descent is written: the alternatives of the unit
// `down` (a unit on the first-child path of the call's first unit) are
// being taken, `along` being the last one visited. `down` is -1 once the
// path has ended (0 is a unit index: the root chain's head). `covered`: the
// call for `along` left a frame of its own, which has taken every later
// alternative of that chain by the time this frame goes on.
struct Frame {
  std::int32_t down;
  std::int32_t along;
  bool covered;
};

class Serialiser {
 public:
  Serialiser(UnitStore& store, RecordList& records, Console& out)
      : store_(store), records_(records), out_(out) {
    // The end of every progress line, composed once.
    char count[Console::kMaxDecimalLength];
    tail_ = " of ";
    tail_.append(count, Console::format_decimal(static_cast<long>(store_.count()), count));
    tail_ += " sorted\r";
  }

  // Writes the structure hanging from unit `start`.
  Status run(std::int32_t start) {
    if (Status s = call(start)) return s;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.down < 0) {
        stack_.pop_back();
        continue;
      }
      if (f.covered) {
        // Each call still to be made along this chain finds its unit
        // written: all it does is the progress line.
        f.covered = false;
        repeat_progress(f.along);
      } else if (const std::int32_t alt = store_.alt(f.along);
                 alt != 0 && !store_.is_jump(f.along)) {
        f.along = alt;
        const std::size_t depth = stack_.size();
        // `f` may move when call() pushes.
        if (Status s = call(alt)) return s;
        if (stack_.size() > depth) stack_[depth - 1].covered = true;
        continue;
      }
      const std::int32_t child = store_.child(f.down);
      f.down = child == 0 ? -1 : child;
      f.along = f.down;
    }
    return std::nullopt;
  }

 private:
  // The descent of one call: writes `a` and its first children until one
  // has no child, then leaves a frame for the alternatives. Returns at once
  // (no frame) at a unit written already.
  Status call(std::int32_t a) {
    const std::int32_t first = a;
    for (;;) {
      const std::size_t sorted = records_.size();
      if (sorted % kRecordsPerProgressLine == 0)
        out_.progress() << static_cast<long>(sorted) << std::string_view(tail_);
      if (!store_.contains(a)) return trie_damaged();
      if (store_.has_new_index(a)) return std::nullopt;
      if (sorted >= kMaxRecords) return dictionary_too_large();
      const std::int32_t child = store_.child(a);
      const std::int32_t alt = store_.alt(a);
      // The frames take the alternatives of these units later, the first
      // one's right after the descent.
      if (alt != 0) store_.prefetch(alt);
      const std::uint8_t flags = static_cast<std::uint8_t>((store_.word_end(a) ? WORD_END : 0) |
                                                           (child == 0 ? NO_CHILD : 0));
      // The whole unit index: past the default limit it needs more than
      // the 20 bits of a record's link, which it gets only at the fixup.
      records_.push(store_.letter(a), flags, static_cast<std::uint32_t>(alt));
      store_.set_new_index(a, static_cast<std::int32_t>(sorted));
      a = child;
      if (a == 0) break;
    }
    stack_.push_back(Frame{first, first, false});
    return std::nullopt;
  }

  // The progress lines of the calls for the alternatives after `along` in
  // its chain, every one of them written already: the count of records,
  // and so whether a line is due, is the same for all of them.
  void repeat_progress(std::int32_t along) {
    const std::size_t sorted = records_.size();
    if (sorted % kRecordsPerProgressLine != 0) return;
    for (std::int32_t x = along; store_.alt(x) != 0 && !store_.is_jump(x); x = store_.alt(x)) {
      out_.progress() << static_cast<long>(sorted) << std::string_view(tail_);
    }
  }

  UnitStore& store_;
  RecordList& records_;
  Console& out_;
  std::string tail_;  // " of <unit count> sorted\r"
  std::vector<Frame> stack_;
};

}  // namespace

Status serialise_trie(UnitStore& store, RecordList& records, Console& out) {
  // Every unit is written at most once, and at most kMaxRecords records
  // are: room for that many spares the copying as the records grow.
  store.prepare_record_numbers();
  if (records.empty()) records.prepare(store.count());
  return Serialiser(store, records, out).run(0);
}

}  // namespace triemill
