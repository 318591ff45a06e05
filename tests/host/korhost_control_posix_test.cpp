// korhost with scripts under control: Ctrl-C, --timeout, Python threads at
// exit, and the console through a pipe and in a pseudo-terminal.
// (POSIX side: the interrupt key is a signal sent to the process, and the
// console runs in a pseudo-terminal; korhost_control_windows_test.cpp has
// what the Windows side is asked.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "testing/file_support.h"

namespace {

using Clock = std::chrono::steady_clock;

using kortest::readFile;

// Runs korhost as a real child process and checks what a user sees when scripts are interrupted,
// run out of time, leave threads behind or are typed into the console. Child feeds standard input
// from a file and collects the output in files that are polled. Terminal drives korhost through a
// pseudo-terminal, where prompts, echo and control keys matter. Tests wait for a marker on the
// output before they send a signal or a key, then check the exit code and the text. The
// KorhostControl fixture gives each test its own temporary folder, which serves as macro folder
// and working folder.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// korhost as a child process: standard input from a file, output and
/// error into files of the test's folder.
class Child {
public:
    // The stream files have fixed names in `folder`, so a second Child on the same folder empties
    // those of the first: read out() and err() before constructing the next one. `args` follow
    // `--macros folder`, so they may start with further options such as `--timeout` before the
    // command.
    Child(const std::string& folder, const std::vector<std::string>& args, const std::string& input)
        : out_(folder + "/.stdout"), err_(folder + "/.stderr") {
        const std::string in = folder + "/.stdin";
        std::ofstream(in, std::ios::binary) << input;
        // Emptied here, before the child runs, so that nothing of an earlier
        // child is read as this one's.
        std::ofstream(out_, std::ios::binary | std::ios::trunc);
        std::ofstream(err_, std::ios::binary | std::ios::trunc);
        std::vector<std::string> all = {KOR_BIN_DIR "/korhost", "--macros", folder};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            // execv wants writable char pointers and a null at the end. The pointers lead into
            // `all`, which must stay unchanged until the call.
            for (std::string& arg : all) argv.push_back(&arg[0]);
            argv.push_back(nullptr);
            const int input = open(in.c_str(), O_RDONLY);
            const int output = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int error = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Leaves with _exit, not exit, so that the forked copy of the test program runs no
            // exit handlers and does not flush buffers inherited from the parent. Status 99 means
            // the setup failed and 98 that korhost could not be started; a test that expects
            // another code fails on either.
            if (input < 0 || output < 0 || error < 0) _exit(99);
            dup2(input, 0);
            dup2(output, 1);
            dup2(error, 2);
            if (chdir(folder.c_str()) != 0) _exit(99);
            execv(argv[0], argv.data());
            _exit(98);
        }
    }
    // A failed ASSERT returns from the test while korhost may still be blocked. The kill ends it,
    // and waitpid collects it so that no zombie is left behind.
    ~Child() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /// Waits until standard output holds `text`; false after `seconds`.
    bool waitForOutput(const std::string& text, double seconds) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            if (contains(readFile(out_), text)) return true;
            // The child may write its last output and end between the read above and this check,
            // so the file is read once more before giving the answer.
            if (ended()) return contains(readFile(out_), text);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void signal(int number) { kill(pid_, number); }
    /// The exit code once the child ended within `seconds`; -1 if it did
    /// not (it is killed then), -2 if a signal ended it.
    int exitCode(double seconds) {
        const auto start = Clock::now();
        while (!ended() && secondsSince(start) < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // The process has been collected, so the destructor must not signal or wait for this
            // pid again.
            ended_ = true;
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
    }
    // Polls without blocking: waitpid returns 0 while the child runs and the pid just once, when
    // it collects the child. That one result is kept in ended_ and status_, which makes further
    // calls harmless.
    bool ended() {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    // Holds a result only when ended() collected the child. After the forced kill in exitCode it
    // is not filled in, which is why that path returns -1 directly.
    int status_ = 0;
    bool ended_ = false;
};

class KorhostControl : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/korhost-control-XXXXXX";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty `dir`.
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, so a folder that
        // cannot be removed does not fail the test.
        std::filesystem::remove_all(dir, ignored);
    }

    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the whole script is on
        // disk before a child is started with it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir;
};

