#include "driver/user_dictionary.h"

#include <fcntl.h>

#include "driver/key_question.h"
#include "trie/word_reader.h"

namespace triemill {

void integrate_user_dictionary(File user, const std::string& main_name,
                               const std::string& user_name, Console& out, int input_fd) {
  out << "User dictionary found.\n" << "Integrate it in the main dictionary (y/n)?\n";
  if (!ask_yes_no(out, input_fd)) return;

  File main_list(::open(main_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!main_list.is_open()) {
    out << "Cannot append to file '" << main_name << "'!\n";
    return;
  }
  WordReader reader(user);
  std::string piece;
  std::string text;
  while (reader.next_piece(piece) == WordReader::Result::kPiece) {
    for (char c : piece) {
      if (c == '\n') text.push_back('\r');
      text.push_back(c);
    }
  }
  write_all(main_list, text.data(), text.size());
  main_list.close();
  user.close();
  remove_file(user_name);
}

}  // namespace triemill
