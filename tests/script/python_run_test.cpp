// Running scripts: status, the error report and the error file, the ways a
// script can try to exit, nested runs, and the console and debug modes.
#include "testing/platform_traits.h"
#include "testing/script_fixture.h"

namespace kortest {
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
    {"sys.stderr.write('usage: x\\n')\nsys.exit(2)\n", -1, "Python interpreter error:\nusage: x\nScript exited.\n"},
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
    EXPECT_EQ(text("errFileName"), kortest::platformForm(options.macrosFolder + "/" + kErrorFile));
    EXPECT_EQ(eval("(sys.stderr is sys.__stderr__, sys.stdout is sys.__stdout__)"), "(False, True)");
    EXPECT_EQ(eval("sys.stderr is fsock_err"), "True");
}

TEST_F(ScriptTest, NestedRunsKeepEachOthersReports) {
    ASSERT_TRUE(start());
    const std::string fails = writeFile("fails.py", "a = 1\nraise ValueError('boom')\n");
    const std::string passes = writeFile("passes.py", "a = 1\n");
    const std::string notes = writeFile("notes.py", "sys.stderr.write('inner note\\n')\n");
    // A nested run shares the outer run's error file; each report holds what
    // its own run wrote, the outer one also what it wrote after the nested
    // run, and nothing is printed past them.
    const struct {
        std::function<int32_t()> run;
        int32_t status;
        std::vector<std::string> reported;  // a part of each message, in order
    } rows[] = {
        {[&] { return runFile(fails); }, -1, {"ValueError: boom\n"}},
        {[&] { return runFile(passes); }, 0, {}},
        {[&] { return run("assert kor.runScript('" + passes + "') == 0"); }, 0, {}},
        {[&] { return run("assert kor.runScript('" + fails + "') == -1"); }, 0, {"ValueError: boom\n"}},
        {[&] { return run("kor.runScript('" + passes + "')\n1 / 0"); },
         -1,
         {"Python interpreter error:\nTraceback (most recent call last):\n"
          "  File \"<string>\", line 2, in <module>\n"
          "ZeroDivisionError: integer division or modulo by zero\n"}},
        {[&] {
             return run("sys.stderr.write('outer before\\n')\nkor.runScript('" + notes +
                        "')\nsys.stderr.write('outer after\\n')\n");
         },
         0,
         {"inner note\n", "outer before\nouter after\n"}},
        {[&] {
             return runFile(writeFile("outer.py",
                                      "sys.stderr.write('outer before\\n')\n"
                                      "kor.runScript('" +
                                          fails +
                                          "')\n"
                                          "raise KeyError('outer')\n"));
         },
         -1,
         {"ValueError: boom\n", "Python interpreter error:\nouter before\nTraceback"}},
    };
    for (const auto& row : rows) {
        clearMessages();
        StderrCapture capture;
        EXPECT_EQ(row.run(), row.status);
        EXPECT_EQ(capture.text(), "");
        ASSERT_EQ(messages().size(), row.reported.size()) << joinedMessages();
        for (size_t i = 0; i < row.reported.size(); ++i)
            EXPECT_TRUE(contains(messages()[i], row.reported[i])) << joinedMessages();
        EXPECT_FALSE(errorFileExists(options.macrosFolder));
    }
    EXPECT_EQ(messages().back().find("ValueError"), std::string::npos) << messages().back();
}

