#include "look/unknown_words.h"

#include "trie/unit.h"

namespace triemill::look {

void UnknownWordScan::run(const TextRun& run) {
  if (!run.has_apostrophe) {
    check(run.bytes, run.line, run.column);
    return;
  }
  if (lookup_.contains(run.bytes)) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = run.bytes.find(kApostrophe, start);
    const std::size_t stop = end == std::string_view::npos ? run.bytes.size() : end;
    check(run.bytes.substr(start, stop - start), run.line, run.column + start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void UnknownWordScan::check(std::string_view word, std::uint64_t line, std::uint64_t column) {
  if (word.size() < 2 || lookup_.contains(word)) return;
  folded_.assign(word);
  for (char& c : folded_) c = static_cast<char>(lower_letter(static_cast<std::uint8_t>(c)));
  const auto [it, inserted] = numbers_.try_emplace(folded_, numbers_.size());
  sink_.unknown(UnknownWord{word, it->second, inserted, line, column});
}

}  // namespace triemill::look
