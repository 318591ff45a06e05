// script_host.h - the reference host with a running Python interpreter:
// the start-up korhost performs, reusable in-process by tests.
//
//   HostScripting scripting;
//   HostScriptingOptions options;            // defaults: plug-in beside the executable
//   if (!scripting.start(options, &error)) ...
//   scripting.runString("kor.createBox('a', 1, 2, 3)");
//   scripting.model().engine().messages();   // what reached the script engine
//
// start() offers the script model's services, the host's small-block pool,
// the string support, the folders and (on request) the translator through
// the process's HostApplication,
// loads the plug-in, runs its PythonInitializer, applies the options'
// integer states, creates the interpreter and hands it korhost's command
// table. One per process: the interpreter and its runtime are process-wide.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "dir_service.h"
#include "host_commands.h"
#include "kor/korptr.h"
#include "kor/script/iscriptinterpreter.h"
#include "kor/script/iscriptinterrupt.h"
#include "script_model.h"
#include "strsupport_service.h"
#include "translator_service.h"

struct HostScriptingOptions {
    /// Empty: the plug-in built beside the executable.
    std::string pluginPath;
    /// Empty: the directory service's default "macros" folder.
    std::string macrosFolder;
    /// Empty: the folder of the running executable ("exe").
    std::string exeFolder;
    /// The directory service's "startup": the folder whose *.py files the
    /// plug-in runs when it starts; empty: none.
    std::string startupFolder;
    /// Sets "Scripting/ShowScriptingConsole" to 1.
    bool console = false;
    /// Integer application states set before the interpreter starts.
    std::vector<std::pair<std::string, int32_t>> intStates;
    /// String application states (UTF-8) set before the interpreter starts.
    /// Without "Directories/Logs Directory" among them, the log folder is
    /// the directory service's "logs" folder.
    std::vector<std::pair<std::string, std::string>> textStates;
    /// Offers "IKorTranslatorService" with the prefixing test translator.
    bool offerTranslator = false;
    /// Records the scene changes for writeRecorded; off, nothing is kept.
    bool record = false;
    /// Offers the command table's "IScriptTransaction" and sets
    /// "Scripting/RollBackFailedRuns" to 1: a failed run leaves the scene
    /// (and the recording) as it was.
    bool rollback = false;
};

class HostScripting {
public:
    HostScripting();
    HostScripting(const HostScripting&) = delete;
    HostScripting& operator=(const HostScripting&) = delete;
    ~HostScripting();

    /// False with a one-line reason when the plug-in cannot be loaded or
    /// does not give the interpreter's interfaces.
    bool start(const HostScriptingOptions& options, std::string* error);

    HostScriptModel& model() { return model_; }
    HostCommandTable& commands() { return commands_; }
    HostDirService& dirs() { return *dirs_.get(); }
    HostTranslatorService* translator() { return translator_.get(); }

    IScriptInterpreter* interpreter() const { return interpreter_.get(); }
    IScriptInterpreterV2* interpreterV2() const { return interpreterV2_; }
    IPythonScriptInterpreter* python() const { return python_; }
    /// The interpreter's interrupt; null when the plug-in offers none.
    IScriptInterrupt* interrupt() const { return interrupt_; }

    /// Paths and code are UTF-8 (bytes that are not are widened).
    int32_t runFile(const std::string& path);
    int32_t runString(const std::string& code);
    int32_t runFileWithArguments(const std::string& path, const std::vector<std::string>& args);
    /// Writes the recorded scene changes as a script.
    bool writeRecorded(std::ostream& out);
    std::vector<std::string> keywords();

private:
    HostScriptModel model_;
    HostCommandTable commands_;
    IPtr<HostDirService> dirs_;
    IPtr<HostStrSupport> strings_;
    IPtr<HostTranslatorService> translator_;
    IPtr<IScriptInterpreter> interpreter_;
    IScriptInterpreterV2* interpreterV2_ = nullptr;
    IPythonScriptInterpreter* python_ = nullptr;
    IScriptInterrupt* interrupt_ = nullptr;
};
