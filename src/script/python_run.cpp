// python_run.cpp - running scripts: the stream redirections around a run,
// the runs themselves, and the report of the error file to the host.
#include "script/python_support.h"

#include <marshal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "kor/korfdstreambuf.h"
#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/korutf8.h"
#include "kor/services/idatastore.h"
#include "kor/services/iscriptengine.h"
#include "kor/services/iscripttransaction.h"
#include "platform/capabilities.h"
#include "platform/fileio.h"
#include "script/python_interrupt.h"
#include "script/python_lifecycle.h"
#include "script/python_progress.h"
#include "script/python_reload.h"
#include "script/scriptinterpreterpython.h"

namespace {

// The texts that surround a run. The console classes of a file run replace
// those of the start-up script: their write() passes the text on as unicode,
// decoding a byte string as UTF-8 (what a script's print "caf\xc3\xa9" writes
// under a UTF-8 coding line) with what is not UTF-8 replaced, since
// unicode(s) alone would take it as ASCII and fail.
std::string consoleClasses() {
    return std::string("import sys\nfrom korapp.appdata import *\n") + korpy::kConsoleStream +
               "def korConsoleText(s):\n\treturn s if isinstance(s, unicode) else unicode(s, 'utf-8', 'replace')\n"
               "class OutputOverride(korConsoleStream):\n\tname = '<stdout>'\n\tdef __init__(self):\n"
               "\t\tself.ds = StringAppState(\"Python/Output String\")\n\tdef write(self, s):\n"
               "\t\tself.ds.setValue(korConsoleText(s))\nclass ErrorOverride(korConsoleStream):\n"
               "\tname = '<stderr>'\n\tdef __init__(self):\n"
               "\t\tself.ds = StringAppState(\"Python/Error String\")\n\tdef write(self, s):\n"
               "\t\tself.ds.setValue(korConsoleText(s))\nsys.stdout = OutputOverride()\n"
               "sys.stderr = ErrorOverride()\n";
}
constexpr const char* kConsoleInstall = "sys.stdout = OutputOverride()\nsys.stderr = ErrorOverride()\n";
constexpr const char* kFileRedirectForFile =
    "import sys\nfsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kFileRedirectForString =
    "fsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kConsoleRestore = "sys.stderr = sys.__stderr__\nsys.stdout = sys.__stdout__\n";
constexpr const char* kFileRestore = "sys.stderr = sys.__stderr__\nfsock_err.close()\n";

// The error file stays this process's: a child a script starts (subprocess
// with redirected streams inherits every inheritable handle on Windows)
// must not hold it open, or the end of the run could not remove it. A file
// object that is not the runtime's own keeps what it has.
// Ownership: __main__ and the file object are borrowed.
void keepErrorFileFromChildren() {
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* file = main ? PyDict_GetItemString(PyModule_GetDict(main), "fsock_err") : NULL;
    if (!main) PyErr_Clear();
    if (!file || !PyFile_Check(file)) return;
    FILE* stream = PyFile_AsFile(file);
    if (stream) platformKeepFromChildren(fileno(stream));
}

// Runs nest when a script calls a host command that runs another script,
// and every level holds C frames of the runtime, the host and this
// interpreter: about 1.6 KB in a release build here, so 2000 levels take
// some 3.2 MB of an 8 MB main-thread stack (ASan's larger frames fit too).
// The bound lies above the runtime's default recursion limit (1000), which
// ends a script running itself first; this bound ends it when a script has
// raised that limit, before the stack does. A host that runs scripts on a
// thread with a smaller stack needs a smaller bound.
constexpr int kMaxRunNesting = 2000;
int gRunNesting = 0;

// One level of nesting for the life of a run, when the bound allows it.
class RunNesting {
public:
    RunNesting() : entered_(gRunNesting < kMaxRunNesting) {
        if (entered_) ++gRunNesting;
    }
    ~RunNesting() {
        if (entered_) --gRunNesting;
    }
    RunNesting(const RunNesting&) = delete;
    RunNesting& operator=(const RunNesting&) = delete;
    bool entered() const { return entered_; }

private:
    bool entered_;
};

// A run refused for its depth touches no stream and no file: it tells the
// host why and fails.
int32_t refuseNestedRun() {
    korpy::reportScriptError(KorWString(
        ("script runs nested more than " + std::to_string(kMaxRunNesting) + " deep").c_str()));
    return -1;
}

// Where Python's standard error goes during one run without console.
struct ErrorFile {
    KorWString path;   // as the rest of the system names files
    KorWString named;  // as Python is handed it (a drive's root keeps its '\')
};

ErrorFile errorFile() {
    ErrorFile file;
    file.path = directoryFor("macros");
    joinPath(file.path, "python_script_errors.log");
    file.named = rootFix(file.path);
    return file;
}

// Without a data store every setting reads as its default.
int32_t intState(const char* key, int32_t defaultValue = 0) {
    SPtr<IDataStore> store;
    store.acquire();
    return store ? store->getInt(KorCString(KorCString::Borrow, key), defaultValue) : defaultValue;
}

bool consoleShown() { return intState("Scripting/ShowScriptingConsole") == 1; }

// What a run that no other run encloses does around itself: the user's
// modules edited since they were imported go first, so that the run
// imports them anew; and with "Scripting/RollBackFailedRuns" the host's
// transaction brackets it: commit after success, rollback after a failure,
// also one that ends the run by a host exception (the destructor). The
// progress tasks the run left open end with it.
class TopLevelRun {
public:
    TopLevelRun()
        : top_(gRunNesting == 0),
          watching_(top_ && intState("Scripting/ReloadChangedModules", 1) != 0) {
        if (watching_) korpy::dropChangedModules();
        if (top_ && intState("Scripting/RollBackFailedRuns") == 1) beginTransaction();
    }
    ~TopLevelRun() {
        if (top_) korpy::endOpenProgress();
        endTransaction(false);
        if (watching_) korpy::noteImportedModules();
    }
    TopLevelRun(const TopLevelRun&) = delete;
    TopLevelRun& operator=(const TopLevelRun&) = delete;