TEST_F(ScriptTest, TheErrorStreamOfARunLastsAsLongAsItIsHeld) {
    ASSERT_TRUE(start());
    const std::string passes = writeFile("quiet.py", "a = 1\n");
    const std::string notes = writeFile("loud.py", "sys.stderr.write('inner\\n')\n");
    // A reference to sys.stderr taken before a nested run (a logging
    // handler) writes on after it, into the same report; one kept from an
    // earlier run writes into the report of the run now going, as a stream
    // kept from an earlier statement at the Python prompt does.
    const struct {
        std::vector<std::string> runs;
        std::vector<int32_t> statuses;
        std::vector<std::string> reported;  // every message, whole
    } rows[] = {
        {{"err = sys.stderr\nerr.write('first\\n')\nkor.runScript('" + passes +
          "')\nerr.write('second\\n')\nraise ValueError('end')\n"},
         {-1},
         {"Python interpreter error:\nfirst\nsecond\nTraceback (most recent call last):\n"
          "  File \"<string>\", line 5, in <module>\nValueError: end\n"}},
        {{"import logging\nlog = logging.getLogger('kept')\nlog.propagate = False\n"
          "log.addHandler(logging.StreamHandler())\nlog.warning('before')\nkor.runScript('" +
          notes + "')\nlog.warning('after')\n"},
         {0},
         {"inner\n", "before\nafter\n"}},
        {{"import logging\nlogging.basicConfig()\n", "logging.warning('later')\n",
          "logging.getLogger().handlers = []\n"},
         {0, 0, 0},
         {"WARNING:root:later\n"}},
        {{"kept = sys.stderr\n", "kept.write('from the earlier run\\n')\n", "kept.flush()\n"},
         {0, 0, 0},
         {"from the earlier run\n"}},
    };
    for (const auto& row : rows) {
        clearMessages();
        StderrCapture capture;
        for (size_t i = 0; i < row.runs.size(); ++i) EXPECT_EQ(run(row.runs[i]), row.statuses[i]) << row.runs[i];
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(messages(), row.reported) << joinedMessages();
        EXPECT_FALSE(errorFileExists(options.macrosFolder));
    }
}

TEST_F(ScriptTest, ARunThatWritesNoErrorMakesNoErrorFile) {
    ASSERT_TRUE(start());
    // A file of that name that the run does not write stays as it is, and
    // is no report of the run's.
    const std::filesystem::path planted = std::filesystem::u8path(options.macrosFolder + "/" + kErrorFile);
    std::filesystem::create_directories(planted.parent_path());
    std::ofstream(planted, std::ios::binary) << "not the run's\n";
    ASSERT_TRUE(errorFileExists(options.macrosFolder)) << options.macrosFolder;
    EXPECT_EQ(run("x = 1\n1 / 1\n"), 0);
    EXPECT_TRUE(messages().empty()) << joinedMessages();
    EXPECT_TRUE(errorFileExists(options.macrosFolder));
    std::filesystem::remove(planted);
    // Asking for what only the file has (its name, its descriptor) makes it,
    // as writing does; the run's end removes it.
    for (const char* asks : {"sys.stderr.write('')", "sys.stderr.name", "sys.stderr.fileno()"}) {
        clearMessages();
        EXPECT_EQ(run(std::string("import os\nbefore = os.path.exists(errFileName)\n") + asks +
                      "\nassert (before, os.path.exists(errFileName)) == (False, True)\n"),
                  0)
            << asks << joinedMessages();
        EXPECT_TRUE(messages().empty()) << asks << joinedMessages();
        EXPECT_FALSE(errorFileExists(options.macrosFolder)) << asks;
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
        EXPECT_EQ(run(std::string("try:\n    ") + exit + "\nexcept SystemExit as e:\n    code = e.code\n"), 0);
        EXPECT_EQ(eval("code"), "4") << exit;
    }
    EXPECT_EQ(eval("(issubclass(korScriptExit, SystemExit), sys.exit.__name__)"), "(True, 'korScriptExitOverride')");
    // Its arguments are those of python2.7's sys.exit.
    EXPECT_EQ(run("try:\n    sys.exit(1, 2)\nexcept TypeError as e:\n    error = str(e)\n"), 0);
    EXPECT_EQ(eval("error"), "'exit expected at most 1 arguments, got 2'");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ScriptTest, TheExitIsABuiltInAsPythonsIs) {
    ASSERT_TRUE(start());
    // What inspect, pydoc and CPython's own tests look at.
    EXPECT_EQ(eval("(__import__('inspect').isbuiltin(sys.exit), sys.exit is korScriptExitOverride)"), "(True, True)");
    // Keywords are refused as python2.7's sys.exit refuses them, and an
    // instance of the class is raised as it is.
    EXPECT_EQ(run("try:\n    sys.exit(code=1)\nexcept TypeError as e:\n    error = str(e)\n"), 0);
    EXPECT_EQ(eval("error.endswith('() takes no keyword arguments')"), "True");
    EXPECT_EQ(run("given = korScriptExit(5)\ntry:\n    sys.exit(given)\nexcept SystemExit as e:\n"
                  "    same = e is given\n"),
              0);
    EXPECT_EQ(eval("same"), "True");
    // A script that rebinds the class's name still leaves by the host's
    // class, and a file run puts back a sys.exit a script replaced.
    EXPECT_EQ(run("korScriptExit = KeyError\ntry:\n    sys.exit(6)\nexcept SystemExit as e:\n"
                  "    caught = (type(e).__name__, e.code)\n"),
              0);
    EXPECT_EQ(eval("caught"), "('korScriptExit', 6)");
    EXPECT_EQ(run("sys.exit = len\n"), 0);
    const std::string file = writeFile("exit.py", "import sys\nsys.exit(7)\n");
    clearMessages();
    EXPECT_EQ(runFile(file), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Python interpreter error:\nScript exited.\n"});
    EXPECT_EQ(eval("__import__('inspect').isbuiltin(sys.exit)"), "True");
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
        EXPECT_EQ(stringState("Test/Result"), "(" + std::to_string(row.status) + ", 0, 'middle')") << row.source;
        const std::vector<std::string> reports =
            row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{};
        EXPECT_EQ(messages(), reports) << row.source;
    }
}

