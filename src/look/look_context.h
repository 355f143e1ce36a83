// What every trielook command works with: the two consoles, the encoding
// of --encoding, and the note of what is being done, for the message when
// memory runs out.
#pragma once

#include <string>

#include "common/console.h"
#include "look/look_exit.h"
#include "look/word_encoding.h"

namespace triemill::look {

struct LookContext {
  Console& out;  // the results
  Console& err;  // the faults, one line each: "trielook: ..."
  // What is being kept in memory at each step ("reading the words of
  // LIST"), told by each command as it goes.
  std::string& doing;
  // With --encoding, the trie's words are in its encoding and the words
  // typed and shown are UTF-8; nullptr: the bytes as they stand.
  WordEncoding* encoding = nullptr;

  // Says "trielook: PATH: MESSAGE" on `err`; returns kLookError.
  int file_error(const std::string& path, const std::string& message) const {
    err << "trielook: " << path << ": " << message << '\n';
    return kLookError;
  }
};

}  // namespace triemill::look
