#include "look/sound_keys.h"

#include <algorithm>
#include <array>

namespace triemill::look {
namespace {

bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325;
constexpr std::uint64_t kHashFactor = 0x100000001b3;

bool soft(char c) { return c == 'e' || c == 'i' || c == 'y'; }

// Each letter's class when no rule below says otherwise.
constexpr char kClasses[] = "APKTAFKHAJKLMNAPKRSTAFWKAS";

// By byte: the letter it is lower-cased, kLeftOut for an apostrophe or a
// hyphen, kNoKey for any other.
constexpr char kNoKey = 1;
constexpr char kLeftOut = 2;
constexpr std::array<char, 256> kLetters = [] {
  std::array<char, 256> t{};
  t.fill(kNoKey);
  for (char c = 'a'; c <= 'z'; ++c) {
    t[static_cast<std::uint8_t>(c)] = c;
    t[static_cast<std::uint8_t>(c - 'a' + 'A')] = c;
  }
  t['\''] = kLeftOut;
  t['-'] = kLeftOut;
  return t;
}();

// The longest word that has a key.
constexpr std::size_t kLongestKeyed = 0xff;

// Calls `emit` with each byte of the key of `word` (see the header), and
// returns whether it has one.
template <typename Emit>
bool each_class(std::string_view word, Emit emit) {
  if (word.size() > kLongestKeyed) return false;
  // The letters, lower-cased, and 0 after them where the rules look ahead.
  char w[kLongestKeyed + 3];
  std::size_t n = 0;
  for (const char c : word) {
    const char l = kLetters[static_cast<std::uint8_t>(c)];
    if (l == kNoKey) return false;
    w[n] = l;
    n += l != kLeftOut ? 1 : 0;
  }
  if (n == 0) return false;
  w[n] = w[n + 1] = w[n + 2] = '\0';
  // A silent first letter: the key starts at the next one, which stands
  // for the start's sound.
  std::size_t start = 0;
  if (n >= 2) {
    const char a = w[0];
    const char b = w[1];
    if ((b == 'n' && (a == 'k' || a == 'g' || a == 'p')) || (a == 'w' && b == 'r') ||
        (a == 'p' && b == 's') || (a == 'w' && b == 'h')) {
      start = 1;
      if (a == 'w' && b == 'h') w[1] = 'w';
    }
  }
  if (start == 0 && w[0] == 'x') w[0] = 's';
  const auto at = [&](std::size_t i) { return w[i]; };
  // Runs of one class as one, and every A but a first left out (the
  // classes on either side of one then are next to each other).
  char last = '\0';
  const auto put = [&](char c) {
    if ((c == 'A' && last != '\0') || c == last) return;
    last = c;
    emit(c);
  };
  for (std::size_t i = start; i < n;) {
    const char c = w[i];
    const char next = at(i + 1);
    std::size_t used = 1;
    if (is_vowel(c)) {
      put('A');
      ++i;
      continue;
    }
    char sound = kClasses[c - 'a'];
    char more = '\0';  // a second class
    switch (c) {
      case 'c':
        if (next == 'h' || next == 'k') {
          sound = next == 'h' ? 'X' : 'K';
          used = 2;
        } else if (soft(next)) {
          sound = 'S';
        }
        break;
      case 's':
        if (next == 'h') {
          sound = 'X', used = 2;
        } else if (next == 'c' && at(i + 2) == 'h') {
          more = 'K', used = 3;
        }
        break;
      case 't':
        if (next == 'h') {
          used = 2;
        } else if (next == 'i' && (at(i + 2) == 'o' || at(i + 2) == 'a')) {
          sound = 'X', used = 2;
        } else if (next == 'c' && at(i + 2) == 'h') {
          sound = 'X', used = 3;
        }
        break;
      case 'p':
        if (next == 'h') sound = 'F', used = 2;
        break;
      case 'g':
        if (next == 'h') {
          sound = i == start ? 'K' : is_vowel(at(i + 2)) ? 'F' : '\0';
          used = 2;
        } else if (soft(next)) {
          sound = 'J';
        }
        break;
      case 'd':
        if (next == 'g' && soft(at(i + 2))) sound = 'J', used = 2;
        break;
      case 'x':
        sound = 'K', more = 'S';
        break;
      case 'b':
        if (i + 1 == n && i > start && w[i - 1] == 'm') sound = '\0';
        break;
      case 'w':
        if (i > start && is_vowel(w[i - 1])) sound = '\0';
        break;
      case 'h':
        if (i > start) sound = '\0';
        break;
      default:
        break;
    }
    if (sound != '\0') put(sound);
    if (more != '\0') put(more);
    i += used;
  }
  return true;
}

}  // namespace

bool sound_key(std::string_view word, std::string& key) {
  key.clear();
  if (each_class(word, [&](char c) { key.push_back(c); })) return true;
  key.clear();
  return false;
}

void SoundIndex::reserve(std::size_t words) {
  // A word of the usual length and its key.
  constexpr std::size_t kTypicalBytes = 20;
  words_.reserve(words * kTypicalBytes);
  entries_.reserve(words);
}

void SoundIndex::add(std::string_view word) {
  // The word after its length, then its key after its length.
  const std::size_t at = words_.size();
  words_.push_back(static_cast<char>(word.size()));
  words_.append(word);
  char key[2 * kLongestKeyed + 1];
  std::size_t k = 0;
  std::uint64_t h = kHashStart;
  const bool keyed = each_class(word, [&](char c) {
    h = (h ^ static_cast<std::uint8_t>(c)) * kHashFactor;
    key[k++] = c;
  });
  if (!keyed || k > 0xff) {
    words_.resize(at);
    return;
  }
  words_.push_back(static_cast<char>(k));
  words_.append(key, k);
  entries_.push_back({h, static_cast<std::uint32_t>(at)});
}

void SoundIndex::finish() {
  ready_ = true;
  std::size_t slots = 1;
  while (slots < entries_.size()) slots *= 2;
  mask_ = slots - 1;
  // The entries by slot, in the order added within one (a counting sort).
  slots_.assign(slots + 1, 0);
  for (const Entry& e : entries_) ++slots_[(e.hash & mask_) + 1];
  for (std::size_t s = 1; s <= slots; ++s) slots_[s] += slots_[s - 1];
  std::vector<Entry> sorted(entries_.size());
  std::vector<std::uint32_t> next(slots_.begin(), slots_.end() - 1);
  for (const Entry& e : entries_) sorted[next[e.hash & mask_]++] = e;
  entries_ = std::move(sorted);
}

std::size_t SoundIndex::bytes() const {
  return words_.capacity() + entries_.capacity() * sizeof(Entry) +
         slots_.capacity() * sizeof(std::uint32_t);
}

std::uint64_t SoundIndex::hashed(std::string_view key) {
  std::uint64_t h = kHashStart;
  for (const char c : key) h = (h ^ static_cast<std::uint8_t>(c)) * kHashFactor;
  return h;
}

std::string_view SoundIndex::word_at(std::uint32_t place) const {
  return std::string_view(words_).substr(place + 1, static_cast<std::uint8_t>(words_[place]));
}

std::string_view SoundIndex::key_at(std::uint32_t place) const {
  const std::size_t at = place + 1 + static_cast<std::uint8_t>(words_[place]);
  return std::string_view(words_).substr(at + 1, static_cast<std::uint8_t>(words_[at]));
}

}  // namespace triemill::look
