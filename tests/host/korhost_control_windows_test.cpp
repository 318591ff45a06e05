// korhost under control on the Windows side: the console's Ctrl-C and the
// time limit stop a busy loop, a sleep and a pipe read (status 130 and 124),
// a run that ends in time is left alone, and the limit must be a positive
// number of seconds. (The terminal console is the POSIX side's test.)
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/korhost_process.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::wstring wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0],
                                           static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

BOOL WINAPI letItPass(DWORD) { return TRUE; }

// A console of this test program's own, so that the Ctrl-C it sends to
// every process on its console reaches the korhost it started and nothing
// else; this program itself lets the key pass.
bool ownConsole() {
    static const bool ready = [] {
        FreeConsole();
        return AllocConsole() && SetConsoleCtrlHandler(letItPass, TRUE);
    }();
    return ready;
}

// korhost.exe running a script file on that console, its standard output
// and error in files of `dir`.
class ConsoleKorhost {
public:
    ConsoleKorhost(const std::string& dir, const std::string& script)
        : outPath_(dir + "/console-out"), errPath_(dir + "/console-err") {
        if (!ownConsole()) return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const auto create = [&inherit](const std::string& path) {
            return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE out = create(outPath_);
        HANDLE err = create(errPath_);
        HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        // The scratch folder's path holds no quote and ends in no backslash.
        const std::wstring program = wide(KOR_KORHOST_PATH);
        std::wstring line = L"\"" + program + L"\" run \"" + wide(script) + L"\"";
        PROCESS_INFORMATION process = {};
        if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE &&
            CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            CloseHandle(process.hThread);
            process_ = process.hProcess;
        }
        for (HANDLE handle : {out, err, in})
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    ~ConsoleKorhost() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 9);
        CloseHandle(process_);
    }
    ConsoleKorhost(const ConsoleKorhost&) = delete;
    ConsoleKorhost& operator=(const ConsoleKorhost&) = delete;

    bool started() const { return process_ != nullptr; }
    std::string out() const { return kortest::asWritten(kortest::readFile(outPath_)); }
    std::string err() const { return kortest::asWritten(kortest::readFile(errPath_)); }

    bool waitForOutput(const std::string& text, double seconds) const {
        const Clock::time_point start = Clock::now();
        while (!contains(out(), text)) {
            if (secondsSince(start) > seconds) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    /// The console's Ctrl-C, to every process on this program's console.
    static bool pressCtrlC() { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

    bool ended() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    /// The exit code, or -1 when korhost has not ended within `seconds`.
    int exitCode(double seconds) const {
        DWORD code = 0;
        if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return -1;
        return static_cast<int>(code);
    }

private:
    std::string outPath_;
    std::string errPath_;
    HANDLE process_ = nullptr;
};

class KorhostControl : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kortest::makeScratchFolder("korhost-control");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { kortest::removeScratchFolder(dir); }

    KorhostProcess korhost(const std::vector<std::string>& args) { return runKorhost(args, {"", "", true}); }

    std::string script(const std::string& name, const std::string& code) {
        const std::string path = dir + "/" + name;
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << code;
        return path;
    }

    std::string dir;
};

// Prints "started" once running, then blocks in the way given.
const char* const kBlockers[] = {
    "while True:\n    pass\n",
    "import time\ntime.sleep(30)\n",
    "import os\nr, w = os.pipe()\nos.read(r, 1)\n",
};

std::string started(const std::string& code) {
    return "import sys\nsys.stdout.write('started\\n')\nsys.stdout.flush()\n" + code + "print 'not interrupted'\n";
}

TEST_F(KorhostControl, CtrlCStopsTheScriptWithStatus130AndTheReport) {
    int row = 0;
    for (const char* code : kBlockers) {
        ConsoleKorhost child(dir, script("blocked" + std::to_string(++row) + ".py", started(code)));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForOutput("started\n", 20)) << code << child.err();
        const Clock::time_point sent = Clock::now();
        ASSERT_TRUE(ConsoleKorhost::pressCtrlC());
        EXPECT_EQ(child.exitCode(10), 130) << code << child.err();
        EXPECT_LT(secondsSince(sent), 5.0) << code;
        EXPECT_FALSE(contains(child.out(), "not interrupted")) << code;
        EXPECT_TRUE(contains(child.err(), "Python interpreter error:\nTraceback")) << child.err();
        EXPECT_TRUE(contains(child.err(), "\nKeyboardInterrupt\n")) << child.err();
    }
}

