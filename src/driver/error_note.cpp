/*
 * Writes explanatory lines to the error console, with both reason functions going through note()
 * so that earlier output is flushed before their text appears.
 */
#include "driver/error_note.h"

#include "common/file_io.h"

namespace triemill {

void note(Console& out, Console& err, std::string_view text) {
  out.flush();
  err << text;
  err.flush();
}

void file_reason(Console& out, Console& err, const std::string& name, int error) {
  if (error == 0) return;
  note(out, err, "triemill: " + name + ": " + error_text(error) + "\n");
}

void refused_link_reason(Console& out, Console& err, const RefusedLink& refused) {
  note(out, err, "triemill: " + refused_link_text(refused) + "\n");
}

}  // namespace triemill
