// korhost's start-up in this process: the loaded plug-in's interpreter
// driving korhost's command table, console output through the data store,
// nested runs, recording and the keyword list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "system/process.h"
#include "testing/fresh_process.h"
#include "script_host.h"
#include "testing/scratch_folder.h"
#include "script_text.h"

namespace {

// Starts korhost's scripting inside the test process, runs Python source through it and checks the
// scene, the messages, the console text and the recorded commands. Each test has its own
// HostScripting and scratch folder, and must set its options before calling start(), which
// receives them. Many checks are Python asserts inside the script: an uncaught exception makes
// runString return a nonzero status, so expecting 0 covers them all. Without the console, errors
// are read from the engine's message list; with it, they arrive through the data store's string
// states.
class ScriptHost : public ::testing::Test {
protected:
    // Only fills in the options; starting is left to the test body, so that a test can still ask
    // for the console, recording or the translator.
    void SetUp() override {
        folder_ = kortest::makeScratchFolder("korhost-script-host");
        ASSERT_FALSE(folder_.empty());
        options.pluginPath = KOR_PLUGIN_PATH;
        options.exeFolder = KOR_BIN_DIR;
        options.macrosFolder = folder_;
    }
    void TearDown() override { EXPECT_TRUE(kortest::removeScratchFolder(folder_)); }

    // Reports the error text here and also returns the outcome, so that a test can wrap the call
    // in ASSERT_TRUE and stop before using an interpreter that did not start.
    bool start() {
        std::string error;
        const bool started = scripting.start(options, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    // The file is closed before its path is returned, so a script that runs it sees the full text.
    // A failed open marks the test as failed but still returns the path.
    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = folder_ + "/" + name;
        FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fputs(text.c_str(), file);
            std::fclose(file);
        }
        return path;
    }

    // A reference to the engine's own list and not a copy.
    const std::vector<std::string>& messages() { return scripting.model().engine().messages(); }

    std::string folder_;
    HostScriptingOptions options;
    HostScripting scripting;
};

TEST_F(ScriptHost, ScriptsDriveTheScene) {
    ASSERT_TRUE(start());
    EXPECT_EQ(scripting.runString("kor.createBox('a', 1, 2.5, 3)\n"
                                  "kor.createBox(name='b', width=1, height=1, depth=1)\n"
                                  "kor.moveTo('a', 1, -2, 0.5)\n"
                                  "assert kor.position('a') == [1.0, -2.0, 0.5], kor.position('a')\n"
                                  "assert kor.objects() == ['a', 'b'], kor.objects()\n"
                                  "kor.deleteObject('b')\n"),
              0);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(scripting.commands().boxes().size(), 1u);
    EXPECT_EQ(scripting.commands().boxes()[0].position[1], -2.0);
}

TEST_F(ScriptHost, ValuesCrossInBothDirections) {
    ASSERT_TRUE(start());
    // Values keep their kind on the way in, but not always on the way back: True returns as the
    // int 1 and u'x' as a plain string. Python holds True == 1, so the script also needs "is not
    // True" to tell them apart. A keyword argument reaches the command as a pair of name and
    // value, so x=2 gives ['x', 2].
    EXPECT_EQ(scripting.runString("rows = [(True, 'bool'), (7, 'int'), (2.5, 'double'), ('a', 'string'),\n"
                                  "        (u'\\xe9', 'unicode'), ([1, [2.5, 'a']], 'list')]\n"
                                  "for value, kind in rows:\n"
                                  "    assert kor.typeName(value) == kind, (value, kor.typeName(value))\n"
                                  "assert kor.echo([1, [2.5, 'a']]) == [1, [2.5, 'a']]\n"
                                  "assert kor.echo(True) == 1 and kor.echo(True) is not True\n"
                                  "assert kor.typeName(kor.echo(True)) == 'int'\n"
                                  "assert kor.typeName(kor.echo(u'x')) == 'string'\n"
                                  "assert kor.echo() is None\n"
                                  "assert kor.args(1, 'a') == [1, 'a']\n"
                                  "assert kor.args(1, x=2) == [['x', 2]]\n"),
              0);
    EXPECT_TRUE(messages().empty()) << messages().front();
}

KOR_FRESH_TEST_F(ScriptHost, AFailingCommandIsReportedTwiceOverAndTheScriptGoesOn) {
    ASSERT_TRUE(start());
    EXPECT_EQ(scripting.runString("r = kor.moveTo('nowhere', 1, 2, 3)\n"
                                  "assert r is None\n"
                                  "kor.fail()\n"
                                  "kor.createBox('after', 1, 1, 1)\n"),
              0);
    // The unknown object gives two messages, the command's own and then the interpreter's, while
    // fail adds only the interpreter's. Comparing the whole list also fixes their order.
    EXPECT_EQ(messages(), (std::vector<std::string>{"moveTo: no object called 'nowhere'",
                                                    "Python interpreter error:\nError executing command moveTo",
                                                    "Python interpreter error:\nError executing command fail"}));
    EXPECT_EQ(scripting.commands().boxes().size(), 1u);
}

TEST_F(ScriptHost, TheHostsTranslatorShapesTheMessages) {
    // Has to be set before start(), which hands the options over.
    options.offerTranslator = true;
    ASSERT_TRUE(start());
    EXPECT_EQ(scripting.runString("kor.fail()\n"), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"[host] Python interpreter error:\nError executing command fail"});
}

