// Edited modules take effect on the next top-level run: what is dropped
// from sys.modules, what stays, and the setting that switches it off.
#include "testing/script_fixture.h"

namespace kortest {
namespace {

class ReloadTest : public ScriptTest {
protected:
    /// Starts the interpreter with the work folder first on sys.path.
    bool startWithModules() {
        if (!start()) return false;
        return run("import sys\nsys.path.insert(0, " + pythonText(workDir) + ")\n") == 0;
    }

    /// `source` written as the module file `name` (a path under the work
    /// folder), its time stamp moved `ahead` seconds, so that an edit of
    /// the same size within one tick of the clock still shows.
    void writeModule(const std::string& name, const std::string& source, int ahead = 0) {
        const std::string path = writeFile(name, source);
        if (!ahead) return;
        ASSERT_EQ(run("import os\nst = os.stat(" + pythonText(path) + ")\nos.utime(" + pythonText(path) +
                      ", (st.st_atime, st.st_mtime + " + std::to_string(ahead) + "))\n"),
                  0)
            << joinedMessages();
    }

    static std::string pythonText(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\\' || c == '\'') quoted += '\\';
            quoted += c;
        }
        return quoted + "'";
    }
};

TEST_F(ReloadTest, AnEditedModuleIsImportedAnewAtTheNextRun) {
    ASSERT_TRUE(startWithModules());
    writeModule("reload_plain.py", "v = 1\n");
    EXPECT_EQ(eval("__import__('reload_plain').v"), "1");
    // Unchanged, the module stays the one the first run imported.
    ASSERT_EQ(run("import reload_plain\nfirst = reload_plain\n"), 0);
    EXPECT_EQ(eval("__import__('reload_plain') is first"), "True");

    const struct {
        const char* source;
        int ahead;  // seconds the time stamp moves
        const char* value;
    } edits[] = {
        {"v = 22\n", 0, "22"},   // another size
        {"v = 33\n", 5, "33"},   // the same size, a later time
        {"v = 44\n", 10, "44"},  // and again: the new module is watched too
    };
    for (const auto& edit : edits) {
        writeModule("reload_plain.py", edit.source, edit.ahead);
        EXPECT_EQ(eval("__import__('reload_plain').v"), edit.value) << edit.source;
    }
    // A name bound by an earlier import keeps the module it had.
    EXPECT_EQ(eval("first.v"), "1");
}

// The runtime takes a .pyc for current when its source's time stamp has
// the same whole second as when it was compiled: an edit within that second
// still imports the new code.
TEST_F(ReloadTest, ACompiledFileOfTheSameSecondDoesNotHideTheEdit) {
    ASSERT_TRUE(startWithModules());
    const std::string path = writeFile("reload_compiled.py", "v = 1\n");
    ASSERT_EQ(run("import os, sys, time\n"
                  "keptFlag = sys.dont_write_bytecode\n"
                  "sys.dont_write_bytecode = False\n"
                  "second = int(time.time()) - 100\n"
                  "os.utime(" +
                  pythonText(path) +
                  ", (second, second))\n"
                  "import reload_compiled\n"),
              0)
        << joinedMessages();
    EXPECT_EQ(eval("(reload_compiled.v, os.path.exists(" + pythonText(path + "c") + "))"), "(1, True)");
    writeFile("reload_compiled.py", "v = 22\n");
    ASSERT_EQ(run("os.utime(" + pythonText(path) + ", (second + 0.5, second + 0.5))\n"), 0);
    EXPECT_EQ(eval("__import__('reload_compiled').v"), "22");
    ASSERT_EQ(run("sys.dont_write_bytecode = keptFlag\n"), 0);
}

TEST_F(ReloadTest, APackageGoesWithTheModulesInsideIt) {
    ASSERT_TRUE(startWithModules());
    writeModule("reload_pkg/__init__.py", "v = 1\n");
    writeModule("reload_pkg/sub.py", "w = 1\n");
    ASSERT_EQ(run("import reload_pkg.sub\n"), 0) << joinedMessages();
    writeModule("reload_pkg/__init__.py", "v = 222\n");
    EXPECT_EQ(eval("(__import__('reload_pkg.sub').v, __import__('reload_pkg.sub').sub.w)"), "(222, 1)");
    // A module inside a package goes alone.
    writeModule("reload_pkg/sub.py", "w = 333\n");
    ASSERT_EQ(run("import reload_pkg\nkept = reload_pkg\n"), 0);
    EXPECT_EQ(eval("(__import__('reload_pkg.sub').sub.w, __import__('reload_pkg') is kept)"), "(333, True)");
}

