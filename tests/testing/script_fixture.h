// script_fixture.h - the loaded plug-in's Python interpreter inside the
// reference host, started as korhost starts it.
//
// The plug-in's interpreter, and the embedded runtime with it, live as long
// as the process: cases run one after another in one process share them. A
// case that needs a runtime started afresh (its own options before start(),
// its own folders, a first command table) is declared with KOR_FRESH_TEST_F
// and runs in a process of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "korhost.h"
#include "testing/fresh_process.h"
#include "testing/scratch_folder.h"
#include "testing/stderr_capture.h"
#include "kor/korclassids.h"
#include "kor/korwstring.h"
#include "script_host.h"
#include "script_text.h"

namespace kortest {

inline KorCString key(const char* text) { return KorCString(KorCString::Borrow, text); }

inline const KorID& kInterpreterClassID() {
    static const KorID id = korScriptInterpreterPythonClassID();
    return id;
}

/// Set while a test case runs. The runtime's own SystemExit handling ends
/// the process with the script's exit code, 0 included, which would pass a
/// test by ending it early: an exit during a test case fails instead.
inline bool& testCaseRunning() {
    static bool running = false;
    return running;
}

inline void failOnEarlyExit() {
    if (!testCaseRunning()) return;
    std::fprintf(stderr, "the process ended inside a test case\n");
    std::fflush(stderr);
    std::_Exit(1);
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool watching = std::atexit(failOnEarlyExit) == 0;
        ASSERT_TRUE(watching);
        testCaseRunning() = true;
        workDir = kortest::makeScratchFolder("kor-script");
        ASSERT_FALSE(workDir.empty());
        options.pluginPath = KOR_PLUGIN_PATH;
        options.exeFolder = KOR_BIN_DIR;
        options.macrosFolder = workDir + "/macros";
    }

    void TearDown() override {
        testCaseRunning() = false;
        delete scripting;
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    }

    /// Starts the interpreter with `options`; false (and a failure) when it
    /// cannot be started.
    bool start() {
        scripting = new HostScripting();
        if (beforeStart) beforeStart(*scripting);
        std::string error;
        const bool started = scripting->start(options, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    IScriptInterpreter* interpreter() { return scripting->interpreter(); }
    HostDataStore& store() { return scripting->model().dataStore(); }
    const std::vector<std::string>& messages() { return scripting->model().engine().messages(); }
    void clearMessages() { scripting->model().engine().clearMessages(); }

    int32_t run(const std::string& source) { return scripting->runString(source); }
    int32_t runFile(const std::string& path) { return scripting->runFile(path); }

    /// repr() of a Python expression, passed back through a host string
    /// state; "<failed>" with the messages when the run failed.
    std::string eval(const std::string& expression) {
        store().setStringState(key("Test/Result"), emptyWString());
        if (run(storeLine(expression)) != 0) return "<failed> " + joinedMessages();
        return stringState("Test/Result");
    }

    /// The text of a Python string expression (a byte string read as UTF-8,
    /// or unicode), passed through a host string state as it is.
    std::string text(const std::string& expression) {
        store().setStringState(key("Test/Result"), emptyWString());
        if (run("__import__('korapp.appdata').appdata.StringAppState('Test/Result').setValue(" + expression + ")\n") !=
            0)
            return "<failed> " + joinedMessages();
        return stringState("Test/Result");
    }

    std::string stringState(const char* name) { return hostUtf8(store().getString(key(name), 0)); }

    /// A script line that stores repr(expression) as "Test/Result".
    static std::string storeLine(const std::string& expression) {
        return "__import__('korapp.appdata').appdata.StringAppState('Test/Result').setValue(repr(" + expression +
               "))\n";
    }

    std::string joinedMessages() {
        std::string all;
        for (const std::string& message : messages()) all += "[" + message + "]";
        return all;
    }

    /// Writes `source` under the work folder; returns the file's path.
    std::string writeFile(const std::string& name, const std::string& source) {
        const std::filesystem::path path = std::filesystem::u8path(workDir + "/" + name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << source;
        return path.generic_u8string();
    }

    /// `folder` is UTF-8, as every path of these tests.
    bool errorFileExists(const std::string& folder) const {
        return std::filesystem::exists(std::filesystem::u8path(folder + "/python_script_errors.log"));
    }

    HostScriptingOptions options;
    /// Runs between making the host and starting the interpreter.
    std::function<void(HostScripting&)> beforeStart;
    HostScripting* scripting = nullptr;
    std::string workDir;
};

inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kortest