    /// Ends the tasks the run left open and the transaction, by the run's
    /// status; returns the status.
    int32_t finish(int32_t status) {
        if (top_) korpy::endOpenProgress();
        endTransaction(status >= 0);
        return status;
    }

private:
    void beginTransaction() {
        transaction_.acquire();
        if (!transaction_) return;
        bool begun = false;
        try {
            begun = transaction_->begin();
        } catch (...) {
            // A host that cannot begin keeps no transaction for this run.
        }
        if (!begun) transaction_.reset();
    }

    void endTransaction(bool succeeded) {
        if (!transaction_) return;
        try {
            if (succeeded)
                transaction_->commit();
            else
                transaction_->rollback();
        } catch (...) {
            // Nothing of the host's failure reaches the run's caller.
        }
        transaction_.reset();
    }

    bool top_;
    bool watching_;
    SPtr<IScriptTransaction> transaction_;
};

// Python writes its tracebacks as UTF-8 here, but a script may write any
// bytes to sys.stderr: those that are not UTF-8 are widened one by one. A
// NUL, which would end the message there, shows as U+FFFD. `bytes` holds
// `size` bytes and a terminating NUL.
KorWString errorText(const char* bytes, size_t size) {
    if (!std::memchr(bytes, 0, size)) {
        // The usual report: decoded straight into the message's own block.
        KorWString text = KorWString::fromUtf8(bytes);
        if (!text.isEmpty() || size == 0) return text;
        return KorWString(bytes);
    }
    bool utf8 = false;
    std::u16string units = korUtf16Of(bytes, size, KorUtfPolicy::kStrict, &utf8);
    if (!utf8)
        for (size_t i = 0; i < size; ++i) units.push_back(static_cast<unsigned char>(bytes[i]));
    std::replace(units.begin(), units.end(), u'\0', u'\uFFFD');
    KorWString text;
    text = units.c_str();
    return text;
}

// Python writes the error file in text mode. Where that puts CR LF for each
// LF (Windows), every CR LF pair goes back to the LF it was; a CR that the
// script wrote itself stays. The file is read in binary mode, since a text
// mode read there would also end at the first Ctrl-Z.
size_t undoTextModeLineEnds(char* bytes, size_t size) {
    if (!platformCapabilities().textModeWritesCrLf) return size;
    size_t kept = 0;
    for (size_t i = 0; i < size; ++i)
        if (!(bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
    return kept;
}

// The whole file in one block with a NUL after it; `*size` its length.
// Room for the file as it is now, then whole chunks, each one descriptor
// read, until the end (the file may have grown).
std::unique_ptr<char[]> readErrorFile(const KorWString& path, size_t* size) {
    constexpr std::streamsize kChunk = 64 * 1024;
    KorIfstream in(path, std::ios_base::in | std::ios_base::binary);
    in.unsetf(std::ios_base::skipws);
    std::streamoff known = in.seekg(0, std::ios_base::end).tellg();
    in.seekg(0, std::ios_base::beg);
    size_t capacity = known > 0 ? static_cast<size_t>(known) : 0;
    std::unique_ptr<char[]> bytes(new char[capacity + 1]);
    *size = 0;
    while (in.good() && !in.eof()) {
        if (*size == capacity) {
            capacity += static_cast<size_t>(kChunk) + capacity / 2;
            std::unique_ptr<char[]> grown(new char[capacity + 1]);
            std::memcpy(grown.get(), bytes.get(), *size);
            bytes = std::move(grown);
        }
        in.read(bytes.get() + *size, static_cast<std::streamsize>(capacity - *size));
        *size += static_cast<size_t>(in.gcount());
    }
    *size = undoTextModeLineEnds(bytes.get(), *size);
    bytes[*size] = '\0';
    return bytes;
}

// What the run wrote to its standard error goes to the host's engine: after
// a failure as the interpreter's error report, after a success (warnings,
// a script's own messages) as a message of its own.
// The usual failed run's report, with the library's own translator: the
// UTF-8 bytes decoded straight into the translated message, so that a long
// report exists as wide text once. False (nothing done) where errorText
// would take its slower paths, or for another translator.
bool translatedReport(const char* bytes, size_t size, KorWString* message) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX - 64) || std::memchr(bytes, 0, size)) return false;
    struct Source {
        const char* bytes;
        size_t size;
    } source{bytes, size};
    // fromUtf8 as errorText uses it: one unit per byte is always enough.
    auto decode = [](KorWChar* to, int32_t, void* context) -> int32_t {
        const Source& from = *static_cast<const Source*>(context);
        const size_t n = korUtf8ToUtf16(from.bytes, from.size, to, KorUtfPolicy::kLenient);
        return n == kKorUtfFailed ? -1 : static_cast<int32_t>(n);
    };
    return translateWritten("Python interpreter error:\n%1", static_cast<int32_t>(size), decode, &source, message);
}

