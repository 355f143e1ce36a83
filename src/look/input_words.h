// The words trielook reads from standard input when the command line gives
// none: one a line, carriage returns dropped, empty lines skipped, each
// handed on as soon as its line is read. A line longer than any word worth
// answering is echoed as it comes and not kept, so that an endless line
// needs no more memory than a short one.
#pragma once

#include <cstddef>
#include <string>

#include "common/console.h"
#include "common/file_io.h"

namespace triemill::look {

// What is done with the lines of the input.
class InputWordSink {
 public:
  virtual ~InputWordSink() = default;
  // A line of at most `longest` bytes, without its carriage returns, not
  // empty.
  virtual void word(const std::string& word) = 0;
  // The end of a longer line, whose bytes went to `out` already.
  virtual void long_line() = 0;
};

// Reads `in` to its end and passes its lines to `sink`; the bytes of a
// line longer than `longest` go to `out` instead. False on a read error
// (in.error() says why).
bool read_input_words(const File& in, std::size_t longest, Console& out, InputWordSink& sink);

}  // namespace triemill::look
