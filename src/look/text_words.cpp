#include "look/text_words.h"

#include <algorithm>
#include <array>

namespace triemill::look {
namespace {

// kLead: a byte that may begin a UTF-8 mark (C2 or E2), in a text read as
// it is.
enum ByteClass : std::uint8_t { kOther, kLetter, kJoiner, kLineFeed, kLead };

constexpr std::array<std::uint8_t, 256> make_classes(TextBytes kind) {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (is_letter_byte(static_cast<std::uint8_t>(c))) classes[c] = kLetter;
  }
  classes[static_cast<std::uint8_t>(kApostrophe)] = kJoiner;
  classes['\n'] = kLineFeed;
  if (kind == TextBytes::kAsGiven) {
    classes[0xC2] = kLead;
    classes[0xE2] = kLead;
  } else {
    classes[static_cast<std::uint8_t>(kForeignLetter)] = kLetter;
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kAsGivenClasses = make_classes(TextBytes::kAsGiven);
constexpr std::array<std::uint8_t, 256> kConvertedClasses = make_classes(TextBytes::kConverted);

// What a byte kLead begins: a mark of `length` bytes that separates
// (kOther) or joins (kJoiner), or a letter of one byte (kLetter);
// kLead when the bytes that would tell are past `n`.
struct Unit {
  std::uint8_t cls;
  std::uint8_t length;
};

Unit lead_unit(const std::uint8_t* bytes, std::size_t p, std::size_t n) {
  constexpr Unit kPlainLetter{kLetter, 1};
  constexpr Unit kCut{kLead, 1};
  if (p + 1 >= n) return kCut;
  const std::uint8_t second = bytes[p + 1];
  if (bytes[p] == 0xC2) {
    // U+00AB and U+00BB, the guillemets.
    return second == 0xAB || second == 0xBB ? Unit{kOther, 2} : kPlainLetter;
  }
  if (second != 0x80) return kPlainLetter;
  if (p + 2 >= n) return kCut;
  const std::uint8_t third = bytes[p + 2];
  if (third == 0x99) return Unit{kJoiner, 3};  // U+2019
  // U+2010 to U+2026, U+2039 and U+203A.
  if ((third >= 0x90 && third <= 0xA6) || third == 0xB9 || third == 0xBA) return Unit{kOther, 3};
  return kPlainLetter;
}

}  // namespace

TextSplitter::TextSplitter(TextBytes kind)
    : classes_(kind == TextBytes::kAsGiven ? kAsGivenClasses.data() : kConvertedClasses.data()) {}

void TextSplitter::end_run(std::string_view piece, std::size_t end, RunSink& sink) {
  // A run that stopped after an apostrophe ends before it.
  const std::size_t drop = state_ == State::kAfterApostrophe ? joiner_length_ : 0;
  TextRun run;
  run.has_apostrophe = run_apostrophe_;
  run.typographic = run_typographic_;
  run.line = run_line_;
  run.column = run_column_;
  run.offset = run_offset_;
  if (run_carried_) {
    carried_.append(piece.data(), end);
    carried_.resize(carried_.size() - drop);
    run.bytes = carried_;
  } else {
    run.bytes = piece.substr(run_start_, end - run_start_ - drop);
  }
  sink.run(run);
  carried_.clear();
  run_carried_ = false;
  state_ = State::kBetween;
}

void TextSplitter::feed(std::string_view piece, RunSink& sink) {
  if (!held_.empty()) {
    // Completes the mark cut by the last piece; its bytes are split on
    // their own, followed by the rest of this piece.
    const std::size_t mark = static_cast<std::uint8_t>(held_[0]) == 0xC2 ? 2 : 3;
    const std::size_t take = std::min(mark - held_.size(), piece.size());
    std::string joined = held_ + std::string(piece.substr(0, take));
    held_.clear();
    scan(joined, false, sink);
    piece.remove_prefix(take);
  }
  scan(piece, false, sink);
}

void TextSplitter::scan(std::string_view piece, bool at_end, RunSink& sink) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
  const std::uint8_t* classes = classes_;
  const std::size_t n = piece.size();
  std::size_t stop = n;  // the bytes before it are split here
  std::size_t p = 0;
  while (p < n) {
    std::uint8_t cls = classes[bytes[p]];
    std::size_t length = 1;
    if (cls == kLead) {
      const Unit unit = lead_unit(bytes, p, n);
      if (unit.cls == kLead && !at_end) {
        held_.assign(piece.substr(p));
        stop = p;
        break;
      }
      cls = unit.cls == kLead ? std::uint8_t{kLetter} : unit.cls;
      length = unit.length;
    }
    if (state_ == State::kBetween) {
      if (cls == kLetter) {
        state_ = State::kInRun;
        run_start_ = p;
        run_apostrophe_ = false;
        run_typographic_ = false;
        run_line_ = line_;
        run_column_ = offset_ + p - line_start_ + 1;
        run_offset_ = offset_ + p;
      } else if (cls == kLineFeed) {
        ++line_;
        line_start_ = offset_ + p + 1;
      }
      p += length;
      continue;
    }
    if (cls == kLetter) {
      if (state_ == State::kAfterApostrophe) {
        run_apostrophe_ = true;
        if (joiner_length_ != 1) run_typographic_ = true;
        state_ = State::kInRun;
      }
      p += length;
      while (p < n && classes[bytes[p]] == kLetter) ++p;
      continue;
    }
    if (cls == kJoiner && state_ == State::kInRun) {
      state_ = State::kAfterApostrophe;
      joiner_length_ = static_cast<std::uint8_t>(length);
      p += length;
      continue;
    }
    // Any other byte or mark (or a second apostrophe) ends the run and is
    // then read again between runs.
    end_run(piece, p, sink);
  }
  if (state_ != State::kBetween) {
    if (run_carried_) {
      carried_.append(piece.data(), stop);
    } else {
      carried_.assign(piece.substr(run_start_, stop - run_start_));
      run_carried_ = true;
    }
  }
  offset_ += stop;
}

void TextSplitter::finish(RunSink& sink) {
  if (!held_.empty()) {
    // A mark cut by the end of the text is letters.
    const std::string last = std::move(held_);
    held_.clear();
    scan(last, true, sink);
  }
  if (state_ != State::kBetween) end_run({}, 0, sink);
  line_ = 1;
  line_start_ = 0;
  offset_ = 0;
}

}  // namespace triemill::look
