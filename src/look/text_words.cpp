#include "look/text_words.h"

#include <array>

namespace triemill::look {
namespace {

enum ByteClass : std::uint8_t { kOther, kLetter, kJoiner, kLineFeed };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (is_letter_byte(static_cast<std::uint8_t>(c))) classes[c] = kLetter;
  }
  classes[static_cast<std::uint8_t>(kApostrophe)] = kJoiner;
  classes['\n'] = kLineFeed;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

}  // namespace

void TextSplitter::end_run(std::string_view piece, std::size_t end, RunSink& sink) {
  // A run that stopped after an apostrophe ends before it.
  const bool drop_apostrophe = state_ == State::kAfterApostrophe;
  TextRun run;
  run.has_apostrophe = run_apostrophe_;
  run.line = run_line_;
  run.column = run_column_;
  if (run_carried_) {
    carried_.append(piece.data(), end);
    if (drop_apostrophe) carried_.pop_back();
    run.bytes = carried_;
  } else {
    run.bytes = piece.substr(run_start_, end - run_start_ - (drop_apostrophe ? 1 : 0));
  }
  sink.run(run);
  carried_.clear();
  run_carried_ = false;
  state_ = State::kBetween;
}

void TextSplitter::feed(std::string_view piece, RunSink& sink) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
  const std::size_t n = piece.size();
  std::size_t p = 0;
  while (p < n) {
    const std::uint8_t cls = kClasses[bytes[p]];
    if (state_ == State::kBetween) {
      if (cls == kLetter) {
        state_ = State::kInRun;
        run_start_ = p;
        run_apostrophe_ = false;
        run_line_ = line_;
        run_column_ = offset_ + p - line_start_ + 1;
      } else if (cls == kLineFeed) {
        ++line_;
        line_start_ = offset_ + p + 1;
      }
      ++p;
      continue;
    }
    if (cls == kLetter) {
      if (state_ == State::kAfterApostrophe) {
        run_apostrophe_ = true;
        state_ = State::kInRun;
      }
      ++p;
      while (p < n && kClasses[bytes[p]] == kLetter) ++p;
      continue;
    }
    if (cls == kJoiner && state_ == State::kInRun) {
      state_ = State::kAfterApostrophe;
      ++p;
      continue;
    }
    // Any other byte (or a second apostrophe) ends the run and is then
    // read again between runs.
    end_run(piece, p, sink);
  }
  if (state_ != State::kBetween) {
    if (run_carried_) {
      carried_.append(piece);
    } else {
      carried_.assign(piece.substr(run_start_));
      run_carried_ = true;
    }
  }
  offset_ += n;
}

void TextSplitter::finish(RunSink& sink) {
  if (state_ != State::kBetween) end_run({}, 0, sink);
  line_ = 1;
  line_start_ = 0;
  offset_ = 0;
}

}  // namespace triemill::look