// Prints "started" once running, then blocks in the way given.
const char* const kBlockers[] = {
    "while True:\n    pass\n",
    "import time\ntime.sleep(30)\n",
    "import select\nselect.select([], [], [], 30)\n",
    "import os\nr, w = os.pipe()\nos.read(r, 1)\n",
};

// The flush is needed because standard output is a file here and Python would hold the marker back
// in its buffer. The final print is the counter-check: its text appears only if the script went on
// after the blocking code.
std::string started(const std::string& code) {
    return "import sys\nsys.stdout.write('started\\n')\nsys.stdout.flush()\n" + code + "print 'not interrupted'\n";
}

TEST_F(KorhostControl, CtrlCStopsTheScriptWithStatus130AndTheReport) {
    int row = 0;
    for (const char* code : kBlockers) {
        const std::string name = "blocked" + std::to_string(++row) + ".py";
        Child child(dir, {"run", script(name, started(code))}, "");
        // Without this wait the signal could arrive while korhost is still starting, before the
        // script is running.
        ASSERT_TRUE(child.waitForOutput("started\n", 10)) << code << child.err();
        const auto sent = Clock::now();
        child.signal(SIGINT);
        // 130 is the shell convention of 128 plus the signal number, 2 for SIGINT. Child::exitCode
        // gives -2 for a process that a signal killed, so this also shows that korhost handled the
        // signal and exited by itself.
        EXPECT_EQ(child.exitCode(10), 130) << code << child.err();
        EXPECT_LT(secondsSince(sent), 5.0) << code;
        EXPECT_FALSE(contains(child.out(), "not interrupted")) << code;
        EXPECT_TRUE(contains(child.err(), "Python interpreter error:\nTraceback")) << child.err();
        EXPECT_TRUE(contains(child.err(), "KeyboardInterrupt")) << child.err();
    }
}

TEST_F(KorhostControl, CtrlCReachesExecAndRecordToo) {
    const std::string loop = started("while True:\n    pass\n");
    // `exec` takes the code itself, while `record` takes a script file and a path for its result,
    // so the same loop is passed in two forms.
    const std::vector<std::vector<std::string>> commands = {{"exec", loop},
                                                            {"record", script("loop.py", loop), dir + "/out.py"}};
    for (const std::vector<std::string>& command : commands) {
        Child child(dir, command, "");
        ASSERT_TRUE(child.waitForOutput("started\n", 10)) << command[0] << child.err();
        child.signal(SIGINT);
        EXPECT_EQ(child.exitCode(10), 130) << command[0] << child.err();
        EXPECT_TRUE(contains(child.err(), "KeyboardInterrupt")) << child.err();
    }
}

TEST_F(KorhostControl, ASecondCtrlCWhileTheFirstIsPendingEndsAtOnce) {
    // CPython 2.7 cannot interrupt a join without a timeout: the first
    // request stays pending.
    Child child(dir,
                {"run", script("join.py",
                               "import threading, time, sys\n"
                               "t = threading.Thread(target=time.sleep, args=(60,))\n"
                               "t.daemon = True\n"
                               "t.start()\n"
                               "print 'started'\n"
                               "sys.stdout.flush()\n"
                               "t.join()\n")},
                "");
    ASSERT_TRUE(child.waitForOutput("started\n", 10)) << child.err();
    child.signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The thread being joined sleeps for 60 s, so korhost must still be running half a second
    // after the first signal. Otherwise the second signal would test nothing.
    EXPECT_FALSE(child.ended()) << child.err();
    const auto sent = Clock::now();
    child.signal(SIGINT);
    EXPECT_EQ(child.exitCode(10), 130) << child.err();
    EXPECT_LT(secondsSince(sent), 5.0);
    EXPECT_TRUE(contains(child.err(), "korhost: interrupted again")) << child.err();
}

