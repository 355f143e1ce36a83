// Reading a word list whole when it is given in UTF-8 (--encoding=NAME):
// the main list is read and converted right after it is opened, before
// any question is asked and any file is created, so that a list that
// cannot be converted leaves every file as it was.
#pragma once

#include <string>

#include "common/console.h"
#include "common/encoding.h"
#include "common/file_io.h"
#include "common/status.h"
#include "driver/arguments.h"
#include "format/list_encoding.h"

namespace triemill {

// How a list is converted, and what became of it.
struct EncodedList {
  // --skip-unencodable: the words holding a character the encoding lacks
  // are left out instead of stopping the run.
  bool skip_unencodable = false;
  // Set by read_encoded_list: the words left out (with skip_unencodable).
  SkippedWords skipped;
  // Set by read_encoded_list: the run stopped at a character the encoding
  // lacks (without skip_unencodable), where the option would have helped.
  bool stopped_at_unencodable = false;
};

// Reads the open list `file` (named `list_name` in messages) up to its
// first byte 0x1A and replaces `text` with it converted by `converter`
// (see convert_word_list). Fails with exit code 1 and one line:
//   "ERROR: Cannot read FILE."
//   "ERROR: FILE, line N: U+20AC cannot be written in CP437."
//   "ERROR: FILE, line N: bytes E2 82 are not valid UTF-8."
//   "ERROR: FILE is too large to convert (more than 1024 MB)."
//   "ERROR: Not enough memory to convert FILE."
Status read_encoded_list(const File& file, const std::string& list_name, Converter& converter,
                         std::string& text, EncodedList& how);

// Converts the list `list_name` as read_encoded_list does (with `how`),
// only to check it, when it exists and is a regular file (the rest is
// left to whoever reads it next); its failure, or nothing. `error` gets
// the reason of a failed read.
Status check_encoded_list(const std::string& list_name, Converter& converter, FileSystem& fs,
                          EncodedList& how, int& error);

// For a list that read_encoded_list refused as not valid UTF-8: when its
// bytes convert cleanly from `encoding` to UTF-8 (it was written in the
// code page itself), the line for standard error that says so and gives
// the command that converts it; "" otherwise.
std::string written_in_code_page_hint(const std::string& list_name, const std::string& encoding,
                                      FileSystem& fs);

// What standard error says after read_encoded_list on `list_name`, if
// anything (printed after standard output so far):
//   triemill: left out 12 words of FILE that CP852 cannot hold (--skip-unencodable):
//   triemill:   line 1234: dvořák (U+0159)
//   ... (the first ten)
//   triemill:   and 2 more
// for the words left out, or after a stop at such a character
//   triemill: hint: --skip-unencodable leaves out the words that CP852 cannot hold; run: COMMAND
// with the command line `args` as typed, the option added.
void report_encoded_list(Console& out, Console& err, const std::string& list_name,
                         const Converter& converter, const EncodedList& how, const Arguments& args);

}  // namespace triemill
