// korhost as a user runs it: scripts, source text, recording, keywords, the
// options, the messages on standard error and the exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class KorhostRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kortest::makeScratchFolder("korhost-run");
        ASSERT_FALSE(dir.empty());
        macros = dir + "/macros";
        ASSERT_TRUE(std::filesystem::create_directory(macros));
    }
    void TearDown() override {
        EXPECT_TRUE(kortest::removeScratchFolder(dir));
    }

    /// Runs korhost in the test's folder with its own macros folder unless
    /// the arguments name one.
    Result korhost(const std::vector<std::string>& args, bool ownMacros = true) {
        std::vector<std::string> all;
        if (ownMacros) all = {"--macros", macros};
        all.insert(all.end(), args.begin(), args.end());
        const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
        Result result;
        result.exitCode = platformRunProgram(KOR_KORHOST_PATH, all, dir, outPath, errPath);
        result.out = kortest::asWritten(readFile(outPath));
        result.err = kortest::asWritten(readFile(errPath));
        std::remove(outPath.c_str());
        std::remove(errPath.c_str());
        return result;
    }

    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        writeFile(path, text);
        return path;
    }

    static std::vector<std::string> entriesOf(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name[0] != '.') names.push_back(name);
        }
        return names;
    }

    std::string dir;
    std::string macros;
};

