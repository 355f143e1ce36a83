// What each edit costs in trielook's suggestions: the edits a typist makes
// most often cost less than a whole edit, so that the words they lead to
// come first.
//
// A whole edit costs kEditCost. Cheaper ones:
// - a letter for one that shares its base letter (an accent, or a capital,
//   left out or wrong: "e" for "é", "é" for "è", "e" for "E"): the letters
//   of a code page that share a base letter are found from the page's own
//   mapping to Unicode, each character decomposed to its base letter;
// - a doubled letter typed once, or a letter typed twice;
// - two neighbouring letters exchanged;
// - a vowel for another vowel;
// - a consonant for one that often sounds the same (c and s, c and k, s
//   and z);
// - a letter for its neighbour on the keyboard (qwerty, qwertz, azerty);
// - an apostrophe or a hyphen left out or added.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace triemill::look {

// The layouts --keyboard names.
enum class Keyboard { kQwerty, kQwertz, kAzerty };

// The layout named `name` ("qwerty", "qwertz", "azerty"), or nothing.
std::optional<Keyboard> keyboard_named(std::string_view name);

// A whole edit: an insertion, a deletion or a replacement of any letter.
inline constexpr std::uint8_t kEditCost = 10;

class EditCosts {
 public:
  // Bytes as ASCII: only A-Z and a-z share base letters.
  explicit EditCosts(Keyboard keyboard = Keyboard::kQwerty);

  // Bytes in the code page `encoding` (a name iconv knows, "CP850"; a
  // suffix such as "//TRANSLIT" is ignored). When the page cannot be read,
  // its bytes beyond ASCII share no base letter.
  static EditCosts for_code_page(const std::string& encoding, Keyboard keyboard);

  // `typed` where the stored word has `stored`.
  std::uint8_t replace(std::uint8_t typed, std::uint8_t stored) const {
    return replace_[typed * 256u + stored];
  }
  // The stored letter `stored`, after the stored letter `before` (0 at the
  // start), left out of the typed word.
  std::uint8_t insert(std::uint8_t stored, std::uint8_t before) const {
    return stored == before || base_[stored] == base_[before] ? double_cost_ : insert_[stored];
  }
  // The typed letter `typed`, after the typed letter `before` (0 at the
  // start), that the stored word does not have.
  std::uint8_t remove(std::uint8_t typed, std::uint8_t before) const {
    return typed == before ? double_cost_ : remove_[typed];
  }
  // What replacing `typed` costs, by the stored letter.
  const std::uint8_t* replacing(std::uint8_t typed) const { return replace_.data() + typed * 256u; }
  // Two neighbouring letters exchanged.
  std::uint8_t exchange() const { return exchange_cost_; }

  // The coarser measure that bounds the search, in half edits: a letter
  // sharing its base letter is free, a vowel for a vowel, a doubled letter,
  // an apostrophe or a hyphen cost 1, an exchange and any other edit 2.
  std::uint8_t search_replace(std::uint8_t typed, std::uint8_t stored) const {
    return search_replace_[typed * 256u + stored];
  }
  std::uint8_t search_insert(std::uint8_t stored, std::uint8_t before) const {
    return stored == before || base_[stored] == base_[before] ? 1 : search_lone_[stored];
  }
  std::uint8_t search_remove(std::uint8_t typed, std::uint8_t before) const {
    return typed == before ? 1 : search_lone_[typed];
  }
  // A set of bytes, a bit each.
  using Letters = std::array<std::uint64_t, 4>;
  // The stored letters that replace `typed` at a search cost of at most
  // `slack` (0 or 1).
  const Letters& near_letters(std::uint8_t typed, unsigned slack) const {
    return near_[slack][typed];
  }
  // The letters whose insertion may cost 1 after any letter: the marks.
  const Letters& cheap_inserts() const { return marks_; }
  // The stored letters that replace `typed` at a cost of at most `slack`.
  const Letters& letters_within(std::uint8_t typed, unsigned slack) const {
    return within_[std::min<unsigned>(slack, kEditCost)][typed];
  }
  // The least an insertion costs.
  unsigned least_insert() const { return least_insert_; }
  // Whether a byte above ASCII shares its base letter with `b`.
  bool has_accented_form(std::uint8_t b) const { return accented_[b]; }
  // Whether any byte has an accented form: the code page has letters
  // beyond ASCII.
  bool any_accents() const {
    return std::any_of(accented_.begin(), accented_.end(), [](bool a) { return a; });
  }
  // Whether the two letters share a base letter (or are the same).
  bool same_base(std::uint8_t a, std::uint8_t b) const { return base_[a] == base_[b]; }

 private:
  void fill(Keyboard keyboard);

  std::array<std::uint8_t, 256> base_{};    // each byte's base letter, lower-cased
  std::array<std::uint8_t, 256> insert_{};  // a byte left out, alone
  std::array<std::uint8_t, 256> remove_{};  // a byte too many, alone
  std::array<std::uint8_t, 256 * 256> replace_{};
  std::array<std::uint8_t, 256> search_lone_{};
  std::array<std::array<Letters, 256>, 2> near_{};
  Letters marks_{};
  std::array<std::array<Letters, 256>, kEditCost + 1> within_{};
  unsigned least_insert_ = 0;
  std::array<std::uint8_t, 256 * 256> search_replace_{};
  std::uint8_t double_cost_ = 0;
  std::uint8_t exchange_cost_ = 0;
  std::array<bool, 256> accented_{};
};

}  // namespace triemill::look
