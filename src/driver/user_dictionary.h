// Integration of the user word list BASE.USR into the main list BASE.DIC,
// offered before compiling.
#pragma once

#include <string>

#include "common/console.h"
#include "common/file_io.h"

namespace triemill {

// Asks whether to integrate the open user list `user` into the main list
// `main_name`; on yes appends its text (carriage returns dropped, ending at
// a byte 0x1A, line feeds written as CR LF) and deletes `user_name`. The
// outcome shows only on disk: the driver stops while the user list exists.
void integrate_user_dictionary(File user, const std::string& main_name,
                               const std::string& user_name, Console& out, int input_fd);

}  // namespace triemill
