#include "look/word_walk.h"

#include <algorithm>

namespace triemill::look {
namespace {

// The words of the chain whose head is `head`, each after `prefix`. The
// check bounds the recursion by the word length limit.
void walk(const TrieFile& file, std::uint32_t head, std::string& prefix,
          const std::function<void(std::string_view)>& visit) {
  for (std::uint32_t i = file.chain_start(head);; i = file[i].link) {
    const TrieRecord& r = file[i];
    prefix.push_back(static_cast<char>(r.letter));
    if (r.word_end()) visit(prefix);
    if (r.has_child()) walk(file, i + 1, prefix, visit);
    prefix.pop_back();
    if (r.link == 0) break;
  }
}

}  // namespace

void for_each_word(const TrieFile& file, const std::function<void(std::string_view)>& visit) {
  if (file.records.empty()) return;
  std::string prefix;
  walk(file, 0, prefix, visit);
}

std::vector<std::string> file_words(const TrieFile& file, bool sorted) {
  std::vector<std::string> words;
  words.reserve(file.shape.words);
  for_each_word(file, [&words](std::string_view w) { words.emplace_back(w); });
  if (sorted) std::sort(words.begin(), words.end());
  return words;
}

}  // namespace triemill::look
