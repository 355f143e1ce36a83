// The yes/no questions: one key, read without echo and without waiting for
// Enter.
#pragma once

#include "common/console.h"

namespace triemill {

// Flushes `out`, reads one key from `input_fd` and prints a line feed.
// True only for y or Y. On a terminal the key is read in raw mode (Ctrl-C
// arrives as a key and means no); the terminal settings are restored on
// every path, also when a signal ends the process while it waits. A stop
// signal restores them while the process is stopped, and the key is
// awaited in raw mode again once it continues; ignored signals stay
// ignored. When the input is not a terminal one byte is read; end of input
// or an error means no.
bool ask_yes_no(Console& out, int input_fd);

}  // namespace triemill
