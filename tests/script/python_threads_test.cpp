// Python threads started by scripts: their calls of host commands, their
// runs, and what is left of them after many runs.
#include "platform/process.h"
#include "script/script_control_fixture.h"

namespace korproof {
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
        if (!target && std::chrono::steady_clock::now() - steadySince > std::chrono::milliseconds(200))
            break;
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
    const int32_t status = run(
        "import threading\n"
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
    const int32_t status = run(
        "import threading\n"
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
    const int32_t status = run(
        "import threading\n"
        "def work():\n"
        "    kor.mark(str(kor.runScript(r'" + failing + "')))\n"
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
    for (int i = 0; i < 50; ++i) ASSERT_EQ(run(code), 0) << joinedMessages();
    ASSERT_EQ(run("import gc\ngc.collect()\n"), 0);
    const size_t threadsBefore = settledThreadCount();
    const long objectsBefore = std::stol(eval("len(__import__('gc').get_objects())"));
    const long residentBefore = residentKiB();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run(code), 0) << i << joinedMessages();
    ASSERT_EQ(run("import gc\ngc.collect()\n"), 0);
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

}  // namespace
}  // namespace korproof
