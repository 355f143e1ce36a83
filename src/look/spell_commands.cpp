#include "look/spell_commands.h"

#include <unistd.h>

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

// Reads the text on `fd` to its end and passes it through the splitter to
// `sink`; false on a read error, with errno set.
bool scan_text(int fd, RunSink& sink, std::string& buffer) {
  buffer.resize(kReadPiece);
  TextSplitter splitter;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), sink);
  }
  splitter.finish(sink);
  return true;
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
    File opened;
    if (!is_stdin) {
      opened = open_for_reading(text);
      if (!opened.is_open()) {
        const int error = errno;
        err << "trielook: " << shown << ": cannot open: " << std::strerror(error) << '\n';
        unreadable = true;
        continue;
      }
    }
    if (!scan_text(is_stdin ? input_fd : opened.fd(), scan, buffer)) {
      const int error = errno;
      err << "trielook: " << shown << ": cannot read: " << std::strerror(error) << '\n';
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
  for (const std::string& w : words) {
    print_word(out, w);
    if (lookup.contains(w)) {
      out << ": ok\n";
      continue;
    }
    print_suggestions(out, suggester.suggest(w, max));
    out << '\n';
    code = kLookMissing;
  }
  return code;
}

}  // namespace triemill::look
