/*
 * Holds the text printed for --help as one constant and hands out a view of it; run_look writes
 * that view to the results console unchanged and exits with kLookOk.
 */
#include "look/look_help.h"

namespace triemill::look {
namespace {

// The adjacent literals join into a single string, so each line must carry its own \n; a missing
// one would run two lines together. Descriptions start after 20 printed characters: "  --dump"
// takes 8 and is padded with 12 spaces. An escaped quote is two characters in the source but one
// on the screen, so lines holding one look longer here than they print. Figures such as the exit
// codes 0, 1 and 2 are typed in by hand, and nothing ties them to LookExit, so a change there has
// to be repeated here.
constexpr std::string_view kHelp =
    "Usage: trielook FILE.TRI [WORD...]\n"
    "       trielook --dump [--sorted] FILE.TRI\n"
    "       trielook --check [--json] FILE.TRI LIST\n"
    "       trielook --stats [--json] FILE.TRI\n"
    "       trielook --dot [--prefix=WORD] FILE.TRI\n"
    "       trielook --unknown [--lines] [--suggest [--max N]] FILE.TRI [TEXT...]\n"
    "       trielook --suggest [--max N] FILE.TRI [WORD...]\n"
    "Looks words up in a trie file made by triemill, finds the words of texts\n"
    "that it does not hold and suggests stored words for them, lists its words,\n"
    "or checks it against the word list it was made from.\n"
    "\n"
    "  FILE.TRI WORD...  print each WORD, a tab and \"found\" or \"missing\"; with\n"
    "                    no WORD, read the words from standard input, one a line\n"
    "  --dump            print every stored word, one a line, in trie order\n"
    "  --sorted          with --dump: sort the words by bytes\n"
    "  --check           compare the words stored with those LIST gives when\n"
    "                    compiled, and show the differences\n"
    "  --stats           count records, jumps, words, chains; depth and sharing\n"
    "  --dot             print a Graphviz drawing of a small trie file\n"
    "  --prefix=WORD     with --dot: draw only what lies below the prefix WORD,\n"
    "                    each shared sub-trie once (for files of any size)\n"
    "  --json            with --stats or --check: print the figures as one\n"
    "                    JSON object\n"
    "  --unknown         print the words of the TEXTs (or of standard input, or\n"
    "                    of '-') that the file does not hold, each once, in the\n"
    "                    order of their first appearance\n"
    "  --lines           with --unknown: every occurrence, as TEXT:LINE:COLUMN: word\n"
    "  --suggest         print \"WORD: ok\" for a WORD the file holds, else \"WORD:\"\n"
    "                    and the stored words within 2 edits; with --unknown,\n"
    "                    each unknown word with its suggestions\n"
    "  --max N           with --suggest: at most N suggestions (default 8)\n"
    "  --encoding=NAME   the trie file was built with triemill --encoding=NAME:\n"
    "                    words to look up, the LIST of --check and the TEXTs of\n"
    "                    --unknown are UTF-8 and converted to NAME; the words\n"
    "                    printed (--dump, --unknown, --suggest) are UTF-8\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of options (for a file name beginning with '-')\n"
    "\n"
    "Words are looked up as the editor does: A-Z lower-cased, other bytes as\n"
    "they are. Every command first checks the whole file.\n"
    "\n"
    "Exit status: 0 all words found (held), or the file matches the list; 1 a\n"
    "word missing (not held), or the file and the list differ; 2 a usage error,\n"
    "or a file or text that cannot be read, or a damaged file.\n"
    "See trielook(1).\n";

}  // namespace

// The view points at a string literal, which lasts as long as the program, so callers may keep it
// without copying; nothing is allocated. It must not be pointed at a locally built string, which
// would be gone on return.
std::string_view look_help() { return kHelp; }

}  // namespace triemill::look
