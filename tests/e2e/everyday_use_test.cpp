// Everyday use of the compiler: --yes and --quiet for scripts, the
// questions on the controlling terminal when standard output is
// redirected, typed-ahead answers kept from the shell, and the messages on
// standard error that say why a file failed and what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

// Copies the sample list to d.DIC in `dir`.
void sample_list(const TempDir& dir) {
  write_file(dir.file("d.DIC"), read_file(std::string(TRIEMILL_SAMPLE) + "/english.DIC"));
}

// `out` without its progress lines: on every line, what stands before its
// last carriage return.
std::string without_progress(const std::string& out) {
  // Cutting at the last carriage return also strips the one in a CR LF ending, leaving a bare line
  // feed, so this suits output caught through a pipe, not a terminal's.
  std::string kept;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // `end` is moved one past the line feed so that the line keeps it. A last line without one
    // runs to the end of `out`. Either way `start` moves on by at least one character, so the loop
    // ends.
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(start, end - start);
    const std::size_t cr = line.rfind('\r');
    // A line "10%\r20%\rDone.\n" gives "Done.\n", and "20%\r\n" gives just "\n". A line without a
    // carriage return is kept whole.
    kept += cr == std::string::npos ? line : line.substr(cr + 1);
    start = end;
  }
  return kept;
}

TEST(ScriptOptions, YesAnswersBothQuestionsAsPressingYWould) {
  // A user list and an old trie file: two questions. `printf y |` would
  // answer only the first; --yes answers both, reading nothing.
  auto prepare = [](const TempDir& dir) {
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    write_file(dir.file("d.USR"), "dog\n");
    write_file(dir.file("d.TRI"), "old trie");
  };
  // Two directories with the same contents, because a run changes its files: the second would
  // otherwise find the user list gone and a new trie file.
  TempDir typed, assumed;
  prepare(typed);
  prepare(assumed);
  const RunResult by_keys =
      run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = typed.path(), .input = "yy"});
  // The input is two refusals on purpose. If the option let a key through to a question, that
  // question would be declined, and the exit code, output or files would no longer match those of
  // `by_keys`.
  const RunResult by_option =
      run_program(TRIEMILL_BINARY, {"--yes", "d", "-o"}, {.cwd = assumed.path(), .input = "nn"});
  EXPECT_EQ(by_keys.exit_code, 0) << by_keys.out;
  EXPECT_EQ(by_option.exit_code, 0) << by_option.out;
  EXPECT_EQ(by_option.out, by_keys.out);
  // The first line feed ends the question's line, the second is the one written after a key. --yes
  // has to write both, or the output would differ from the run with keys.
  EXPECT_NE(by_option.out.find("Integrate it in the main dictionary (y/n)?\n\n"),
            std::string::npos);
  EXPECT_NE(by_option.out.find("File 'd.TRI' exists. Overwrite (y/n)?\n\n"), std::string::npos);
  EXPECT_EQ(by_option.err, "");
  EXPECT_EQ(read_file(assumed.file("d.DIC")), read_file(typed.file("d.DIC")));
  EXPECT_EQ(read_file(assumed.file("d.TRI")), read_file(typed.file("d.TRI")));
  EXPECT_FALSE(file_exists(assumed.file("d.USR")));

  // On a terminal nothing is read either: no key is typed, and it ends.
  TempDir terminal;
  prepare(terminal);
  // The empty last argument means that no key is sent. Both questions must still be shown, which
  // is what the count of 2 below checks.
  const TerminalRun t = run_on_terminal(TRIEMILL_BINARY, {"--yes", "d", "-o"}, terminal.path(), "");
  EXPECT_EQ(t.result.exit_code, 0) << t.result.out;
  EXPECT_EQ(t.questions, 2);
  EXPECT_TRUE(t.terminal_restored);
  // The terminal turns each line feed into CR LF, hence "\r\n" here where the piped runs have
  // "\n".
  EXPECT_TRUE(t.result.out.ends_with("Done.\r\n")) << t.result.out;
}

TEST(ScriptOptions, QuietDropsTheProgressLinesAndNothingElse) {
  const std::vector<std::vector<std::string>> cases = {{"d"}, {"d", "-o"}, {"d", "-o", "2"}};
  for (const std::vector<std::string>& args : cases) {
    // The argument count is enough to tell the cases apart in a failure report: they have one, two
    // and three arguments.
    SCOPED_TRACE(args.size());
    TempDir loud, quiet;
    sample_list(loud);
    sample_list(quiet);
    std::vector<std::string> quiet_args = args;
    quiet_args.insert(quiet_args.begin(), "--quiet");
    const RunResult a = run_program(TRIEMILL_BINARY, args, {.cwd = loud.path()});
    const RunResult b = run_program(TRIEMILL_BINARY, quiet_args, {.cwd = quiet.path()});
    EXPECT_EQ(a.exit_code, 0);
    EXPECT_EQ(b.exit_code, 0);
    // Guards the comparison below. If the loud run wrote no carriage return, `without_progress`
    // would have nothing to remove and the test would pass without showing anything about --quiet.
    ASSERT_NE(a.out.find('\r'), std::string::npos);
    EXPECT_EQ(b.out.find('\r'), std::string::npos);
    EXPECT_EQ(b.out, without_progress(a.out));
    EXPECT_EQ(read_file(quiet.file("d.TRI")), read_file(loud.file("d.TRI")));
  }
}

