// Python threads started by scripts: their calls of host commands, their
// runs, and what is left of them after many runs; and the interpreter's
// entries called from a second thread of the host.
#include <condition_variable>

#include "system/process.h"
#include "script/script_control_fixture.h"

namespace kortest {
namespace {

using Threads = ScriptControlTest;

size_t threadCount() { return static_cast<size_t>(platformThreadCount()); }

/// The thread count once threads that are ending have ended: a joined
/// Python thread may still be leaving the system for a moment. Waits until
/// the count is at most `target` or, without one, stays put for 200 ms;
/// gives up after 5 s.
size_t settledThreadCount(size_t target = 0) {
    const auto start = std::chrono::steady_clock::now();
    size_t count = threadCount();
    auto steadySince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        if (target && count <= target) break;
        if (!target && std::chrono::steady_clock::now() - steadySince > std::chrono::milliseconds(200)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = threadCount();
        if (now != count) steadySince = std::chrono::steady_clock::now();
        count = now;
    }
    return count;
}

long residentKiB() { return static_cast<long>(platformResidentKiB()); }

KOR_FRESH_TEST_F(Threads, AThreadCallsCommandsWhileTheScriptJoinsIt) {
    ASSERT_TRUE(start());
    const int32_t status =
        run("import threading\n"
            "def work():\n"
            "    kor.mark(str(kor.echo(41) + 1))\n"
            "    kor.createBox('made by a thread', 1, 2, 3)\n"
            "    kor.mark(repr(kor.objects()))\n"
            "t = threading.Thread(target=work)\n"
            "t.start()\n"
            "t.join()\n"
            "kor.mark('joined')\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(marks(), (std::vector<std::string>{"42", "['made by a thread']", "joined"}));
    ASSERT_EQ(scripting->commands().boxes().size(), 1u);
    EXPECT_EQ(scripting->commands().boxes()[0].name, "made by a thread");
}

KOR_FRESH_TEST_F(Threads, ManyThreadsCallingCommandsAtOnceLoseNoCall) {
    ASSERT_TRUE(start());
    const int32_t status =
        run("import threading\n"
            "def work(n):\n"
            "    for i in range(2000):\n"
            "        kor.tick()\n"
            "        assert kor.echo(i) == i\n"
            "ts = [threading.Thread(target=work, args=(n,)) for n in range(8)]\n"
            "for t in ts: t.start()\n"
            "for t in ts: t.join()\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(ticks(), 8 * 2000);
}

KOR_FRESH_TEST_F(Threads, RunsFromTwoThreadsAtOnceAreRefusedAndNoReportIsLost) {
    ASSERT_TRUE(start());
    const std::string failing = writeFile("failing.py", "kor.mark('failing ran')\nraise ValueError('failing')\n");
    const int32_t status =
        run("import threading\n"
            "def work():\n"
            "    kor.mark(str(kor.runScript(r'" +
            failing +
            "')))\n"
            "ts = [threading.Thread(target=work) for n in range(2)]\n"
            "for t in ts: t.start()\n"
            "for t in ts: t.join()\n"
            "raise ValueError('the script itself')\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(marks(), (std::vector<std::string>{"-1", "-1"}));
    const std::string refused =
        "Python interpreter error:\nA script is running on another thread; this run was refused.";
    ASSERT_EQ(messages().size(), 3u) << joinedMessages();
    EXPECT_EQ(messages()[0], refused);
    EXPECT_EQ(messages()[1], refused);
    EXPECT_TRUE(contains(messages()[2], "ValueError: the script itself")) << messages()[2];
}

KOR_FRESH_TEST_F(Threads, ThreadsWaitBetweenRunsAndGoOnDuringTheNext) {
    ASSERT_TRUE(start());
    ASSERT_EQ(run("import threading\n"
                  "def spin():\n"
                  "    while True:\n"
                  "        kor.tick()\n"
                  "t = threading.Thread(target=spin)\n"
                  "t.daemon = True\n"
                  "t.start()\n"
                  "import time\n"
                  "while kor.echo(1) and not t.is_alive(): time.sleep(0.01)\n"),
              0)
        << joinedMessages();
    const long atEnd = ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks(), atEnd) << "the thread ran while no script did";
    ASSERT_EQ(run("import time\ntime.sleep(0.3)\n"), 0);
    EXPECT_GT(ticks(), atEnd) << "the thread did not run during the next script";
}

KOR_FRESH_TEST_F(Threads, AThousandRunsWithAThreadEachLeaveNoThreadsOrObjectsBehind) {
    ASSERT_TRUE(start());
    const std::string code =
        "import threading, gc\n"
        "def work():\n"
        "    kor.echo(1)\n"
        "t = threading.Thread(target=work)\n"
        "t.start()\n"
        "t.join()\n"
        "del t\n";
    // join() returns once the thread has run its target, but the thread
    // still needs the interpreter lock for its last steps; between runs the
    // host thread holds that lock, so a thread can linger until a script
    // gives the lock up. The settling run waits for it, as a later script's
    // first blocking call would.
    const std::string settle =
        "import gc, threading, time\n"
        "for _ in range(500):\n"
        "    if threading.active_count() == 1: break\n"
        "    time.sleep(0.01)\n"
        "time.sleep(0.1)\n"
        "gc.collect()\n";
    for (int i = 0; i < 50; ++i) ASSERT_EQ(run(code), 0) << joinedMessages();
    ASSERT_EQ(run(settle), 0);
    const size_t threadsBefore = settledThreadCount();
    const long objectsBefore = std::stol(eval("len(__import__('gc').get_objects())"));
    const long residentBefore = residentKiB();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run(code), 0) << i << joinedMessages();
    ASSERT_EQ(run(settle), 0);
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    EXPECT_LE(std::stol(eval("len(__import__('gc').get_objects())")), objectsBefore + 50);
    // The sanitizers keep freed memory in quarantine and check leaks
    // themselves; elsewhere the resident size stays within a few pages.
    const long grownKiB = residentKiB() - residentBefore;
#if defined(__SANITIZE_ADDRESS__)
    (void)grownKiB;
#else
    EXPECT_LT(grownKiB, 4096);
#endif
}

const char* const kRunRefused =
    "Python interpreter error:\nA script is running on another thread; this run was refused.";
const char* const kCallRefused =
    "Python interpreter error:\nThe Python interpreter is used by the thread that created it; a "
    "call from another thread was refused.";

/// The interpreter driven from a second thread of the host at chosen
/// moments: kor.letOtherIn() lets `other` make its calls while the script
/// waits inside the command, and returns when they are done.
class SecondHostThread : public ScriptControlTest {
protected:
    void SetUp() override {
        ScriptControlTest::SetUp();
        auto controls = beforeStart;
        beforeStart = [this, controls](HostScripting& host) {
            controls(host);
            host.model().commands().add(
                "letOtherIn", [this](IScriptActualArgList*, IScriptValue**) { return letOtherIn(); }, "letOtherIn()",
                "waits for the other thread");
        };
    }

    /// Every entry of the interpreter, from the calling thread; notes each
    /// result in `results`.
    void callEveryEntry() {
        IScriptInterpreter* python = interpreter();
        auto* withArguments = korQuery<IPythonScriptInterpreter>(python);
        auto* v2 = korQuery<IScriptInterpreterV2>(python);
        const std::string file = workDir + "/other.py";
        results.push_back(python->runString(KorWString::fromUtf8("kor.mark('other ran')")));
        results.push_back(python->runFile(KorWString::fromUtf8(file.c_str())));
        KorCStringList args;
        args.append(KorCString("a"));
        results.push_back(withArguments->runFileWithArguments(KorWString::fromUtf8(file.c_str()), args));
        KorCStringList keywords;
        results.push_back(v2->keywords(keywords) ? 1 : 0);
        results.push_back(keywords.count());
        python->initialize(nullptr);
    }

    /// Runs callEveryEntry on a thread of its own, now.
    void callEveryEntryElsewhere() {
        std::thread other([this] { callEveryEntry(); });
        other.join();
    }

    bool letOtherIn() {
        std::thread other([this] {
            callEveryEntry();
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            doneChanged_.notify_all();
        });
        bool finished;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished = doneChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
        }
        other.join();
        return finished;
    }

    std::vector<int32_t> results;

private:
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
};

// The script waits inside a host command while the other thread calls every
// entry: each is refused and reported, none touches the runtime, and the
// script goes on.
KOR_FRESH_TEST_F(SecondHostThread, EveryEntryIsRefusedWhileAScriptWaitsInAHostCommand) {
    ASSERT_TRUE(start());
    writeFile("other.py", "kor.mark('other file ran')\n");
    const int32_t status = run("kor.letOtherIn()\nkor.mark('script went on')\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(results, (std::vector<int32_t>{-1, -1, -1, 0, 0}));
    EXPECT_EQ(marks(), (std::vector<std::string>{"script went on"}));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{kRunRefused, kRunRefused, kRunRefused, kCallRefused, kCallRefused}));
}

// Between runs too: the interpreter belongs to the thread that made it,
// before and after a script started a thread of the runtime's own.
KOR_FRESH_TEST_F(SecondHostThread, EveryEntryIsRefusedBetweenRuns) {
    ASSERT_TRUE(start());
    writeFile("other.py", "kor.mark('other file ran')\n");
    callEveryEntryElsewhere();
    ASSERT_EQ(run("import threading\nt = threading.Thread(target=lambda: kor.mark('thread'))\n"
                  "t.start()\nt.join()\n"),
              0)
        << joinedMessages();
    callEveryEntryElsewhere();
    EXPECT_EQ(results, (std::vector<int32_t>{-1, -1, -1, 0, 0, -1, -1, -1, 0, 0}));
    EXPECT_EQ(marks(), (std::vector<std::string>{"thread"}));
    EXPECT_EQ(messages(), std::vector<std::string>(10, kCallRefused));
    // The interpreter's own thread still runs everything.
    clearMessages();
    EXPECT_EQ(run("kor.mark('own thread')"), 0) << joinedMessages();
    KorCStringList keywords;
    EXPECT_TRUE(korQuery<IScriptInterpreterV2>(interpreter())->keywords(keywords));
    EXPECT_GT(keywords.count(), 20);
    EXPECT_EQ(marks(), (std::vector<std::string>{"thread", "own thread"}));
}

// Two threads running scripts at once, over and over: the other thread's
// runs are all refused, the interpreter's own all run.
KOR_FRESH_TEST_F(SecondHostThread, TwoThreadsRunningAtOnceNeverShareTheRuntime) {
    ASSERT_TRUE(start());
    std::atomic<bool> go{false};
    std::vector<int32_t> otherStatuses;
    std::thread other([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i)
            otherStatuses.push_back(interpreter()->runString(KorWString::fromUtf8("kor.tick()")));
    });
    go = true;
    int failed = 0;
    for (int i = 0; i < 2000; ++i) failed += run("pass") != 0;
    other.join();
    EXPECT_EQ(failed, 0) << joinedMessages();
    EXPECT_EQ(otherStatuses, std::vector<int32_t>(2000, -1));
    EXPECT_EQ(ticks(), 0);
}

}  // namespace
}  // namespace kortest
