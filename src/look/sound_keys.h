// Sound keys: what an English word sounds like, roughly, as a short string
// of consonant classes, so that words spelt as they sound ("nawshus",
// "cashe", "fone") meet the words meant ("nauseous", "cache", "phone")
// however many letters apart they are.
//
// The key of a word of ASCII letters (capitals folded; apostrophes and
// hyphens left out):
// - a silent first letter is left out: kn, gn, pn, wr, ps and wh begin as
//   n, n, n, r, s and w; a first x as s;
// - letters that sound alike become one class: b p as P; c before e, i, y
//   as S, else as K; ch, sh, tch, ti before a or o as X; ck, k, q, g (not
//   before e, i, y) as K; g before e, i, y, j and dg before e, i, y as J;
//   d, t, th as T; f, v, ph as F; s, z as S; sch as SK; x as KS; gh as F
//   before a vowel, K at the start, nothing elsewhere ("night"); a b after
//   m at the end is silent; h is kept at the start only; w after a vowel
//   is left out;
// - a, e, i, o, u, y are one class, A; then letters of the same class next
//   to each other are one, and every A but a first is left out.
// A word with any other byte (a letter beyond ASCII, a digit) has no key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace triemill::look {

// The sound key of `word` into `key`; false (and `key` empty) when it has
// none.
bool sound_key(std::string_view word, std::string& key);

// The longest word that has a key, in bytes.
inline constexpr std::size_t kLongestKeyed = 0xff;

// The sound keys of the words along a path, as a walk of a trie meets
// them, a byte at a time: the key is kept as far as the bytes given settle
// it (a letter's sound is known two letters on), by depth, so that a word
// that goes on from a prefix reads only its own bytes. The keys are those
// of sound_key().
class KeyPath {
 public:
  // Takes `byte` as the path's byte at `depth` (0 first), the bytes before
  // it those given last at their depths. False when no word with those
  // bytes has a key: the path is then not to be followed below it.
  bool step(std::size_t depth, char byte);
  // The key of the path's first `depth` bytes as a word (those given
  // last), empty when it has none; valid until the next call. The bytes
  // at `depth` and on are to be given again after it.
  std::string_view key(std::size_t depth);

  // How far a key is written: its classes, the last kept, the letters the
  // last one read still takes.
  struct Progress {
    std::uint16_t length = 0;
    char last = '\0';
    std::uint8_t taken = 0;
  };

 private:
  struct State {
    Progress key;
    std::uint16_t letters = 0;  // the bytes that are letters
    std::uint8_t start = 0;     // the letter the key starts at
  };
  std::array<State, kLongestKeyed + 1> states_{};  // by depth
  // The letters of the path, lower-cased, and room for the 0s after them.
  std::array<char, kLongestKeyed + 3> letters_{};
  std::array<char, 2 * kLongestKeyed> key_{};
};

// The words of a list by their sound keys, for the words that sound like
// one typed.
class SoundIndex {
 public:
  // Makes room for about `words` words.
  void reserve(std::size_t words);
  // Adds `word` of sound key `key` (nothing when `key` is empty).
  void add(std::string_view word, std::string_view key);
  // Done adding: the index can be asked.
  void finish();
  // Calls `f` with each word added whose key is `key`, in the order added.
  template <typename F>
  void each_word(std::string_view key, F f) const {
    if (slots_.empty()) return;
    const std::uint64_t h = hashed(key);
    const auto check = static_cast<std::uint32_t>(h);
    const std::size_t slot = check & mask_;
    for (std::uint32_t e = slots_[slot]; e < slots_[slot + 1]; ++e) {
      const Entry& entry = entries_[e];
      if (entry.check != check) continue;
      if (key_at(entry.place) == key) f(word_at(entry.place));
    }
  }
  // Whether finish() was called.
  bool ready() const { return ready_; }

 private:
  struct Entry {
    std::uint32_t check;  // the low half of the key's hash
    std::uint32_t place;  // of the word in words_
  };
  static std::uint64_t hashed(std::string_view key);
  std::string_view word_at(std::uint32_t place) const;
  std::string_view key_at(std::uint32_t place) const;

  // Each word after its length in one byte, then its key the same way.
  std::string words_;
  std::vector<Entry> entries_;
  // The entries whose hash has the low bits s (check & mask_) are those
  // from slots_[s] to slots_[s + 1]: a power of two slots and one more.
  std::vector<std::uint32_t> slots_;
  std::uint64_t mask_ = 0;
  bool ready_ = false;
};

}  // namespace triemill::look
