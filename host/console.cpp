// console.cpp - the console's reading, completion and running of statements.
#include <Python.h>
#include <frameobject.h>

#include "console.h"

#include <cstdio>
#include <cstring>

#include "kor/script/iscriptcommand.h"
#include "kor/platform/signals.h"
#include "run_control.h"
#include "script_engine.h"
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
    if (state == 0) gCandidates->current = consoleCompletions(text, gCandidates->commandNames, gCandidates->keywords);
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
    result = PyObject_CallMethod(readline, const_cast<char*>("set_completer"), const_cast<char*>("O"), function);
    if (!result) goto exit;
    Py_DECREF(result);
    result =
        PyObject_CallMethod(readline, const_cast<char*>("parse_and_bind"), const_cast<char*>("s"), "tab: complete");
    ok = result != NULL;
exit:
    if (!ok) PyErr_Clear();
    Py_XDECREF(result);
    Py_XDECREF(function);
    Py_XDECREF(readline);
    return ok;
}

// What the Python prompt keeps from one statement to the next that a run of
// the interpreter does not: sys.argv, which is [''] at the prompt where a
// run of source text gives ['-c'], and the SystemExit that ends the prompt.
// The statement's text reaches them through the module "_korconsole".
struct Session {
    PyObject* argv = NULL;      // the prompt's sys.argv; null once deleted
    PyObject* exit = NULL;      // the SystemExit a statement raised, if any
    PyObject* hook = NULL;      // the console's own sys.excepthook
    PyObject* userHook = NULL;  // the hook it stands in for while a statement runs
};

Session* gSession = nullptr;

// Ownership: sys.argv becomes another reference to the session's list.
void putArgvBack() {
    if (!gSession) return;
    if (gSession->argv
            ? PySys_SetObject(const_cast<char*>("argv"), gSession->argv) != 0
            : PySys_GetObject(const_cast<char*>("argv")) && PySys_SetObject(const_cast<char*>("argv"), NULL) != 0)
        PyErr_Clear();
}

// An error that ends a statement is printed by the interpreter's run
// through sys.excepthook, with the frame of the statement's own run text
// first. The console's hook stands in for the script's hook from the
// statement's start until its run has ended, and hands the error on
// without that frame: the traceback starts at the statement's "<stdin>",
// as at the Python prompt. Ownership: the session holds a new reference
// to the hook it stands in for.
void standInForHook() {
    if (!gSession || !gSession->hook) return;
    PyObject* current = PySys_GetObject(const_cast<char*>("excepthook"));
    if (current == gSession->hook) return;
    Py_XINCREF(current);
    Py_XDECREF(gSession->userHook);
    gSession->userHook = current;
    if (PySys_SetObject(const_cast<char*>("excepthook"), gSession->hook) != 0) PyErr_Clear();
}

// The script's own hook again, unless the statement set another.
void giveBackHook() {
    if (!gSession || !gSession->hook) return;
    if (PySys_GetObject(const_cast<char*>("excepthook")) == gSession->hook &&
        PySys_SetObject(const_cast<char*>("excepthook"), gSession->userHook) != 0)
        PyErr_Clear();
    Py_CLEAR(gSession->userHook);
}

// _korconsole.excepthook(type, value, traceback). Ownership: the
// traceback's next entry is borrowed; the result is new.
PyObject* promptExceptHook(PyObject*, PyObject* args) {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    if (!PyArg_ParseTuple(args, "OOO:excepthook", &type, &value, &traceback)) return NULL;
    if (PyTraceBack_Check(traceback)) {
        PyTracebackObject* first = reinterpret_cast<PyTracebackObject*>(traceback);
        const char* name = PyString_AsString(first->tb_frame->f_code->co_filename);
        if (!name) PyErr_Clear();
        if (name && std::strcmp(name, "<string>") == 0 && first->tb_next)
            traceback = reinterpret_cast<PyObject*>(first->tb_next);
    }
    PyObject* hook =
        gSession && gSession->userHook ? gSession->userHook : PySys_GetObject(const_cast<char*>("__excepthook__"));
    if (!hook) {
        PyErr_Display(type, value, traceback);
        Py_RETURN_NONE;
    }
    return PyObject_CallFunctionObjArgs(hook, type, value, traceback, NULL);
}