TEST(HelpfulMessages, ASwitchThatDoesNotSwitchCompressionOnIsNamed) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  // The reference run. It also leaves a d.TRI behind, which is why the loop starts by deleting
  // that file.
  const RunResult plain = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path()});
  for (const char* arg : {"-O", "/O", "o", "--o", "-0"}) {
    // An existing d.TRI would bring up the overwrite question, and the output could then not equal
    // that of the plain run, which started without one.
    unlink(dir.file("d.TRI").c_str());
    const RunResult r = run_program(TRIEMILL_BINARY, {"d", arg}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << arg;
    EXPECT_EQ(r.out, plain.out) << arg;  // the run as without the argument
    EXPECT_EQ(r.err, std::string("triemill: warning: '") + arg +
                         "' does not switch compression on: compression needs a lower-case o as "
                         "the argument's second character (-o)\n");
  }
  // None of these may draw the warning: "-o" and "xo" have the lower-case o in second place, and
  // "1" is accepted although it has not. d.TRI is left over from the loop above, so --yes is
  // needed to answer the overwrite question.
  for (const char* arg : {"-o", "xo", "1"}) {
    EXPECT_EQ(run_program(TRIEMILL_BINARY, {"--yes", "d", arg}, {.cwd = dir.path()}).err, "")
        << arg;
  }
}

TEST(HelpfulMessages, AFailingFileCallGivesTheFileAndTheSystemsReason) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes in through the directory.
    void (*prepare)(const TempDir&);
    std::vector<std::string> args;
    // `cwd` stays unset in the table, since the directory exists only once the loop runs; the loop
    // fills it in on a copy.
    RunOptions options;
    int exit_code;
    std::string message;  // on standard output, as before
    // On standard error: the system's reason, and (standard output being
    // no terminal) each ERROR line of the message repeated.
    std::string reason;
  };
  const Case cases[] = {
      {"no main list",
       [](const TempDir&) {},
       {"d"},
       {},
       1,
       "ERROR: Cannot open file 'd.DIC'.\n",
       "triemill: ERROR: Cannot open file 'd.DIC'.\ntriemill: d.DIC: No such file or directory\n"},
      {"main list a directory",
       [](const TempDir& d) { mkdir(d.file("d.DIC").c_str(), 0777); },
       {"d"},
       {},
       1,
       "ERROR: Cannot open file 'd.DIC'.\n",
       "triemill: ERROR: Cannot open file 'd.DIC'.\ntriemill: d.DIC: Is a directory\n"},
      // Reading a process's own memory at offset 0 fails: nothing is mapped there.
      {"main list unreadable",
       [](const TempDir& d) { EXPECT_EQ(symlink("/proc/self/mem", d.file("d.DIC").c_str()), 0); },
       {"d"},
       {},
       1,
       "\nERROR: Cannot read d.DIC.\n",
       "triemill: ERROR: Cannot read d.DIC.\ntriemill: d.DIC: Input/output error\n"},
      {"trie file a directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "bat\n");
         // The case passes --yes so that an overwrite question about the existing name cannot stop
         // the run before it tries to create the file, which is the failure wanted here.
         mkdir(d.file("d.TRI").c_str(), 0777);
       },
       {"--yes", "d"},
       {},
       1,
       "ERROR: Cannot create d.TRI.\n",
       "triemill: ERROR: Cannot create d.TRI.\ntriemill: d.TRI: Is a directory\n"},
      {"unit file a link",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "bat\n");
         // Nothing named "elsewhere" is made, so the link dangles. The expected reason is the
         // compiler's own wording, not a system error text as in the directory case that follows.
         EXPECT_EQ(symlink("elsewhere", d.file("d.TR$").c_str()), 0);
       },
       {"d"},
       {},
       1,
       "ERROR: Cannot create d.TR$.\n",
       "triemill: ERROR: Cannot create d.TR$.\ntriemill: d.TR$: not a regular file of one name\n"},
      {"unit file a directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "bat\n");
         mkdir(d.file("d.TR$").c_str(), 0777);
       },
       {"d"},
       {},
       1,
       "ERROR: Cannot create d.TR$.\n",
       "triemill: ERROR: Cannot create d.TR$.\ntriemill: d.TR$: Is a directory\n"},
      {"main list a directory, user list accepted",
       [](const TempDir& d) {
         // The same reason is expected twice on standard error, once for the failed append and
         // once for the failed open. The "Cannot append" line is not repeated there, as it is no
         // ERROR line.
         mkdir(d.file("d.DIC").c_str(), 0777);
         write_file(d.file("d.USR"), "cat\n");
       },
       {"--yes", "d"},
       {},
       1,
       "Cannot append to file 'd.DIC'!\nERROR: Cannot open file 'd.DIC'.\n",
       "triemill: d.DIC: Is a directory\ntriemill: ERROR: Cannot open file 'd.DIC'.\n"
       "triemill: d.DIC: Is a directory\n"},
      {"user list a directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "bat\n");
         mkdir(d.file("d.USR").c_str(), 0777);
       },
       // Refused before anything is read: not a regular file.
       {"--yes", "d"},
       {},
       1,
       "Cannot read file 'd.USR'! It is not a regular file.\nERROR: Cannot open file 'd.USR'.\n",
       "triemill: ERROR: Cannot open file 'd.USR'.\n"
       "triemill: the user list d.USR is not a regular file and was not integrated into d.DIC: "
       "replace it by a regular file, or move it away to compile without it\n"},
      {"trie file past the file-size limit",
       [](const TempDir& d) { write_file(d.file("d.DIC"), "bat\ncat\ndog\n"); },
       // The unit file cannot be saved under the limit either.
       {"d"},
       {.file_size_limit = 16},
       1,
       "\nERROR: Cannot write d.TRI.\nERROR: Cannot write d.TR$.\n",
       "triemill: ERROR: Cannot write d.TRI.\ntriemill: ERROR: Cannot write d.TR$.\n"
       "triemill: d.TRI: File too large\ntriemill: d.TR$: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that files left by one case cannot raise questions or
    // errors in the next.
    TempDir dir;
    c.prepare(dir);
    RunOptions options = c.options;
    options.cwd = dir.path();
    const RunResult r = run_program(TRIEMILL_BINARY, c.args, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    // Only the end is compared, because other output may come before the error. A message that
    // starts with a line feed also checks that ERROR begins a line of its own.
    EXPECT_TRUE(r.out.ends_with(c.message)) << r.out;
    // Compared whole, unlike standard output: an extra, missing or reordered line fails the case.
    EXPECT_EQ(r.err, c.reason);
  }
}