TEST_F(KorhostControl, TimeoutInterruptsALoopASleepAndAPipeReadWithStatus124) {
    for (const char* code :
         {"while True:\n    pass\n", "import time\ntime.sleep(30)\n", "import os\nr, w = os.pipe()\nos.read(r, 1)\n"}) {
        // Taken before the child is started, so the measured time includes korhost's start and
        // cannot be shorter than the run itself. The lower bound of 0.9 s leaves a little
        // tolerance below the limit of 1 s.
        const auto start = Clock::now();
        Child child(dir, {"--timeout", "1", "exec", std::string(code) + "print 'not interrupted'\n"}, "");
        EXPECT_EQ(child.exitCode(20), 124) << code << child.err();
        const double seconds = secondsSince(start);
        EXPECT_GE(seconds, 0.9) << code;
        EXPECT_LT(seconds, 8.0) << code;
        EXPECT_FALSE(contains(child.out(), "not interrupted"));
        // The report's own last line, not merely a mention.
        EXPECT_TRUE(contains(child.err(), "\nKeyboardInterrupt\n")) << child.err();
        const std::string err = child.err();
        const std::string line = "korhost: time limit of 1 s reached; the script was interrupted\n";
        // Must be fatal: if the line were missing, find would return npos and the position check
        // below would mean nothing.
        ASSERT_TRUE(contains(err, line)) << err;
        // find gives the first occurrence, so equality means the line is at the end and appears
        // only once. The line has 63 characters; in an error text of 263 it must be found at 200.
        EXPECT_EQ(err.find(line), err.size() - line.size()) << "the line comes last: " << err;
    }
}

TEST_F(KorhostControl, ARunThatEndsInTimeIsUnaffectedByTheLimit) {
    Child child(dir, {"--timeout", "30", "exec", "import time\ntime.sleep(0.2)\nprint 6 * 7\n"}, "");
    EXPECT_EQ(child.exitCode(20), 0) << child.err();
    EXPECT_EQ(child.out(), "42\n");
    // An empty standard error shows that a limit which was set but not reached leaves no trace.
    EXPECT_EQ(child.err(), "");
    Child failing(dir, {"--timeout", "30", "exec", "1/0\n"}, "");
    EXPECT_EQ(failing.exitCode(20), 1) << failing.err();
    EXPECT_FALSE(contains(failing.err(), "time limit")) << failing.err();
}

// A limit beyond what the clock can count (about 292 years in nanoseconds)
// is no limit at all, not one already past.
TEST_F(KorhostControl, AVeryLongLimitDoesNotStopARunAtOnce) {
    // 10000000000 s are 1e19 ns, more than the 9.22e18 or so that a signed 64-bit count can hold.
    // The script sleeps for half a second so that a limit wrongly taken as past has time to
    // strike.
    for (const char* value : {"10000000000", "1e300"}) {
        Child child(dir, {"--timeout", value, "exec", "import time\ntime.sleep(0.5)\nprint 6 * 7\n"}, "");
        EXPECT_EQ(child.exitCode(20), 0) << value << ": " << child.err();
        EXPECT_EQ(child.out(), "42\n") << value;
        EXPECT_EQ(child.err(), "") << value;
    }
}

// The wait for threads at exit is bounded by the limit too: korhost with
// --timeout always ends.
TEST_F(KorhostControl, TheLimitAlsoBoundsTheWaitForThreadsAtExit) {
    const auto start = Clock::now();
    Child child(dir,
                {"--timeout", "1", "exec",
                 "import threading, time\n"
                 "threading.Thread(target=time.sleep, args=(60,)).start()\n"
                 "print 'ran'\n"},
                "");
    // The script's own code finishes at once, but its thread is not a daemon and would hold up the
    // exit for 60 s. Status 124 and the bound of 15 s show that the limit cut this wait short.
    EXPECT_EQ(child.exitCode(30), 124) << child.err();
    EXPECT_LT(secondsSince(start), 15.0);
    EXPECT_EQ(child.out(), "ran\n");
    EXPECT_TRUE(contains(child.err(), "time limit of 1 s reached")) << child.err();
}

TEST_F(KorhostControl, TimeoutWantsAPositiveNumberOfSeconds) {
    // Covers zero and negative values, text that is no number, a number with something after it,
    // an empty argument, a leading space and the non-finite values that C number parsing accepts.
    for (const char* value : {"0", "-1", "abc", "1x", "", " 1", "inf", "nan"}) {
        Child child(dir, {"--timeout", value, "exec", "print 1\n"}, "");
        EXPECT_EQ(child.exitCode(20), 2) << "'" << value << "'";
        EXPECT_TRUE(contains(child.err(), "--timeout")) << child.err();
        // Empty output shows that the option is rejected before the code is run.
        EXPECT_EQ(child.out(), "");
    }
    // Fractions are valid, and the message repeats the limit as 0.5 and does not round it.
    Child fraction(dir, {"--timeout", "0.5", "exec", "while True: pass\n"}, "");
    EXPECT_EQ(fraction.exitCode(20), 124) << fraction.err();
    EXPECT_TRUE(contains(fraction.err(), "time limit of 0.5 s")) << fraction.err();
}

