// python_runners.cpp - the runs themselves: source text, an open file, a
// script file's bytes, each in __main__, and the printing of the error that
// ended one.
#include "script/python_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kor/kortranslate.h"
#include "kor/korutf8.h"
#include "kor/platform/fileio.h"
#include "script/python_interrupt.h"
#include "script/python_run.h"
#include "script/scriptinterpreter.h"

namespace {

// The bytes of a file, read in one pass, a chunk at a time, onto the end of
// `bytes`; false when it cannot be opened or read. The chunk is not part of
// the string: a string grown by a chunk fills it first, and most scripts
// are far shorter than one.
// `*error` is the system's errno value of the failure.
bool readFileBytes(const KorWString& path, std::string* bytes, int* error) {
    constexpr uint32_t kChunk = 64 * 1024;
    const int32_t fd = platformWOpen(path.wide(), kOpenReadOnly | kOpenBinary, 0);
    if (fd == -1) {
        *error = errno;
        return false;
    }
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    int32_t got = 0;
    while ((got = platformRead(fd, chunk.get(), kChunk)) > 0) bytes->append(chunk.get(), static_cast<size_t>(got));
    *error = errno;
    platformClose(fd);
    return got == 0;
}

bool startsWith(const std::string& bytes, const char* prefix) {
    return bytes.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The code of a text holding a NUL, through the runtime's compile(), which
// takes the whole text and refuses it with its own error; the C entry
// points would stop at the NUL and run what comes before it as the script.
// New reference, or null with a Python error set.
// Ownership: `source` is a new reference dropped here; builtins borrowed.
PyObject* compileWhole(const std::string& text, const char* fileName) {
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* compile = builtins ? PyDict_GetItemString(builtins, "compile") : NULL;
    if (!compile) {
        PyErr_SetString(PyExc_RuntimeError, "the runtime has no compile()");
        return NULL;
    }
    PyObject* source = PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (!source) return NULL;
    PyObject* code = PyObject_CallFunction(compile, const_cast<char*>("Oss"), source, fileName, "exec");
    Py_DECREF(source);
    if (code && !PyCode_Check(code)) {
        Py_DECREF(code);
        PyErr_SetString(PyExc_TypeError, "compile() gave no code object");
        return NULL;
    }
    return code;
}

// The fixed texts compiled so far: a handful, found by their address.
struct CompiledText {
    const char* text;
    PyObject* code;
};
constexpr int kMaxFixedTexts = 16;
CompiledText gCompiled[kMaxFixedTexts];
int gCompiledCount = 0;

// Ownership: the code object is borrowed from the table, or null with a
// Python error set.
PyObject* compiledText(const char* text) {
    for (int i = 0; i < gCompiledCount; ++i)
        if (gCompiled[i].text == text) return gCompiled[i].code;
    PyObject* code = Py_CompileStringFlags(text, "<string>", Py_file_input, NULL);
    if (!code || gCompiledCount == kMaxFixedTexts) {
        // Past the table's end the text still runs, compiled each time.
        Py_XDECREF(code);
        return NULL;
    }
    gCompiled[gCompiledCount++] = {text, code};
    return code;
}

// "__main__", interned once.
PyObject* gMainName = NULL;

}  // namespace

namespace korpy {

// Ownership: the module is borrowed from sys.modules.
PyObject* mainModule() {
    if (!gMainName) gMainName = PyString_InternFromString("__main__");
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* main = gMainName && modules ? PyDict_GetItem(modules, gMainName) : NULL;
    if (main && PyModule_Check(main)) return main;
    if (!gMainName) PyErr_Clear();
    return PyImport_AddModule("__main__");
}

// Ownership: __main__ and its dictionary are borrowed, the code object too;
// `result` is new.
int runFixedSource(const char* text) {
    const RecursionHeadroom headroom;
    PyObject* main = mainModule();
    PyObject* code = main ? compiledText(text) : NULL;
    if (!code) {
        if (PyErr_Occurred()) PyErr_Clear();
        return runSource(text);
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), dict, dict);
    if (!result) {
        printError();
        return -1;
    }
    Py_DECREF(result);
    if (Py_FlushLine()) PyErr_Clear();
    return 0;
}

void forgetFixedSources(bool release) {
    for (int i = 0; i < gCompiledCount; ++i)
        if (release) Py_CLEAR(gCompiled[i].code);
    gCompiledCount = 0;
    forgetErrorStreamClass(release);
    forgetExitOverride(release);
    forgetScriptScope(release);
    if (release) Py_XDECREF(gMainName);
    gMainName = NULL;
}

// How a script ended: 0 when it ran to its end, else -1 after printing the
// error, except for a SystemExit (see runScript). Takes the run's result.
int finishScript(PyObject* result) {
    if (result) {
        Py_DECREF(result);
        if (Py_FlushLine()) PyErr_Clear();
        return 0;
    }
    korpy::interruptWinsOverError();
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        korpy::printError();
        return -1;
    }
    return endOnExit();
}

int32_t reportUnreadableScript(const KorWString& path, int error) {
    if (path.isEmpty()) {
        reportScriptErrorOrPrint(translate("No script file was named: the run was given an empty path."));
        return -1;
    }
    const char* reason = std::strerror(error);
    KorWString why = KorWString::fromUtf8(reason ? reason : "");
    if (why.isEmpty() && reason) why = KorWString(reason);
    reportScriptErrorOrPrint(getTranslator()->translateN("Cannot read the script %1: %2", path, why));
    return -1;
}

