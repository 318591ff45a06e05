// Running scripts: status, the error report and the error file, the ways a
// script can try to exit, nested runs, and the console and debug modes.
#include "testing/script_fixture.h"

namespace korproof {
namespace {

const char* const kErrorFile = "python_script_errors.log";

// The ways a script may ask to end: the run ends as python2.7 would, with
// its status, and the report the host gets (null for none).
const struct ExitRow {
    const char* source;
    int32_t status;
    const char* report;
} kExits[] = {
    {"sys.exit(3)\nraise ValueError\n", -1, "Python interpreter error:\nScript exited.\n"},
    {"import sys as s\ns.exit()\nraise ValueError\n", 0, nullptr},
    {"sys.exit(0)\n", 0, nullptr},
    {"sys.exit(False)\n", 0, nullptr},  // unittest.main() on success
    {"sys.exit(True)\n", -1, "Python interpreter error:\nScript exited.\n"},
    {"exit()\n", 0, nullptr},
    {"quit(2)\n", -1, "Python interpreter error:\nScript exited.\n"},
    {"raise SystemExit\n", 0, nullptr},
    {"def f():\n    raise SystemExit('bye')\nf()\n", -1, "Python interpreter error:\nbye\n"},
    {"sys.exit((17, 23))\n", -1, "Python interpreter error:\n(17, 23)\n"},
    {"sys.exit(0L)\n", 0, nullptr},
    {"sys.exit(47L)\n", -1, "Python interpreter error:\nScript exited.\n"},
    {"sys.exit(10 ** 30)\n", -1, "Python interpreter error:\nScript exited.\n"},
    {"sys.exit((0,))\n", 0, nullptr},  // a tuple gives the arguments
    // What the script wrote before it left comes first.
    {"sys.stderr.write('usage: x\\n')\nsys.exit(2)\n", -1,
     "Python interpreter error:\nusage: x\nScript exited.\n"},
};

KOR_FRESH_TEST_F(ScriptTest, AFailedStringRunReportsItsTracebackOnce) {
    ASSERT_TRUE(start());
    EXPECT_EQ(run("pass"), 0);
    EXPECT_TRUE(messages().empty()) << joinedMessages();
    EXPECT_EQ(run("x = 1\n1 / 0\n"), -1);
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_EQ(messages()[0],
              "Python interpreter error:\nTraceback (most recent call last):\n"
              "  File \"<string>\", line 2, in <module>\n"
              "ZeroDivisionError: integer division or modulo by zero\n");
    EXPECT_FALSE(errorFileExists(options.macrosFolder));
    // The names the run leaves behind.
    EXPECT_EQ(eval("errFileName"), kortest::reprOf(kortest::platformForm(options.macrosFolder + "/" + kErrorFile)));
    EXPECT_EQ(eval("(sys.stderr is sys.__stderr__, sys.stdout is sys.__stdout__)"), "(False, True)");
    EXPECT_EQ(eval("sys.stderr is fsock_err"), "True");
}

TEST_F(ScriptTest, TheSharedErrorFileIsRemovedQuietly) {
    ASSERT_TRUE(start());
    const std::string fails = writeFile("fails.py", "a = 1\nraise ValueError('boom')\n");
    const std::string passes = writeFile("passes.py", "a = 1\n");
    // Every run without console nests or is nested: whichever ends first
    // removes the file for the others, which then find it gone.
    const struct {
        std::function<int32_t()> run;
        int32_t status;
        const char* reported;
        const char* printed;
    } rows[] = {
        {[&] { return runFile(fails); }, -1, "ValueError: boom\n", ""},
        {[&] { return runFile(passes); }, 0, nullptr, ""},
        {[&] { return run("assert kor.runScript('" + passes + "') == 0"); }, 0, nullptr, ""},
        {[&] { return run("assert kor.runScript('" + fails + "') == -1"); }, 0, "ValueError: boom\n", ""},
        // After a nested run the outer one writes to the real standard error.
        {[&] { return run("kor.runScript('" + passes + "')\n1 / 0"); }, -1, nullptr,
         "Traceback (most recent call last):\n  File \"<string>\", line 2, in <module>\n"
         "ZeroDivisionError: integer division or modulo by zero\n"},
    };
    for (const auto& row : rows) {
        clearMessages();
        StderrCapture capture;
        EXPECT_EQ(row.run(), row.status);
        EXPECT_EQ(capture.text(), row.printed);
        ASSERT_EQ(messages().size(), row.reported ? 1u : 0u) << joinedMessages();
        if (row.reported) {
            EXPECT_TRUE(contains(messages()[0], row.reported)) << messages()[0];
        }
        EXPECT_FALSE(errorFileExists(options.macrosFolder));
    }
}

TEST_F(ScriptTest, ScriptsCannotEndTheHost) {
    ASSERT_TRUE(start());
    const std::string file = writeFile("exit.py", "import sys\n");
    for (const ExitRow& row : kExits) {
        const std::vector<std::string> reports =
            row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{};
        clearMessages();
        EXPECT_EQ(run(row.source), row.status) << row.source;
        EXPECT_EQ(messages(), reports) << row.source;

        clearMessages();
        writeFile("exit.py", std::string("import sys\n") + row.source);
        EXPECT_EQ(runFile(file), row.status) << row.source;
        EXPECT_EQ(messages(), reports) << row.source;
    }
    // Still here, and a script catches the exit as it would in python2.7.
    clearMessages();
    EXPECT_EQ(eval("1 + 1"), "2");
    for (const char* exit : {"exit(4)", "sys.exit(4)", "sys.exit((4,))"}) {
        EXPECT_EQ(run(std::string("try:\n    ") + exit + "\nexcept SystemExit as e:\n    code = e.code\n"),
                  0);
        EXPECT_EQ(eval("code"), "4") << exit;
    }
    EXPECT_EQ(eval("(issubclass(korScriptExit, SystemExit), sys.exit.__name__)"),
              "(True, 'korScriptExitOverride')");
    // Its arguments are those of python2.7's sys.exit.
    EXPECT_EQ(run("try:\n    sys.exit(1, 2)\nexcept TypeError as e:\n    error = str(e)\n"), 0);
    EXPECT_EQ(eval("error"), "'exit expected at most 1 arguments, got 2'");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ScriptTest, AnExitInANestedRunEndsOnlyThatRun) {
    ASSERT_TRUE(start());
    for (const ExitRow& row : kExits) {
        clearMessages();
        const std::string inner = writeFile("inner.py", row.source);
        const std::string middle =
            writeFile("middle.py", "status = kor.runScript('" + inner + "')\nlevel = 'middle'\n");
        // runScript's result is the nested run's status.
        const std::string outer = "s = kor.runScript('" + middle + "')\n" + storeLine("(status, s, level)");
        EXPECT_EQ(run(outer), 0) << row.source;
        EXPECT_EQ(stringState("Test/Result"), "(" + std::to_string(row.status) + ", 0, 'middle')")
            << row.source;
        const std::vector<std::string> reports =
            row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{};
        EXPECT_EQ(messages(), reports) << row.source;
    }
}

TEST_F(ScriptTest, NestedRunsShareTheNamespaceAndTheScene) {
    ASSERT_TRUE(start());
    const std::string inner = writeFile(
        "inner.py", "kor.moveTo('box', 1, 2.5, 3)\nseen = kor.objects()\nraise KeyError('inner')\n");
    const std::string outer = writeFile("outer.py",
                                        "kor.createBox('box', 1, 1, 1)\n"
                                        "status = kor.runScript('" + inner + "')\n"
                                        "after = kor.position('box')\n");
    EXPECT_EQ(runFile(outer), 0);
    EXPECT_EQ(eval("(status, seen, after)"), "(-1, ['box'], [1.0, 2.5, 3.0])");
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "KeyError: 'inner'\n")) << messages()[0];
    EXPECT_FALSE(errorFileExists(options.macrosFolder));
}

