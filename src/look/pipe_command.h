// trielook -a FILE.TRI: the pipe protocol that editors and scripts speak
// with an interactive spell checker (Emacs's ispell and flyspell among
// them). trielook says who it is on a line beginning with "@(#)", then
// reads standard input a line at a time and answers each line of text
// with one line per word, then an empty line, flushed at once:
//   *                        the word is held (not in terse mode)
//   * WORD                   the same in verbose mode
//   & WORD COUNT OFFSET: S1, S2, ...   not held, with COUNT suggestions
//   # WORD OFFSET            not held, no suggestion
// WORD is the word as written in the line; OFFSET is where it begins, in
// characters from 0 at the start of the line as read (its first byte
// included, so a word just after a '^' is at 1); a line that is not UTF-8
// counts its bytes. The words are those of --unknown (unknown_words.h):
// a word of one letter is held. The first byte of a line may be a
// command instead:
//   ^TEXT       TEXT is text, whatever it begins with
//   !  %        terse mode on (no '*' lines), off (and verbose mode off)
//   `           verbose mode on
//   *WORD  &WORD  @WORD   the word is held from now on (for this run only)
//   #  +  -  ~  the personal dictionary, the formatter, the parameters:
//               trielook has none of these; the line is ignored
//   $$...       a command of another checker's; ignored
// and any other line is text. An empty line is text with no word: it is
// answered with the empty line alone.
#pragma once

#include "common/console.h"
#include "look/look_arguments.h"
#include "look/trie_file.h"
#include "look/word_encoding.h"

namespace triemill::look {

// Runs the protocol on `input_fd` until its end. With `encoding` the lines
// are UTF-8, composed to NFC and converted as the texts of --unknown are;
// a line that is not UTF-8 is said on `err` and answered with the empty
// line alone. Exit code 0, or 2 when the input cannot be read, the output
// cannot be written, or some line could not be converted.
int run_pipe(const TrieFile& file, const LookArguments& args, Console& out, Console& err,
             int input_fd, WordEncoding* encoding = nullptr);

}  // namespace triemill::look
