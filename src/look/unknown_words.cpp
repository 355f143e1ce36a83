#include "look/unknown_words.h"

#include "format/word_text.h"

namespace triemill::look {
namespace {

// What keeping a word of `length` bytes costs a table: its node (the
// string, the number, the link and the hash, rounded as the allocator
// rounds), its share of the buckets, and the word's own block when it is
// too long to sit inside the string.
std::size_t entry_cost(std::size_t length) {
  constexpr std::size_t kNode = 64 + 8;
  constexpr std::size_t kInline = 15;
  return kNode + (length > kInline ? length + 1 + 16 : 0);
}

}  // namespace

void UnknownWordScan::run(const TextRun& run) {
  for_each_word_of_run(run, lookup_, plain_,
                       [&](std::string_view word, std::size_t start, bool held) {
                         if (!held) check(word, run.line, run.column + start, run.offset + start);
                       });
}

void UnknownWordScan::check(std::string_view word, std::uint64_t line, std::uint64_t column,
                            std::uint64_t offset) {
  const bool foreign = text_ != nullptr && word.find(kForeignLetter) != std::string_view::npos;
  if (word.size() < 2 || (!foreign && lookup_.contains(word))) return;
  any_ = true;
  folded_.assign(word);
  lower_word(folded_);
  if (foreign) {
    // The characters the code page lacks, after a byte 0 that no other
    // key holds.
    folded_.push_back(kForeignLetter);
    append_foreign(*text_, offset, word.size(), folded_);
  }
  if (const auto it = numbers_.find(folded_); it != numbers_.end()) {
    sink_.unknown(UnknownWord{word, it->second, false, line, column, offset});
    return;
  }
  const std::size_t cost = entry_cost(folded_.size());
  if (cost > memory_.kept_bytes) {
    // Megabytes of letters: no table keeps it, and it fills none.
    sink_.unknown(UnknownWord{word, kUncounted, first_recently(), line, column, offset});
    return;
  }
  if (!full_ && numbers_bytes_ + cost <= memory_.kept_bytes) {
    const std::size_t number = numbers_.size();
    numbers_.emplace(folded_, number);
    numbers_bytes_ += cost;
    sink_.unknown(UnknownWord{word, number, true, line, column, offset});
    return;
  }
  if (!full_) {
    full_ = true;
    sink_.table_full(numbers_.size());
  }
  sink_.unknown(UnknownWord{word, kUncounted, first_recently(), line, column, offset});
}

bool UnknownWordScan::first_recently() {
  if (recent_.contains(folded_)) return false;
  const std::size_t cost = entry_cost(folded_.size());
  if (cost > memory_.recent_bytes) return true;  // never kept
  if (recent_bytes_ + cost > memory_.recent_bytes) {
    recent_.clear();
    recent_bytes_ = 0;
  }
  recent_.insert(folded_);
  recent_bytes_ += cost;
  return true;
}

}  // namespace triemill::look
