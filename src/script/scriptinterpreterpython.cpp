// scriptinterpreterpython.cpp - the Python interpreter's lifecycle: the
// runtime's start and end, the module `kor`, the search path and start-up
// texts, and the keyword list.
#include "script/python_support.h"

#include "script/scriptinterpreterpython.h"

#include "script/python_home.h"
#include "script/python_interrupt.h"
#include "script/python_lifecycle.h"
#include "script/python_progress.h"
#include "script/python_reload.h"
#include "script/python_run.h"
#include "script/python_site.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/script/iscriptcommand.h"
#include "kor/services/ikordirservice.h"
#include "framework/component.h"
#include "kor/platform/fileio.h"
#include "platform/library_pin.h"

namespace {

constexpr const char* kSource = ".\\scriptinterpreterpython";

// Defines the console output classes; runs install them when the console is
// shown. The exit override follows it.
std::string startupScript() {
    return std::string("import sys\n") + korpy::appdataImport() + korpy::kConsoleStream +
           "class OutputOverride(korConsoleStream):\n\tname = '<stdout>'\n\tdef __init__(self):\n"
           "\t\tself.ds = StringAppState(\"Python/Output String\")\n\tdef write(self, s):\n"
           "\t\tself.ds.setValue(s)\nclass ErrorOverride(korConsoleStream):\n\tname = '<stderr>'\n"
           "\tdef __init__(self):\n"
           "\t\tself.ds = StringAppState(\"Python/Error String\")\n\tdef write(self, s):\n"
           "\t\tself.ds.setValue(s)\n";
}

// The module functions refer to their method records, and each record to its
// name, for as long as the runtime lives: the blocks go only when the
// interpreter that started the runtime finalises it.
struct MethodBlock {
    std::unique_ptr<PyMethodDef[]> records;
    std::vector<std::unique_ptr<char[]>> names;
};

std::vector<MethodBlock*>* gMethodBlocks = nullptr;

std::vector<MethodBlock*>& methodBlocks() {
    if (!gMethodBlocks) gMethodBlocks = new std::vector<MethodBlock*>();
    return *gMethodBlocks;
}

// Once the runtime is finalised no function object refers to a record.
void freeMethodBlocks() {
    if (!gMethodBlocks) return;
    for (MethodBlock* block : *gMethodBlocks) delete block;
    delete gMethodBlocks;
    gMethodBlocks = nullptr;
}

const char* keepName(MethodBlock& block, const char* name) {
    const size_t size = std::strlen(name) + 1;
    block.names.emplace_back(new char[size]);
    std::memcpy(block.names.back().get(), name, size);
    return block.names.back().get();
}

// The function's documentation, which help() and editors show: the
// command's prototype (its signature, as the host writes it), then its
// description; null when the host gives neither.
const char* documentation(MethodBlock& block, IScriptCommand* command) {
    const char* prototype = command->prototype();
    const char* description = command->description();
    std::string text = prototype ? prototype : "";
    if (description && *description) text += (text.empty() ? "" : "\n\n") + std::string(description);
    return text.empty() ? NULL : keepName(block, text.c_str());
}

// Appends `entry` (when there is one) to sys.path.
// Ownership: `entry` stays the caller's; sys.path is borrowed.
void appendSysPath(PyObject* entry) {
    PyObject* path = PySys_GetObject(const_cast<char*>("path"));
    if (!entry || !path || !PyList_Check(path)) return;
    if (PyList_Append(path, entry) != 0) korpy::printError();
}

// `made`, after printing the error of a failed making.
PyObject* reported(PyObject* made) {
    if (!made) korpy::printError();
    return made;
}

// `folder` made a byte string by narrowPathObject, `miss` as it says.
// Ownership: new reference, or null with a Python error set; `opened` is a
// new reference dropped here.
PyObject* narrowFolder(const KorWString& folder, korpy::NarrowMiss miss) {
    PyObject* opened = korpy::filePathObject(folder);
    if (!opened) return NULL;
    PyObject* narrow = korpy::narrowPathObject(opened, miss);
    Py_DECREF(opened);
    return narrow;
}

// Runs `text` with `folders` searched before the rest of sys.path, then puts
// the path back as it was: the start-up texts import the host's own package,
// which a folder of that name in the working directory ('.' on the path)
// must not replace.
// Ownership: `saved` (the list in use) and `first` are new references
// dropped at exit; the items are borrowed from `saved` and added to `first`.
void runWithFoldersFirst(const char* text, const std::vector<PyObject*>& folders) {
    PyObject* first = NULL;
    PyObject* saved = PySys_GetObject(const_cast<char*>("path"));
    Py_XINCREF(saved);
    if (!saved || !PyList_Check(saved) || !(first = PyList_New(0))) {
        korpy::runSource(text);
        goto exit;
    }
    for (PyObject* folder : folders)
        if (folder && PyList_Append(first, folder) != 0) korpy::printError();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(saved); ++i)
        if (PyList_Append(first, PyList_GET_ITEM(saved, i)) != 0) korpy::printError();
    if (PySys_SetObject(const_cast<char*>("path"), first) != 0) korpy::printError();
    korpy::runSource(text);
    if (PySys_SetObject(const_cast<char*>("path"), saved) != 0) korpy::printError();
exit:
    Py_XDECREF(first);
    Py_XDECREF(saved);
}

