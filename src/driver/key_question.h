// The yes/no questions: one key, read without echo and without waiting for
// Enter.
#pragma once

#include <string_view>

#include "common/console.h"

namespace triemill {

// Where the answers to the questions come from.
struct Answers {
  int input_fd = 0;         // the keys are read from this descriptor
  bool assume_yes = false;  // every question is answered y, nothing is read
};

// Prints `question` (its lines ended by line feeds) to `out` and reads the
// answer as ask_yes_no below does; with answers.assume_yes it prints the
// question and a line feed exactly as when y is pressed, reads nothing and
// gives true. When the input is a terminal and `out` is not (standard
// output goes to a file or a pipe), the question is also shown on the
// controlling terminal (/dev/tty), followed by a line feed after the key;
// `out` gets the same bytes either way.
bool ask_question(Console& out, const Answers& answers, std::string_view question);

// Flushes `out`, reads one key from `input_fd` and prints a line feed.
// True only for y or Y. On a terminal the key is read in raw mode (Ctrl-C
// arrives as a key and means no); the terminal settings are restored on
// every path, also when a signal ends the process while it waits. A stop
// signal restores them while the process is stopped, and the key is
// awaited in raw mode again once it continues; ignored signals stay
// ignored. What else was typed with the key ("es" and the Enter of "yes")
// is drained from the terminal, so that it does not reach the shell: the
// input waiting after the key, and what follows it within a quarter of a
// second of the last byte, up to an Enter or one second in all. When the input is not a terminal
// one byte is read; end of input or an error means no.
bool ask_yes_no(Console& out, int input_fd);

}  // namespace triemill