void reportErrorFile(const KorWString& path, bool failed) {
    size_t size = 0;
    std::unique_ptr<char[]> bytes = readErrorFile(path, &size);
    KorWString message;
    if (failed && translatedReport(bytes.get(), size, &message)) {
        bytes.reset();
        if (!message.isEmpty()) korpy::reportTranslated(message);
        return;
    }
    message = errorText(bytes.get(), size);
    bytes.reset();
    if (message.isEmpty()) return;
    // Each form of a long report goes as soon as the next one is made.
    if (failed) {
        KorWString translated = translate("Python interpreter error:\n%1", message);
        message.clear();
        message = std::move(translated);
    }
    korpy::reportTranslated(message);
}

// True when the pending error is an OSError for a file that does not exist.
// Ownership: the error is fetched and restored as it was; `number` is a new
// reference dropped before returning.
bool pendingErrorIsMissingFile() {
    if (!PyErr_ExceptionMatches(PyExc_OSError)) return false;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyObject* number = NULL;
    bool missing = false;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value) number = PyObject_GetAttrString(value, "errno");
    if (number && PyInt_Check(number)) missing = PyInt_AsLong(number) == ENOENT;
    if (!number) PyErr_Clear();
    Py_XDECREF(number);
    PyErr_Restore(type, value, traceback);
    return missing;
}

