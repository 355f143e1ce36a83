#include "look/word_walk.h"

#include <algorithm>
#include <array>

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

// As walk, the chain's records taken by letter. A checked chain holds
// each letter once, so it has at most 256 records; the sorted copy lives
// on this level's stack frame (kMaxWordLength of them at most).
void walk_sorted(const TrieFile& file, std::uint32_t head, std::string& prefix,
                 const std::function<void(std::string_view)>& visit) {
  std::array<std::uint32_t, 256> chain;
  std::size_t n = 0;
  for (std::uint32_t i = file.chain_start(head);; i = file[i].link) {
    chain[n++] = i;
    if (file[i].link == 0) break;
  }
  std::sort(chain.begin(), chain.begin() + static_cast<long>(n),
            [&file](std::uint32_t a, std::uint32_t b) { return file[a].letter < file[b].letter; });
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = chain[k];
    const TrieRecord& r = file[i];
    prefix.push_back(static_cast<char>(r.letter));
    if (r.word_end()) visit(prefix);
    if (r.has_child()) walk_sorted(file, i + 1, prefix, visit);
    prefix.pop_back();
  }
}

}  // namespace

void for_each_word(const TrieFile& file, const std::function<void(std::string_view)>& visit) {
  if (file.records.empty()) return;
  std::string prefix;
  walk(file, 0, prefix, visit);
}

void for_each_word_sorted(const TrieFile& file,
                          const std::function<void(std::string_view)>& visit) {
  if (file.records.empty()) return;
  std::string prefix;
  walk_sorted(file, 0, prefix, visit);
}

void for_each_word(const TrieFile& file, bool sorted,
                   const std::function<void(std::string_view)>& visit) {
  if (sorted) {
    for_each_word_sorted(file, visit);
  } else {
    for_each_word(file, visit);
  }
}

void for_each_word_below(const TrieFile& file, std::uint32_t record, std::string prefix,
                         bool sorted, const std::function<void(std::string_view)>& visit) {
  const TrieRecord& r = file[record];
  if (r.word_end()) visit(prefix);
  if (!r.has_child()) return;
  if (sorted) {
    walk_sorted(file, record + 1, prefix, visit);
  } else {
    walk(file, record + 1, prefix, visit);
  }
}

std::vector<std::string> file_words(const TrieFile& file, bool sorted) {
  std::vector<std::string> words;
  words.reserve(file.shape.words);
  for_each_word(file, sorted, [&words](std::string_view w) { words.emplace_back(w); });
  return words;
}

}  // namespace triemill::look
