// The command lines of the hints: the command as typed, taken apart as
// the program reads it, with a fix applied, quoted for a shell.
#include "driver/command_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/arguments.h"

namespace triemill {
namespace {

std::string joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) text += "[" + a + "]";
  return text;
}

TEST(CommandHint, ArgumentsAreQuotedOnlyWhenAShellNeedsIt) {
  struct Case {
    const char* arg;
    const char* word;
  };
  const Case cases[] = {
      {"french", "french"},
      {"dicts/fr_FR-2.0", "dicts/fr_FR-2.0"},
      {"--encoding=ISO-8859-1", "--encoding=ISO-8859-1"},
      {"a@b%c+d:e,f", "a@b%c+d:e,f"},
      {"", "''"},
      {"my words", "'my words'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"*.DIC", "'*.DIC'"},
      {"a\\b", "'a\\b'"},
      {"~x", "'~x'"},
      {"tab\there", "'tab\there'"},
      {"fr\xc3\xa9", "'fr\xc3\xa9'"},
      {"--encoding=cp852//TRANSLIT", "--encoding=cp852//TRANSLIT"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_quote(c.arg), c.word) << c.arg;
}

// The command as typed comes back whole, in order, argv[0] as it is.
TEST(CommandHint, TheTypedCommandComesBackAsItIs) {
  const std::vector<std::vector<std::string>> lines = {
      {"triemill"},
      {"./build/triemill", "french", "-o", "2", "x", "y"},
      {"triemill", "--large", "--encoding=CP850", "french", "/o"},
      {"triemill", "--", "--odd", "-o"},
      {"triemill", "--large", "--", "plain"},
      {"/opt/tri mill/triemill", "a b", "-o"},
  };
  const char* const rendered[] = {
      "triemill",
      "./build/triemill french -o 2 x y",
      "triemill --large --encoding=CP850 french /o",
      "triemill -- --odd -o",
      "triemill --large -- plain",
      "'/opt/tri mill/triemill' 'a b' -o",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(render(command_line_of(lines[i])), rendered[i]) << joined(lines[i]);
  }
  EXPECT_EQ(render(command_line_of({})), "triemill");
}

TEST(CommandHint, EachFixGivesTheCommandMeant) {
  enum Fix { kLarge, kCompress, kLargeAndCompress, kMoveLate, kMoveToBase2 };
  struct Case {
    std::vector<std::string> argv;
    Fix fix;
    const char* command;
  };
  const Case cases[] = {
      // --large in front, once.
      {{"triemill", "french", "-o"}, kLarge, "triemill --large french -o"},
      {{"triemill", "--encoding=CP850", "--quiet", "french", "-o"},
       kLarge,
       "triemill --large --encoding=CP850 --quiet french -o"},
      {{"triemill", "--quiet", "--large", "french"}, kLarge, "triemill --quiet --large french"},
      // Compression: -o added, put before a level, put in place of what
      // gives no level; a switch that is on stays as typed.
      {{"triemill", "base"}, kCompress, "triemill base -o"},
      {{"triemill", "base", "1"}, kCompress, "triemill base -o 1"},
      {{"triemill", "base", "-1"}, kCompress, "triemill base -o -1"},
      {{"triemill", "base", "1", "-o"}, kCompress, "triemill base -o 1 -o"},
      {{"triemill", "base", "-O"}, kCompress, "triemill base -o"},
      {{"triemill", "base", "-O", "2"}, kCompress, "triemill base -o 2"},
      {{"triemill", "base", "/O"}, kCompress, "triemill base -o"},
      {{"triemill", "base", "0", "2"}, kCompress, "triemill base -o 2"},
      {{"triemill", "base", "x"}, kCompress, "triemill base -o"},
      {{"triemill", "base", "/o", "1"}, kCompress, "triemill base /o 1"},
      {{"triemill", "base", "5o"}, kCompress, "triemill base 5o"},
      {{"triemill"}, kCompress, "triemill"},
      {{"triemill", "base", "1"}, kLargeAndCompress, "triemill --large base -o 1"},
      // Options typed after BASE go after those in front, in their order;
      // what is no option of the program stays where it is.
      {{"triemill", "small", "--encoding=CP850", "-o"},
       kMoveLate,
       "triemill --encoding=CP850 small -o"},
      {{"triemill", "--quiet", "french", "-o", "--large", "--encoding=CP850"},
       kMoveLate,
       "triemill --quiet --large --encoding=CP850 french -o"},
      {{"triemill", "french", "--o", "--nope", "--", "--yes"},
       kMoveLate,
       "triemill --yes french --o --nope --"},
      {{"triemill", "french", "-o", "--encoding"}, kMoveLate, "triemill --encoding french -o"},
      {{"triemill", "--", "--large", "--large"}, kMoveLate, "triemill --large -- --large"},
      // A later argument made the base name.
      {{"triemill", "-o", "x", "french", "1"}, kMoveToBase2, "triemill french -o x 1"},
      // "--" is kept, and put before a base name that begins with "--".
      {{"triemill", "--", "--odd"}, kLargeAndCompress, "triemill --large -- --odd -o"},
      {{"triemill", "-o", "x", "--odd"}, kMoveToBase2, "triemill -- --odd -o x"},
      {{"triemill", "--", "plain", "1"}, kLargeAndCompress, "triemill --large -- plain -o 1"},
  };
  for (const Case& c : cases) {
    CommandLine command = command_line_of(c.argv);
    switch (c.fix) {
      case kLarge:
        add_option(command, "--large");
        break;
      case kCompress:
        switch_compression_on(command);
        break;
      case kLargeAndCompress:
        add_option(command, "--large");
        switch_compression_on(command);
        break;
      case kMoveLate:
        move_late_options(command);
        break;
      case kMoveToBase2:
        move_to_base(command, 2);
        break;
    }
    EXPECT_EQ(render(command), c.command) << joined(c.argv);
  }
}

// What the program reads from the suggested command: compression on and
// the level kept, whatever ARG2 and ARG3 were.
TEST(CommandHint, TheCompressedCommandKeepsTheLevel) {
  const std::vector<std::vector<std::string>> lines = {
      {"t", "b"},      {"t", "b", "1"},          {"t", "b", "-O", "2"}, {"t", "b", "0", "3"},
      {"t", "b", "x"}, {"t", "b", "65536", "2"}, {"t", "b", "-7"},      {"t", "b", "/o", "4"},
  };
  for (const std::vector<std::string>& argv : lines) {
    CommandLine command = command_line_of(argv);
    switch_compression_on(command);
    std::vector<std::string> fixed = {command.program};
    fixed.insert(fixed.end(), command.positional.begin(), command.positional.end());
    const Arguments before = parse_arguments(argv), after = parse_arguments(fixed);
    EXPECT_TRUE(after.optimize) << joined(argv);
    EXPECT_EQ(after.verbosity, before.verbosity) << joined(argv);
    EXPECT_EQ(after.base, before.base) << joined(argv);
  }
}

TEST(CommandHint, LateOptionsAreTheProgramsOptionsAfterTheBase) {
  EXPECT_EQ(late_options(command_line_of({"t", "b", "-o", "--large", "--encoding=X", "--x", "--"})),
            (std::vector<std::string>{"--large", "--encoding=X"}));
  EXPECT_TRUE(late_options(command_line_of({"t", "--large", "b", "-o"})).empty());
  // The base name itself is no late option, even after "--".
  EXPECT_TRUE(late_options(command_line_of({"t", "--", "--large", "-o"})).empty());
}

}  // namespace
}  // namespace triemill