// Removes the error file with __main__'s os.remove, as the run's own texts
// would, and prints a failure to the current sys.stderr unless it only says
// that the file was gone: nested runs share the file, and the innermost one
// to finish has removed it for all of them.
// Ownership: `os`, `name` and `result` are new references dropped at exit.
void removeErrorFile(const ErrorFile& file) {
    PyObject* os = NULL;
    PyObject* name = NULL;
    PyObject* result = NULL;
    PyObject* main = PyImport_AddModule("__main__");
    if (main)
        os = PyDict_GetItemString(PyModule_GetDict(main), "os");
    else
        PyErr_Clear();
    if (os)
        Py_INCREF(os);
    else
        os = PyImport_ImportModule("os");
    if (!os) goto exit;
    name = korpy::filePathObject(file.named);
    if (!name) goto exit;
    result = PyObject_CallMethod(os, const_cast<char*>("remove"), const_cast<char*>("O"), name);
exit:
    if (!result) {
        if (pendingErrorIsMissingFile())
            PyErr_Clear();
        else
            korpy::printError();
    }
    Py_XDECREF(result);
    Py_XDECREF(name);
    Py_XDECREF(os);
}

// The end python2.7 makes on a SystemExit, without ending the process: code
// None or 0 succeeds; an integer code (int, long or bool) fails without a
// word of python2.7's, so the host's run gets "Script exited." for its
// report; any other code fails, printed with str(). Clears the pending
// SystemExit.
// Ownership: the fetched error and `code` are new references dropped here.
int endOnExit() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* code = NULL;
    if (value && PyExceptionInstance_Check(value)) code = PyObject_GetAttrString(value, "code");
    if (!code) {
        PyErr_Clear();
        code = Py_None;
        Py_INCREF(code);
    }
    int status = 0;
    if (code == Py_None) {
        status = 0;
    } else if (PyInt_Check(code) || PyLong_Check(code)) {
        // A long too large for a C long is no 0 either.
        const long number = PyInt_AsLong(code);
        if (number == -1 && PyErr_Occurred()) PyErr_Clear();
        status = number == 0 ? 0 : -1;
        if (status != 0) PySys_WriteStderr("Script exited.\n");
    } else {
        status = -1;
        PyObject* err = PySys_GetObject(const_cast<char*>("stderr"));
        if (!err || PyFile_WriteObject(code, err, Py_PRINT_RAW) != 0) PyErr_Clear();
        PySys_WriteStderr("\n");
    }
    Py_DECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return status;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Ownership: `file` is a new reference dropped after the run; the FILE
// behind it stays the file object's.
// Compiled files are told by their name, as the runtime's file runner
// tells them when it may not close the file; they are read as bytes.
bool isCompiledFile(const std::string& native) {
    return endsWith(native, ".pyc") || endsWith(native, ".pyo");
}

int32_t runDebugFile(const KorWString& path, bool ownArgv, int32_t status) {
    const std::string native = nativePath(path.wide());
    const bool compiled = isCompiledFile(native);
    PyObject* file = korpy::openFile(path, compiled ? "rb" : "r");
    if (!file) {
        // An unreadable file runs nothing and reports nothing.
        PyErr_Clear();
        return status;
    }
    {
        const korpy::ScriptScope scope = korpy::ScriptScope::forFile(path, ownArgv);
        korpy::ScriptCode script;
        status = compiled ? korpy::runCompiledFile(PyFile_AsFile(file))
                          : korpy::runSourceFile(PyFile_AsFile(file), native.c_str());
    }
    Py_DECREF(file);
    return status;
}

