/*
 * Holds the fixed texts of the command line as views over string literals that the compiler joins,
 * so nothing is formatted or allocated at run time. One macro carries the usage line into both the
 * short text and the summary. The header has to be included here: its extern declarations give
 * these const objects external linkage, which a const at namespace scope otherwise lacks.
 */
#include "driver/usage.h"

#include "common/version.h"

namespace triemill {

// A macro rather than a constant, because only adjacent literals are joined by the compiler and
// kHelpText begins with this line. A change here reaches both texts.
#define TRIEMILL_USAGE_LINE "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n"

// The length is counted up to the literal's closing zero byte: the line feed is included, and a
// zero byte inside the text would cut it short.
const std::string_view kUsageLine = TRIEMILL_USAGE_LINE;

// TRIEMILL_VERSION has to expand to a string literal, since it is joined with its neighbours; a
// number would not compile here.
const std::string_view kVersionText = "triemill " TRIEMILL_VERSION "\n";

// Nothing in this text is computed from the code it describes: the switch rules, limits and exit
// codes are plain characters, so a change to one of them has to be repeated here. The limit
// 520,001 stands twice, under --large and in the examples. The second line starts with seven
// blanks, the width of "Usage: ", to line up the two forms.
const std::string_view kHelpText = TRIEMILL_USAGE_LINE
    "       triemill --help | --version\n"
    "\n"
    "Compiles the word list BASE.DIC (one word per line) into the letter-trie\n"
    "file BASE.TRI, using the scratch file BASE.TR$. If BASE.USR exists, offers\n"
    "to append it to BASE.DIC first. BASE is given without extension.\n"
    "\n"
    "SWITCH  compression (sharing of equal sub-tries) is on when the second\n"
    "        character of this argument is a lower-case 'o': -o, /o and xo\n"
    "        all switch it on; -O does not.\n"
    "LEVEL   the second argument is also read as a decimal number (blanks and\n"
    "        one sign first, digits up to the first non-digit, -o reads as 0);\n"
    "        when it gives 0 the third argument is read instead. Not 0: every\n"
    "        unit is listed after compression; above 1: every word is printed\n"
    "        as it is inserted. Only the low 16 bits count.\n"
    "\n"
    "Options come first, each beginning with --; a bare -- ends them (for a\n"
    "base name that begins with --):\n"
    "  --large         large-dictionary mode: up to 119,304,647 trie nodes\n"
    "                  instead of 520,001, for lists that stop with\n"
    "                  \"dictionary is too large\". Use it with -o: the trie\n"
    "                  file holds at most 1,048,576 records, which the big\n"
    "                  lists reach only with their sub-tries shared.\n"
    "  --encoding=NAME BASE.DIC is UTF-8: convert it to NAME (the editor's code\n"
    "                  page: CP850, CP852, CP866, CP437...; any name 'iconv -l'\n"
    "                  lists, NAME//TRANSLIT included) before it is read. A\n"
    "                  character NAME cannot hold stops the run, naming its\n"
    "                  line. BASE.USR is taken in the same encoding.\n"
    "  --skip-unencodable  with --encoding: leave out the words holding a\n"
    "                  character NAME cannot hold instead of stopping; their\n"
    "                  count and the first ten are listed on standard error\n"
    "  --share-tails   with -o: chains also share their tails (the same last\n"
    "                  letters with the same sub-tries below), for the\n"
    "                  smallest trie file; new, beyond the DOS program: check\n"
    "                  the file in the editor before shipping it\n"
    "  --yes           answer y to both questions (integrate the user list,\n"
    "                  overwrite the trie file) without reading any input;\n"
    "                  each question is printed as when y is pressed\n"
    "  --quiet         print no progress lines (the lines that end in a\n"
    "                  carriage return); every other line stays\n"
    "  --no-wait       when another run is working on the same BASE, stop at\n"
    "                  once with exit code 1 instead of waiting for it\n"
    "  --help          print this summary\n"
    "  --version       print the version\n"
    "\n"
    "Examples:\n"
    "  triemill english          english.DIC -> english.TRI\n"
    "  triemill english -o       the same, sharing equal sub-tries\n"
    "  triemill english -o 2     compression and level 2\n"
    "  triemill english 1 -o     level 1 only: the third argument is no switch\n"
    "  triemill --large french -o   a list of more than 520,001 trie nodes\n"
    "  triemill --encoding=CP850 --large french -o   a UTF-8 list for CP850\n"
    "\n"
    "Questions are answered with one key: y or Y for yes, any other for no.\n"
    "Exit codes: 0 done, 1 usage, file or user-decision failure, 2 dictionary\n"
    "too large, 3 link fixup error. See triemill(1).\n";

#undef TRIEMILL_USAGE_LINE

}  // namespace triemill
