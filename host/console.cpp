// console.cpp - the console's reading, completion and running of statements.
#include <Python.h>

#include "console.h"

#include <cstdio>
#include <cstring>

#include "kor/script/iscriptcommand.h"
#include "platform/signals.h"
#include "run_control.h"
#include "script_host.h"

namespace {

// What the completer offers; set while the console runs.
struct Candidates {
    std::vector<std::string> commandNames;
    std::vector<std::string> keywords;
    std::vector<std::string> current;
};

Candidates* gCandidates = nullptr;

// readline's completer: called with state 0, 1, ... until it returns None.
// Ownership: returns a new reference.
PyObject* complete(PyObject*, PyObject* args) {
    const char* text = nullptr;
    int state = 0;
    if (!PyArg_ParseTuple(args, "si:complete", &text, &state)) return NULL;
    if (!gCandidates) Py_RETURN_NONE;
    if (state == 0)
        gCandidates->current =
            consoleCompletions(text, gCandidates->commandNames, gCandidates->keywords);
    if (state < 0 || static_cast<size_t>(state) >= gCandidates->current.size()) Py_RETURN_NONE;
    return PyString_FromString(gCandidates->current[static_cast<size_t>(state)].c_str());
}

PyMethodDef gCompleteMethod = {"complete", complete, METH_VARARGS, NULL};

// Loads the runtime's readline module and makes Tab complete; false when
// the runtime has none. Ownership: every object here is a new reference
// dropped at exit.
bool setUpReadline() {
    PyObject* readline = PyImport_ImportModule("readline");
    PyObject* function = NULL;
    PyObject* result = NULL;
    bool ok = false;
    if (!readline) goto exit;
    function = PyCFunction_NewEx(&gCompleteMethod, NULL, NULL);
    if (!function) goto exit;
    result = PyObject_CallMethod(readline, const_cast<char*>("set_completer"),
                                 const_cast<char*>("O"), function);
    if (!result) goto exit;
    Py_DECREF(result);
    result = PyObject_CallMethod(readline, const_cast<char*>("parse_and_bind"),
                                 const_cast<char*>("s"), "tab: complete");
    ok = result != NULL;
exit:
    if (!ok) PyErr_Clear();
    Py_XDECREF(result);
    Py_XDECREF(function);
    Py_XDECREF(readline);
    return ok;
}

enum class Compiled { Complete, Incomplete, Cancelled };

// Asks codeop, as the Python prompt does, whether `source` is a whole
// statement; a syntax error counts as whole (running it reports it).
// Ownership: the module, the source and the result are new references.
Compiled compileState(const std::string& source) {
    PyObject* codeop = PyImport_ImportModule("codeop");
    PyObject* result = NULL;
    Compiled state = Compiled::Complete;
    if (codeop)
        result = PyObject_CallMethod(codeop, const_cast<char*>("compile_command"),
                                     const_cast<char*>("s#ss"), source.data(),
                                     static_cast<Py_ssize_t>(source.size()), "<stdin>", "single");
    if (!result) {
        if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) state = Compiled::Cancelled;
        PyErr_Clear();
    } else if (result == Py_None) {
        state = Compiled::Incomplete;
    }
    Py_XDECREF(result);
    Py_XDECREF(codeop);
    return state;
}

// The run's text: the statement compiled in the prompt's mode, which prints
// the value of an expression. The source goes in as a literal made by
// repr(), so every byte arrives as typed. Ownership: both are new.
std::string statementText(const std::string& source) {
    std::string text;
    PyObject* bytes = PyString_FromStringAndSize(source.data(), static_cast<Py_ssize_t>(source.size()));
    PyObject* literal = bytes ? PyObject_Repr(bytes) : NULL;
    if (literal)
        text = std::string("exec compile(") + PyString_AsString(literal) +
               " + '\\n', '<stdin>', 'single')\n";
    else
        PyErr_Clear();
    Py_XDECREF(literal);
    Py_XDECREF(bytes);
    return text;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string source;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) source += '\n';
        source += lines[i];
    }
    return source;
}

// Only blank lines and comments: nothing to run, as at the Python prompt.
bool nothingToRun(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const size_t first = line.find_first_not_of(" \t\r\f");
        if (first != std::string::npos && line[first] != '#') return false;
    }
    return true;
}

std::vector<std::string> commandNamesOf(KorScriptHost& scripting) {
    std::vector<std::string> names;
    IScriptCommandSet& commands = scripting.model().commands();
    for (int32_t i = 0; i < commands.count(); ++i) {
        IScriptCommand* command = commands.item(i);
        if (command && command->name().text()) names.push_back(command->name().text());
    }
    return names;
}

}  // namespace

std::vector<std::string> consoleCompletions(const std::string& text,
                                            const std::vector<std::string>& commandNames,
                                            const std::vector<std::string>& keywords) {
    static const std::string kPrefix = "kor.";
    std::vector<std::string> found;
    auto startsWith = [](const std::string& whole, const std::string& part) {
        return whole.compare(0, part.size(), part) == 0;
    };
    if (startsWith(text, kPrefix)) {
        for (const std::string& name : commandNames)
            if (startsWith(kPrefix + name, text)) found.push_back(kPrefix + name);
        return found;
    }
    for (const std::string& word : keywords)
        if (startsWith(word, text)) found.push_back(word);
    if (startsWith(kPrefix, text)) found.push_back(kPrefix);
    return found;
}

int runConsole(KorScriptHost& scripting, RunControl& control) {
    const bool interactive = platformIsTerminal(0);
    Candidates candidates{commandNamesOf(scripting), scripting.keywords(), {}};
    gCandidates = &candidates;
    // Only on a terminal: the module writes terminal controls when loaded.
    if (interactive) setUpReadline();

    std::vector<std::string> lines;
    int status = 0;
    for (;;) {
        const char* prompt = !interactive ? "" : lines.empty() ? ">>> " : "... ";
        control.setPrompting(true);
        std::fflush(stdout);
        // The runtime's line reader gives up the runtime's lock while it
        // waits, so that threads of earlier statements go on meanwhile.
        char* line = PyOS_Readline(stdin, stdout, const_cast<char*>(prompt));
        if (!line) {
            // Ctrl-C: the input so far is dropped.
            PyErr_Clear();
            std::fputs("\nKeyboardInterrupt\n", stderr);
            lines.clear();
            continue;
        }
        const bool atEnd = line[0] == '\0';
        std::string text(line);
        PyMem_Free(line);
        if (atEnd) {
            if (interactive) std::fputs("\n", stdout);
            if (lines.empty()) break;
        } else {
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (lines.empty() && text.find_first_not_of(" \t\r") == std::string::npos) continue;
            lines.push_back(text);
        }
        const std::string source = joinLines(lines);
        if (!atEnd) {
            const Compiled state = compileState(source);
            if (state == Compiled::Cancelled) {
                std::fputs("\nKeyboardInterrupt\n", stderr);
                lines.clear();
                continue;
            }
            if (state == Compiled::Incomplete) continue;
        }
        if (nothingToRun(lines)) {
            lines.clear();
            if (atEnd) break;
            continue;
        }
        lines.clear();
        control.setPrompting(false);
        const std::string statement = statementText(source);
        control.beginRun();
        if (!statement.empty()) scripting.runString(statement);
        control.endRun();
        std::fflush(stdout);
        if (control.timedOut()) {
            // korhost's end prints the line naming the limit.
            status = RunControl::kTimedOutExit;
            break;
        }
        control.forgetInterrupt();
        if (atEnd) break;
    }
    control.setPrompting(false);
    gCandidates = nullptr;
    return status;
}
