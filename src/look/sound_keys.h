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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace triemill::look {

// The sound key of `word` into `key`; false (and `key` empty) when it has
// none.
bool sound_key(std::string_view word, std::string& key);

// The words of a list by their sound keys, for the words that sound like
// one typed.
class SoundIndex {
 public:
  // Makes room for about `words` words.
  void reserve(std::size_t words);
  // Adds `word` (nothing when it has no key).
  void add(std::string_view word);
  // Done adding: the index can be asked.
  void finish();
  // Calls `f` with each word added whose key is `key`, in the order added.
  template <typename F>
  void each_word(std::string_view key, F f) const {
    if (slots_.empty()) return;
    const std::uint64_t h = hashed(key);
    const std::size_t slot = h & mask_;
    for (std::uint32_t e = slots_[slot]; e < slots_[slot + 1]; ++e) {
      const Entry& entry = entries_[e];
      if (entry.hash != h) continue;
      if (key_at(entry.place) == key) f(word_at(entry.place));
    }
  }
  // Whether finish() was called.
  bool ready() const { return ready_; }
  // The bytes it holds.
  std::size_t bytes() const;

 private:
  struct Entry {
    std::uint64_t hash;
    std::uint32_t place;  // of the word in words_
  };
  static std::uint64_t hashed(std::string_view key);
  std::string_view word_at(std::uint32_t place) const;
  std::string_view key_at(std::uint32_t place) const;

  // Each word after its length in one byte, then its key the same way.
  std::string words_;
  std::vector<Entry> entries_;
  // The entries whose hash has the low bits s (hash & mask_) are those
  // from slots_[s] to slots_[s + 1]: a power of two slots and one more.
  std::vector<std::uint32_t> slots_;
  std::uint64_t mask_ = 0;
  bool ready_ = false;
};

}  // namespace triemill::look