// Keyword cache of the process; the import is tried once only.
KorCStringList& keywordCache() {
    static KorCStringList cache(20);
    return cache;
}
bool gKeywordsLoaded = false;

}  // namespace

ScriptInterpreterPython* ScriptInterpreterPython::instance_ = nullptr;

ScriptInterpreterPython::ScriptInterpreterPython() : ScriptInterpreter(translate("Python")) {
    if (instance_) korAssert("!instance_", kSource, __LINE__);
    instance_ = this;
    extensions_.push_back(KorWString(KorWString::Borrow, u"py"));
    prefix_ = "kor";
    terminator_ = "";
    startupDone_ = false;
    moduleCreated_ = false;
    // A runtime of another Python that the loader bound the plug-in to is
    // never used, not even to ask whether it runs.
    korpy::refuseRuntime(korpy::foreignRuntimeLibrary());
    if (korpy::runtimeRefused()) return;
    if (!Py_IsInitialized()) {
        // Another Python's PYTHONHOME, PYTHONPATH or user site would break
        // or change this one: the runtime reads the environment only when
        // the host says so, and its user site is the host's.
        const bool useEnvironment = korpy::usesPythonEnvironment();
        korpy::isolateRuntime(useEnvironment);
        // The home is set through the runtime's API, never in the
        // environment, which child processes inherit; a PYTHONHOME the user
        // set wins when the environment is read, as it does for python2.7
        // itself. The program named is the interpreter of the same runtime,
        // so that sys.executable runs the same Python.
        korpy::chooseRuntimeHome();
        // The runtime stays mapped when the plug-in is unloaded: what
        // Py_Finalize leaves allocated is then reused by the next start
        // instead of being lost with the unmapped library (about 1.7 MB a
        // load). Its symbols become the process's, so that the extension
        // modules it loads (pyexpat, _csv, ...) find them also in a host
        // that loaded the plug-in with its symbols kept to itself. A
        // runtime linked into the plug-in pins nothing.
        platformPinLibraryOf(reinterpret_cast<const void*>(&Py_Initialize));
        Py_Initialize();
        korpy::nameRuntimeProgram();
        PyRun_SimpleStringFlags("# -*- coding: utf-8 -*-\n", NULL);
        korpy::addUserSite(useEnvironment);
        ownsRuntime_ = true;
    }
    korpy::noteRuntimeOwner(ownsRuntime_);
    // A runtime the host started may run without its lock held by this
    // thread: it is taken for each call, as an extension takes it.
    korpy::RuntimeLock lock;
    // A second copy of the plug-in (another file) would share `kor`,
    // __main__ and the SIGINT handler with the first, and each copy's
    // unload would pull them from under the other: only the first uses the
    // runtime.
    const std::string otherCopy = korpy::claimRuntime();
    if (!otherCopy.empty()) {
        korpy::refuseRuntime(std::string("Another copy of the Python plug-in (") + otherCopy +
                             ") uses the Python runtime of this process; this copy's interpreter runs nothing.");
        return;
    }
    claimed_ = true;
    korpy::installInterruptHandler();
    korpy::claimInterpreterThread();
}

ScriptInterpreterPython::~ScriptInterpreterPython() {
    if (claimed_) {
        korpy::RuntimeLock lock;
        // What the runs compiled and made once goes with the interpreter.
        korpy::forgetFixedSources(true);
        korpy::dropRuntimeClaim();
        // A runtime that another part of the process started stays with
        // it, as the handlers it had.
        if (!ownsRuntime_) korpy::restoreInterruptHandler();
    }
    if (ownsRuntime_) {
        korpy::forgetWatchedModules();
        korpy::forgetProgress();
        Py_Finalize();
        korpy::forgetRuntimeHome();
        freeMethodBlocks();
    }
    korpy::releaseInterpreterThread();
    korpy::refuseRuntime("");
    instance_ = nullptr;
}