// The bytes of a file, read in one pass into a growing buffer; false when
// it cannot be opened or read.
bool readFileBytes(const KorWString& path, std::string* bytes) {
    constexpr uint32_t kChunk = 64 * 1024;
    const int32_t fd = platformWOpen(path.wide(), kOpenReadOnly | kOpenBinary, 0);
    if (fd == -1) return false;
    int32_t got = 0;
    do {
        const size_t filled = bytes->size();
        bytes->resize(filled + kChunk);
        got = platformRead(fd, &(*bytes)[filled], kChunk);
        bytes->resize(filled + (got > 0 ? static_cast<size_t>(got) : 0));
    } while (got > 0);
    platformClose(fd);
    return got == 0;
}

bool startsWith(const std::string& bytes, const char* prefix) {
    return bytes.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A script file's source, compiled under its own name in the scope python2.7
// gives a script file. The bytes go to the runtime as they are, so that a
// coding line decides what they mean, as when python2.7 runs the file (and
// in debug mode): a Latin-1 file keeps its letters, and a NUL fails the run
// as the runtime's compile() fails it. Only a UTF-16 file, which says so by
// its byte-order mark, is read as text first. An unreadable or empty file
// (a byte-order mark alone included) runs nothing.
int32_t runTextFile(const KorWString& path, bool ownArgv, int32_t status) {
    // Bytecode is no text: it runs as in debug mode.
    if (isCompiledFile(nativePath(path.wide()))) return runDebugFile(path, ownArgv, status);
    std::string source;
    if (!readFileBytes(path, &source)) return status;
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
    PyObject* code = PyObject_CallFunction(compile, const_cast<char*>("Oss"), source, fileName,
                                           "exec");
    Py_DECREF(source);
    if (code && !PyCode_Check(code)) {
        Py_DECREF(code);
        PyErr_SetString(PyExc_TypeError, "compile() gave no code object");
        return NULL;
    }
    return code;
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

// Runs without console whose standard error goes to the error file now.
int gFileRedirects = 0;

// The kept bytes go back as they were read, in binary mode: written in text
// mode, the CR of every CR LF that Windows put there would gain another.
// The outer run then appends in text mode, as it wrote before.
constexpr const char* kRedirectAgain =
    "fsock_err = open(errFileName, 'wb')\nfsock_err.write(korOuterErrors)\nfsock_err.close()\n"
    "del korOuterErrors\nfsock_err = open(errFileName, 'a')\nsys.stderr = fsock_err\n";

// A run nested in a run without console (a host command the script called
// ran a script) shares the outer run's error file: its redirection
// truncates the file and its end removes it. What the outer run wrote so far
// is kept aside and written back after the nested run, and the outer run's
// redirection is made again, so that its report still holds what it wrote
// before and after, and the nested run's report only its own.
// Ownership: `outerName_` is a new reference to the outer run's errFileName.
class SharedErrorFile {
public:
    explicit SharedErrorFile(bool console) : toFile_(!console), nested_(gFileRedirects > 0) {
        if (nested_) keepOuter();
        if (toFile_) ++gFileRedirects;
    }
    SharedErrorFile(const SharedErrorFile&) = delete;
    SharedErrorFile& operator=(const SharedErrorFile&) = delete;
    ~SharedErrorFile() {
        if (toFile_) --gFileRedirects;
        if (nested_) restoreOuter();
    }

private:
    // Ownership: the outer name is kept (see above); the flush result, the
    // file object and the bytes read are new references dropped here.
    void keepOuter() {
        PyObject* err = PySys_GetObject(const_cast<char*>("stderr"));
        PyObject* flushed = err ? PyObject_CallMethod(err, const_cast<char*>("flush"), NULL) : NULL;
        Py_XDECREF(flushed);
        PyObject* main = PyImport_AddModule("__main__");
        PyObject* name = main ? PyDict_GetItemString(PyModule_GetDict(main), "errFileName") : NULL;
        PyErr_Clear();
        if (!name || !(PyString_Check(name) || PyUnicode_Check(name))) return;
        outerName_ = name;
        Py_INCREF(outerName_);
        PyObject* file = korpy::openFileNamed(name, "rb");
        PyObject* bytes = file ? PyObject_CallMethod(file, const_cast<char*>("read"), NULL) : NULL;
        if (bytes && PyString_Check(bytes))
            saved_.assign(PyString_AS_STRING(bytes), static_cast<size_t>(PyString_GET_SIZE(bytes)));
        PyErr_Clear();
        Py_XDECREF(bytes);
        Py_XDECREF(file);
    }

    void restoreOuter() {
        if (!outerName_) return;
        PyObject *type = NULL, *value = NULL, *traceback = NULL;
        PyErr_Fetch(&type, &value, &traceback);
        PyObject* main = PyImport_AddModule("__main__");
        if (main && PyDict_SetItemString(PyModule_GetDict(main), "errFileName", outerName_) == 0 &&
            korpy::setMainString("korOuterErrors", saved_)) {
            korpy::runSource(kRedirectAgain);
            keepErrorFileFromChildren();
        } else {
            PyErr_Clear();
        }
        Py_DECREF(outerName_);
        PyErr_Restore(type, value, traceback);
    }

    bool toFile_;
    bool nested_;
    PyObject* outerName_ = NULL;
    std::string saved_;
};

// Restores the streams after a run; without console, a failed run's error
// file goes to the host, and the file is removed. Returns `status`.
int32_t finishRun(bool console, const ErrorFile& file, int32_t status) {
    if (console) {
        korpy::runSource(kConsoleRestore);
        return status;
    }
    korpy::runSource(kFileRestore);
    reportErrorFile(file.path, status < 0);
    removeErrorFile(file);
    return status;
}

}  // namespace

namespace korpy {

// Ownership: __main__ and its dictionary are borrowed; `result` is new.
int runSource(const char* text) {
    PyObject* main = PyImport_AddModule("__main__");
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
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    return finishScript(PyRun_FileExFlags(file, fileName, Py_file_input, dict, dict, 0, NULL));
}

// What the runtime's file runner does with a compiled file: the magic
// number, the time stamp, then the code object, run in __main__.
// Ownership: __main__ and its dictionary are borrowed; `code` is new and
// dropped after the run; the result goes to finishScript.
int runCompiledFile(FILE* file) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    if (PyMarshal_ReadLongFromFile(file) != PyImport_GetMagicNumber()) {
        PyErr_SetString(PyExc_RuntimeError, "Bad magic number in .pyc file");
        return finishScript(NULL);
    }
    (void)PyMarshal_ReadLongFromFile(file);  // the source's time stamp
    PyObject* code = PyMarshal_ReadLastObjectFromFile(file);
    if (!code || !PyCode_Check(code)) {
        Py_XDECREF(code);
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, "Bad code object in .pyc file");
        return finishScript(NULL);
    }
    PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), dict, dict);
    Py_DECREF(code);
    return finishScript(result);
}

