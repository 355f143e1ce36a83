#include "look/lookup_command.h"

#include <cstring>
#include <optional>

#include "common/encoding.h"
#include "look/input_words.h"
#include "look/lookup.h"
#include "look/trie_shape.h"

namespace triemill::look {
namespace {

// Prints `w` and whether it is found; sets `code` to kLookMissing when it
// is not.
void look_up(LookContext& context, const TrieFile& file, const std::string& w, int& code) {
  std::string bytes;
  const bool found = trie_bytes(context, w, bytes) && contains_word(file, bytes);
  context.out << w << '\t' << (found ? "found\n" : "missing\n");
  if (!found) code = kLookMissing;
}

class LookupSink : public InputWordSink {
 public:
  LookupSink(LookContext& context, const TrieFile& file) : context_(context), file_(file) {}

  void word(const std::string& word) override { look_up(context_, file_, word, code_); }

  void long_line() override {
    context_.out << "\tmissing\n";
    code_ = kLookMissing;
  }

  int code() const { return code_; }

 private:
  LookContext& context_;
  const TrieFile& file_;
  int code_ = kLookOk;
};

}  // namespace

bool trie_bytes(LookContext& context, const std::string& w, std::string& bytes) {
  if (context.encoding == nullptr) {
    bytes = w;
    return true;
  }
  if (std::optional<EncodingFault> f = context.encoding->to_trie(w, bytes)) {
    context.err << "trielook: '" << w << "': " << f->what << '\n';
    return false;
  }
  return true;
}

int run_lookup(LookContext& context, const TrieFile& file, const std::vector<std::string>& words) {
  int code = kLookOk;
  for (const std::string& w : words) look_up(context, file, w, code);
  return code;
}

int run_lookup_input(LookContext& context, const TrieFile& file, int input_fd) {
  const File in = File::borrowed(input_fd);
  // With --encoding the line is UTF-8: a character is at most 4 bytes of
  // it and at least one of the trie's (//IGNORE aside), so a line of more
  // bytes than this holds more than any stored word.
  const std::size_t longest =
      context.encoding != nullptr ? std::size_t{kMaxUtf8Sequence} * kMaxWordLength : kMaxWordLength;
  LookupSink sink(context, file);
  if (!read_input_words(in, longest, context.out, sink)) {
    return context.file_error("standard input",
                              std::string("cannot read: ") + std::strerror(in.error()));
  }
  return sink.code();
}

}  // namespace triemill::look