TEST_F(ScriptTest, NestedRunsShareTheNamespaceAndTheScene) {
    ASSERT_TRUE(start());
    const std::string inner =
        writeFile("inner.py", "kor.moveTo('box', 1, 2.5, 3)\nseen = kor.objects()\nraise KeyError('inner')\n");
    const std::string outer = writeFile("outer.py",
                                        "kor.createBox('box', 1, 1, 1)\n"
                                        "status = kor.runScript('" +
                                            inner +
                                            "')\n"
                                            "after = kor.position('box')\n");
    EXPECT_EQ(runFile(outer), 0);
    EXPECT_EQ(eval("(status, seen, after)"), "(-1, ['box'], [1.0, 2.5, 3.0])");
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "KeyError: 'inner'\n")) << messages()[0];
    EXPECT_FALSE(errorFileExists(options.macrosFolder));
}

TEST_F(ScriptTest, EmptyFilesRunNothingAndUnreadableOnesFailSayingWhy) {
    ASSERT_TRUE(start());
    ASSERT_EQ(run("ran = False"), 0);
    const std::string rows[] = {
        writeFile("empty.py", ""),
        writeFile("bom.py", "\xEF\xBB\xBF"),
    };
    for (const std::string& path : rows) EXPECT_EQ(runFile(path), 0) << path;
    EXPECT_TRUE(messages().empty()) << joinedMessages();

    // A file that is not there, a folder, and no path at all fail the run
    // with the path and the system's reason; nothing runs in their place.
    std::filesystem::create_directories(std::filesystem::u8path(workDir + "/folder.py"));
    const struct {
        std::string path;
        std::string message;
        bool whole;  // else the message starts with it and gives the reason after
    } failing[] = {
        {workDir + "/missing.py",
         "Python interpreter error:\nCannot read the script " + workDir + "/missing.py: No such file or directory",
         true},
        // The reason differs between systems (reading a folder, opening one).
        {workDir + "/folder.py",
         "Python interpreter error:\nCannot read the script " + workDir + "/folder.py: ", false},
        {"", "Python interpreter error:\nNo script file was named: the run was given an empty path.", true},
    };
    for (const auto& row : failing) {
        clearMessages();
        EXPECT_EQ(runFile(row.path), -1) << row.path;
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        if (row.whole) {
            EXPECT_EQ(messages()[0], row.message);
        } else {
            EXPECT_TRUE(startsWith(messages()[0], row.message)) << messages()[0];
            EXPECT_GT(messages()[0].size(), row.message.size()) << "the reason is given";
        }
    }
    EXPECT_EQ(eval("ran"), "False");

    // Bytes that are not UTF-8 name no file the interpreter can be handed:
    // widened, "caf\xe9.py" would run the UTF-8 name "caf\xc3\xa9.py".
    writeFile("caf\xC3\xA9.py", "ran = 'the UTF-8 name'\n");
    clearMessages();
    EXPECT_EQ(runFile(workDir + "/caf\xE9.py"), -1);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"cannot run " + workDir + "/caf\\xe9.py: the path is not valid UTF-8"});
    EXPECT_EQ(eval("ran"), "False");
    clearMessages();
    // The mark goes; the text is read as UTF-8 and handed on as UTF-8.
    EXPECT_EQ(runFile(writeFile("bom-code.py", "\xEF\xBB\xBF# -*- coding: utf-8 -*-\nran = u'caf\xC3\xA9'\n")), 0);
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
        {"sys.stderr.write('\\xe9 caf\\xc3\\xa9\\n')\nraise ValueError", "\xC3\xA9 caf\xC3\x83\xC2\xA9\n"},
    };
    for (const auto& row : rows) {
        clearMessages();
        EXPECT_EQ(run(row.source), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], row.expected)) << messages()[0];
    }
}

