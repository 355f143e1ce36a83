// Reading a file whole into memory, up to a bound.
#pragma once

#include <cstdint>
#include <string>

namespace triemill::look {

enum class WholeFile { kRead, kTooLong, kFailed };

// Replaces `bytes` with the content of the file at `path` when it holds at
// most `limit` bytes. A regular file's size is checked before anything is
// read; anything else (a device, a FIFO) is read up to `limit` + 1 bytes.
// kTooLong for a longer file; kFailed with `reason` set to "cannot open:
// ..." or "cannot read: ..." with the system's description.
WholeFile read_whole_file(const std::string& path, std::uint64_t limit, std::string& bytes,
                          std::string& reason);

}  // namespace triemill::look
