// Scripts inside the host behave as they do in a bare python2.7: the
// interpreter a child process gets, the environment it inherits, what a
// script file sees of itself, sys.argv, and what a script writes to
// standard error.
#include "testing/platform_traits.h"
#include "testing/script_fixture.h"

namespace kortest {
namespace {

TEST_F(ScriptTest, SysExecutableRunsTheSamePython) {
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("os.path.isabs(sys.executable) and os.access(sys.executable, os.X_OK)"), "True");
    // In the system's own form, as the runtime names a program it finds.
    EXPECT_EQ(eval("os.path.abspath(sys.executable) == sys.executable"), "True");
    // The child reports its own version and prefix: the same build, found
    // without help from the environment (the prefix as the platform compares
    // folders: Windows spells the one it finds with backslashes).
    EXPECT_EQ(eval("__import__('subprocess').check_output([sys.executable, '-c', "
                   "'import os, sys; print repr((sys.version, os.path.normcase(sys.prefix)))']).strip() == "
                   "repr((sys.version, os.path.normcase(sys.prefix)))"),
              "True");
}

TEST_F(ScriptTest, TheRuntimesHomeStaysOutOfTheEnvironment) {
    const char* before = std::getenv("PYTHONHOME");
    ASSERT_TRUE(start());
    const std::string expected = before ? "'" + std::string(before) + "'" : "None";
    EXPECT_EQ(eval("os.environ.get('PYTHONHOME')"), expected);
    const char* after = std::getenv("PYTHONHOME");
    EXPECT_EQ(after ? std::string(after) : "<unset>", before ? std::string(before) : "<unset>");
    // What the runtime uses all the same (its library is "Lib" on Windows).
    EXPECT_EQ(eval("os.path.isfile(os.path.join(sys.prefix, *(['Lib'] if os.name == 'nt' else "
                   "['lib', 'python2.7'])) + os.sep + 'os.py')"),
              "True");
}

TEST_F(ScriptTest, TheStandardLibraryComesCompiled) {
    // Every module of the runtime's home that the start imported was loaded
    // from its byte-compiled form, whatever PYTHONDONTWRITEBYTECODE says.
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("sorted(set(m.__name__ for m in sys.modules.values() if m and "
                   "getattr(m, '__file__', '').startswith(sys.prefix) and "
                   "not m.__file__.endswith('.pyc')))"),
              "[]");
    EXPECT_EQ(eval("len([m for m in sys.modules.values() if m and "
                   "getattr(m, '__file__', '').endswith('.pyc')]) > 10"),
              "True");
}

TEST_F(ScriptTest, FilesRunUnderTheirOwnPath) {
    ASSERT_TRUE(start());
    const std::string script = writeFile("app/failing.py", "def inner():\n    raise KeyError('deep')\n\ninner()\n");
    EXPECT_EQ(runFile(script), -1);
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_EQ(messages()[0],
              "Python interpreter error:\nTraceback (most recent call last):\n"
              "  File \"" +
                  script +
                  "\", line 4, in <module>\n"
                  "    inner()\n"
                  "  File \"" +
                  script +
                  "\", line 2, in inner\n"
                  "    raise KeyError('deep')\n"
                  "KeyError: 'deep'\n");
}