TEST_F(ScriptHost, ConsoleOutputArrivesInTheStringStates) {
    options.console = true;
    std::string out, err;
    // Installed before start() so that nothing written during start-up is missed. Text is
    // appended, since one print may arrive in several pieces.
    scripting.model().dataStore().setStringHook([&](const std::string& key, const KorWString& text) {
        if (key == "Python/Output String") out += hostUtf8(text);
        if (key == "Python/Error String") err += hostUtf8(text);
    });
    ASSERT_TRUE(start());
    HostDataStore& store = scripting.model().dataStore();
    EXPECT_EQ(store.getInt(KorCString("Scripting/ShowScriptingConsole"), 0), 1);
    // The plug-in's initializer registered the states its output classes use.
    for (const char* key : {"Python/Output String", "Python/Error String", "Python/Redirect Output"})
        EXPECT_TRUE(store.isRegistered(key)) << key;

    EXPECT_EQ(scripting.runString("print 'hi', 2\nimport sys\nsys.stderr.write('warn\\n')\n"), 0);
    EXPECT_EQ(out, "hi 2\n");
    EXPECT_EQ(err, "warn\n");
    // An uncaught exception ends the run with -1. The error text is then searched and not compared
    // whole, because err still holds "warn" from the earlier run.
    EXPECT_EQ(scripting.runString("raise KeyError('k')\n"), -1);
    EXPECT_NE(err.find("KeyError: 'k'"), std::string::npos) << err;
    EXPECT_TRUE(messages().empty()) << "with the console, errors go to the error state only";
}

TEST_F(ScriptHost, NestedRunsShareTheSceneAndReturnTheirStatus) {
    ASSERT_TRUE(start());
    const std::string good = writeFile("good.py", "kor.createBox('inner', 1, 1, 1)\n");
    const std::string bad = writeFile("bad.py", "raise ValueError('inner failure')\n");
    // The failing inner script comes back as a negative status and not as an exception, so the
    // outer script goes on to create its box. The two boxes counted below are 'inner' and 'outer',
    // and the one message belongs to the inner failure.
    EXPECT_EQ(scripting.runString("assert kor.runScript('" + good +
                                  "') == 0\n"
                                  "assert kor.runScript('" +
                                  bad +
                                  "') < 0\n"
                                  "kor.createBox('outer', 1, 1, 1)\n"),
              0);
    EXPECT_EQ(scripting.commands().boxes().size(), 2u);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("ValueError: inner failure"), std::string::npos) << messages()[0];
}