// Ownership: __main__ and its dictionary are borrowed; `code` is new and
// dropped after the run; the result goes to finishScript.
int runScript(const std::string& text, const char* fileName) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* code = text.find('\0') == std::string::npos
                         ? Py_CompileStringFlags(text.c_str(), fileName, Py_file_input, NULL)
                         : compileWhole(text, fileName);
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
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) goto exit;
    text = PyString_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (!text) goto exit;
    ok = PyDict_SetItemString(PyModule_GetDict(main), name, text) == 0;
exit:
    if (!ok) printError();
    Py_XDECREF(text);
    return ok;
}

void reportScriptError(const KorWString& detail) {
    reportTranslated(translate("Python interpreter error:\n%1", detail));
}

void reportScriptErrorOrPrint(const KorWString& detail) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine) {
        engine->reportScriptError(translate("Python interpreter error:\n%1", detail), 0);
    } else {
        const char* text = detail.utf8();
        std::fprintf(stderr, "korpython: %s\n", text ? text : "");
    }
}

void reportTranslated(const KorWString& message) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine) engine->reportScriptError(message, 0);
}

}  // namespace korpy

int32_t ScriptInterpreterPython::runWithoutFactory() {
    // Without the host's value factory nothing can be converted, so nothing
    // runs and the status is 0; the first such run says why, so that a host
    // author sees the missing service instead of silence.
    if (!missingFactoryReported_) {
        missingFactoryReported_ = true;
        const KorWString message = translate(
            "No \"IScriptFactory\" service: the Python interpreter runs no script. The host "
            "must offer it before it creates the interpreter.");
        SPtr<IScriptEngine> engine;
        engine.acquire();
        if (engine) {
            engine->reportScriptError(message, 0);
        } else {
            const char* text = message.utf8();
            std::fprintf(stderr, "korpython: %s\n", text ? text : "");
        }
    }
    return 0;
}

