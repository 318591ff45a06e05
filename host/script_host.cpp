// script_host.cpp - korhost's start-up sequence and its calls into the
// interpreter.
#include "script_host.h"

#include <ostream>

#include "kor/kit/korkitobject.h"
#include "kor/korclassids.h"
#include "kor/services/iscripttransaction.h"
#include "korhost.h"
#include "script_text.h"
#include "kor/services/kordatakeys.h"

namespace {

// A path's bytes as a message shows them: what is not printable ASCII as
// \xNN, so that the bytes that made it no UTF-8 can be seen.
std::string shownBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0xF];
        }
    }
    return shown;
}

// The interpreter takes paths as UTF-16, and a file of a POSIX system is
// named by its bytes: bytes that are not UTF-8 have no UTF-16 form that
// names the same file (widened one by one, "caf\xe9.py" becomes the
// UTF-8 name "caf\xc3\xa9.py", another file). Such a run is refused, as
// korhost refuses the name on its command line; false after the report.
bool nameableScript(const std::string& path, HostScriptEngine& engine) {
    if (path.empty() || !KorWString::fromUtf8(path.c_str()).isEmpty()) return true;
    engine.report("cannot run " + shownBytes(path) + ": the path is not valid UTF-8");
    return false;
}

}  // namespace

HostScripting::HostScripting() : commands_(model_), dirs_(new HostDirService()), strings_(new HostStrSupport()) {}

HostScripting::~HostScripting() {
    // The interpreter keeps running for the process; it must not call back
    // into commands whose state goes with this object.
    commands_.setScriptRunner(nullptr);
}

bool HostScripting::start(const HostScriptingOptions& options, std::string* error) {
    HostApplication& host = HostApplication::instance();
    HostServiceProvider& provider = host.provider();

    // Services first: the plug-in may look them up as soon as it has the
    // provider, and _korapp must be in the runtime's table before the
    // interpreter starts the runtime.
    // The plug-in puts its error file in the macros folder; a folder it
    // cannot name would put the file elsewhere, so there is no start then.
    std::string macros = options.macrosFolder;
    if (macros.empty()) macros = hostProcessFolder(error);
    if (macros.empty()) {
        *error = "no folder for the error file: " + *error;
        return false;
    }
    const std::string problem = hostPathProblem(macros);
    if (!problem.empty()) {
        *error = "the folder " + macros + " " + problem;
        return false;
    }
    model_.registerServices(provider);
    host.offerPool();
    if (!options.exeFolder.empty()) dirs_->setExeFolder(options.exeFolder);
    dirs_->setMacrosFolder(macros);
    dirs_->setStartupFolder(options.startupFolder);
    provider.offer("IKorDirService", dirs_.get());
    provider.offer("IKorStrSupport", strings_.get());
    // Offered only when asked for: a transaction costs every run a copy of
    // the scene.
    if (options.rollback)
        provider.offer("IScriptTransaction", commands_.transaction());
    else
        provider.withdraw("IScriptTransaction");
    if (options.offerTranslator) {
        translator_.reset(new HostTranslatorService());
        provider.offer("IKorTranslatorService", translator_.get());
    }

    if (!host.loaded()) {
        const std::string path =
            options.pluginPath.empty() ? HostPluginLoader::defaultPluginPath() : options.pluginPath;
        if (!host.load(path, error)) return false;
    }

    HostDataStore& store = model_.dataStore();
    if (options.console) store.setIntState(KorCString(KorCString::Borrow, korkey::kShowScriptingConsole), 1);
    if (options.rollback) store.setIntState(KorCString(KorCString::Borrow, korkey::kRollBackFailedRuns), 1);
    for (const auto& state : options.intStates) store.setIntState(KorCString(state.first.c_str()), state.second);
    bool logsChosen = false;
    for (const auto& state : options.textStates) {
        store.setStringState(KorCString(state.first.c_str()), hostWideFromBytes(state.second.c_str()));
        logsChosen = logsChosen || state.first == korkey::kLogsDirectory;
    }
    // memory.log goes where the user said, else into korhost's own folder,
    // never into whatever the current folder happens to be.
    if (!logsChosen)
        store.setStringState(KorCString(KorCString::Borrow, korkey::kLogsDirectory),
                             hostWideFromBytes(dirs_->folderFor("logs").c_str()));

    if (!host.plugin().runInitializer()) {
        *error = "the plug-in gives no PythonInitializer";
        return false;
    }

    IKorUnknown* made = host.plugin().create(korScriptInterpreterPythonClassID());
    IScriptInterpreter* interpreter = korQuery<IScriptInterpreter>(made);
    if (!interpreter) {
        korDispose(made);
        *error = "the plug-in gives no IScriptInterpreter";
        return false;
    }
    interpreter_.reset(interpreter);
    interpreterV2_ = korQuery<IScriptInterpreterV2>(made);
    python_ = korQuery<IPythonScriptInterpreter>(made);
    interrupt_ = korQuery<IScriptInterrupt>(made);
    if (!interpreterV2_ || !python_) {
        *error = "the plug-in's interpreter lacks IScriptInterpreterV2 or IPythonScriptInterpreter";
        return false;
    }

    commands_.setRecording(options.record);
    commands_.setScriptRunner([interpreter](const KorWString& path) { return interpreter->runFile(path); });
    interpreter->initialize(&model_.commands());
    return true;
}

int32_t HostScripting::runFile(const std::string& path) {
    if (!interpreter_) return 0;
    if (!nameableScript(path, model_.engine())) return -1;
    return interpreter_->runFile(hostWideFromBytes(path.c_str()));
}

int32_t HostScripting::runString(const std::string& code) {
    if (!interpreter_) return 0;
    return interpreter_->runString(hostWideFromBytes(code.c_str()));
}

int32_t HostScripting::runFileWithArguments(const std::string& path, const std::vector<std::string>& args) {
    if (!python_) return 0;
    if (!nameableScript(path, model_.engine())) return -1;
    KorCStringList list;
    for (const std::string& arg : args) list.append(KorCString(arg.c_str()));
    return python_->runFileWithArguments(hostWideFromBytes(path.c_str()), list);
}

bool HostScripting::writeRecorded(std::ostream& out) {
    if (!interpreter_) return false;
    return interpreter_->writeScript(out, commands_.recorded());
}

std::vector<std::string> HostScripting::keywords() {
    std::vector<std::string> words;
    if (!interpreterV2_) return words;
    KorCStringList list;
    interpreterV2_->keywords(list);
    for (int32_t i = 1; i <= list.count(); ++i) words.push_back(list.at(i).c_str());
    return words;
}
