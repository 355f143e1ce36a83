#include "look/spell_commands.h"

#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "common/file_io.h"
#include "common/status.h"
#include "format/list_encoding.h"
#include "look/input_words.h"
#include "look/look_exit.h"
#include "look/lookup.h"
#include "look/suggestions.h"
#include "look/text_words.h"
#include "look/unknown_words.h"

namespace triemill::look {
namespace {

// How much of a text is read at a time.
constexpr std::size_t kReadPiece = 1 << 16;

// Every word these commands print, of a text or of the trie, goes out
// here.
// With --encoding (`encoding` not null) the trie's bytes are converted to
// UTF-8; a word that cannot be converted goes out as its bytes stand.
void print_word(Console& out, std::string_view word, WordEncoding* encoding) {
  std::string utf8;
  if (encoding != nullptr && !encoding->to_utf8(word, utf8)) {
    out << utf8;
  } else {
    out << word;
  }
}

// After a word that is not held: ':' alone, or ": " and the suggestions
// separated by ", ".
void print_suggestions(Console& out, std::span<const Suggestion> suggestions,
                       WordEncoding* encoding) {
  out << ':';
  for (std::size_t k = 0; k < suggestions.size(); ++k) {
    out << (k == 0 ? " " : ", ");
    print_word(out, suggestions[k].word, encoding);
  }
}

}  // namespace

EditCosts suggestion_costs(const LookArguments& args, const WordEncoding* encoding) {
  const Keyboard keyboard =
      keyboard_named(args.keyboard.value_or("qwerty")).value_or(Keyboard::kQwerty);
  if (encoding == nullptr) return EditCosts(keyboard);
  return EditCosts::for_code_page(encoding->name(), keyboard);
}

std::size_t suggestion_count(const LookArguments& args) {
  return args.max_suggestions != 0 ? args.max_suggestions : kDefaultSuggestions;
}

namespace {

// What the suggestions of a word cost when kept for --lines.
std::size_t kept_cost(std::span<const Suggestion> found) {
  std::size_t bytes = sizeof(std::vector<Suggestion>);
  for (const Suggestion& s : found) bytes += sizeof(Suggestion) + s.word.size();
  return bytes;
}

// Prints what the scan reports: each unknown word once, or with --lines
// every occurrence with its position; with --suggest followed by its
// suggestions. With --lines the suggestions of the numbered words are
// kept, up to `memory.kept_bytes`, so that they are searched once per
// distinct word; the others are searched again at each occurrence.
class UnknownPrinter : public UnknownWordSink {
 public:
  UnknownPrinter(Console& out, Console& err, const TrieFile& file, const LookArguments& args,
                 WordEncoding* encoding, const UnknownMemory& memory)
      : out_(out),
        err_(err),
        lines_(args.lines),
        max_(suggestion_count(args)),
        encoding_(encoding),
        kept_limit_(memory.kept_bytes) {
    if (args.suggest) suggester_.emplace(file, suggestion_costs(args, encoding));
  }

  // Without --lines a word past the first table may now be printed again;
  // with --lines every occurrence is printed anyway.
  void table_full(std::size_t kept) override {
    if (lines_) return;
    err_ << "trielook: " << static_cast<long>(kept) << " distinct unknown words fill the ";
    if (kept_limit_ % (std::size_t{1} << 20) == 0) {
      err_ << static_cast<long>(kept_limit_ >> 20) << " MB";
    } else {
      err_ << static_cast<long>(kept_limit_) << " bytes";
    }
    err_ << " kept to print each once; from here on a new one may be printed more than once\n";
  }

  void set_text_name(std::string_view name) { name_.assign(name); }
  // The converted text being scanned, with --encoding.
  void set_text(const EncodedText* text) { text_ = text; }