TEST_F(KorhostControl, AtExitThreadsAreWaitedForAtexitRunsAndDaemonsDoNotCrash) {
    // The event makes the order certain: late() cannot write before "end" has been written and the
    // event set. Its further 0.3 s let the main code finish, so "waited" appears only if korhost
    // waits for the thread. The daemon thread keeps calling into `kor` while the interpreter shuts
    // down.
    const std::string code =
        "import threading, atexit, sys, time\n"
        "def spin():\n"
        "    while True:\n"
        "        kor.noop()\n"
        "d = threading.Thread(target=spin)\n"
        "d.daemon = True\n"
        "d.start()\n"
        "ended = threading.Event()\n"
        "def late():\n"
        "    ended.wait()\n"
        "    time.sleep(0.3)\n"
        "    sys.stdout.write('waited\\n')\n"
        "threading.Thread(target=late).start()\n"
        "_ = atexit.register(lambda: sys.stdout.write('atexit\\n'))\n"
        "sys.stdout.write('end\\n')\n"
        "ended.set()\n";
    const std::string path = script("threads.py", code);
    // Whether the daemon thread collides with the shutdown depends on timing, so one clean run
    // proves little and the script is run five times.
    for (int i = 0; i < 5; ++i) {
        Child child(dir, {"run", path}, "");
        EXPECT_EQ(child.exitCode(20), 0) << child.err();
        // The order is part of the check: ordinary threads are waited for first, and the atexit
        // functions run after them.
        EXPECT_EQ(child.out(), "end\nwaited\natexit\n");
        EXPECT_EQ(child.err(), "");
    }
}

// `out` is compared as a whole, while `errHas` only has to occur somewhere in standard error.
struct ConsoleCase {
    const char* input;
    const char* out;
    const char* errHas;  // "" for an empty standard error
};

TEST_F(KorhostControl, ConsoleFromAPipeRunsTheLinesInOrderWithoutPrompts) {
    // Expression values are echoed as Python's own console does it: a string with its quotes, and
    // None not at all. In the row with the open parenthesis the next line becomes part of the
    // unfinished expression, so there is one SyntaxError and 'after' is not printed.
    const ConsoleCase cases[] = {
        {"x = 2\nprint x * 21\n", "42\n", ""},
        {"x = 6\nx * 7\n'text'\nNone\n", "42\n'text'\n", ""},
        {"for i in range(3):\n    print i\n\nprint 'done'\n", "0\n1\n2\ndone\n", ""},
        {"def f(n):\n    return n + 1\n\nf(41)\n", "42\n", ""},
        // A block at the end of the input needs no empty line.
        {"if True:\n    print 'last'\n", "last\n", ""},
        {"1/0\nprint 'still here'\n", "still here\n", "ZeroDivisionError"},
        {"x = (\nprint 'after'\n", "", "SyntaxError"},
        {"kor.createBox('b', 1, 1, 1)\nkor.objects()\n", "['b']\n", ""},
        {"\n\n# a comment\n", "", ""},
        {"", "", ""},
    };
    for (const ConsoleCase& row : cases) {
        Child child(dir, {"console"}, row.input);
        // The status is 0 also for the rows whose statements fail: an error is reported, and the
        // console still ends normally with its input.
        EXPECT_EQ(child.exitCode(20), 0) << row.input << child.err();
        EXPECT_EQ(child.out(), row.out) << row.input;
        if (*row.errHas)
            EXPECT_TRUE(contains(child.err(), row.errHas)) << row.input << child.err();
        else
            EXPECT_EQ(child.err(), "") << row.input;
        EXPECT_FALSE(contains(child.out() + child.err(), ">>>")) << row.input;
    }
}

TEST_F(KorhostControl, ConsoleStatementsAreRunsUnderTheTimeLimit) {
    // The empty line closes the `while` block and so starts the loop. The print after it must not
    // run: reaching the limit ends the whole console, not just the current statement.
    Child child(dir, {"--timeout", "1", "console"}, "print 'first'\nwhile True: pass\n\nprint 'never'\n");
    EXPECT_EQ(child.exitCode(20), 124) << child.err();
    EXPECT_EQ(child.out(), "first\n");
    const std::string err = child.err();
    const std::string line = "korhost: time limit of 1 s reached; the script was interrupted\n";
    ASSERT_TRUE(contains(err, line)) << err;
    EXPECT_EQ(err.find(line), err.size() - line.size()) << "the line comes last, once: " << err;
}

