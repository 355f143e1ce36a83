// Finds the error lines in a stream of output: the lines that begin with
// "ERROR: " (a line begins at the start of the stream and after a line feed
// or a carriage return). The stream is fed in pieces as it is written; a
// line may be split across them. Each complete error line is handed on,
// without its line feed, so that it can be repeated elsewhere (standard
// error, when standard output goes to a file that a user may not look at).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace triemill {

class ErrorEcho {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit ErrorEcho(Sink sink) : sink_(std::move(sink)) {}

  // Looks at the next `size` bytes of the stream.
  void feed(const char* data, std::size_t size);

 private:
  Sink sink_;
  bool at_line_start_ = true;  // the stream's last byte ended a line
  std::size_t matched_ = 0;    // bytes of "ERROR: " seen at the end of the last piece
  bool collecting_ = false;    // inside an error line
  std::string line_;
};

}  // namespace triemill