TEST_F(KorhostControl, ASecondCtrlCWhileTheFirstIsPendingEndsAtOnce) {
    // CPython 2.7 cannot interrupt a join without a timeout: the first
    // request stays pending.
    ConsoleKorhost child(dir, script("join.py",
                                     "import threading, time, sys\n"
                                     "t = threading.Thread(target=time.sleep, args=(60,))\n"
                                     "t.daemon = True\n"
                                     "t.start()\n"
                                     "print 'started'\n"
                                     "sys.stdout.flush()\n"
                                     "t.join()\n"));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForOutput("started\n", 20)) << child.err();
    ASSERT_TRUE(ConsoleKorhost::pressCtrlC());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(child.ended()) << child.err();
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(ConsoleKorhost::pressCtrlC());
    EXPECT_EQ(child.exitCode(10), 130) << child.err();
    EXPECT_LT(secondsSince(sent), 5.0);
    EXPECT_TRUE(contains(child.err(), "korhost: interrupted again")) << child.err();
}

TEST_F(KorhostControl, TimeoutInterruptsALoopASleepAndAPipeReadWithStatus124) {
    for (const char* code : {"while True:\n    pass\n", "import time\ntime.sleep(30)\n",
                             "from time import sleep\nsleep(30)\n", "import os\nr, w = os.pipe()\nos.read(r, 1)\n"}) {
        const Clock::time_point start = Clock::now();
        const KorhostProcess run = korhost({"--timeout", "1", "exec", std::string(code) + "print 'not interrupted'\n"});
        const double seconds = secondsSince(start);
        EXPECT_EQ(run.exitCode, 124) << code << run.err;
        EXPECT_GE(seconds, 0.9) << code;
        // Within the limit and korhost's grace of 5 s, which ends a run that
        // was not woken.
        EXPECT_LT(seconds, 6.0) << code;
        EXPECT_FALSE(contains(run.out, "not interrupted")) << code;
        // The report's own last line, not merely a mention.
        EXPECT_TRUE(contains(run.err, "\nKeyboardInterrupt\n")) << code << run.err;
        const std::string line = "korhost: time limit of 1 s reached; the script was interrupted\n";
        ASSERT_TRUE(contains(run.err, line)) << code << run.err;
        EXPECT_EQ(run.err.find(line), run.err.size() - line.size()) << "the line comes last: " << run.err;
    }
}

TEST_F(KorhostControl, ARunThatEndsInTimeIsUnaffectedByTheLimit) {
    const KorhostProcess run = korhost({"--timeout", "30", "exec", "import time\ntime.sleep(0.2)\nprint 6 * 7\n"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "42\n");
    EXPECT_EQ(run.err, "");
    const KorhostProcess failing = korhost({"--timeout", "30", "exec", "1/0\n"});
    EXPECT_EQ(failing.exitCode, 1) << failing.err;
    EXPECT_FALSE(contains(failing.err, "time limit")) << failing.err;
}

TEST_F(KorhostControl, TimeoutWantsAPositiveNumberOfSeconds) {
    for (const char* value : {"0", "-1", "abc", "1x", "", " 1", "inf", "nan"}) {
        const KorhostProcess run = korhost({"--timeout", value, "exec", "print 1\n"});
        EXPECT_EQ(run.exitCode, 2) << "'" << value << "'";
        EXPECT_TRUE(contains(run.err, "--timeout")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
