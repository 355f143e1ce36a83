/*
 * Turns one trielook command line into a call of the command that serves it, and its outcome into
 * an exit code. The arguments are parsed first; help, version and usage errors are answered at
 * once, without opening a file. Otherwise the encoding is opened, the trie file is read and
 * checked in full, and only then does a command run on it. One string, owned by the outermost
 * function and updated along the way, names the current step for the message printed when memory
 * runs out.
 */
#include "look/look_command.h"

#include <new>
#include <optional>

#include "common/version.h"
#include "look/check_command.h"
#include "look/dot_command.h"
#include "look/dump_command.h"
#include "look/foreign_file.h"
#include "look/look_arguments.h"
#include "look/look_context.h"
#include "look/look_exit.h"
#include "look/look_help.h"
#include "look/lookup_command.h"
#include "look/pipe_command.h"
#include "look/spell_commands.h"
#include "look/stats_command.h"
#include "look/trie_file.h"
#include "look/word_encoding.h"

namespace triemill::look {
namespace {

// Returns the error code itself, so that a caller can report and leave in one statement.
int usage(Console& err, const std::string& message) {
  err << "trielook: " << message << "; try 'trielook --help'\n";
  return kLookError;
}

// Reads and checks the trie file; false after reporting its fault, with a
// hint when the file is no trie file at all.
bool load(const LookContext& context, const std::string& path, TrieFile& file) {
  std::string bytes;
  if (Status s = read_trie_bytes(path, bytes)) {
    context.file_error(path, s->message);
    return false;
  }
  // A Status that tests true holds a failure. The bytes are still at hand here, so the hint is
  // worked out from them, and only after decoding has failed.
  if (Status s = decode_trie_file(bytes, file)) {
    context.file_error(path, s->message);
    if (const std::optional<std::string> hint = foreign_file_hint(bytes)) {
      context.err << "trielook: hint: " << path << ": " << *hint << '\n';
    }
    return false;
  }
  return true;
}

// Runs the command of `args` on the trie file loaded; `context.encoding`
// is set when the arguments name one.
int run_command(LookContext& context, const LookArguments& args, int input_fd) {
  // Relies on the parser having delivered the operands a command needs: one at least, and two for
  // kCheck, which reads operands[1] unchecked.
  const std::string& path = args.operands[0];
  TrieFile file;
  // Set before the step it names: if loading words.tri exhausts memory, the message ends "while
  // reading words.tri".
  context.doing = "reading " + path;
  if (!load(context, path, file)) return kLookError;
  context.doing = "working on " + path;
  const std::vector<std::string> rest(args.operands.begin() + 1, args.operands.end());
  switch (args.command) {
    case LookCommand::kDump:
      return run_dump(context, path, file, args.sorted, args.prefix);
    case LookCommand::kCheck:
      return run_check(context, path, file, args.operands[1], args.json);
    case LookCommand::kStats:
      return run_stats(context, file, args.json);
    case LookCommand::kDot:
      return run_dot(context, path, file, args.prefix);
    case LookCommand::kUnknown:
      return run_unknown(file, args, rest, context.out, context.err, input_fd, context.encoding,
                         &context.doing);
    case LookCommand::kPipe:
      context.doing = "answering the lines of standard input";
      return run_pipe(file, args, context.out, context.err, input_fd, context.encoding);
    default:
      break;
  }
  // Only kLookup and kSuggest get this far, as run_look has already answered help, version and
  // usage errors.
  const bool suggest = args.command == LookCommand::kSuggest;
  if (rest.empty()) {
    context.doing = "reading the words of standard input";
    if (suggest) {
      return run_suggest_input(file, args, context.out, context.err, input_fd, context.encoding);
    }
    return run_lookup_input(context, file, input_fd);
  }
  if (suggest) return run_suggest(file, args, rest, context.out, context.err, context.encoding);
  return run_lookup(context, file, rest);
}

// The command line; `doing` tells what it was doing when memory ran out.
int run_look(const std::vector<std::string>& argv, Console& out, Console& err, int input_fd,
             std::string& doing) {
  const LookArguments args = parse_look_arguments(argv);
  switch (args.command) {
    case LookCommand::kHelp:
      out << look_help();
      return kLookOk;
    case LookCommand::kVersion:
      out << "trielook " TRIEMILL_VERSION "\n";
      return kLookOk;
    case LookCommand::kUsageError:
      return usage(err, args.error);
    default:
      break;
  }
  LookContext context{out, err, doing};
  // Declared outside the if because the context keeps a pointer into it, which must stay valid
  // until run_command returns.
  std::optional<WordEncoding> encoding;
  if (args.encoding) {
    std::string error;
    encoding = WordEncoding::open(*args.encoding, error);
    if (!encoding) {
      err << "trielook: " << error << " (iconv -l lists the names)\n";
      return kLookError;
    }
    context.encoding = &*encoding;
  }
  return run_command(context, args, input_fd);
}

}  // namespace

int run_trielook(const std::vector<std::string>& argv, Console& out, Console& err, int input_fd) {
  // Lives outside the try block so that the handler can still read the last step noted after the
  // stack has unwound.
  std::string doing = "starting";
  try {
    return run_look(argv, out, err, input_fd, doing);
  } catch (const std::bad_alloc&) {
    err << "trielook: out of memory while " << doing << '\n';
    return kLookError;
  }
}

}  // namespace triemill::look