  void unknown(const UnknownWord& u) override {
    if (!lines_ && !u.first) return;
    if (lines_) {
      out_ << name_ << ':' << static_cast<long>(u.line) << ':' << static_cast<long>(u.column)
           << ": ";
    }
    if (text_ != nullptr && u.word.find(kForeignLetter) != std::string_view::npos) {
      encoding_->written_word(*text_, u.offset, u.word.size(), written_);
      out_ << written_;
    } else {
      print_word(out_, u.word, encoding_);
    }
    if (suggester_) {
      if (!lines_) {
        print_suggestions(out_, suggester_->suggest(u.word, max_), encoding_);
      } else if (u.number < known_.size()) {
        print_suggestions(out_, known_[u.number], encoding_);
      } else {
        const std::span<const Suggestion> found = suggester_->suggest(u.word, max_);
        // Numbers come in order, each first met once: the next one is kept
        // while there is room.
        if (u.first && u.number == known_.size() && known_bytes_ <= kept_limit_) {
          known_.emplace_back(found.begin(), found.end());
          known_bytes_ += kept_cost(found);
        }
        print_suggestions(out_, found, encoding_);
      }
    }
    out_ << '\n';
  }

 private:
  Console& out_;
  Console& err_;
  const bool lines_;
  const std::size_t max_;
  WordEncoding* const encoding_;
  const std::size_t kept_limit_;
  std::string name_;
  std::optional<Suggester> suggester_;
  std::vector<std::vector<Suggestion>> known_;  // with --lines: by word number
  std::size_t known_bytes_ = 0;
  const EncodedText* text_ = nullptr;
  std::string written_;
};

Status cannot_read(const File& text) {
  return look_error(std::string("cannot read: ") + std::strerror(text.error()));
}

// Reads `text` to its end and passes it through the splitter to `sink`.
Status scan_text(const File& text, RunSink& sink, std::string& buffer) {
  buffer.resize(kReadPiece);
  TextSplitter splitter;
  for (;;) {
    const long got = read_some(text, buffer.data(), buffer.size());
    if (got < 0) return cannot_read(text);
    if (got == 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), sink);
  }
  splitter.finish(sink);
  return std::nullopt;
}

// scan_text with --encoding: the text is read whole (up to
// kMaxConvertedListBytes, and unlike a word list past a byte 0x1A),
// composed to NFC and converted to the trie's code page before it is split
// (encoded_text.h), as a character's bytes may straddle two reads; `text`
// keeps the conversion for the printer. The failure says what is wrong
// ("cannot read: ...", "line 3: bytes E2 82 are not valid UTF-8"); nothing
// of a text that cannot be converted is scanned.
Status scan_encoded_text(const File& text, UnknownWordScan& scan, WordEncoding& encoding,
                         EncodedText& converted) {
  std::string utf8;
  if (!read_up_to(text, utf8, kMaxConvertedListBytes + 1)) return cannot_read(text);
  if (utf8.size() > kMaxConvertedListBytes) return look_error(too_large_to_convert());
  if (std::optional<EncodingFault> f = encoding.text_to_trie(utf8, converted)) {
    return look_error("line " + std::to_string(f->line) + ": " + f->what);
  }
  utf8 = {};
  scan.set_text(&converted);
  TextSplitter splitter(TextBytes::kConverted);
  splitter.feed(converted.bytes, scan);
  splitter.finish(scan);
  scan.set_text(nullptr);
  return std::nullopt;
}

// Answers one word of --suggest, `word` as given: with --encoding in
// UTF-8, converted before it is looked up (one that cannot be converted is
// not held, said on `err`). Sets `code` to kLookMissing when it is not
// held.
void suggest_one(const std::string& word, const WordLookup& lookup, Suggester& suggester,
                 std::size_t max, Console& out, Console& err, WordEncoding* encoding, int& code) {
  out << word;
  std::string converted;
  if (encoding != nullptr) {
    if (std::optional<EncodingFault> f = encoding->to_trie(word, converted)) {
      err << "trielook: '" << word << "': " << f->what << '\n';
      out << ":\n";
      code = kLookMissing;
      return;
    }
  }
  const std::string_view bytes = encoding != nullptr ? std::string_view(converted) : word;
  if (lookup.contains(bytes)) {
    out << ": ok\n";
    return;
  }
  print_suggestions(out, suggester.suggest(bytes, max), encoding);
  out << '\n';
  code = kLookMissing;
}

// The words of standard input for --suggest: each answered as it comes,
// a line too long to be near any stored word not held and given no
// suggestion.
class SuggestSink : public InputWordSink {
 public:
  SuggestSink(Suggester& suggester, const WordLookup& lookup, std::size_t max, Console& out,
              Console& err, WordEncoding* encoding)
      : suggester_(suggester),
        lookup_(lookup),
        max_(max),
        out_(out),
        err_(err),
        encoding_(encoding) {}

