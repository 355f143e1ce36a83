/*
 * Turns a list of words into the finished records of a trie file, one pass after another over a
 * CompiledTrie that the caller owns. Building fills the unit store, tail sharing or compression
 * may then shrink what was built, serialisation lays out the records, and the fixup completes the
 * links in them. Tail sharing needs its own serialisation and fixup, so the choice made at the
 * start holds for the whole run. The first failure ends the sequence, and what was made until then
 * stays in the caller's CompiledTrie.
 */
#include "driver/compile_passes.h"

#include <malloc.h>

#include <cstddef>
#include <iterator>

#include "format/word_reader.h"
#include "output/link_fixup.h"
#include "output/serialiser.h"
#include "trie/trie_builder.h"
#include "trie/unit_listing.h"

namespace triemill {
namespace {

// The passes over one CompiledTrie, each printing its own lines.
class Passes {
 public:
  // Keeps references only: `settings`, `out` and `trie` must outlive the object.
  Passes(const PassSettings& settings, Console& out, CompiledTrie& trie, PassObserver* observer)
      : settings_(settings),
        out_(out),
        store_(trie.units),
        records_(trie.records),
        counts_(trie.counts),
        tails_(trie.tails),
        observer_(observer) {}

  Status run(const WordSource& words, const std::string& list_name) {
    Status s = step(Pass::kBuild, [&] { return build(words, list_name); });
    // Tail sharing counts only together with optimize: with share_tails alone, neither it nor
    // compression runs and the plain serialisation is used.
    const bool share = settings_.optimize && settings_.share_tails;
    if (!s && share) s = step(Pass::kShareTails, [&] { return share_tails(); });
    if (!s && settings_.optimize && !share) s = step(Pass::kCompress, [&] { return compress(); });
    if (!s && settings_.verbosity != 0) {
      s = step(Pass::kListUnits, [&] {
        list_units(store_, out_);
        return Status{};
      });
    }
    // The same `share` must decide here as above, because serialise_shared() reads the tails that
    // only share_tails() fills.
    if (!s) s = step(Pass::kSerialise, [&] { return share ? serialise_shared() : serialise(); });
    if (!s) s = step(Pass::kFixLinks, [&] { return share ? fix_shared() : fix(); });
    return s;
  }

 private:
  // Runs `body` as the pass `pass`, telling the observer.
  template <class Body>
  Status step(Pass pass, Body&& body) {
    if (observer_ != nullptr) observer_->began(pass);
    // A Status that holds a value is a failure; the observer then hears nothing of the pass's end.
    if (Status s = body()) return s;
    return observer_ != nullptr ? observer_->ended(pass) : std::nullopt;
  }

  Status build(const WordSource& words, const std::string& list_name) {
    out_ << "Creating trie structure...\n";
    // The file wins when both sources are set; `text` counts only without one.
    WordReader reader = words.file != nullptr ? WordReader(*words.file) : WordReader(words.text);
    reader.watch(words.scan);
    return build_trie(reader, list_name, store_, settings_.verbosity, out_,
                      settings_.max_unit_index);
  }

  Status compress() {
    out_ << "Compressing trie...\n";
    if (Status s = compress_trie(store_, out_, counts_)) return s;
    out_ << " Compression reduced " << counts_.reduced << " sub-tries\n";
    out_ << " (" << counts_.conflicts << " hashing conflicts)\n";
    return std::nullopt;
  }

  Status share_tails() {
    out_ << "Sharing tails...\n";
    // Qualified because the member of the same name hides the free function.
    if (Status s = triemill::share_tails(store_, tails_)) return s;
    out_ << " Sharing tails saved " << tails_.saved() << " records\n";
    return std::nullopt;
  }

  Status serialise() {
    out_ << "Sorting trie...\n";
    if (Status s = serialise_trie(store_, records_, out_)) {
      return s;
    }
    return sorted();
  }

  Status serialise_shared() {
    out_ << "Sorting trie...\n";
    // Fills record_of_, which fix_shared() reads later, so both must run on the same object in
    // this order.
    if (Status s = triemill::serialise_shared(tails_, records_, record_of_, store_.count(), out_)) {
      return s;
    }
    return sorted();
  }

  Status sorted() {
    out_ << ' ' << static_cast<long>(records_.size())
         << " units left after compression and sort.\n";
    return std::nullopt;
  }

  Status fix() {
    out_ << "Updating links...\n";
    return fix_links(store_, records_, out_);
  }

  Status fix_shared() {
    out_ << "Updating links...\n";
    fix_shared_links(record_of_, records_, out_);
    return std::nullopt;
  }

  const PassSettings& settings_;
  Console& out_;
  UnitStore& store_;
  RecordList& records_;
  CompressionCounts& counts_;
  SharedTails& tails_;
  std::vector<std::uint32_t> record_of_;  // with share_tails: the record of each node
  PassObserver* observer_;
};

}  // namespace

const char* pass_name(Pass pass) {
  // In the order of Pass.
  static constexpr const char* kNames[] = {"building",     "compression",   "tail sharing",
                                           "unit listing", "serialisation", "fixup"};
  // kFixLinks is 5, so six names are required. This relies on kFixLinks staying the last
  // enumerator, and it checks the number of names, not their order.
  static_assert(std::size(kNames) == static_cast<std::size_t>(Pass::kFixLinks) + 1);
  return kNames[static_cast<std::size_t>(pass)];
}

Status compile_passes(const WordSource& words, const std::string& list_name,
                      const PassSettings& settings, Console& out, CompiledTrie& trie,
                      PassObserver* observer) {
  return Passes(settings, out, trie, observer).run(words, list_name);
}

// Setting the threshold explicitly also stops glibc from adjusting it by itself. The result is
// ignored because a refusal would change memory use, not what is compiled.
void configure_allocator() { (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

}  // namespace triemill
