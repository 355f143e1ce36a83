// A file to delete when the process is ended by a signal from the terminal
// or from a shutdown (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the handler deletes
// it and the signal then ends the process as it would have. A signal that
// the process was started ignoring stays ignored.
#pragma once

#include <string>

namespace triemill {

// Deletes `path` if such a signal comes (one path at a time; a later call
// replaces it). False when the path is too long to be kept for the
// handler or the handlers cannot be installed.
bool remove_on_signal(const std::string& path);

// No file to delete any more.
void forget_remove_on_signal();

}  // namespace triemill