TEST_F(ScriptHost, RecordingIsWrittenAsPython) {
    options.record = true;
    ASSERT_TRUE(start());
    // Five calls go in and four lines come out, as the position query changes nothing and is not
    // recorded. The keyword call is written with its arguments in the command's own order: z=3,
    // y=2.0, x=1 becomes 1, 2.0, 3. Names outside ASCII are written as u'' literals in UTF-8,
    // which Python 2 accepts only with the coding line on top.
    EXPECT_EQ(scripting.runString("kor.createBox('a\\\\b', 1, 2.5, 3)\n"
                                  "kor.moveTo(z=3, y=2.0, x=1, name='a\\\\b')\n"
                                  "kor.position('a\\\\b')\n"
                                  "kor.createBox(u'\\xe9', 1, 1, 1)\n"
                                  "kor.deleteObject(u'\\xe9')\n"),
              0);
    std::ostringstream out;
    ASSERT_TRUE(scripting.writeRecorded(out));
    EXPECT_EQ(out.str(),
              "# -*- coding: utf-8 -*-\n"
              "kor.createBox(\"a\\\\b\", 1, 2.5, 3)\n"
              "kor.moveTo(\"a\\\\b\", 1, 2.0, 3)\n"
              "kor.createBox(u'\xC3\xA9', 1, 1, 1)\n"
              "kor.deleteObject(u'\xC3\xA9')\n");
}

TEST_F(ScriptHost, RunsThatAreNotRecordedKeepNothing) {
    ASSERT_TRUE(start());
    EXPECT_EQ(scripting.runString("kor.createBox('a', 1, 1, 1)\n"
                                  "kor.moveTo('a', 1, 2, 3)\n"
                                  "kor.deleteObject('a')\n"),
              0);
    // Three commands that change the scene ran, and the record option was left unset, so the list
    // must be empty.
    EXPECT_EQ(scripting.commands().recorded()->count(), 0u);
}

/// Bytes of the process's heap in use, mapped blocks included.
size_t heapInUse() { return platformHeapBytesInUse(); }

TEST_F(ScriptHost, CommandResultsAreReleased) {
    ASSERT_TRUE(start());
    ASSERT_EQ(scripting.runString("kor.createBox('a', 1, 1, 1)\nkor.createBox(u'caf\\xe9', 1, 1, 1)\n"), 0);
    // Each line is indented by four spaces because the text is pasted below a for statement as its
    // body. The six calls return strings, numbers in lists and nested lists, and use the two boxes
    // created above.
    const std::string calls =
        "    kor.echo('abcdefgh')\n"
        "    kor.echo(u'caf\\xe9')\n"
        "    kor.typeName(1)\n"
        "    kor.args('a', u'b', [1, 'c'], x=2)\n"
        "    kor.objects()\n"
        "    kor.position('a')\n";
    // Warm-up: the runtime's and the pool's own lists reach their size.
    ASSERT_EQ(scripting.runString("for i in xrange(10000):\n" + calls), 0);
    const size_t before = heapInUse();
    // Twice as many passes as the warm-up, with the same calls, so growth measured here comes from
    // repetition and not from first use.
    ASSERT_EQ(scripting.runString("for i in xrange(20000):\n" + calls), 0);
    const size_t after = heapInUse();
    // 120,000 calls: losing even one byte per call would come to 120,000 bytes.
    EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(ScriptHost, ListsThePythonKeywords) {
    ASSERT_TRUE(start());
    const std::vector<std::string> words = scripting.keywords();
    EXPECT_EQ(words.size(), 31u);  // Python 2.7's keyword.kwlist
    // print and exec are keywords in Python 2 but not in Python 3, so they also show which
    // language's list this is.
    for (const char* word : {"and", "def", "lambda", "print", "exec", "yield"})
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

}  // namespace