// Only a run that no other encloses looks: a script that edits a module and
// then runs another script sees the old module there.
TEST_F(ReloadTest, NestedRunsKeepTheModulesTheirRunImported) {
    ASSERT_TRUE(startWithModules());
    writeModule("reload_nested.py", "v = 1\n");
    const std::string inner = writeFile("inner.py", "import reload_nested\ninner = reload_nested.v\n");
    const std::string outer =
        writeFile("outer.py",
                  "import reload_nested\nopen(reload_nested.__file__.rstrip('c'), 'w').write('v = 22\\n')\n"
                  "kor.runScript(" +
                      pythonText(inner) + ")\n");
    ASSERT_EQ(runFile(outer), 0) << joinedMessages();
    EXPECT_EQ(eval("(inner, __import__('reload_nested').v)"), "(1, 22)");
}

KOR_FRESH_TEST_F(ReloadTest, TheSettingSwitchesItOff) {
    options.intStates.push_back({"Scripting/ReloadChangedModules", 0});
    ASSERT_TRUE(startWithModules());
    ASSERT_EQ(run("import __builtin__\nkeptImport = __builtin__.__import__\n"), 0);
    writeModule("reload_off.py", "v = 1\n");
    EXPECT_EQ(eval("__import__('reload_off').v"), "1");
    writeModule("reload_off.py", "v = 22\n");
    EXPECT_EQ(eval("__import__('reload_off').v"), "1");
    // Off, nothing of the runtime is touched.
    EXPECT_EQ(eval("__builtin__.__import__ is keptImport"), "True");
    // Switched on, the watch starts: the module as it is then counts as
    // imported, and edits from then on take effect.
    store().setIntState(key("Scripting/ReloadChangedModules"), 1);
    EXPECT_EQ(eval("__import__('reload_off').v"), "1");
    writeModule("reload_off.py", "v = 333\n");
    EXPECT_EQ(eval("__import__('reload_off').v"), "333");
}

// Threads of a script import at the same time, each look letting the others
// run: every module they imported is watched all the same.
TEST_F(ReloadTest, ModulesThreadsImportedAtOnceAreWatched) {
    ASSERT_TRUE(startWithModules());
    constexpr int kModules = 40;
    for (int i = 0; i < kModules; ++i) writeModule("reload_thread" + std::to_string(i) + ".py", "v = 1\n");
    ASSERT_EQ(run("import threading\n"
                  "def load(first):\n"
                  "    for i in range(first, " +
                  std::to_string(kModules) +
                  ", 4):\n"
                  "        __import__('reload_thread%d' % i)\n"
                  "threads = [threading.Thread(target=load, args=(k,)) for k in range(4)]\n"
                  "for t in threads: t.start()\n"
                  "for t in threads: t.join()\n"),
              0)
        << joinedMessages();
    for (int i = 0; i < kModules; ++i) writeModule("reload_thread" + std::to_string(i) + ".py", "v = 22\n");
    EXPECT_EQ(eval("sum(__import__('reload_thread%d' % i).v for i in range(" + std::to_string(kModules) + "))"),
              std::to_string(22 * kModules));
}

// __main__ is the scripts' namespace, never a module to import again, even
// where a script named a file as its __file__.
TEST_F(ReloadTest, MainStaysWhateverFileItNames) {
    ASSERT_TRUE(startWithModules());
    const std::string named = writeFile("named.py", "x = 1\n");
    ASSERT_EQ(run("import __main__\nkeptMain = __main__\n__file__ = " + pythonText(named) + "\n"), 0);
    writeFile("named.py", "x = 22  # edited\n");
    EXPECT_EQ(eval("sys.modules['__main__'] is keptMain"), "True");
    ASSERT_EQ(run("del __file__\n"), 0);
}

}  // namespace
}  // namespace kortest
