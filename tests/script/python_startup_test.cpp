// The directory service's "startup" folder: its *.py files run once, in
// name order, each as its own run, after kor and the start-up texts.
#include "testing/script_fixture.h"

namespace kortest {
namespace {

KOR_FRESH_TEST_F(ScriptTest, TheStartupFoldersScriptsRunOnceInNameOrder) {
    const std::string folder = workDir + "/startup";
    writeFile("startup/20_fails.py", "order.append('20')\nraise ValueError('startup fails')\n");
    writeFile("startup/10_first.py",
              "import sys\norder = [('10', kor.echo(1), sys.argv[0].endswith('10_first.py'))]\n");
    writeFile("startup/30_last.py", "order.append(('30', __file__.endswith('30_last.py')))\n");
    writeFile("startup/notes.txt", "order.append('txt')\n");
    writeFile("startup/folder.py/inside.py", "order.append('folder')\n");
    options.startupFolder = folder;
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("order"), "[('10', 1, True), '20', ('30', True)]");
    // The failing one was reported as its own run's failure; no name of a
    // run stays behind.
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "ValueError: startup fails")) << messages()[0];
    EXPECT_EQ(eval("'__file__' in globals()"), "False");
    // Never again, whatever runs next.
    ASSERT_EQ(runFile(writeFile("later.py", "pass\n")), 0);
    interpreter()->initialize(&scripting->model().commands());
    EXPECT_EQ(eval("len(order)"), "3");
}

}  // namespace
}  // namespace kortest