int32_t ScriptInterpreterPython::runFile(const KorWString& path) {
    if (!factory()) return runWithoutFactory();
    korpy::RuntimeLock lock;
    korpy::RunLevel level;
    if (!level.accepted()) return korpy::RunLevel::refuse();
    try {
        TopLevelRun top;
        return top.finish(runFileRedirected(path, true));
    } catch (...) {
        return -1;
    }
}

// One redirection around the whole run: the error file is opened once.
int32_t ScriptInterpreterPython::runFileRedirected(const KorWString& path, bool ownArgv) {
    const RunNesting nesting;
    if (!nesting.entered()) return refuseNestedRun();
    static_cast<IScriptInterpreter*>(this)->initialize(commandSet_);
    const ErrorFile file = errorFile();
    const bool console = consoleShown();
    const SharedErrorFile sharing(console);
    // With the console no file is opened: the name stays the byte string of
    // the path that a script may read.
    if (console)
        korpy::setMainString("errFileName", nativePath(file.named.wide()));
    else
        korpy::setMainPath("errFileName", file.named);
    korpy::runSource(console ? consoleClasses().c_str() : kFileRedirectForFile);
    if (!console) keepErrorFileFromChildren();

    int32_t status = korpy::installExitOverride();
    try {
        if (intState("Advanced/python debug") == 1)
            status = runDebugFile(path, ownArgv, status);
        else
            status = runTextFile(path, ownArgv, status);
    } catch (...) {
        // A host call gave up; the run keeps the status it had.
    }

    return finishRun(console, file, status);
}

int32_t ScriptInterpreterPython::runString(const KorWString& text) {
    if (!factory()) return runWithoutFactory();
    korpy::RuntimeLock lock;
    korpy::RunLevel level;
    if (!level.accepted()) return korpy::RunLevel::refuse();
    try {
        TopLevelRun top;
        return top.finish(runStringRedirected(text));
    } catch (...) {
        return -1;
    }
}

int32_t ScriptInterpreterPython::runStringRedirected(const KorWString& text) {
    const RunNesting nesting;
    if (!nesting.entered()) return refuseNestedRun();
    const ErrorFile file = errorFile();
    const bool console = consoleShown();
    const SharedErrorFile sharing(console);
    if (console) {
        korpy::runSource(kConsoleInstall);
    } else {
        korpy::setMainPath("errFileName", file.named);
        korpy::runSource(kFileRedirectForString);
        keepErrorFileFromChildren();
    }

    int32_t status = -1;
    try {
        const korpy::ScriptScope scope = korpy::ScriptScope::forText();
        korpy::ScriptCode script;
        status = korpy::runScript(text.utf8(), "<string>");
    } catch (...) {
        status = -1;
    }

    return finishRun(console, file, status);
}

int32_t ScriptInterpreterPython::runFileWithArguments(const KorWString& path,
                                                      const KorCStringList& args) {
    if (!factory()) return runWithoutFactory();
    korpy::RuntimeLock lock;
    korpy::RunLevel level;
    if (!level.accepted()) return korpy::RunLevel::refuse();
    try {
        std::vector<std::string> given;
        given.reserve(static_cast<size_t>(args.count()));
        for (int32_t k = 1; k <= args.count(); ++k) {
            const char* text = args.at(k).text();
            given.push_back(text ? text : "");
        }
        PyObject* argv = korpy::scriptArgv(given);
        if (!argv || PySys_SetObject(const_cast<char*>("argv"), argv) != 0) korpy::printError();
        Py_XDECREF(argv);
        TopLevelRun top;
        return top.finish(runFileRedirected(path, false));
    } catch (...) {
        return -1;
    }
}