// The console goes on after an interrupted statement, and its end is an
// ordinary one, also when that statement was the last: status 0, threads
// waited for, atexit run.
TEST_F(KorhostControl, AConsoleThatWentOnAfterCtrlCEndsWithStatus0) {
    // Nothing may be echoed, as the output is compared exactly; atexit.register returns its
    // function, hence the assignment to `_`. The sleep is the last line of the input, so the
    // interrupted statement is also the last one. The thread writes only after 1.5 s, well after
    // the signal, so "waited" shows that the end of the console waited for it.
    Child child(dir, {"console"},
                "import sys, time, atexit, threading\n"
                "_ = atexit.register(lambda: sys.stdout.write('atexit\\n'))\n"
                "t = threading.Thread(target=lambda: (time.sleep(1.5), sys.stdout.write('waited\\n')))\n"
                "t.start()\n"
                "sys.stdout.write('started\\n'); sys.stdout.flush(); time.sleep(30)\n");
    ASSERT_TRUE(child.waitForOutput("started\n", 20)) << child.err();
    // "started" is written just before the sleep begins; the pause lets the script reach
    // time.sleep, so that the signal interrupts it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.signal(SIGINT);
    EXPECT_EQ(child.exitCode(20), 0) << child.err();
    EXPECT_EQ(child.out(), "started\nwaited\natexit\n") << child.err();
    EXPECT_TRUE(contains(child.err(), "KeyboardInterrupt")) << child.err();
}

/// korhost console in a pseudo-terminal, driven as a user types.
class Terminal {
public:
    /// korhost with no command, or with `command` and `operand`.
    explicit Terminal(const std::string& folder, const char* command = nullptr, const char* operand = nullptr) {
        // In the child, forkpty makes the new terminal its standard input, output and error. The
        // parent gets the other end in master_, where it reads what the screen shows and writes
        // what is typed.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(99);
            // The argument list ends at the first null pointer, so a null `command` starts korhost
            // with nothing after the macro folder, and the later arguments are ignored.
            execl(KOR_BIN_DIR "/korhost", "korhost", "--macros", folder.c_str(), command, operand, (char*)nullptr);
            _exit(98);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    // Tells only that the terminal and the process were created. If korhost itself could not be
    // started, the first readUntil fails.
    bool running() const { return pid_ > 0 && master_ >= 0; }
    void type(const std::string& keys) {
        if (write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "cannot type";
    }
    /// Reads until the screen so far ends with `text`, within `seconds`.
    bool readUntil(const std::string& text, double seconds = 10) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            // The search starts at mark_, and a match moves mark_ past itself, so waiting twice
            // for the prompt needs two prompts. With ">>> x = 6\r\n>>> " on the screen, the first
            // call sets mark_ to 4 and the second finds the prompt at 11 and sets it to 15.
            if (seen_.size() >= mark_ + text.size() && seen_.find(text, mark_) != std::string::npos) {
                mark_ = seen_.find(text, mark_) + text.size();
                return true;
            }
            fd_set read;
            // select changes the set it is given, and on Linux the timeout as well, so both are
            // set up anew in each round. The wait of 50 ms keeps the deadline in force while the
            // terminal is silent.
            FD_ZERO(&read);
            FD_SET(master_, &read);
            timeval wait{0, 50000};
            if (select(master_ + 1, &read, nullptr, nullptr, &wait) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(master_, buffer, sizeof buffer);
                // On Linux, reading this end fails once the other side has been closed, so a
                // korhost that has ended stops the wait early.
                if (got <= 0) return false;
                seen_.append(buffer, static_cast<size_t>(got));
            }
        }
        return false;
    }
    // Unlike Child::exitCode, this does not kill korhost when the time is up; it returns -1 and
    // leaves that to the destructor. Each round reads from the terminal, since korhost could block
    // on a full terminal buffer and then not end.
    int exitCode(double seconds) {
        const auto start = Clock::now();
        int status = 0;
        while (secondsSince(start) < seconds) {
            readUntil("\x01", 0.05);  // keeps the terminal drained
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
        }
        return -1;
    }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    // The whole screen text since the start, including the terminal's echo of typed keys. Line
    // ends arrive as \r\n, which is why the expected texts are written that way.
    std::string seen_;
    size_t mark_ = 0;
};