void ScriptInterpreterPython::release() {
    const bool hostLetsGo = refCount() == 2;
    IKorUnknown::release();
    if (hostLetsGo) korHostMayBeDone();
}

bool ScriptInterpreterPython::leavesCodeInRuntime(bool* keep) {
    *keep = false;
    if (!claimed_) return false;
    if (!ownsRuntime_) return true;
    *keep = korpy::otherThreadsAlive();
    return *keep;
}

void ScriptInterpreterPython::detachHost() {
    commandSet_ = nullptr;
    factory_.reset();
}

void ScriptInterpreterPython::giveBackServices() { factory_.reset(); }

void ScriptInterpreterPython::retakeServices() {
    if (!factory_) factory_.acquire();
}

void ScriptInterpreterPython::initialize(IScriptCommandSet* commands) {
    // The runs that follow say why nothing runs.
    if (korpy::runtimeRefused()) return;
    korpy::RuntimeLock lock;
    if (!korpy::mayUseRuntime()) {
        korpy::refuseCall();
        return;
    }
    try {
        // An interpreter kept from an earlier load has let its services go.
        retakeServices();
        commandSet_ = commands;
        if (commands && !moduleCreated_) createModule(commands);
        if (!startupDone_) runStartup();
        if (moduleCreated_ && startupDone_ && !startupFolderDone_) runStartupFolder();
    } catch (...) {
        // A host call failed midway; the flags still tell what is done.
    }
}

// Ownership: the module and its dictionary are borrowed; `self` and
// `function` are new references dropped after each record, `moduleName`
// one dropped at the end (each function holds its own).
void ScriptInterpreterPython::createModule(IScriptCommandSet* commands) {
    static PyMethodDef noMethods[] = {{NULL, NULL, 0, NULL}};
    static_assert(PYTHON_API_VERSION == 1013, "the module is made for API version 1013");
    PyObject* module = Py_InitModule4(prefix_.c_str(), noMethods, NULL, NULL, PYTHON_API_VERSION);
    if (!module) {
        korpy::printError();
        return;
    }
    const std::string importText = std::string("import ") + prefix_.c_str() + "\n";
    korpy::runSource(importText.c_str());
    PyObject* dict = PyModule_GetDict(module);

    // The functions name their module, so that help() and editors place them.
    PyObject* moduleName = PyString_FromString(prefix_.c_str());
    if (!moduleName) korpy::printError();
    const int32_t reserved = commands->count();
    auto* block = new MethodBlock();
    methodBlocks().push_back(block);
    block->records.reset(new PyMethodDef[reserved > 0 ? reserved : 0]());
    for (int32_t i = 0; i < commands->count() && i < reserved; ++i) {
        IScriptCommand* command = commands->item(i);
        if (!command || !command->name().text()) continue;
        PyMethodDef& record = block->records[i];
        record.ml_name = keepName(*block, command->name().text());
        record.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&korpy::scriptCommandCall));
        record.ml_flags = METH_VARARGS | METH_KEYWORDS;
        record.ml_doc = documentation(*block, command);

        PyObject* self = NULL;
        PyObject* function = NULL;
        self = PyString_FromString(record.ml_name);
        if (self) function = PyCFunction_NewEx(&record, self, moduleName);
        if (!function || PyDict_SetItemString(dict, record.ml_name, function) != 0) korpy::printError();
        Py_XDECREF(function);
        Py_XDECREF(self);
    }
    Py_XDECREF(moduleName);
    moduleCreated_ = true;
}

