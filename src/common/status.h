// How a pass reports that the run must stop: the exact text to print and
// the process exit code. Passes never print errors or exit themselves; the
// driver prints the message and ends the process.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace triemill {

// Exit codes of the program.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,   // usage, files, user decisions, consistency failure
  kExitTooLarge = 2,  // more units than the trie file can address
  kExitFixup = 3,     // a link to a unit that was never written
};

// A stop of the run: the message is printed as it stands (it carries its
// own line feeds), then the process exits with `exit_code`.
struct Failure {
  int exit_code = kExitFailure;
  std::string message;
};

// The outcome of a pass: empty on success.
using Status = std::optional<Failure>;

// A failure with exit code 1.
inline Status fail(std::string message) { return Failure{kExitFailure, std::move(message)}; }

// The stop of a dictionary that needs more units or records than the
// limits allow (common/limits.h): exit code 2.
inline Status dictionary_too_large() {
  return Failure{kExitTooLarge, "\nERROR: dictionary is too large.\n"};
}

// The stop of a run that memory cannot hold: exit code 1.
inline Status not_enough_memory() { return fail("\nERROR: Not enough memory.\n"); }

// A trie whose links break the rules a pass relies on.
inline Status trie_damaged() { return fail("\nERROR: The trie structure is damaged.\n"); }

}  // namespace triemill
