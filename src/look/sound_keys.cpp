#include "look/sound_keys.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace triemill::look {
namespace {

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325;
constexpr std::uint64_t kHashFactor = 0x100000001b3;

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

// By byte (0 for none): whether it is a vowel; whether it softens c or g.
constexpr std::array<bool, 256> kVowel = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("aeiouy")) t[static_cast<std::uint8_t>(c)] = true;
  return t;
}();
constexpr std::array<bool, 256> kSoft = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("eiy")) t[static_cast<std::uint8_t>(c)] = true;
  return t;
}();

// What a letter followed by another (or by 0 at the end) stands for, when
// the letters before it or after those two do not say otherwise:
// `sound` (0: nothing), a second class `more`, the letters it takes.
// `rule` names a rule that looks further; `silent` when the letters
// are nothing after a vowel (kAfterVowel), past the start (kPastStart),
// or at the end after m (kEndAfterM).
enum Rule : std::uint8_t { kNoRule, kSch, kTio, kTch, kGh, kDge };
enum Silent : std::uint8_t { kNever = 0, kAfterVowel = 1, kPastStart = 2, kEndAfterM = 4 };
struct Pair {
  char sound = 0;
  char more = 0;
  std::uint8_t used = 1;
  Rule rule = kNoRule;
  std::uint8_t silent = kNever;
};
// By letter - 'a' (then 26 for 0), and the next the same way.
constexpr std::size_t kAfterZ = 26;
using PairTable = std::array<std::array<Pair, kAfterZ + 1>, kAfterZ>;
constexpr PairTable kPairs = [] {
  PairTable t{};
  constexpr char kClasses[] = "APKTAFKHAJKLMNAPKRSTAFWKAS";
  const auto at = [&](char c, char next) -> Pair& {
    return t[static_cast<std::size_t>(c - 'a')]
            [next == 0 ? kAfterZ : static_cast<std::size_t>(next - 'a')];
  };
  for (char c = 'a'; c <= 'z'; ++c) {
    for (std::size_t n = 0; n <= kAfterZ; ++n) {
      Pair& p = t[static_cast<std::size_t>(c - 'a')][n];
      const char next = n == kAfterZ ? '\0' : static_cast<char>('a' + n);
      p.sound = kClasses[c - 'a'];
      switch (c) {
        case 'c':
          if (next == 'h' || next == 'k') {
            p.sound = next == 'h' ? 'X' : 'K';
            p.used = 2;
          } else if (kSoft[static_cast<std::uint8_t>(next)]) {
            p.sound = 'S';
          }
          break;
        case 's':
          if (next == 'h') p.sound = 'X', p.used = 2;
          if (next == 'c') p.rule = kSch;
          break;
        case 't':
          if (next == 'h') p.used = 2;
          if (next == 'i') p.rule = kTio;
          if (next == 'c') p.rule = kTch;
          break;
        case 'p':
          if (next == 'h') p.sound = 'F', p.used = 2;
          break;
        case 'g':
          if (next == 'h') p.rule = kGh, p.used = 2;
          if (kSoft[static_cast<std::uint8_t>(next)]) p.sound = 'J';
          break;
        case 'd':
          if (next == 'g') p.rule = kDge;
          break;
        case 'x':
          p.more = 'S';
          break;
        case 'b':
          if (next == 0) p.silent = kEndAfterM;
          break;
        case 'w':
          p.silent = kAfterVowel;
          break;
        case 'h':
          p.silent = kPastStart;
          break;
        default:
          break;
      }
    }
  }
  (void)at;
  return t;
}();

// Room for the longest key: two classes a letter at most.
constexpr std::size_t kLongestKey = 2 * kLongestKeyed;

// Where the key of the letters `a` and `b` first starts: 1 past a silent
// first letter, else 0. The second letter then stands for the start's
// sound: `b` becomes what it is to be read as.
std::size_t key_start(char a, char& b) {
  if ((b == 'n' && (a == 'k' || a == 'g' || a == 'p')) || (a == 'w' && b == 'r') ||
      (a == 'p' && b == 's') || (a == 'w' && b == 'h')) {
    if (a == 'w' && b == 'h') b = 'w';
    return 1;
  }
  return 0;
}

// Writes the classes of the letter at `i` of the letters `w` (0 after the
// last two at least; the key starting at the letter `start`, i at least
// start) to `key` from `at`, the letters before `i` written already.
inline void settle(const char* w, std::size_t i, std::size_t start, char* key,
                   KeyPath::Progress& at) {
  const char c = w[i];
  const char next = w[i + 1];
  const Pair& p = kPairs[static_cast<std::size_t>(c - 'a')]
                        [next == '\0' ? kAfterZ : static_cast<std::size_t>(next - 'a')];
  char sound = p.sound;
  char more = p.more;
  std::size_t used = p.used;
  if (p.rule != kNoRule) {
    const char third = w[i + 2];
    switch (p.rule) {
      case kSch:
        if (third == 'h') more = 'K', used = 3;
        break;
      case kTio:
        if (third == 'o' || third == 'a') sound = 'X', used = 2;
        break;
      case kTch:
        if (third == 'h') sound = 'X', used = 3;
        break;
      case kGh:
        sound = i == start ? 'K' : kVowel[static_cast<std::uint8_t>(third)] ? 'F' : '\0';
        break;
      case kDge:
        if (kSoft[static_cast<std::uint8_t>(third)]) sound = 'J', used = 2;
        break;
      case kNoRule:
        break;
    }
  }
  // Bitwise rather than short-circuit, so that no branch hangs on letters.
  const char before = i > start ? w[i - 1] : '\0';
  const bool silent =
      (((p.silent & kAfterVowel) != 0) & kVowel[static_cast<std::uint8_t>(before)]) |
      (((p.silent & kPastStart) != 0) & (i > start)) |
      (((p.silent & kEndAfterM) != 0) & (before == 'm'));
  // Runs of one class as one, and every A but a first left out (the
  // classes on either side of one then are next to each other): a class
  // is written always, and kept by moving on past it.
  const auto put = [&](char x) {
    const bool keep = (x != '\0') & (x != at.last) & ((x != 'A') | (at.last == '\0'));
    key[at.length] = x;
    at.length = static_cast<std::uint16_t>(at.length + (keep ? 1 : 0));
    at.last = keep ? x : at.last;
  };
  // Each place is read on its own, whether or not the letters before take
  // it, so that no place waits on the one before: `taken` counts the
  // letters the last place read as one still takes.
  const bool read = at.taken == 0;
  at.taken = static_cast<std::uint8_t>(read ? used - 1 : at.taken - 1);
  put((read & !silent) ? sound : '\0');
  put(read ? more : '\0');
}