TEST_F(ScriptTest, AFileSeesItselfAndItsFolderForTheRun) {
    ASSERT_TRUE(start());
    writeFile("app/helper.py", "VALUE = 'beside the script'\n");
    const std::string inner = writeFile("lib/inner.py", "inner_file = __file__\ninner_first = sys.path[0]\n");
    const std::string script =
        writeFile("app/main.py", "import helper\n" + storeLine("(__file__, sys.path[0], helper.VALUE)") +
                                     "kor.runScript('" + inner +
                                     "')\n"
                                     "after_nested = (__file__, sys.path[0])\n");
    const std::string app = workDir + "/app", lib = workDir + "/lib";
    // Not the working folder's module: the script's folder comes first.
    ASSERT_NE(std::filesystem::current_path().string(), app);
    EXPECT_EQ(eval("'__file__' in globals()"), "False");
    const std::string pathBefore = eval("sys.path");

    EXPECT_EQ(runFile(script), 0) << joinedMessages();
    // The folder is the system's own form of the path.
    const std::string appShown = kortest::reprOf(kortest::platformForm(app));
    const std::string libShown = kortest::reprOf(kortest::platformForm(lib));
    EXPECT_EQ(stringState("Test/Result"), "('" + script + "', " + appShown + ", 'beside the script')");
    EXPECT_EQ(eval("(inner_file, inner_first)"), "('" + inner + "', " + libShown + ")");
    EXPECT_EQ(eval("after_nested"), "('" + script + "', " + appShown + ")");
    // All of it is gone after the run; a __file__ that was there comes back.
    EXPECT_EQ(eval("'__file__' in globals()"), "False");
    EXPECT_EQ(eval("sys.path"), pathBefore);
    EXPECT_EQ(run("__file__ = 'mine'\n"), 0);
    EXPECT_EQ(runFile(inner), 0);
    EXPECT_EQ(eval("(__file__, inner_file)"), "('mine', '" + inner + "')");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ScriptTest, TheScriptsRealFolderComesFirst) {
    ASSERT_TRUE(start());
    const std::string real = writeFile("real/linked.py", storeLine("sys.path[0]"));
    const std::string link = workDir + "/elsewhere.py";
    if (!kortest::platformTraits().symbolicLinks) GTEST_SKIP() << "no symbolic links for programs on this platform";
    std::filesystem::create_symlink(real, link);
    EXPECT_EQ(runFile(link), 0) << joinedMessages();
    EXPECT_EQ(stringState("Test/Result"), kortest::reprOf(kortest::platformForm(workDir + "/real")));
}

TEST_F(ScriptTest, SysArgvIsThereForEveryRun) {
    ASSERT_TRUE(start());
    const std::string parse =
        "import argparse\n"
        "parser = argparse.ArgumentParser()\n"
        "parser.add_argument('--n', type=int, default=7)\n" +
        storeLine("(sys.argv, parser.parse_args().n, parser.prog)");
    EXPECT_EQ(run(parse), 0) << joinedMessages();
    EXPECT_EQ(stringState("Test/Result"), "(['-c'], 7, '-c')");
    const std::string file = writeFile("parse.py", parse);
    EXPECT_EQ(runFile(file), 0) << joinedMessages();
    EXPECT_EQ(stringState("Test/Result"), "(['" + file + "'], 7, 'parse.py')");
    EXPECT_EQ(scripting->runFileWithArguments(file, {file, "--n", "3"}), 0) << joinedMessages();
    EXPECT_EQ(stringState("Test/Result"), "(['" + file + "', '--n', '3'], 3, 'parse.py')");
}

TEST_F(ScriptTest, StandardErrorOfASuccessfulRunReachesTheEngine) {
    ASSERT_TRUE(start());
    const struct {
        std::function<int32_t()> run;
        int32_t status;
        std::vector<std::string> reports;
    } rows[] = {
        {[&] { return run("import sys\nsys.stderr.write('note\\n')\n"); }, 0, {"note\n"}},
        {[&] { return run("pass\n"); }, 0, {}},
        {[&] { return runFile(writeFile("warns.py", "import warnings\nwarnings.warn('careful')\n")); },
         0,
         {workDir + "/warns.py:2: UserWarning: careful\n  warnings.warn('careful')\n"}},
        // A failure keeps its one report, what came before included.
        {[&] { return run("import sys\nsys.stderr.write('first\\n')\n1 / 0\n"); },
         -1,
         {"Python interpreter error:\nfirst\nTraceback (most recent call last):\n"
          "  File \"<string>\", line 3, in <module>\n"
          "ZeroDivisionError: integer division or modulo by zero\n"}},
    };
    for (const auto& row : rows) {
        clearMessages();
        EXPECT_EQ(row.run(), row.status);
        EXPECT_EQ(messages(), row.reports);
        EXPECT_FALSE(errorFileExists(options.macrosFolder));
    }
}

}  // namespace
}  // namespace kortest