PyMethodDef gHookMethod = {"excepthook", promptExceptHook, METH_VARARGS, NULL};

// _korconsole.enter(): the statement sees the prompt's sys.argv.
PyObject* enterStatement(PyObject*, PyObject*) {
    putArgvBack();
    standInForHook();
    Py_RETURN_NONE;
}

// _korconsole.leave(): what the statement made of sys.argv is kept.
// Ownership: the session holds a new reference to the list.
PyObject* leaveStatement(PyObject*, PyObject*) {
    if (gSession) {
        PyObject* argv = PySys_GetObject(const_cast<char*>("argv"));
        Py_XINCREF(argv);
        Py_XDECREF(gSession->argv);
        gSession->argv = argv;
    }
    Py_RETURN_NONE;
}

// _korconsole.exited(exception): the statement ended the prompt.
// Ownership: the session holds a new reference to the exception.
PyObject* statementExited(PyObject*, PyObject* args) {
    PyObject* exception = NULL;
    if (!PyArg_ParseTuple(args, "O:exited", &exception)) return NULL;
    if (gSession) {
        Py_INCREF(exception);
        Py_XDECREF(gSession->exit);
        gSession->exit = exception;
    }
    Py_RETURN_NONE;
}

PyMethodDef gSessionMethods[] = {
    {"enter", enterStatement, METH_NOARGS, NULL},
    {"leave", leaveStatement, METH_NOARGS, NULL},
    {"exited", statementExited, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

// The module the statements' text calls, and sys.argv as the prompt
// starts with it. False when the runtime refused either.
bool startSession(Session& session) {
    gSession = &session;
    if (!Py_InitModule4("_korconsole", gSessionMethods, NULL, NULL, PYTHON_API_VERSION)) {
        PyErr_Clear();
        return false;
    }
    session.argv = Py_BuildValue("[s]", "");
    if (!session.argv) PyErr_Clear();
    session.hook = PyCFunction_NewEx(&gHookMethod, NULL, NULL);
    if (!session.hook) PyErr_Clear();
    putArgvBack();
    return session.argv != NULL && session.hook != NULL;
}

void endSession(Session& session) {
    giveBackHook();
    Py_CLEAR(session.argv);
    Py_CLEAR(session.exit);
    Py_CLEAR(session.hook);
    gSession = nullptr;
}

// The status the Python prompt ends with on `exception`, a SystemExit:
// its code when that is an integer, 0 for None; any other code is printed
// (as UTF-8) on standard error and gives 1. Ownership: `code` is a new reference.
int exitStatusOf(PyObject* exception) {
    PyObject* code = PyExceptionInstance_Check(exception) ? PyObject_GetAttrString(exception, "code") : NULL;
    if (!code) {
        PyErr_Clear();
        code = exception;
        Py_INCREF(code);
    }
    int status = 0;
    if (code == Py_None) {
        status = 0;
    } else if (PyInt_Check(code) || PyLong_Check(code)) {
        // A long beyond a C long gives -1, as at the prompt.
        status = static_cast<int>(PyInt_AsLong(code));
        if (PyErr_Occurred()) PyErr_Clear();
    } else {
        PyObject* text = PyUnicode_Check(code) ? PyUnicode_AsUTF8String(code) : PyObject_Str(code);
        if (text && PyString_Check(text)) {
            std::fwrite(PyString_AS_STRING(text), 1, static_cast<size_t>(PyString_GET_SIZE(text)), stderr);
            std::fputc('\n', stderr);
        } else {
            PyErr_Clear();
        }
        Py_XDECREF(text);
        status = 1;
    }
    Py_DECREF(code);
    return status;
}

enum class Compiled { kComplete, kIncomplete, kCancelled };

// Asks codeop, as the Python prompt does, whether `source` is a whole
// statement; a syntax error counts as whole (running it reports it).
// Ownership: the module, the source and the result are new references.
Compiled compileState(const std::string& source) {
    PyObject* codeop = PyImport_ImportModule("codeop");
    PyObject* result = NULL;
    Compiled state = Compiled::kComplete;
    if (codeop)
        result = PyObject_CallMethod(codeop, const_cast<char*>("compile_command"), const_cast<char*>("s#ss"),
                                     source.data(), static_cast<Py_ssize_t>(source.size()), "<stdin>", "single");
    if (!result) {
        if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) state = Compiled::kCancelled;
        PyErr_Clear();
    } else if (result == Py_None) {
        state = Compiled::kIncomplete;
    }
    Py_XDECREF(result);
    Py_XDECREF(codeop);
    return state;
}

// The run's text: the statement compiled in the prompt's mode, which prints
// the value of an expression, with the prompt's sys.argv, and a SystemExit
// kept for the console to end on (the interpreter would take it as the end
// of the run). The source goes in as a literal made by repr(), so every byte
// arrives as typed. The statement stays on line 1 of the run's text.
// Ownership: both are new.
std::string statementText(const std::string& source) {
    std::string text;
    PyObject* bytes = PyString_FromStringAndSize(source.data(), static_cast<Py_ssize_t>(source.size()));
    PyObject* literal = bytes ? PyObject_Repr(bytes) : NULL;
    if (literal)
        text = std::string("try: __import__('_korconsole').enter(); exec compile(") + PyString_AsString(literal) +
               " + '\\n', '<stdin>', 'single')\n" +
               "except SystemExit: __import__('_korconsole').exited(__import__('sys').exc_info()[1])\n"
               "finally: __import__('_korconsole').leave()\n";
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

std::vector<std::string> commandNamesOf(HostScripting& scripting) {
    std::vector<std::string> names;
    IScriptCommandSet& commands = scripting.model().commands();
    for (int32_t i = 0; i < commands.count(); ++i) {
        IScriptCommand* command = commands.item(i);
        if (command && command->name().text()) names.push_back(command->name().text());
    }
    return names;
}

}  // namespace

std::vector<std::string> consoleCompletions(const std::string& text, const std::vector<std::string>& commandNames,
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

int runConsole(HostScripting& scripting, HostRunControl& control) {
    const bool interactive = platformIsTerminal(0);
    // What a statement wrote to its standard error reaches korhost as the
    // engine's messages; the prompt shows it as written, without the
    // header of a failed run's report, and a message's own line end is its
    // last.
    HostScriptEngine& engine = scripting.model().engine();
    const HostScriptEngine::Listener shown = engine.listener();
    engine.setListener([shown](const std::string& message) {
        if (!shown) return;
        static const std::string kHeader = "Python interpreter error:\n";
        std::string text = message.compare(0, kHeader.size(), kHeader) == 0 ? message.substr(kHeader.size()) : message;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        shown(text);
    });
    struct ListenerBack {
        HostScriptEngine& engine;
        HostScriptEngine::Listener shown;
        ~ListenerBack() { engine.setListener(shown); }
    } listenerBack{engine, shown};
    Candidates candidates{commandNamesOf(scripting), scripting.keywords(), {}};
    gCandidates = &candidates;
    Session session;
    if (!startSession(session)) {
        endSession(session);
        gCandidates = nullptr;
        std::fputs("korhost: the console cannot start: the runtime refused its module\n", stderr);
        return 1;
    }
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
            if (state == Compiled::kCancelled) {
                std::fputs("\nKeyboardInterrupt\n", stderr);
                lines.clear();
                continue;
            }
            if (state == Compiled::kIncomplete) continue;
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
        giveBackHook();
        putArgvBack();
        std::fflush(stdout);
        if (control.timedOut()) {
            // korhost's end prints the line naming the limit.
            status = HostRunControl::kTimedOutExit;
            break;
        }
        if (session.exit) {
            status = exitStatusOf(session.exit);
            break;
        }
        control.forgetInterrupt();
        if (atEnd) break;
    }
    control.setPrompting(false);
    endSession(session);
    gCandidates = nullptr;
    return status;
}