void ScriptInterpreterPython::runStartup() {
    // Without a directory service the program folder counts as empty, as
    // for the other folders the interpreter asks for.
    KorWString exeDir;
    {
        SPtr<IKorDirService> dirs;
        dirs.acquire();
        if (dirs) exeDir = rootFix(dirs->getDirectory(KorCString(KorCString::Borrow, "exe")));
    }
    KorWString scriptsDir = exeDir;
    joinPath(scriptsDir, "pyscripts");
    // The folders reach Python as values, never as source text, so that any
    // name (quotes, non-ASCII letters, backslashes) arrives exactly: on the
    // search path as bytes the import machinery opens, and as AppPath in the
    // form a script's file calls open.
    // Ownership: the four objects are new references dropped after the
    // start-up texts; __main__ is borrowed.
    PyObject* current = reported(PyString_FromString("."));
    PyObject* appEntry = reported(narrowFolder(exeDir, korpy::NarrowMiss::kStandIn));
    PyObject* scriptsEntry = reported(narrowFolder(scriptsDir, korpy::NarrowMiss::kStandIn));
    PyObject* appPath = reported(narrowFolder(exeDir, korpy::NarrowMiss::kKeepText));

    korpy::runSource("import os\nimport sys\n");
    appendSysPath(current);
    appendSysPath(appEntry);
    PyObject* main = PyImport_AddModule("__main__");
    if (!main || (appPath && PyDict_SetItemString(PyModule_GetDict(main), "AppPath", appPath) != 0))
        korpy::printError();
    appendSysPath(scriptsEntry);
    if (scriptsEntry && PyString_Check(scriptsEntry)) korpy::skipHostFolder(PyString_AS_STRING(scriptsEntry));
    runWithFoldersFirst(startupScript().c_str(), {appEntry, scriptsEntry});
    Py_XDECREF(current);
    Py_XDECREF(appEntry);
    Py_XDECREF(scriptsEntry);
    Py_XDECREF(appPath);
    korpy::installExitOverride();
    const std::string importText = std::string("import ") + prefix_.c_str() + "\n";
    korpy::runSource(importText.c_str());
    korpy::runSource("true = True\nfalse = False\n");
    korpy::createScriptModule();
    startupDone_ = true;
}

void ScriptInterpreterPython::runStartupFolder() {
    // Marked first: each script's run initializes again.
    startupFolderDone_ = true;
    KorWString folder;
    {
        SPtr<IKorDirService> dirs;
        dirs.acquire();
        if (dirs) folder = dirs->getDirectory(KorCString(KorCString::Borrow, "startup"));
    }
    if (folder.isEmpty()) return;
    // A failing script is reported by its own run; the others still run.
    for (const KorWString& script : korpy::startupScripts(folder))
        static_cast<IScriptInterpreter*>(this)->runFile(script);
}

// Ownership: `module` is a new reference dropped at exit; the dictionary,
// the list and its items are borrowed.
bool ScriptInterpreterPython::keywords(KorCStringList& out) {
    korpy::RuntimeLock lock;
    if (!korpy::mayUseRuntime()) {
        korpy::refuseCall();
        return false;
    }
    KorCStringList& cache = keywordCache();
    if (!gKeywordsLoaded) {
        PyObject* module = PyImport_ImportModule("keyword");
        PyObject* dict = NULL;
        PyObject* kwList = NULL;
        if (!module) {
            // Never tried again: the cache stays empty for the process.
            PyErr_Clear();
            goto exit;
        }
        dict = PyModule_GetDict(module);
        if (!dict) goto exit;
        if (!PyDict_Check(dict)) {
            korAssert("PyDict_Check(dict)", kSource, __LINE__);
            goto exit;
        }
        kwList = PyDict_GetItemString(dict, "kwlist");
        if (!kwList) goto exit;
        if (!PyList_Check(kwList)) {
            korAssert("PyList_Check(kwList)", kSource, __LINE__);
            goto exit;
        }
        for (Py_ssize_t i = 0; i < PyList_Size(kwList); ++i) {
            PyObject* obj = PyList_GetItem(kwList, i);
            if (!obj) {
                korAssert("obj", kSource, __LINE__);
                continue;
            }
            if (!PyString_Check(obj)) {
                korAssert("PyString_Check(obj)", kSource, __LINE__);
                continue;
            }
            cache.append(KorCString(PyString_AsString(obj)));
        }
    exit:
        Py_XDECREF(module);
        gKeywordsLoaded = true;
    }
    out.assign(cache);
    return true;
}

void ScriptInterpreterPython::queryInterface(const char* name, void** out, bool flag) {
    const bool answered = korAnswerQuery(
        name, out,
        {
            {kKorScriptInterpreterPythonClassName, this, KorListing::kClass},
            {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
            {"IScriptInterpreterV2", static_cast<IScriptInterpreterV2*>(this), KorListing::kInterface},
            {"IPythonScriptInterpreter", static_cast<IPythonScriptInterpreter*>(this), KorListing::kInterface},
            // Found, but not listed: the listing of the interpreter's names stays
            // as hosts know it.
            {"IScriptInterrupt", static_cast<IScriptInterrupt*>(this), KorListing::kUnlisted},
        });
    if (name && answered) return;
    // The base's names follow, as the names of a class within this one.
    ScriptInterpreter::queryInterface(name, out, flag);
    if (!name) korNameList(out)->endClass();
}

bool ScriptInterpreterPython::interruptScript() { return korpy::interruptRunningScript(); }
