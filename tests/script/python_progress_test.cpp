// korscript.progress: what reaches the host's progress service, the user's
// cancel, the ends a task gets, and the calls without a service.
#include "testing/script_fixture.h"
#include "testing/text_support.h"

#include "kor/kit/korkitobject.h"
#include "kor/services/iscriptprogress.h"

namespace kortest {
namespace {

// Writes each call it gets into `calls`; update number `cancelAt` (from 1)
// answers that the user cancelled.
class RecordingProgress final : public KorKitObject<RecordingProgress, IScriptProgress> {
public:
    static constexpr const char* kClassName = "RecordingProgress";
    void begin(double total, const KorWString& text) override {
        calls += "begin(" + number(total) + ", " + hostUtf8(text) + ") ";
    }
    bool update(double done, const KorWString* text) override {
        calls += "update(" + number(done) + (text ? ", " + hostUtf8(*text) : std::string()) + ") ";
        return ++updates != cancelAt;
    }
    void end() override { calls += "end "; }

    static std::string number(double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    std::string calls;
    int updates = 0;
    int cancelAt = 0;
};

class ProgressTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_TRUE(start());
        ASSERT_EQ(run("import korscript\n"), 0);
        progress = new RecordingProgress();
        offered.reset(new kortest::ScopedService("IScriptProgress", progress));
    }
    void TearDown() override {
        offered.reset();
        ScriptTest::TearDown();
    }

    RecordingProgress* progress = nullptr;
    std::unique_ptr<kortest::ScopedService> offered;
};

TEST_F(ProgressTest, TheTasksCallsReachTheHostAndEveryTaskEnds) {
    const struct {
        const char* source;
        int32_t status;
        const char* calls;
    } rows[] = {
        {"t = korscript.progress(3, u'caf\\xe9')\nt.update(1)\nt.update(2.5, 'half')\nt.end()\nt.end()\n", 0,
         "begin(3, caf\xC3\xA9) update(1) update(2.5, half) end "},
        // A with block that ends well completes the task first.
        {"with korscript.progress(4) as t:\n    t.update(1)\n", 0, "begin(4, ) update(1) update(4) end "},
        {"with korscript.progress(4, text='x') as t:\n    raise ValueError\n", -1, "begin(4, x) end "},
        // Tasks nest; an update after the end reaches nobody.
        {"with korscript.progress(2) as a:\n    with korscript.progress(5) as b:\n        b.update(5)\n"
         "    a.update(1)\na.update(2)\n",
         0, "begin(2, ) begin(5, ) update(5) update(5) end update(1) update(2) end "},
        // What a run leaves open ends with the run, innermost first.
        {"kept = [korscript.progress(1), korscript.progress(2)]\n", 0, "begin(1, ) begin(2, ) end end "},
        {"korscript.progress('ten')\n", -1, ""},
        {"korscript.progress(1, 5)\n", -1, ""},
    };
    for (const auto& row : rows) {
        progress->calls.clear();
        EXPECT_EQ(run(row.source), row.status) << row.source;
        EXPECT_EQ(progress->calls, row.calls) << row.source;
    }
    clearMessages();
    EXPECT_EQ(run("korscript.progress(2).update(None)\n"), -1);
    EXPECT_TRUE(contains(joinedMessages(), "TypeError: progress steps must be a number, not NoneType"))
        << joinedMessages();
}

TEST_F(ProgressTest, ACancelRaisesKeyboardInterruptAtThatUpdate) {
    progress->cancelAt = 3;
    clearMessages();
    EXPECT_EQ(run("reached = []\n"
                  "with korscript.progress(10) as task:\n"
                  "    for i in range(10):\n"
                  "        task.update(i)\n"
                  "        reached.append(i)\n"),
              -1);
    EXPECT_EQ(eval("reached"), "[0, 1]");
    EXPECT_TRUE(contains(joinedMessages(), "KeyboardInterrupt")) << joinedMessages();
    EXPECT_EQ(progress->calls, "begin(10, ) update(0) update(1) update(2) end ");
    // A script may catch it and go on.
    EXPECT_EQ(run("t = korscript.progress(1)\ntry:\n    t.update(1)\nexcept KeyboardInterrupt:\n    caught = True\n"
                  "t.end()\n"),
              0);
}

TEST_F(ProgressTest, WithoutAServiceTheCallsDoNothing) {
    offered.reset();
    EXPECT_EQ(run("with korscript.progress(3, u'x') as t:\n    r = (t.update(1), t.update(2, 'y'), t.end())\n"), 0);
    EXPECT_EQ(eval("r"), "(None, None, None)");
    // The interpreter's module and the host's stay apart.
    EXPECT_EQ(eval("(korscript.__name__, hasattr(kor, 'progress'), hasattr(korscript, 'createBox'))"),
              "('korscript', False, False)");
}

}  // namespace
}  // namespace kortest