TEST_F(ScriptTest, EmptyAndUnreadableFilesRunNothing) {
    ASSERT_TRUE(start());
    ASSERT_EQ(run("ran = False"), 0);
    const std::string rows[] = {
        writeFile("empty.py", ""),
        writeFile("bom.py", "\xEF\xBB\xBF"),
        workDir + "/missing.py",
    };
    for (const std::string& path : rows) EXPECT_EQ(runFile(path), 0) << path;
    // The mark goes; the text is read as UTF-8 and handed on as UTF-8.
    EXPECT_EQ(runFile(writeFile("bom-code.py",
                                "\xEF\xBB\xBF# -*- coding: utf-8 -*-\nran = u'caf\xC3\xA9'\n")),
              0);
    EXPECT_EQ(eval("ran"), "u'caf\\xe9'");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ScriptTest, ErrorFileBytesAreUtf8WhenTheyCanBe) {
    ASSERT_TRUE(start());
    const struct {
        const char* source;
        const char* expected;
    } rows[] = {
        // Valid UTF-8 is decoded, also beyond the 16-bit range.
        {"raise ValueError('caf\\xc3\\xa9 \\xf0\\x9f\\x99\\x82')", "ValueError: caf\xC3\xA9 \xF0\x9F\x99\x82\n"},
        // One stray byte: every byte is widened on its own.
        {"sys.stderr.write('\\xe9 caf\\xc3\\xa9\\n')\nraise ValueError",
         "\xC3\xA9 caf\xC3\x83\xC2\xA9\n"},
    };
    for (const auto& row : rows) {
        clearMessages();
        EXPECT_EQ(run(row.source), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], row.expected)) << messages()[0];
    }
}

class ConsoleTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        options.console = true;
        ASSERT_TRUE(start());
        store().setStringHook([this](const std::string& name, const KorWString& value) {
            if (name == "Python/Output String") output.push_back(hostUtf8(value));
            if (name == "Python/Error String") errors.push_back(hostUtf8(value));
        });
    }

    static std::string joined(const std::vector<std::string>& pieces) {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all;
    }

    std::vector<std::string> output;
    std::vector<std::string> errors;
};

TEST_F(ConsoleTest, OutputAndErrorsGoToTheHostStates) {
    EXPECT_EQ(run("print 'hello', 42\n"), 0);
    EXPECT_EQ(output, (std::vector<std::string>{"hello", " ", "42", "\n"}));
    EXPECT_EQ(run("1 / 0\n"), -1);
    EXPECT_TRUE(contains(joined(errors), "ZeroDivisionError")) << joined(errors);
    // Nothing reaches the script engine, and no error file is made.
    EXPECT_TRUE(messages().empty()) << joinedMessages();
    EXPECT_FALSE(std::filesystem::exists(options.macrosFolder + "/" + kErrorFile));

    output.clear();
    errors.clear();
    const std::string script = writeFile("console.py", "print u'caf\\xe9'\nexit(1)\n");
    EXPECT_EQ(runFile(script), -1);
    // A file run's classes hand unicode(s) on.
    EXPECT_EQ(joined(output), "caf\xC3\xA9\n");
    EXPECT_EQ(joined(errors), "Script exited.\n");
    EXPECT_TRUE(messages().empty()) << joinedMessages();

    // Both streams are the runtime's own again after the run.
    store().setIntState(key("Scripting/ShowScriptingConsole"), 0);
    EXPECT_EQ(eval("sys.stdout is sys.__stdout__"), "True");
    EXPECT_EQ(eval("type(errFileName)"), "<type 'str'>");
}

TEST_F(ScriptTest, WithoutConsoleOutputStaysWithTheRuntime) {
    ASSERT_TRUE(start());
    int outputSets = 0;
    store().setStringHook([&](const std::string& name, const KorWString&) {
        if (name == "Python/Output String") ++outputSets;
    });
    EXPECT_EQ(run("print 'to the terminal'\n"), 0);
    EXPECT_EQ(outputSets, 0);
}

class DebugTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        options.intStates.push_back({"Advanced/python debug", 1});
        ASSERT_TRUE(start());
    }
};

KOR_FRESH_TEST_F(DebugTest, FilesRunDirectlyWithTheirOwnName) {
    const std::string good = writeFile("good.py", "name = __file__\nkor.createBox('d', 1, 1, 1)\n");
    EXPECT_EQ(runFile(good), 0);
    EXPECT_EQ(eval("(name, kor.objects(), '__file__' in globals())"), "('" + good + "', ['d'], False)");

    const std::string bad = writeFile("bad.py", "\n\nraise ValueError('debugged')\n");
    EXPECT_EQ(runFile(bad), -1);
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "File \"" + bad + "\", line 3, in <module>")) << messages()[0];
    EXPECT_FALSE(errorFileExists(options.macrosFolder));

    for (const ExitRow& row : kExits) {
        clearMessages();
        EXPECT_EQ(runFile(writeFile("exit.py", std::string("import sys\n") + row.source)), row.status)
            << row.source;
        EXPECT_EQ(messages(), row.report ? std::vector<std::string>{row.report}
                                         : std::vector<std::string>{})
            << row.source;
    }

    clearMessages();
    EXPECT_EQ(runFile(workDir + "/missing.py"), 0);
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

// A file run normally reaches Python as the same UTF-8 a debug run reads
// from the file itself: characters above U+FFFF are four-byte characters,
// not a pair of three-byte halves.
TEST_F(ScriptTest, TextAboveTheBasicPlaneReadsTheSameInNormalAndDebugRuns) {
    ASSERT_TRUE(start());
    const std::string script = writeFile("smiley.py",
                                         "# -*- coding: utf-8 -*-\n"
                                         "text = \"\xF0\x9F\x98\x80\"\n"
                                         "wide = u'x\xF0\x9F\x98\x80y'\n");
    // The escape names the character whatever the runtime's unit width.
    const char* const probe = "(text, wide == u'x\\U0001F600y', len(wide) == len(u'x\\U0001F600y'))";
    for (int debug : {0, 1}) {
        SCOPED_TRACE(debug ? "debug run" : "normal run");
        store().setIntState(key("Advanced/python debug"), debug);
        ASSERT_EQ(runFile(script), 0) << joinedMessages();
        EXPECT_EQ(eval(probe), "('\\xf0\\x9f\\x98\\x80', True, True)");
    }
}

}  // namespace
}  // namespace korproof
