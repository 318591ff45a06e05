// korhost's progress display: lines at each tenth off a terminal, a bar
// redrawn at most ten times a second on one, and the lines korhost writes.
#include "korhost_fixture.h"
#include "kor/korptr.h"
#include "progress_service.h"

namespace {

using namespace kortest;

struct Shown {
    std::string text;
    double seconds = 0;
    IPtr<HostProgress> progress;
    explicit Shown(bool terminal)
        : progress(new HostProgress(
              terminal, [this](const std::string& piece) { text += piece; }, [this] { return seconds; })) {}
};

TEST(HostProgress, OffATerminalEachTenthIsOneLine) {
    Shown shown(false);
    shown.progress->begin(200, KorWString("copying"));
    for (int done : {0, 5, 19, 20, 21, 64, 66, 150, 250}) EXPECT_TRUE(shown.progress->update(done, nullptr));
    shown.progress->end();
    EXPECT_EQ(shown.text, "progress: 10%\nprogress: 32%\nprogress: 75%\nprogress: 100%\n");

    // A task of no known total shows nothing; the task around it goes on.
    shown.text.clear();
    shown.progress->begin(10, KorWString());
    shown.progress->begin(0, KorWString());
    shown.progress->update(7, nullptr);
    shown.progress->end();
    shown.progress->update(5, nullptr);
    shown.progress->end();
    EXPECT_EQ(shown.text, "progress: 50%\n");
}

TEST(HostProgress, OnATerminalTheBarIsRedrawnAtMostTenTimesASecond) {
    Shown shown(true);
    shown.progress->begin(4, KorWString("a"));
    const std::string empty = "\r[------------------------------]   0% a\x1b[K";
    EXPECT_EQ(shown.text, empty);
    shown.text.clear();
    shown.seconds = 0.05;
    shown.progress->update(1, nullptr);  // too soon: not drawn
    EXPECT_EQ(shown.text, "");
    shown.seconds = 0.1;
    const KorWString text("b");
    shown.progress->update(2, &text);
    EXPECT_EQ(shown.text, "\r[###############---------------]  50% b\x1b[K");
    shown.text.clear();
    shown.seconds = 0.15;
    shown.progress->update(4, nullptr);  // too soon, but the end draws it
    shown.progress->end();
    EXPECT_EQ(shown.text, "\r[##############################] 100% b\x1b[K\n");
}

TEST_F(KorhostRun, AScriptsProgressGoesToStandardError) {
    const Result result = korhost({"exec",
                                   "import korscript\n"
                                   "with korscript.progress(4, u'copying') as task:\n"
                                   "    for done in range(4):\n"
                                   "        task.update(done)\n"
                                   "print 'copied'\n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "copied\n");
    EXPECT_EQ(result.err, "progress: 25%\nprogress: 50%\nprogress: 75%\nprogress: 100%\n");
}

}  // namespace
