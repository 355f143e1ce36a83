// Integration of the user word list BASE.USR into the main list BASE.DIC,
// offered before compiling.
#pragma once

#include <string>

#include "common/console.h"
#include "common/file_io.h"
#include "driver/key_question.h"

namespace triemill {

// Asks whether to integrate the open user list `user` of `base` into the
// main list BASE.DIC and, on y or Y, adds the user list's text (carriage
// returns dropped, ending at a byte 0x1A, line feeds written as CR LF)
// where the next compilation reads it: at the main list's end, or in place
// of its first byte 0x1A and what follows it, after a CR LF when the main
// text does not end its last line. A missing main list is created. Then
// BASE.USR is deleted. The user list must be a regular file (a device or
// a FIFO might never end); it is read and appended in pieces.
//
// All or nothing, also when the process is killed: the change is made
// under the rollback journal BASE.DI$ (see user_journal.h). When a write,
// the deletion or reading the user list fails, the main list is put back
// byte for byte (a main list created here is removed), the user list
// stays, and the reason is printed (on `out`, with the system's reason on
// `err`).
//
// kDone when the user list was integrated and deleted: a BASE.USR found
// after that is a new one. kDeclined and kFailed leave the user list where
// it was.
enum class Integration { kDone, kDeclined, kFailed };
Integration integrate_user_dictionary(File user, const std::string& base, Console& out,
                                      Console& err, const Answers& answers, FileSystem& fs);

}  // namespace triemill