  void word(const std::string& word) override {
    suggest_one(word, lookup_, suggester_, max_, out_, err_, encoding_, code_);
  }

  void long_line() override {
    out_ << ":\n";
    code_ = kLookMissing;
  }

  int code() const { return code_; }

 private:
  Suggester& suggester_;
  const WordLookup& lookup_;
  const std::size_t max_;
  Console& out_;
  Console& err_;
  WordEncoding* const encoding_;
  int code_ = kLookOk;
};

}  // namespace

int run_unknown(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& texts, Console& out, Console& err, int input_fd,
                WordEncoding* encoding, std::string* doing, const UnknownMemory& memory) {
  UnknownPrinter printer(out, err, file, args, encoding, memory);
  UnknownWordScan scan(file, printer, memory);
  std::string buffer;
  EncodedText converted;
  if (encoding != nullptr) printer.set_text(&converted);
  bool unreadable = false;
  const std::vector<std::string> standard_input = {"-"};
  for (const std::string& text : texts.empty() ? standard_input : texts) {
    const bool is_stdin = text == "-";
    const std::string shown = is_stdin ? "standard input" : text;
    if (doing != nullptr) *doing = "reading the text " + shown;
    printer.set_text_name(is_stdin ? std::string_view(kStandardInputName) : text);
    const File opened = is_stdin ? File::borrowed(input_fd) : open_for_reading(text);
    if (!opened.is_open()) {
      err << "trielook: " << shown << ": cannot open: " << std::strerror(opened.error()) << '\n';
      unreadable = true;
      continue;
    }
    const Status s = encoding != nullptr ? scan_encoded_text(opened, scan, *encoding, converted)
                                         : scan_text(opened, scan, buffer);
    if (s) {
      err << "trielook: " << shown << ": " << s->message << '\n';
      unreadable = true;
    }
  }
  if (unreadable) return kLookError;
  return scan.any_unknown() ? kLookMissing : kLookOk;
}

int run_suggest(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& words, Console& out, Console& err,
                WordEncoding* encoding) {
  Suggester suggester(file, suggestion_costs(args, encoding));
  const WordLookup lookup(file);
  const std::size_t max = suggestion_count(args);
  int code = kLookOk;
  for (const std::string& w : words) {
    // An empty word is skipped, as an empty line of standard input is.
    if (!w.empty()) suggest_one(w, lookup, suggester, max, out, err, encoding, code);
  }
  return code;
}

int run_suggest_input(const TrieFile& file, const LookArguments& args, Console& out, Console& err,
                      int input_fd, WordEncoding* encoding) {
  Suggester suggester(file, suggestion_costs(args, encoding));
  const WordLookup lookup(file);
  const File in = File::borrowed(input_fd);
  // With --encoding the line is UTF-8, up to four bytes a character.
  const std::size_t longest =
      encoding != nullptr ? kMaxUtf8Sequence * kLongestNearWord : kLongestNearWord;
  SuggestSink sink(suggester, lookup, suggestion_count(args), out, err, encoding);
  if (!read_input_words(in, longest, out, sink)) {
    err << "trielook: standard input: cannot read: " << std::strerror(in.error()) << '\n';
    return kLookError;
  }
  return sink.code();
}

}  // namespace triemill::look
