// Reading a whole file or stream into memory.
#pragma once

#include <string>

namespace triemill::look {

// Appends everything that can be read from the descriptor `fd` (not
// closed) to `bytes`; false on a read error, with errno set.
bool read_all(int fd, std::string& bytes);

// Replaces `bytes` with the content of the file at `path`. On failure
// returns false and sets `reason` to "cannot open: ..." or "cannot read:
// ..." with the system's description.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason);

}  // namespace triemill::look
