#include "look/spell_commands.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "common/file_io.h"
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
void print_word(Console& out, std::string_view word) { out << word; }

// After a word that is not held: ':' alone, or ": " and the suggestions
// separated by ", ".
void print_suggestions(Console& out, std::span<const Suggestion> suggestions) {
  out << ':';
  for (std::size_t k = 0; k < suggestions.size(); ++k) {
    out << (k == 0 ? " " : ", ");
    print_word(out, suggestions[k].word);
  }
}

std::size_t suggestion_count(const LookArguments& args) {
  return args.max_suggestions != 0 ? args.max_suggestions : kDefaultSuggestions;
}

// Prints what the scan reports: each unknown word once, or with --lines
// every occurrence with its position; with --suggest followed by its
// suggestions, searched once per distinct word.
class UnknownPrinter : public UnknownWordSink {
 public:
  UnknownPrinter(Console& out, const TrieFile& file, const LookArguments& args)
      : out_(out), lines_(args.lines), max_(suggestion_count(args)) {
    if (args.suggest) suggester_.emplace(file);
  }

  void set_text_name(std::string_view name) { name_.assign(name); }

  void unknown(const UnknownWord& u) override {
    if (!lines_ && !u.first) return;
    if (lines_) {
      out_ << name_ << ':' << static_cast<long>(u.line) << ':' << static_cast<long>(u.column)
           << ": ";
    }
    print_word(out_, u.word);
    if (suggester_) {
      if (!lines_) {
        print_suggestions(out_, suggester_->suggest(u.word, max_));
      } else {
        // Numbers come in order, each first met once.
        if (u.first) {
          const std::span<const Suggestion> found = suggester_->suggest(u.word, max_);
          known_.emplace_back(found.begin(), found.end());
        }
        print_suggestions(out_, known_[u.number]);
      }
    }
    out_ << '\n';
  }

 private:
  Console& out_;
  const bool lines_;
  const std::size_t max_;
  std::string name_;
  std::optional<Suggester> suggester_;
  std::vector<std::vector<Suggestion>> known_;  // with --lines: by word number
};

// Reads `text` to its end and passes it through the splitter to `sink`;
// false on a read error, with the reason in text.error().
bool scan_text(const File& text, RunSink& sink, std::string& buffer) {
  buffer.resize(kReadPiece);
  TextSplitter splitter;
  for (;;) {
    const long got = read_some(text, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), sink);
  }
  splitter.finish(sink);
  return true;
}

// Answers one word of --suggest; sets `code` to kLookMissing when it is
// not held.
void suggest_one(std::string_view word, const WordLookup& lookup, Suggester& suggester,
                 std::size_t max, Console& out, int& code) {
  print_word(out, word);
  if (lookup.contains(word)) {
    out << ": ok\n";
    return;
  }
  print_suggestions(out, suggester.suggest(word, max));
  out << '\n';
  code = kLookMissing;
}

}  // namespace

int run_unknown(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& texts, Console& out, Console& err, int input_fd) {
  UnknownPrinter printer(out, file, args);
  UnknownWordScan scan(file, printer);
  std::string buffer;
  bool unreadable = false;
  const std::vector<std::string> standard_input = {"-"};
  for (const std::string& text : texts.empty() ? standard_input : texts) {
    const bool is_stdin = text == "-";
    const std::string shown = is_stdin ? "standard input" : text;
    printer.set_text_name(is_stdin ? std::string_view(kStandardInputName) : text);
    const File opened = is_stdin ? File::borrowed(input_fd) : open_for_reading(text);
    if (!opened.is_open()) {
      err << "trielook: " << shown << ": cannot open: " << std::strerror(opened.error()) << '\n';
      unreadable = true;
      continue;
    }
    if (!scan_text(opened, scan, buffer)) {
      err << "trielook: " << shown << ": cannot read: " << std::strerror(opened.error()) << '\n';
      unreadable = true;
    }
  }
  if (unreadable) return kLookError;
  return scan.distinct() == 0 ? kLookOk : kLookMissing;
}

int run_suggest(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& words, Console& out) {
  Suggester suggester(file);
  const WordLookup lookup(file);
  const std::size_t max = suggestion_count(args);
  int code = kLookOk;
  for (const std::string& w : words) suggest_one(w, lookup, suggester, max, out, code);
  return code;
}

int run_suggest_input(const TrieFile& file, const LookArguments& args, Console& out, Console& err,
                      int input_fd) {
  Suggester suggester(file);
  const WordLookup lookup(file);
  const std::size_t max = suggestion_count(args);
  const File in = File::borrowed(input_fd);
  int code = kLookOk;
  std::string word;
  bool too_long = false;  // `word` went out already, the line goes on
  const auto line_end = [&] {
    if (too_long) {
      out << ":\n";
      code = kLookMissing;
    } else if (!word.empty()) {
      suggest_one(word, lookup, suggester, max, out, code);
    }
    word.clear();
    too_long = false;
  };
  std::string buffer(kReadPiece, '\0');
  for (;;) {
    const long n = read_some(in, buffer.data(), buffer.size());
    if (n < 0) {
      err << "trielook: standard input: cannot read: " << std::strerror(in.error()) << '\n';
      return kLookError;
    }
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\r') continue;
      if (c == '\n') {
        line_end();
      } else if (too_long) {
        out << c;
      } else {
        word.push_back(c);
        if (word.size() > kLongestNearWord) {
          print_word(out, word);
          word.clear();
          too_long = true;
        }
      }
    }
  }
  line_end();
  return code;
}

}  // namespace triemill::look