KOR_FRESH_TEST_F(ScriptTest, AScriptRunningItselfEndsOnTheRecursionLimitOrTheNestingBound) {
    ASSERT_TRUE(start());
    // Every level notes its depth in the namespace the nested runs share;
    // the level whose nested run failed notes itself.
    const std::string body =
        "try:\n    level\nexcept NameError:\n    level = 0\n"
        "level += 1\ndeepest = level\n"
        "if kor.runScript(__file__) != 0 and 'failedBelow' not in globals():\n"
        "    failedBelow = level\n"
        "level -= 1\n";
    // Left alone, the runtime's recursion limit (1000) ends it, before the bound.
    EXPECT_EQ(runFile(writeFile("self.py", body)), 0) << joinedMessages();
    EXPECT_EQ(eval("(level, deepest < 2000, failedBelow == deepest)"), "(0, True, True)");
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(contains(messages().back(), "RuntimeError: maximum recursion depth exceeded")) << messages().back();

    // With the limit raised (in this process only), the bound on nested runs
    // ends it: the C stack never does. The refused run fails every run
    // around it, though each level's script went on: the outermost run
    // fails too, with one message that says why.
    const std::string bound =
        "Python interpreter error:\nscript runs nested more than 2000 deep (a script that runs itself "
        "without end?): the run at that depth was refused, and every run around it fails";
    clearMessages();
    ASSERT_EQ(run("del level, deepest, failedBelow\nsys.setrecursionlimit(100000)"), 0);
    EXPECT_EQ(runFile(writeFile("deep.py", body)), -1) << joinedMessages();
    EXPECT_EQ(eval("(level, deepest, failedBelow)"), "(0, 2000, 2000)");
    EXPECT_EQ(messages(), std::vector<std::string>{bound});
    EXPECT_FALSE(errorFileExists(options.macrosFolder));

    // The next outermost run starts afresh.
    clearMessages();
    EXPECT_EQ(run("x = 1"), 0);
    EXPECT_TRUE(messages().empty()) << joinedMessages();

    // A text run that runs the file without end fails the same way.
    ASSERT_EQ(run("del level, deepest, failedBelow"), 0);
    const std::string forever = writeFile("forever.py", "kor.runScript(__file__)\n");
    EXPECT_EQ(run("kor.runScript('" + forever + "')"), -1) << joinedMessages();
    EXPECT_EQ(messages(), std::vector<std::string>{bound});
}