// Writes the key of `word` (see the header) to `key`; returns its length,
// 0 when it has none.
std::size_t write_key(std::string_view word, char* key) {
  if (word.size() > kLongestKeyed) return 0;
  // The letters, lower-cased, and 0 after them where the rules look ahead.
  char w[kLongestKeyed + 3];
  std::size_t n = 0;
  for (const char c : word) {
    const char l = kLetters[static_cast<std::uint8_t>(c)];
    if (l == kNoKey) return 0;
    w[n] = l;
    n += l != kLeftOut ? 1 : 0;
  }
  if (n == 0) return 0;
  w[n] = w[n + 1] = w[n + 2] = '\0';
  const std::size_t start = key_start(w[0], w[1]);
  if (start == 0 && w[0] == 'x') w[0] = 's';
  KeyPath::Progress at;
  for (std::size_t i = start; i < n; ++i) settle(w, i, start, key, at);
  return at.length;
}

}  // namespace

bool sound_key(std::string_view word, std::string& key) {
  char written[kLongestKey];
  const std::size_t k = write_key(word, written);
  key.assign(written, k);
  return k != 0;
}

bool KeyPath::step(std::size_t depth, char byte) {
  const char l = kLetters[static_cast<std::uint8_t>(byte)];
  if (depth >= kLongestKeyed || l == kNoKey) return false;
  State s = states_[depth];
  if (l != kLeftOut) {
    const std::size_t n = s.letters;
    // A first x reads as s; no silent first letter is an x or an s, so the
    // start is the same with either.
    letters_[n] = n == 0 && l == 'x' ? 's' : l;
    s.letters = static_cast<std::uint16_t>(n + 1);
    if (n == 1) s.start = static_cast<std::uint8_t>(key_start(letters_[0], letters_[1]));
    // The letter two back now has the two after it.
    if (n >= 2 && n - 2 >= std::size_t{s.start})
      settle(letters_.data(), n - 2, s.start, key_.data(), s.key);
  }
  states_[depth + 1] = s;
  return true;
}

std::string_view KeyPath::key(std::size_t depth) {
  State s = states_[depth];
  const std::size_t n = s.letters;
  if (n == 0) return {};
  letters_[n] = letters_[n + 1] = letters_[n + 2] = '\0';
  for (std::size_t i = std::max<std::size_t>(n >= 2 ? n - 2 : 0, s.start); i < n; ++i) {
    settle(letters_.data(), i, s.start, key_.data(), s.key);
  }
  return std::string_view(key_.data(), s.key.length);
}

void SoundIndex::reserve(std::size_t words) {
  // A word of the usual length and its key.
  constexpr std::size_t kTypicalBytes = 20;
  words_.reserve(words * kTypicalBytes);
  entries_.reserve(words);
}

void SoundIndex::add(std::string_view word, std::string_view key) {
  if (key.empty() || key.size() > 0xff || word.size() > 0xff) return;
  const std::uint64_t h = hashed(key);
  entries_.push_back({static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(words_.size())});
  // The word after its length, then its key after its length, in one go.
  char bytes[2 + 2 * 0xff];
  bytes[0] = static_cast<char>(word.size());
  std::memcpy(bytes + 1, word.data(), word.size());
  bytes[1 + word.size()] = static_cast<char>(key.size());
  std::memcpy(bytes + 2 + word.size(), key.data(), key.size());
  words_.append(bytes, 2 + word.size() + key.size());
}

void SoundIndex::finish() {
  ready_ = true;
  // A few entries a slot: those of one are next to each other.
  constexpr std::size_t kEntriesPerSlot = 4;
  std::size_t slots = 1;
  while (slots * kEntriesPerSlot < entries_.size()) slots *= 2;
  mask_ = slots - 1;
  // The entries by slot, in the order added within one (a counting sort):
  // slots_[s] counts those of slot s, then is where they end, then, each
  // placed before the ones after it from the last, where they start.
  slots_.assign(slots + 1, 0);
  for (const Entry& e : entries_) ++slots_[e.check & mask_];
  for (std::size_t s = 1; s < slots; ++s) slots_[s] += slots_[s - 1];
  slots_[slots] = static_cast<std::uint32_t>(entries_.size());
  std::vector<Entry> sorted(entries_.size());
  for (std::size_t e = entries_.size(); e-- > 0;) {
    sorted[--slots_[entries_[e].check & mask_]] = entries_[e];
  }
  entries_ = std::move(sorted);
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