// A script file's source, compiled under its own name in the scope python2.7
// gives a script file. The bytes go to the runtime as they are, so that a
// coding line decides what they mean, as when python2.7 runs the file (and
// in debug mode): a Latin-1 file keeps its letters, and a NUL fails the run
// as the runtime's compile() fails it. Only a UTF-16 file, which says so by
// its byte-order mark, is read as text first. An empty file (a byte-order
// mark alone included) runs nothing; one that is missing or cannot be read
// fails the run, saying which and why.
int32_t runTextFile(const KorWString& path, bool ownArgv, int32_t status) {
    if (path.isEmpty()) return reportUnreadableScript(path, ENOENT);
    // Bytecode is no text: it runs as in debug mode.
    if (isCompiledFile(nativePath(path.wide()))) return runDebugFile(path, ownArgv, status);
    std::string source;
    int error = 0;
    if (!readFileBytes(path, &source, &error)) return reportUnreadableScript(path, error);
    if (startsWith(source, "\xFF\xFE")) {
        // The text with its NULs, which runScript refuses as the runtime
        // refuses them in a UTF-8 file.
        const std::u16string units = ScriptInterpreter::readScriptUnits(path);
        source = korUtf8Of(units.data(), units.size(), KorUtfPolicy::kLenient);
    }
    if (source.empty() || source == "\xEF\xBB\xBF") return status;
    const std::string native = nativePath(path.wide());
    const korpy::ScriptScope scope = korpy::ScriptScope::forFile(path, ownArgv);
    korpy::ScriptCode script;
    return korpy::runScript(source, native.c_str());
}

// Ownership: __main__ and its dictionary are borrowed; `result` is new.
int runSource(const char* text) {
    PyObject* main = mainModule();
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* result = PyRun_StringFlags(text, Py_file_input, dict, dict, NULL);
    if (!result) {
        printError();
        return -1;
    }
    Py_DECREF(result);
    if (Py_FlushLine()) PyErr_Clear();
    return 0;
}

// Ownership: __main__ and its dictionary are borrowed; the result goes to
// finishScript.
int runSourceFile(FILE* file, const char* fileName) {
    PyObject* main = mainModule();
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    return finishScript(PyRun_FileExFlags(file, fileName, Py_file_input, dict, dict, 0, NULL));
}

// Ownership: __main__ and its dictionary are borrowed; `code` is new and
// dropped after the run; the result goes to finishScript.
int runScript(const std::string& text, const char* fileName) {
    PyObject* main = mainModule();
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* code = NULL;
    {
        // The compiler's symbol tables fail at the recursion limit with a
        // KeyError of their own; the script's first frame then says what
        // went wrong.
        const RecursionHeadroom headroom;
        code = text.find('\0') == std::string::npos ? Py_CompileStringFlags(text.c_str(), fileName, Py_file_input, NULL)
                                                    : compileWhole(text, fileName);
    }
    if (!code) return finishScript(NULL);
    PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), dict, dict);
    Py_DECREF(code);
    return finishScript(result);
}

// The runtime's own printing obeys a SystemExit by ending the process; this
// is that printing without the exit. Ownership: the fetched error and the
// hook's arguments and result are new references dropped at exit; the hook
// is borrowed.
void printError() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyObject *args = NULL, *result = NULL;
    PyObject* hook = NULL;
    // An error that the recursion limit raised is printed at that depth,
    // and the error stream's write() is Python code.
    const RecursionHeadroom headroom;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (!type) goto exit;
    if (!value) {
        value = Py_None;
        Py_INCREF(value);
    }
    PySys_SetObject(const_cast<char*>("last_type"), type);
    PySys_SetObject(const_cast<char*>("last_value"), value);
    PySys_SetObject(const_cast<char*>("last_traceback"), traceback);
    hook = PySys_GetObject(const_cast<char*>("excepthook"));
    if (!hook) {
        PySys_WriteStderr("sys.excepthook is missing\n");
        PyErr_Display(type, value, traceback);
        goto exit;
    }
    args = PyTuple_Pack(3, type, value, traceback ? traceback : Py_None);
    if (args) result = PyEval_CallObject(hook, args);
    if (!result) {
        // The hook failed (a SystemExit from it included): show both errors.
        PyObject *type2 = NULL, *value2 = NULL, *traceback2 = NULL;
        PyErr_Fetch(&type2, &value2, &traceback2);
        PyErr_NormalizeException(&type2, &value2, &traceback2);
        if (!type2) {
            type2 = Py_None;
            Py_INCREF(type2);
        }
        if (!value2) {
            value2 = Py_None;
            Py_INCREF(value2);
        }
        if (Py_FlushLine()) PyErr_Clear();
        PySys_WriteStderr("Error in sys.excepthook:\n");
        PyErr_Display(type2, value2, traceback2);
        PySys_WriteStderr("\nOriginal exception was:\n");
        PyErr_Display(type, value, traceback);
        Py_XDECREF(type2);
        Py_XDECREF(value2);
        Py_XDECREF(traceback2);
    }
exit:
    Py_XDECREF(result);
    Py_XDECREF(args);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// Ownership: `text` is a new reference dropped at exit; __main__ borrowed.
bool setMainString(const char* name, const std::string& value) {
    PyObject* text = NULL;
    bool ok = false;
    PyObject* main = mainModule();
    if (!main) goto exit;
    text = PyString_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (!text) goto exit;
    ok = PyDict_SetItemString(PyModule_GetDict(main), name, text) == 0;
exit:
    if (!ok) printError();
    Py_XDECREF(text);
    return ok;
}

}  // namespace korpy