// UTF-8 text (a byte-order mark first) as UTF-16LE bytes, code points
// below U+0800 only.
std::string utf16le(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint32_t code = static_cast<unsigned char>(utf8[i]);
        if (code >= 0xE0) {
            code = ((code & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 2;
        } else if (code >= 0xC0) {
            code = ((code & 0x1F) << 6) | (utf8[++i] & 0x3F);
        }
        bytes += static_cast<char>(code & 0xFF);
        bytes += static_cast<char>(code >> 8);
    }
    return bytes;
}

TEST_F(ScriptTest, ANulInASourceFileFailsTheRunAsTheRuntimeDoes) {
    ASSERT_TRUE(start());
    const std::string texts[] = {
        std::string("ran = True\nx = 1\0\n", 17),
        std::string("ran = True\n# a comment \0 with a NUL\n", 36),
        std::string("ran = True\n\0", 12),
        std::string("ran = True\n\0\nran = 'after the NUL'\n", 36),
    };
    std::vector<std::string> rows;
    for (const std::string& text : texts) {
        rows.push_back(text);
        // A UTF-16 file is read as text, and its NUL is the same NUL.
        rows.push_back(utf16le("\xEF\xBB\xBF" + text));
    }
    for (const std::string& source : rows) {
        clearMessages();
        ASSERT_EQ(run("ran = False"), 0);
        // Not "nul.py": on Windows that name is the null device.
        EXPECT_EQ(runFile(writeFile("holds-nul.py", source)), -1);
        EXPECT_EQ(eval("ran"), "False") << "nothing of the file runs";
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], "TypeError: compile() expected string without null bytes"))
            << messages()[0];
    }
}

TEST_F(ScriptTest, ALongReportIsWholeWhereverItsCharactersFall) {
    ASSERT_TRUE(start());
    // The report is read in pieces of 64 KiB: a character, or a CR LF
    // pair, may span two of them.
    constexpr size_t kPiece = 64 * 1024;
    const struct {
        size_t before;     // ASCII bytes ahead of `text`
        const char* text;  // UTF-8, as the script writes it
    } rows[] = {
        {kPiece - 1, "\xC3\xA9"},                      // 2 bytes, split 1 + 1
        {kPiece - 2, "\xE2\x82\xAC"},                  // 3 bytes, split 2 + 1
        {kPiece - 1, "\xE2\x82\xAC"},                  // 3 bytes, split 1 + 2
        {kPiece - 3, "\xF0\x9F\x98\x80"},              // 4 bytes, split 3 + 1
        {kPiece - 1, "\r\n"},                          // a CR LF the script wrote
        {3 * kPiece + 7, "\xC3\xA9\xE2\x82\xAC end"},  // several pieces
    };
    for (const auto& row : rows) {
        clearMessages();
        const std::string written = std::string(row.before, 'a') + row.text;
        std::string literal;
        for (unsigned char c : written) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            literal += c >= 0x20 && c < 0x7F && c != '\\' && c != '\'' ? std::string(1, static_cast<char>(c))
                                                                       : std::string(escaped);
        }
        EXPECT_EQ(run("sys.stderr.write('" + literal + "')\nraise ValueError('last')\n"), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_EQ(messages()[0], "Python interpreter error:\n" + written +
                                     "Traceback (most recent call last):\n  File \"<string>\", line 2, in "
                                     "<module>\nValueError: last\n")
            << row.before;
    }
}