bool runtimeHasReadline(const std::string& folder) {
    // A failed import raises an error and gives a status other than 0, so the exit code alone
    // answers the question.
    Child probe(folder, {"exec", "import readline"}, "");
    return probe.exitCode(20) == 0;
}

TEST_F(KorhostControl, ConsoleInATerminalPromptsCompletesAndTakesCtrlCAndCtrlD) {
    Terminal terminal(dir);
    ASSERT_TRUE(terminal.running());
    // korhost with no command at a terminal is the console.
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    terminal.type("x = 6\n");
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    terminal.type("x * 7\n");
    ASSERT_TRUE(terminal.readUntil("42\r\n")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    terminal.type("for i in range(2):\n");
    ASSERT_TRUE(terminal.readUntil("... ")) << terminal.seen();
    terminal.type("    print 'row', i\n");
    ASSERT_TRUE(terminal.readUntil("... ")) << terminal.seen();
    // The empty line ends the block and runs the loop. Waiting for "row 1", the last line of
    // range(2), makes sure that the loop has finished.
    terminal.type("\n");
    ASSERT_TRUE(terminal.readUntil("row 1\r\n")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();

    // Tab completes a command name, and a keyword: with the runtime's
    // readline module, which the build's dependencies provide.
    if (runtimeHasReadline(dir)) {
        terminal.type("kor.createB\t");
        // Only "kor.createB" was typed, so the echo alone cannot match; the "ox" has to come from
        // the completion. The same holds for "lamb" and "lambda" below.
        ASSERT_TRUE(terminal.readUntil("kor.createBox")) << terminal.seen();
        terminal.type("('tabbed', 1, 1, 1)\n");
        ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
        terminal.type("(lamb\t");
        ASSERT_TRUE(terminal.readUntil("lambda")) << terminal.seen();
        terminal.type(" n: n)(kor.objects())\n");
        ASSERT_TRUE(terminal.readUntil("['tabbed']\r\n")) << terminal.seen();
        ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    } else {
        // A missing module counts as a failure, but not a fatal one, so the remaining parts of the
        // console are still tested.
        ADD_FAILURE() << "the runtime has no readline module (libreadline8 missing?): "
                         "completion is not tested";
    }

    // Ctrl-C drops the line being typed.
    terminal.type("print 'dropped'");
    ASSERT_TRUE(terminal.readUntil("'dropped'")) << terminal.seen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    terminal.type("\x03");
    ASSERT_TRUE(terminal.readUntil("KeyboardInterrupt\r\n")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();

    // ... and stops a running statement; the console goes on.
    terminal.type("while True: pass\n");
    // The loop prints nothing that could be waited for, so a fixed pause gives it time to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    terminal.type("\x03");
    ASSERT_TRUE(terminal.readUntil("KeyboardInterrupt")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();

    // An error is reported and the console goes on.
    terminal.type("1/0\n");
    ASSERT_TRUE(terminal.readUntil("ZeroDivisionError")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    // The echo of this line has a quote between the word and the line end, so "alive\r\n" matches
    // only what the statement printed.
    terminal.type("print 'alive'\n");
    ASSERT_TRUE(terminal.readUntil("alive\r\n")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();

    // Ctrl-D on an empty line is the end of input. The status must be 0 despite the interrupts and
    // the error before it.
    terminal.type("\x04");
    EXPECT_EQ(terminal.exitCode(10), 0) << terminal.seen();
    // Had the interrupted line been kept and run, its echo would be followed by a line end and the
    // printed word.
    EXPECT_FALSE(contains(terminal.seen(), "'dropped'\r\ndropped")) << terminal.seen();
}

// At a terminal python2.7 - gives its prompt, and so does korhost run -.
TEST_F(KorhostControl, RunDashAtATerminalIsTheConsole) {
    Terminal terminal(dir, "run", "-");
    ASSERT_TRUE(terminal.running());
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    terminal.type("6 * 7\n");
    ASSERT_TRUE(terminal.readUntil("42\r\n")) << terminal.seen();
    ASSERT_TRUE(terminal.readUntil(">>> ")) << terminal.seen();
    terminal.type("\x04");
    EXPECT_EQ(terminal.exitCode(10), 0) << terminal.seen();
}

}  // namespace
