// The interrupt through the loaded plug-in: what it stops, when, and what it
// leaves alone.
#include "script/script_control_fixture.h"

#include "testing/platform_traits.h"

namespace kortest {
namespace {

using Interrupt = ScriptControlTest;

// The last line of a report, without its line end.
std::string lastLine(const std::string& report) {
    const size_t end = report.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const size_t newline = report.find_last_of('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return report.substr(start, end + 1 - start);
}

// A script that would loop for 20 s: a missing interrupt fails the test
// rather than hanging it.
const char* const kBoundedLoop =
    "import time\n"
    "end = time.time() + 20\n"
    "while time.time() < end:\n"
    "    pass\n"
    "kor.mark('loop ended')\n";

KOR_FRESH_TEST_F(Interrupt, IsFoundThroughTheInterpretersQueryBesideItsOtherInterfaces) {
    ASSERT_TRUE(start());
    IScriptInterrupt* stop = interrupt();
    ASSERT_NE(stop, nullptr);
    IKorUnknown* viaStop = korQuery<IKorUnknown>(stop, "IKorUnknown");
    EXPECT_EQ(viaStop, korQuery<IKorUnknown>(interpreter(), "IKorUnknown"));
    EXPECT_EQ(korQuery<IScriptInterrupt>(stop), stop);
    EXPECT_NE(korQuery<IPythonScriptInterpreter>(stop), nullptr);
    EXPECT_NE(korQuery<IScriptInterpreterV2>(stop), nullptr);
}

KOR_FRESH_TEST_F(Interrupt, StopsATightLoopFromAnotherThread) {
    ASSERT_TRUE(start());
    int32_t status = 0;
    InterruptLater later(interrupt(), 0.3);
    const double seconds = secondsOf([&] { status = run(kBoundedLoop); });
    EXPECT_TRUE(later.delivered());
    EXPECT_EQ(status, -1);
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(marks().empty());
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(startsWith(messages()[0], "Python interpreter error:\nTraceback")) << messages()[0];
    EXPECT_TRUE(contains(messages()[0], "KeyboardInterrupt")) << messages()[0];
}

KOR_FRESH_TEST_F(Interrupt, WakesAScriptBlockedInSleepSelectOrAPipe) {
    ASSERT_TRUE(start());
    // Each pipe gets a byte after 20 s from a (daemon) timer thread, so that
    // a missing wake fails the case instead of hanging it. Nothing around the
    // blocked call catches or cleans up: the call may fail in its own way
    // when woken (a cancelled read on Windows), before any bytecode could
    // raise the interrupt, and the report must still be the interrupt's.
    const std::string pipe =
        "import os, threading\nr, w = os.pipe()\nt = threading.Timer(20, os.write, (w, 'x\\n'))\n"
        "t.daemon = True\nt.start()\n%s\n";
    auto withPipe = [&pipe](const char* block) {
        std::string code = pipe;
        code.replace(code.find("%s"), 2, block);
        return code;
    };
    struct Row {
        std::string code;
        bool wakeable;
    } rows[] = {
        {"import time\ntime.sleep(20)\n", true},
        {"import select\nselect.select([], [], [], 20)\n", kortest::platformTraits().selectEndsOnWake},
        {withPipe("os.read(r, 1)"), true},
        {withPipe("os.fdopen(r).read(1)"), true},
        {withPipe("os.fdopen(r).readline()"), true},
        // The sleep under a name of the script's own.
        {"from time import sleep\nsleep(20)\n", true},
    };
    for (const Row& row : rows) {
        if (!row.wakeable) continue;
        const std::string& code = row.code;
        clearMessages();
        int32_t status = 0;
        InterruptLater later(interrupt(), 0.3);
        const double seconds = secondsOf([&] { status = run(code + "kor.mark('woke')\n"); });
        EXPECT_TRUE(later.delivered()) << code;
        EXPECT_EQ(status, -1) << code;
        EXPECT_LT(seconds, 10.0) << code;
        ASSERT_EQ(messages().size(), 1u) << code << joinedMessages();
        EXPECT_EQ(lastLine(messages()[0]), "KeyboardInterrupt") << code << messages()[0];
    }
    EXPECT_TRUE(marks().empty());
}

KOR_FRESH_TEST_F(Interrupt, TheSleepRefusesANegativeLengthAndTakesTheShortOnes) {
    // On either side as python2.7 on POSIX systems has it: a negative length
    // is an IOError (EINVAL), never a wait; lengths under a millisecond and
    // none return.
    ASSERT_TRUE(start());
    EXPECT_EQ(run("import errno, time\n"
                  "try:\n    time.sleep(-1)\nexcept IOError as e:\n    refused = e.errno == errno.EINVAL\n"
                  "time.sleep(0.0005)\ntime.sleep(0)\nkor.mark('returned')\n"),
              0)
        << joinedMessages();
    EXPECT_EQ(eval("refused"), "True");
    EXPECT_EQ(marks(), std::vector<std::string>{"returned"});
}

KOR_FRESH_TEST_F(Interrupt, AScriptThatCatchesItCleansUpAndEndsNormally) {
    ASSERT_TRUE(start());
    const int32_t status =
        run("try:\n"
            "    kor.interruptMe()\n"
            "    kor.mark('went on')\n"
            "except KeyboardInterrupt:\n"
            "    kor.mark('cleaning up')\n"
            "    for i in range(1000):\n"
            "        kor.echo(i)\n"
            "    kor.mark('cleaned up')\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(marks(), (std::vector<std::string>{"cleaning up", "cleaned up"}));
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

KOR_FRESH_TEST_F(Interrupt, ReachesTheScriptAtItsNextBytecodeAfterAHostCommand) {
    ASSERT_TRUE(start());
    // The request is made inside a host command; the statement after the
    // call is the first the script would run.
    EXPECT_EQ(run("kor.interruptMe()\nkor.mark('after')\n"), -1);
    EXPECT_TRUE(marks().empty());
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "line 1")) << messages()[0];
    EXPECT_TRUE(contains(messages()[0], "KeyboardInterrupt")) << messages()[0];
}

KOR_FRESH_TEST_F(Interrupt, WithNoScriptRunningIsDroppedAndTheNextRunIsClean) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(interrupt()->interruptScript());
    ASSERT_EQ(run("kor.mark('first')\n"), 0);
    // After a run ended as well.
    EXPECT_FALSE(interrupt()->interruptScript());
    EXPECT_FALSE(interrupt()->interruptScript());
    const int32_t status =
        run("import time\n"
            "time.sleep(0.3)\n"
            "for i in range(100000):\n"
            "    pass\n"
            "kor.mark('second')\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(marks(), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

KOR_FRESH_TEST_F(Interrupt, ARequestDuringARunDoesNotReachTheNextOne) {
    ASSERT_TRUE(start());
    // Interrupted twice; the second request is still owed when the run ends.
    EXPECT_EQ(run("try:\n    kor.interruptMe()\nexcept KeyboardInterrupt:\n    pass\n"
                  "kor.interruptMe()\n"),
              -1);
    clearMessages();
    EXPECT_EQ(run("import time\ntime.sleep(0.2)\nkor.mark('clean')\n"), 0) << joinedMessages();
    EXPECT_EQ(marks(), (std::vector<std::string>{"clean"}));
}

KOR_FRESH_TEST_F(Interrupt, StopsEveryLevelOfNestedRunsInnermostFirst) {
    ASSERT_TRUE(start());
    struct Row {
        const char* innerHandler;  // what the inner script does with it
        int32_t outerStatus;
        size_t reports;  // one per script that ends on it
    } rows[] = {
        {"    kor.mark('inner')\n    raise\n", -1, 3},
        // Caught and swallowed inside: the outer script still gets its own.
        {"    kor.mark('inner')\n", -1, 2},
    };
    for (const Row& row : rows) {
        clearMessages();
        const std::string inner =
            writeFile("inner.py", std::string("try:\n    kor.interruptMe()\n    kor.mark('inner went on')\n"
                                              "except KeyboardInterrupt:\n") +
                                      row.innerHandler);
        const std::string middle =
            writeFile("middle.py", "try:\n    kor.runScript(r'" + inner +
                                       "')\n    kor.mark('middle went on')\n"
                                       "except KeyboardInterrupt:\n    kor.mark('middle')\n    raise\n");
        const size_t before = marks().size();
        StderrCapture captured;
        const int32_t status = run("try:\n    kor.runScript(r'" + middle +
                                   "')\n"
                                   "    kor.mark('outer went on')\n"
                                   "except KeyboardInterrupt:\n    kor.mark('outer')\n    raise\n");
        const std::string written = captured.text();
        EXPECT_EQ(status, row.outerStatus);
        const std::vector<std::string> all = marks();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  (std::vector<std::string>{"inner", "middle", "outer"}))
            << row.innerHandler;
        ASSERT_EQ(messages().size(), row.reports) << joinedMessages();
        for (const std::string& message : messages()) EXPECT_TRUE(contains(message, "KeyboardInterrupt")) << message;
        EXPECT_TRUE(contains(messages()[row.reports - 2], "middle.py")) << joinedMessages();
        EXPECT_FALSE(contains(written, "Traceback")) << written;
    }
}

KOR_FRESH_TEST_F(Interrupt, ARunStartedAfterTheRequestIsNotInterrupted) {
    ASSERT_TRUE(start());
    // The request is owed by the outer script only; the nested run that the
    // same host command starts afterwards runs to its end, and the outer
    // script stops when the command returns.
    StderrCapture captured;
    const int32_t status =
        run("kor.interruptMe('import time\\ntime.sleep(0.1)\\nkor.mark(\\'nested ran\\')\\n')\n"
            "kor.mark('outer went on')\n");
    const std::string written = captured.text();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(marks(), (std::vector<std::string>{"nested ran"}));
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "KeyboardInterrupt")) << messages()[0];
    EXPECT_FALSE(contains(written, "Traceback")) << written;
}

KOR_FRESH_TEST_F(Interrupt, ARunAskedForOnAnotherThreadIsRefused) {
    ASSERT_TRUE(start());
    const int32_t status = run("kor.mark(str(kor.runElsewhere(\"kor.mark('elsewhere')\")))\n");
    EXPECT_EQ(status, 0) << joinedMessages();
    EXPECT_EQ(marks(), (std::vector<std::string>{"-1"}));
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_EQ(messages()[0], "Python interpreter error:\nA script is running on another thread; this run was refused.");
}

}  // namespace
}  // namespace kortest
