// console.h - korhost's interactive console.
//
// Reads Python from standard input the way the Python prompt does: ">>> "
// and "... " prompts (on a terminal only), a block ends at an empty line,
// the value of an expression statement is printed, an error is reported and
// the console goes on. Each complete statement is one run of the
// interpreter, so Ctrl-C and the time limit act on it as on any run. On a
// terminal the runtime's readline module, when it is there, gives line
// editing, history and tab completion of kor. command names and Python
// keywords. Ctrl-C at the prompt drops the input; end of input (Ctrl-D)
// leaves the console, and so does a statement's SystemExit (sys.exit()),
// with the status the Python prompt ends with. sys.argv is [''], as at the
// Python prompt.
#pragma once

#include <string>
#include <vector>

class HostScripting;
class HostRunControl;

/// The completions of `text`: "kor." + each command name after "kor.", the
/// keywords and "kor." itself otherwise, in that order; all of them start
/// with `text`.
std::vector<std::string> consoleCompletions(const std::string& text, const std::vector<std::string>& commandNames,
                                            const std::vector<std::string>& keywords);

/// Runs the console until the end of input or a SystemExit. Returns
/// korhost's exit status: 0, the SystemExit's status, or the time limit's
/// status when a statement outlived it.
int runConsole(HostScripting& scripting, HostRunControl& control);