TEST(HelpfulMessages, ADeclinedUserListSaysWhatToDo) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\n");
  write_file(dir.file("d.USR"), "cat\n");
  // One key is enough: there is no d.TRI, so only the user list brings up a question. Declining it
  // ends the run with exit code 1; the list is not silently left out.
  const RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "n"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.ends_with("\n\nERROR: Cannot open file 'd.USR'.\n")) << r.out;
  EXPECT_EQ(r.err,
            "triemill: ERROR: Cannot open file 'd.USR'.\n"
            "triemill: the user list d.USR was not integrated into d.DIC: answer y (or give "
            "--yes) to integrate it, or move d.USR away to compile without it\n");
}

// ---------------------------------------------------------------------------
// Terminals.

TEST(QuestionTerminal, TheQuestionIsShownOnTheTerminalWhenOutputIsRedirected) {
  struct Case {
    const char* name;
    bool user_list;
    // Stands for `2>&1`: standard error joins standard output in the log instead of staying on the
    // terminal.
    bool errors_to_file;
  };
  const Case cases[] = {
      {"> log", false, false}, {"> log 2>&1", false, true}, {"> log, two questions", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir on_terminal, piped;
    for (const TempDir* d : {&on_terminal, &piped}) {
      write_file(d->file("d.DIC"), "bat\n");
      write_file(d->file("d.TRI"), "old trie");
      if (c.user_list) write_file(d->file("d.USR"), "cat\n");
    }
    TerminalOptions options;
    // One answer for each question expected: the user list's first, then the overwrite question.
    options.answers =
        c.user_list ? std::vector<std::string>{"y", "y"} : std::vector<std::string>{"y"};
    options.output_file = on_terminal.file("log");
    options.errors_to_file = c.errors_to_file;
    const TerminalRun t = run_on_terminal(TRIEMILL_BINARY, {"d"}, on_terminal.path(), options);
    EXPECT_EQ(t.result.exit_code, 0);
    EXPECT_TRUE(t.terminal_restored);
    // The terminal shows the questions, each with the line feed after its
    // key, and nothing else; the log holds what a pipe gets.
    const std::string overwrite = "File 'd.TRI' exists. Overwrite (y/n)?\r\n\r\n";
    // Where standard error stays on the terminal, this equality also shows that nothing was
    // written to it.
    EXPECT_EQ(t.result.out,
              c.user_list
                  ? "User dictionary found.\r\nIntegrate it in the main dictionary (y/n)?\r\n\r\n" +
                        overwrite
                  : overwrite);
    const RunResult p = run_program(TRIEMILL_BINARY, {"d"},
                                    {.cwd = piped.path(), .input = c.user_list ? "yy" : "y"});
    // A piped run has the questions in its standard output, so the log must hold them too:
    // redirecting adds a copy on the terminal and takes nothing from the log. With `2>&1` it also
    // shows that standard error was empty.
    EXPECT_EQ(read_file(on_terminal.file("log")), p.out);
    EXPECT_EQ(read_file(on_terminal.file("d.TRI")), read_file(piped.file("d.TRI")));
  }
}

// The ERROR lines are repeated on standard error only when standard
// output is not a terminal: on a terminal they would show twice.
TEST(ErrorsOnStandardError, RepeatedOnlyWhenOutputIsNoTerminal) {
  const std::string message = "ERROR: Cannot open file 'd.DIC'.";
  TempDir dir;
  // The directory is empty, so opening d.DIC fails. Standard output and standard error both arrive
  // in the one terminal capture, so a repeated line would be seen there.
  const TerminalRun on_screen = run_on_terminal(TRIEMILL_BINARY, {"d"}, dir.path(), "");
  EXPECT_EQ(on_screen.result.exit_code, 1);
  const std::string& screen = on_screen.result.out;
  EXPECT_NE(screen.find(message + "\r\n"), std::string::npos) << screen;
  // First and last match at the same place means exactly one occurrence. The check for npos above
  // is needed as well, since both searches would also agree if the message were missing.
  EXPECT_EQ(screen.find(message), screen.rfind(message)) << screen;
  EXPECT_EQ(screen.find("triemill: ERROR"), std::string::npos) << screen;

  TerminalOptions into_log;
  into_log.output_file = dir.file("log");
  const TerminalRun logged = run_on_terminal(TRIEMILL_BINARY, {"d"}, dir.path(), into_log);
  EXPECT_EQ(logged.result.exit_code, 1);
  EXPECT_TRUE(read_file(dir.file("log")).ends_with("\n" + message + "\n"));
  // With standard output in the log, the terminal gets standard error alone. Line ends are CR LF
  // here but a bare line feed in the log, which no terminal has converted.
  EXPECT_EQ(logged.result.out,
            "triemill: " + message + "\r\ntriemill: d.DIC: No such file or directory\r\n");
}

TEST(QuestionTerminal, WhatIsTypedAfterTheKeyDoesNotReachTheShell) {
  struct Case {
    const char* name;
    std::string typed;
    // Pause between keystrokes. With 0 the whole string is sent at once; with 60 the later keys
    // can arrive after the first has already been read.
    int gap_ms;
    const char* outcome;
  };
  const Case cases[] = {
      {"yes and Enter at once", "yes\r", 0, "Done.\r\n"},
      {"yes and Enter typed by hand", "yes\r", 60, "Done.\r\n"},
      {"no and Enter", "no\r", 0, "Aborting.\r\n"},
      {"y alone", "y", 0, "Done.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\n");
    // The old trie file brings up the overwrite question, the only one here as there is no user
    // list.
    write_file(dir.file("d.TRI"), "old trie");
    // After the compiler, the next reader of the terminal shows what it
    // finds waiting there, between < and >.
    const std::string script =
        "\"$0\" \"$@\"; stty -icanon min 0 time 3; printf '<'; dd bs=64 count=1 2>/dev/null; "
        "printf '>'";
    TerminalOptions options;
    options.answers = {c.typed};
    options.keystroke_gap_ms = c.gap_ms;
    // sh -c takes the arguments after the script as $0 and $@, so "$0" "$@" runs the compiler with
    // d. The stty settings let dd return whatever is waiting without needing Enter, or give up
    // after 0.3 seconds, so an empty terminal does not hang the test.
    const TerminalRun t =
        run_on_terminal("/bin/sh", {"-c", script, TRIEMILL_BINARY, "d"}, dir.path(), options);
    // The exit code is not checked, because the shell reports that of its last command, printf,
    // and not the compiler's.
    EXPECT_EQ(t.questions, 1);
    // "<>" straight after the outcome means nothing was left to read. Had the rest of "yes" stayed
    // behind, the end would be "<es" and more.
    EXPECT_TRUE(t.result.out.ends_with(std::string(c.outcome) + "<>")) << t.result.out;
  }
}

}  // namespace
}  // namespace triemill::testing