TEST_F(KorhostRun, TheSceneExample) {
    const Result result = korhost({"run", KOR_SOURCE_DIR "/examples/scene.py"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "scene: base, tower, roof\n"
              "base   at (0, 0, 0)\n"
              "tower  at (0, 0.5, 0)\n"
              "roof   at (0.5, 6.5, 0.5)\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(KorhostRun, ArgumentsBecomeSysArgv) {
    Result result = korhost({"run", KOR_SOURCE_DIR "/examples/argv.py", "one", "two words", ""});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "sys.argv has 3 entries\n"
              "  [0] 'one'\n"
              "  [1] 'two words'\n"
              "  [2] ''\n");
    result = korhost({"run", KOR_SOURCE_DIR "/examples/argv.py"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "sys.argv is not set: run this script with arguments\n");
}

TEST_F(KorhostRun, ExitCodesFollowTheRunsStatus) {
    const std::string good = script("good.py", "print 'fine'\n");
    const std::string bad = script("bad.py", "raise ValueError('bad file')\n");
    const std::string empty = script("empty.py", "");
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        const char* errorText;  // expected on standard error, "" for nothing
    } rows[] = {
        {{"exec", "pass"}, 0, ""},
        {{"run", good}, 0, ""},
        {{"run", empty}, 0, ""},  // nothing to run is no failure
        {{"exec", "raise ValueError('v')"}, 1, "ValueError: v"},
        {{"run", bad}, 1, "ValueError: bad file"},
        {{"run", bad, "with", "args"}, 1, "ValueError: bad file"},
        {{"exec", "import sys\nsys.exit(3)"}, 1, "Script exited."},
        // Whichever way a script asks to end, it ends as a failure and the
        // host gets to report it.
        {{"exec", "exit()"}, 1, "SystemExit"},
        {{"exec", "quit(4)"}, 1, "SystemExit"},
        {{"exec", "raise SystemExit"}, 1, "SystemExit"},
        {{"run", dir + "/missing.py"}, 2, "cannot read"},
        {{"run", dir}, 2, "cannot read"},  // a folder is not a script
        {{"record", dir + "/missing.py", dir + "/out.py"}, 2, "cannot read"},
    };
    for (const Row& row : rows) {
        const Result result = korhost(row.args);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.args.back() << "\n" << result.err;
        if (*row.errorText)
            EXPECT_NE(result.err.find(row.errorText), std::string::npos) << result.err;
        else
            EXPECT_EQ(result.err, "");
    }
}

TEST_F(KorhostRun, UsageErrors) {
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"run"},
        {"exec"},
        {"exec", "pass", "extra"},
        {"record", "only-one"},
        {"keywords", "extra"},
        {"info", "extra"},
        {"nosuchcommand"},
        {"--set", "novalue", "exec", "pass"},
        {"--set", "key=notanumber", "exec", "pass"},
        {"--set", "key=99999999999", "exec", "pass"},  // beyond 32 bits
        {"--macros", "/no/such/folder", "exec", "pass"},
        {"--bogus", "exec", "pass"},
        {"exec", "pass", "--console"},  // options come before the command
    };
    for (const auto& args : rows) {
        const Result result = korhost(args, false);
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_NE(result.err.find("usage: korhost"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
    }
}

TEST_F(KorhostRun, EachMessageIsALineOfItsOwn) {
    const Result result = korhost({"exec", "kor.moveTo('x', 1, 2, 3)\nkor.fail()\nprint 'goes on'"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "goes on\n");
    EXPECT_EQ(result.err,
              "moveTo: no object called 'x'\n"
              "Python interpreter error:\nError executing command moveTo\n"
              "Python interpreter error:\nError executing command fail\n");
}

TEST_F(KorhostRun, NestedRunsEndWithoutEndingTheHost) {
    const std::string inner = script("inner.py",
                                     "kor.createBox('inner', 1, 1, 1)\n"
                                     "import sys\n"
                                     "sys.exit(1)\n");
    const std::string quitting = script("quitting.py", "exit()\n");
    const std::string outer = script("outer.py",
                                     "print kor.runScript('" + inner + "') < 0\n"
                                     "print kor.runScript('" + quitting + "') < 0\n"
                                     "print kor.objects()\n");
    const Result result = korhost({"run", outer});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "True\nTrue\n['inner']\n");
    EXPECT_NE(result.err.find("Script exited."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("SystemExit"), std::string::npos) << result.err;
    EXPECT_EQ(entriesOf(macros), std::vector<std::string>{}) << "the error file is removed";
}

TEST_F(KorhostRun, ASuccessfulNestedRunLeavesStandardErrorQuiet) {
    const std::string inner = script("inner.py", "kor.noop()\n");
    for (const char* mode : {"exec", "run"}) {
        const std::string code = "assert kor.runScript('" + inner + "') == 0\n";
        const Result result = korhost(
            {mode, std::string(mode) == "exec" ? code : script("outer.py", code)});
        EXPECT_EQ(result.exitCode, 0) << mode;
        EXPECT_EQ(result.err, "") << mode << ": the error file is removed once, silently";
    }
}

TEST_F(KorhostRun, RecordingRebuildsTheScene) {
    const std::string nested = script("nested.py", "kor.createBox('n', 2, 2, 2)\n");
    const std::string build = script("build.py",
                                     "# -*- coding: utf-8 -*-\n"
                                     "kor.createBox('a', 1, 2.5, 3)\n"
                                     "kor.createBox(name=u'caf\\xe9', width=1, height=1, depth=1)\n"
                                     "kor.createBox('gone', 1, 1, 1)\n"
                                     "kor.moveTo('a', -1, 0.25, 1e3)\n"
                                     "kor.moveTo(name=u'caf\\xe9', x=1, y=2, z=3)\n"
                                     "kor.deleteObject('gone')\n"
                                     "kor.runScript('" + nested + "')\n"
                                     "kor.moveTo('n', 0, 0, 7.5)\n");
    const std::string recorded = dir + "/recorded.py";
    Result result = korhost({"record", build, recorded});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = readFile(recorded);
    EXPECT_EQ(text.rfind("# -*- coding: utf-8 -*-\n", 0), 0u) << text;
    EXPECT_EQ(text.find("runScript"), std::string::npos) << text;
    EXPECT_EQ(text.find("position"), std::string::npos) << text;

    const std::string show = "for name in kor.objects():\n"
                             "    print repr(name), kor.position(name)\n";
    const std::string expected =
        "'a' [-1.0, 0.25, 1000.0]\n"
        "'caf\\xc3\\xa9' [1.0, 2.0, 3.0]\n"
        "'n' [0.0, 0.0, 7.5]\n";
    const std::string original = script("original.py", "kor.runScript('" + build + "')\n" + show);
    const std::string rebuilt = script("rebuilt.py", "kor.runScript('" + recorded + "')\n" + show);
    result = korhost({"run", original});
    EXPECT_EQ(result.out, expected) << result.err;
    result = korhost({"run", rebuilt});
    EXPECT_EQ(result.out, expected) << result.err;
}

TEST_F(KorhostRun, ConsoleSendsOutputThroughTheStates) {
    Result result = korhost({"--console", "exec",
                             "print 'to out'\nimport sys\nsys.stderr.write('to err\\n')"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "to out\n");
    EXPECT_EQ(result.err, "to err\n");

    const std::string failing = script("failing.py", "print u'caf\\xe9'\nraise KeyError('k')\n");
    result = korhost({"--console", "run", failing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "caf\xC3\xA9\n");
    EXPECT_NE(result.err.find("KeyError: 'k'"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Python interpreter error"), std::string::npos)
        << "with the console there is no error-file report";
}

TEST_F(KorhostRun, DebugModeRunsTheFileByName) {
    const std::string failing = script("traced.py", "\n\nraise ValueError('traced')\n");
    struct Row {
        std::vector<std::string> options;
        std::string fileShown;
    } rows[] = {
        {{}, "File \"<string>\", line 3"},
        {{"--set", "Advanced/python debug=1"}, "File \"" + failing + "\", line 3"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.options;
        args.push_back("run");
        args.push_back(failing);
        const Result result = korhost(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(row.fileShown), std::string::npos) << result.err;
    }
}

TEST_F(KorhostRun, MacrosFolderOfAnyName) {
    // A quote, a non-ASCII letter, and separators followed by t, n and U.
    const std::string odd = dir + "/it's caf\xC3\xA9/temp/new/Users";
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(odd)));
    for (const char* mode : {"exec", "run"}) {
        std::vector<std::string> args = {"--macros", odd, mode};
        args.push_back(std::string(mode) == "exec"
                           ? "raise ValueError('odd folder')"
                           : script("odd.py", "raise ValueError('odd folder')\n"));
        const Result result = korhost(args, false);
        EXPECT_EQ(result.exitCode, 1) << mode;
        EXPECT_NE(result.err.find("Python interpreter error:\nTraceback"), std::string::npos)
            << mode << ": " << result.err;
        EXPECT_NE(result.err.find("ValueError: odd folder"), std::string::npos) << result.err;
        // One report, and no stray traceback from removing the file twice.
        EXPECT_EQ(result.err.find("Traceback"), result.err.rfind("Traceback")) << result.err;
        EXPECT_EQ(entriesOf(odd), std::vector<std::string>{}) << mode;
    }
}

TEST_F(KorhostRun, KeywordsOnePerLine) {
    const Result result = korhost({"keywords"});
    EXPECT_EQ(result.exitCode, 0);
    std::istringstream lines(result.out);
    std::vector<std::string> words;
    for (std::string line; std::getline(lines, line);) words.push_back(line);
    EXPECT_EQ(words.size(), 31u);
    EXPECT_EQ(words.front(), "and");
    for (const std::string& word : words)
        EXPECT_EQ(word.find_first_of(" \t'\""), std::string::npos) << word;
}

}  // namespace
