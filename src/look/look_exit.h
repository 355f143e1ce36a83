// Exit codes of trielook, and the failure its steps report.
#pragma once

#include <string>
#include <utility>

#include "common/status.h"

namespace triemill::look {

enum LookExit : int {
  kLookOk = 0,       // every word found, or the file matches the list
  kLookMissing = 1,  // a word missing, or the file and the list differ
  kLookError = 2,    // usage error, unreadable, damaged or foreign file
};

// A step that cannot go on: a file or text that cannot be read, converted
// or used. `message` says what is wrong without the file's name, which the
// command puts in front ("trielook: FILE: message").
inline Status look_error(std::string message) { return Failure{kLookError, std::move(message)}; }

}  // namespace triemill::look