TEST_F(ScriptTest, EveryByteOfTheErrorFileReachesTheReport) {
    ASSERT_TRUE(start());
    const struct {
        const char* written;   // what the script writes to sys.stderr
        const char* reported;  // how it starts the report
    } rows[] = {
        // A NUL shows as U+FFFD; what follows it is all there.
        {"before\\0after\\n",
         "Python interpreter error:\nbefore\xEF\xBF\xBD"
         "after\n"},
        // Ctrl-Z ends no text, and the script's own CR stays as it wrote
        // it, also where the file holds a text-mode CR LF for every LF.
        {"before\\x1a"
         "after\\r\\n\\r",
         "Python interpreter error:\nbefore\x1a"
         "after\r\n\r"},
    };
    for (const auto& row : rows) {
        clearMessages();
        EXPECT_EQ(run(std::string("sys.stderr.write('") + row.written + "')\nraise ValueError('last')"), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(startsWith(messages()[0], row.reported)) << messages()[0];
        EXPECT_TRUE(contains(messages()[0], "ValueError: last\n")) << messages()[0];
    }
}

TEST_F(ScriptTest, AFileIsReadByItsOwnCodingLineAsInDebugMode) {
    ASSERT_TRUE(start());
    const struct {
        const char* name;
        std::string bytes;
        const char* value;
    } rows[] = {
        {"latin1.py", "# -*- coding: latin-1 -*-\ntext = u'caf\xE9'\nraw = 'caf\xE9'\n", "(u'caf\\xe9', 'caf\\xe9')"},
        {"cp1252.py", "# coding: cp1252\ntext = u'\x80 caf\xE9'\nraw = '\x80'\n", "(u'\\u20ac caf\\xe9', '\\x80')"},
        {"utf8.py", "# -*- coding: utf-8 -*-\ntext = u'caf\xC3\xA9'\nraw = 'caf\xC3\xA9'\n",
         "(u'caf\\xe9', 'caf\\xc3\\xa9')"},
        {"bom.py", "\xEF\xBB\xBFtext = u'caf\xC3\xA9'\nraw = '\xC3\xA9'\r\n", "(u'caf\\xe9', '\\xc3\\xa9')"},
        // A UTF-16 file says so by its byte-order mark and is read as text.
        {"utf16.py", utf16le("\xEF\xBB\xBFtext = u'\\xe9'\nraw = 'x'\n"), "(u'\\xe9', 'x')"},
    };
    for (const char* debug : {"0", "1"}) {
        store().setIntState(key("Advanced/python debug"), debug[0] - '0');
        for (const auto& row : rows) {
            if (debug[0] == '1' && std::string(row.name) == "utf16.py") continue;  // text files only
            clearMessages();
            ASSERT_EQ(run("text = raw = None"), 0);
            EXPECT_EQ(runFile(writeFile(row.name, row.bytes)), 0) << row.name << joinedMessages();
            EXPECT_EQ(eval("(text, raw)"), row.value) << row.name << " debug " << debug;
        }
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
    // Where byte-string names are not UTF-8 the error file is named in unicode.
    EXPECT_EQ(eval("type(errFileName)"),
              kortest::platformTraits().pythonByteFileNamesAreUtf8 ? "<type 'str'>" : "<type 'unicode'>");
}

TEST_F(ConsoleTest, AFileRunPrintsUtf8BytesAsTheirLetters) {
    const std::string script = writeFile("bytes.py",
                                         "# -*- coding: utf-8 -*-\n"
                                         "print 'caf\xC3\xA9'\n"
                                         "print 'not \xFF utf-8'\n"
                                         "print u'\xE2\x82\xAC'\n");
    EXPECT_EQ(runFile(script), 0) << joined(errors);
    EXPECT_EQ(joined(output), "caf\xC3\xA9\nnot \xEF\xBF\xBD utf-8\n\xE2\x82\xAC\n");
    EXPECT_EQ(joined(errors), "");
}

// What code asks of sys.stdout and sys.stderr besides write() (multiprocessing
// flushes, logging asks for a terminal, codecs for the encoding): the
// console's classes answer it as the runtime's files do. The classes of a
// string run (the start-up script's) and of a file run are asked the same.
TEST_F(ConsoleTest, TheConsoleStreamsAnswerWhatFilesAnswer) {
    const struct {
        const char* expression;
        const char* value;
    } asked[] = {
        {"(sys.stdout.flush(), sys.stderr.flush())", "(None, None)"},
        {"(sys.stdout.isatty(), sys.stderr.isatty())", "(False, False)"},
        {"(sys.stdout.encoding, sys.stderr.encoding)", "('utf-8', 'utf-8')"},
        {"(sys.stdout.closed, sys.stderr.closed)", "(False, False)"},
        {"(sys.stdout.name, sys.stderr.name)", "('<stdout>', '<stderr>')"},
        {"(sys.stdout.softspace, sys.stderr.softspace)", "(0, 0)"},
        {"(sys.stdout.mode, sys.stderr.errors)", "('w', 'strict')"},
    };
    for (const bool fromFile : {false, true}) {
        for (const auto& row : asked) {
            const std::string line = storeLine(row.expression);
            const std::string script = writeFile("asked.py", "import sys\n" + line);
            store().setStringState(key("Test/Result"), emptyWString());
            const int32_t status = fromFile ? runFile(script) : run(line);
            EXPECT_EQ(status, 0) << row.expression << joined(errors);
            EXPECT_EQ(stringState("Test/Result"), row.value) << row.expression << " from a file: " << fromFile;
            errors.clear();
        }
        // No descriptor: an IOError that is also a ValueError, as io's own.
        const char* fileno =
            "def kinds(f):\n"
            "    try:\n        f.fileno()\n"
            "    except IOError as e:\n        return isinstance(e, ValueError)\n"
            "korKinds = (kinds(sys.stdout), kinds(sys.stderr))\n";
        ASSERT_EQ(fromFile ? runFile(writeFile("fileno.py", std::string("import sys\n") + fileno)) : run(fileno), 0)
            << joined(errors);
        EXPECT_EQ(eval("korKinds"), "(True, True)");

        // writelines writes each piece in turn; print's softspace holds
        // between the pieces of one statement.
        output.clear();
        const char* writes = "sys.stdout.writelines(['a', u'b', 'c\\n'])\nprint 'x',\nprint 'y'\n";
        ASSERT_EQ(fromFile ? runFile(writeFile("writes.py", std::string("import sys\n") + writes)) : run(writes), 0)
            << joined(errors);
        EXPECT_EQ(joined(output), "abc\nx y\n") << "from a file: " << fromFile;
    }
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
        EXPECT_EQ(runFile(writeFile("exit.py", std::string("import sys\n") + row.source)), row.status) << row.source;
        EXPECT_EQ(messages(), row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{})
            << row.source;
    }

    // A missing file fails in debug mode too, saying which and why.
    clearMessages();
    EXPECT_EQ(runFile(workDir + "/missing.py"), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Python interpreter error:\nCannot read the script " + workDir +
                                                   "/missing.py: No such file or directory"});
}

// Bytecode runs as bytecode, in a debug run and in a normal one alike, and is
// never read as text.
class BytecodeRun : public ScriptTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (GetParam()) options.intStates.push_back({"Advanced/python debug", 1});
        ASSERT_TRUE(start());
    }
};

TEST_P(BytecodeRun, ACompiledFileRunsAsBytecode) {
    const std::string source = writeFile("compiled_src.py", "kor.createBox('from bytecode', 1, 1, 1)\n");
    ASSERT_EQ(
        run("import py_compile\npy_compile.compile('" + source + "', '" + workDir + "/compiled.pyc', doraise=True)\n"),
        0)
        << joinedMessages();
    EXPECT_EQ(runFile(workDir + "/compiled.pyc"), 0) << joinedMessages();
    EXPECT_EQ(eval("kor.objects()"), "['from bytecode']");

    // Not bytecode at all: the runtime's own complaint.
    clearMessages();
    EXPECT_EQ(runFile(writeFile("bogus.pyc", "print 'text'\n")), -1);
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "RuntimeError: Bad magic number in .pyc file")) << messages()[0];
}

INSTANTIATE_TEST_SUITE_P(DebugAndNormal, BytecodeRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Debug" : "Normal");
                         });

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
}  // namespace kortest
