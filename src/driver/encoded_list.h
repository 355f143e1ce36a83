// Reading the main word list whole when it is given in UTF-8
// (--encoding=NAME): it is read and converted right after it is opened,
// before any question is asked and any file is created, so that a list
// that cannot be converted leaves every file as it was.
#pragma once

#include <string>

#include "common/encoding.h"
#include "common/file_io.h"
#include "common/status.h"

namespace triemill {

// Reads the open list `file` (named `list_name` in messages) up to its
// first byte 0x1A and replaces `text` with it converted by `converter`
// (see convert_word_list). Fails with exit code 1 and one line:
//   "ERROR: Cannot read FILE."
//   "ERROR: FILE, line N: U+20AC cannot be written in CP437."
//   "ERROR: FILE, line N: bytes E2 82 are not valid UTF-8."
//   "ERROR: FILE is too large to convert (more than 1024 MB)."
//   "ERROR: Not enough memory to convert FILE."
Status read_encoded_list(const File& file, const std::string& list_name, Converter& converter,
                         std::string& text);

}  // namespace triemill
