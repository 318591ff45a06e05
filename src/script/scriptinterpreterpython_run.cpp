// scriptinterpreterpython_run.cpp - the interpreter's runs as the host calls
// them: each one level of run, the work around the outermost one, the
// redirection of the streams, and the run itself.
#include "script/python_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/services/idatastore.h"
#include "kor/services/iscripttransaction.h"
#include "script/python_interrupt.h"
#include "script/python_lifecycle.h"
#include "script/python_progress.h"
#include "script/python_reload.h"
#include "script/python_run.h"
#include "script/scriptinterpreterpython.h"
#include "kor/services/kordatakeys.h"

namespace {

using korpy::intState;

// The data store of the outermost run while it lasts: every run reads its
// settings there, and finding the service by name costs more than the read.
IDataStore* gRunStore = nullptr;

// Holds the outermost run's data store where intState finds it.
class RunStore {
public:
    explicit RunStore(bool top) : top_(top) {
        if (!top_) return;
        store_.acquire();
        gRunStore = store_.get();
    }
    ~RunStore() {
        if (top_) gRunStore = nullptr;
    }
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

private:
    bool top_;
    SPtr<IDataStore> store_;
};

// What a run that no other run encloses does around itself: the user's
// modules edited since they were imported go first, so that the run
// imports them anew; and with "Scripting/RollBackFailedRuns" the host's
// transaction brackets it: commit after success, rollback after a failure,
// also one that ends the run by a host exception (the destructor). The
// progress tasks the run left open end with it.
class TopLevelRun {
public:
    explicit TopLevelRun(const korpy::RunLevel& level) : top_(level.outermost()), store_(top_) {
        watching_ = top_ && intState(korkey::kReloadChangedModules, 1) != 0;
        if (watching_) korpy::dropChangedModules();
        if (top_ && intState(korkey::kRollBackFailedRuns) == 1) beginTransaction();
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
    RunStore store_;
    bool watching_ = false;
    SPtr<IScriptTransaction> transaction_;
};

// A run around one refused for its depth fails, whatever its script made
// of the refusal.
int32_t failedIfTooDeep(const korpy::RunLevel& level, int32_t status) { return level.boundReached() ? -1 : status; }

}  // namespace

namespace korpy {

int32_t intState(const char* key, int32_t defaultValue) {
    if (gRunStore) return gRunStore->getInt(KorCString(KorCString::Borrow, key), defaultValue);
    SPtr<IDataStore> store;
    store.acquire();
    return store ? store->getInt(KorCString(KorCString::Borrow, key), defaultValue) : defaultValue;
}

}  // namespace korpy

int32_t ScriptInterpreterPython::runWithoutFactory() {
    // Without the host's value factory nothing can be converted, so nothing
    // runs and the status is 0; the first such run says why, so that a host
    // author sees the missing service instead of silence.
    if (!missingFactoryReported_) {
        missingFactoryReported_ = true;
        korpy::reportOrPrint(
            translate("No \"IScriptFactory\" service: the Python interpreter runs no script. The host "
                      "must offer it before it creates the interpreter."));
    }
    return 0;
}

template <typename Prepare, typename Run>
int32_t ScriptInterpreterPython::runFromHost(Prepare prepare, Run run) {
    if (!factory()) return runWithoutFactory();
    korpy::RuntimeLock lock;
    const korpy::RunLevel level;
    if (!level.accepted()) return level.refuse();
    try {
        prepare();
        TopLevelRun top(level);
        return top.finish(failedIfTooDeep(level, run()));
    } catch (...) {
        return -1;
    }
}

int32_t ScriptInterpreterPython::runFile(const KorWString& path) {
    return runFromHost([] {}, [&] { return runFileRedirected(path, true); });
}

// One redirection around the whole run: the error file is opened once.
int32_t ScriptInterpreterPython::runFileRedirected(const KorWString& path, bool ownArgv) {
    static_cast<IScriptInterpreter*>(this)->initialize(commandSet_);
    korpy::StreamRedirection streams(korpy::RunKind::kFile);
    int32_t status = korpy::installExitOverride();
    try {
        if (intState(korkey::kPythonDebug) == 1)
            status = korpy::runDebugFile(path, ownArgv, status);
        else
            status = korpy::runTextFile(path, ownArgv, status);
    } catch (...) {
        // A host call gave up; the run keeps the status it had.
    }
    return streams.finish(status);
}

int32_t ScriptInterpreterPython::runString(const KorWString& text) {
    return runFromHost([] {}, [&] { return runStringRedirected(text); });
}

int32_t ScriptInterpreterPython::runStringRedirected(const KorWString& text) {
    korpy::StreamRedirection streams(korpy::RunKind::kText);
    int32_t status = -1;
    try {
        const korpy::ScriptScope scope = korpy::ScriptScope::forText();
        korpy::ScriptCode script;
        status = korpy::runScript(text.utf8(), "<string>");
    } catch (...) {
        status = -1;
    }
    return streams.finish(status);
}

int32_t ScriptInterpreterPython::runFileWithArguments(const KorWString& path, const KorCStringList& args) {
    const auto setArgv = [&] {
        std::vector<std::string> given;
        given.reserve(static_cast<size_t>(args.count()));
        for (int32_t k = 1; k <= args.count(); ++k) {
            const char* text = args.at(k).text();
            given.push_back(text ? text : "");
        }
        PyObject* argv = korpy::scriptArgv(given);
        if (!argv || PySys_SetObject(const_cast<char*>("argv"), argv) != 0) korpy::printError();
        Py_XDECREF(argv);
    };
    return runFromHost(setArgv, [&] { return runFileRedirected(path, false); });
}
