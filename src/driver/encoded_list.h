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

// Converts the list `list_name` as read_encoded_list does, only to check
// it, when it exists and is a regular file (the rest is left to whoever
// reads it next); its failure, or nothing. `error` gets the reason of a
// failed read.
Status check_encoded_list(const std::string& list_name, Converter& converter, FileSystem& fs,
                          int& error);

// For a list that read_encoded_list refused as not valid UTF-8: when its
// bytes convert cleanly from `encoding` to UTF-8 (it was written in the
// code page itself), the line for standard error that says so and gives
// the command that converts it; "" otherwise.
std::string written_in_code_page_hint(const std::string& list_name, const std::string& encoding,
                                      FileSystem& fs);

}  // namespace triemill
