// Exit codes of trielook.
#pragma once

namespace triemill::look {

enum LookExit : int {
  kLookOk = 0,       // every word found, or the file matches the list
  kLookMissing = 1,  // a word missing, or the file and the list differ
  kLookError = 2,    // usage error, unreadable, damaged or foreign file
};

}  // namespace triemill::look
