// korhost as a user runs it: scripts, source text, recording, keywords, the
// options, the messages on standard error and the exit codes.
#include <chrono>
#include <filesystem>
#include <thread>

#include "korhost_fixture.h"
#include "testing/platform_traits.h"
#include "testing/scoped_environment.h"

namespace {

using namespace kortest;

// The expected text is matched to the character, padding after the names included, and the script
// is read straight from the source tree. An edit to examples/scene.py that changes its output has
// to be matched here.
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
    const std::string example = KOR_SOURCE_DIR "/examples/argv.py";
    // The empty last argument must survive the command line as an argument of its own: the
    // expected count is 3 with a [3] '' line, not 2.
    Result result = korhost({"run", example, "one", "two words", ""});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "script: " + example +
                              "\n3 arguments\n"
                              "  [1] 'one'\n"
                              "  [2] 'two words'\n"
                              "  [3] ''\n");
    // Reuses `result` for a run with nothing after the script. The path itself is not counted as
    // an argument, so the example reports 0.
    result = korhost({"run", example});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "script: " + example + "\n0 arguments\n");

    // The path as given, relative ones included; argparse takes its program
    // name from it.
    script("parse.py",
           "import argparse, sys\n"
           "parser = argparse.ArgumentParser()\n"
           "parser.add_argument('--count', type=int, default=1)\n"
           "print sys.argv, parser.parse_args().count, parser.prog\n");
    // parse.py can be named without a folder because korhost runs in the fixture's `dir`, where
    // script() has just written it.
    for (const auto& row : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"run", "parse.py"}, "['parse.py'] 1 parse.py\n"},
             {{"run", "./parse.py", "--count", "3"}, "['./parse.py', '--count', '3'] 3 parse.py\n"},
         }) {
        result = korhost(row.first);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // sys.argv[0] stays exactly as typed while argparse takes the last component of it as
        // parser.prog. For './parse.py' the list therefore shows the './' and the program name
        // does not.
        EXPECT_EQ(result.out, row.second);
        EXPECT_EQ(result.err, "");
    }
}

// `run -` runs what standard input holds as python2.7 - runs it.
TEST_F(KorhostRun, RunDashRunsTheScriptOnStandardInput) {
    script("neighbour.py", "X = 'imported from the current folder'\n");
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;
        std::string err;  // the whole of standard error
    } rows[] = {
        {"what python2.7 - gives the script",
         {"run", "-", "one", "two words"},
         "import sys\nprint sys.argv, __file__, __name__, repr(sys.path[0])\n",
         0,
         "['-', 'one', 'two words'] <stdin> __main__ ''\n",
         ""},
        {"the current folder comes first",
         {"run", "-"},
         "import neighbour\nprint neighbour.X\n",
         0,
         "imported from the current folder\n",
         ""},
        {"nothing but the script's own names",
         {"run", "-"},
         "print sorted(k for k in globals() if k.startswith('_') and k[:2] != '__')\n",
         0,
         "[]\n",
         ""},
        {"the script is all of standard input",
         {"run", "-"},
         "import sys\nprint repr(sys.stdin.read())\n",
         0,
         "''\n",
         ""},
        {"a future statement of the script",
         {"run", "-"},
         "from __future__ import division\nprint 1 / 2\n",
         0,
         "0.5\n",
         ""},
        {"its coding line", {"run", "-"}, "# -*- coding: latin-1 -*-\nprint repr(u'\xe9')\n", 0, "u'\\xe9'\n", ""},
        {"an empty script", {"run", "-"}, "", 0, "", ""},
        {"the traceback shows the script's frames only",
         {"run", "-"},
         "def f():\n    1 / 0\nf()\n",
         1,
         "",
         "Python interpreter error:\n"
         "Traceback (most recent call last):\n"
         "  File \"<stdin>\", line 3, in <module>\n"
         "  File \"<stdin>\", line 2, in f\n"
         "ZeroDivisionError: integer division or modulo by zero\n\n"},
        {"a script that does not compile has no traceback",
         {"run", "-"},
         "x = = 1\n",
         1,
         "",
         "Python interpreter error:\n"
         "  File \"<stdin>\", line 1\n"
         "    x = = 1\n"
         "        ^\n"
         "SyntaxError: invalid syntax\n\n"},
        {"sys.exit as in a file",
         {"run", "-"},
         "import sys\nprint 'out'\nsys.exit(3)\n",
         1,
         "out\n",
         "Python interpreter error:\nScript exited.\n\n"},
        {"sys.exit(0) as in a file", {"run", "-"}, "import sys\nsys.exit(0)\n", 0, "", ""},
    };
    for (const Row& row : rows) {
        const Result result = korhostWithInput(row.args, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.what << "\n" << result.err;
        EXPECT_EQ(result.out, row.out) << row.what;
        EXPECT_EQ(result.err, row.err) << row.what;
    }
    // The hook that showed a script that did not compile is the runtime's
    // own again afterwards (seen from an exit handler of a start-up script).
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/startup"));
    script("startup/hook.py",
           "import atexit, sys\n"
           "atexit.register(lambda: sys.stdout.write('%s %s\\n' % (sys.excepthook is sys.__excepthook__, "
           "getattr(sys, 'tracebacklimit', None))))\n");
    for (const char* input : {"pass\n", "x = = 1\n", "1 / 0\n"}) {
        const Result result = korhostWithInput({"--startup", dir + "/startup", "run", "-"}, input);
        EXPECT_EQ(result.out, "True None\n") << input << result.err;
    }
}

TEST_F(KorhostRun, ChildrenRunTheSamePython) {
    // sys.executable is the runtime's own interpreter, not korhost: a child
    // runs source text with the same runtime, and multiprocessing's workers
    // (forked on Linux, started from sys.executable on Windows, where they
    // import the script again) do their work.
    const std::string children = script("children.py",
                                        "import multiprocessing, subprocess, sys\n"
                                        "if __name__ == '__main__':\n"
                                        "    sys.stdout.flush()\n"
                                        "    print subprocess.call([sys.executable, '-c', 'print 42'])\n"
                                        "    print subprocess.check_output([sys.executable, '-c',\n"
                                        "        'import sys; print sys.version']).strip() == sys.version\n"
                                        "    pool = multiprocessing.Pool(2)\n"
                                        "    print pool.map(abs, [-1, -2])\n"
                                        "    pool.close()\n"
                                        "    pool.join()\n");
    const Result result = korhost({"--timeout", "60", "run", children});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "42\n0\nTrue\n[1, 2]\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(KorhostRun, AChildThatOutlivesTheRunHoldsNoFileOfIt) {
    // The child holds a file of its own open until the end of its input,
    // which comes when korhost has ended; meanwhile the run's end removes the
    // error file. A child that held the error file's handle (Windows hands
    // every inheritable handle to a child with redirected streams) would
    // keep it from going.
    const std::string alive = dir + "/child-alive";
    const std::string parent =
        script("parent.py",
               "import subprocess, sys\n"
               "child = subprocess.Popen([sys.executable, '-c', 'import os, sys; f = open(sys.argv[1],"
               " \"w\"); sys.stdin.read(); os._exit(0)', r'" +
                   kortest::platformForm(alive) +
                   "'],\n"
                   "    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)\n"
                   "print 'started'\n");
    const Result result = korhost({"run", parent});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "started\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entriesOf(macros), std::vector<std::string>{}) << "the error file is removed";
    // Its file can go once the child has ended (on Windows, not before),
    // and with the child the handles it inherited from korhost: it leaves
    // without closing anything itself, so that they all close at once.
    bool gone = false;
    for (int wait = 0; wait < 400 && !gone; ++wait) {
        std::error_code error;
        gone = std::filesystem::exists(alive) && std::filesystem::remove(alive, error);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone);
}

TEST_F(KorhostRun, ExitCodesFollowTheRunsStatus) {
    const std::string good = script("good.py", "print 'fine'\n");
    const std::string bad = script("bad.py", "raise ValueError('bad file')\n");
    const std::string empty = script("empty.py", "");
    // A script that runs itself without end, with the recursion limit out of
    // the way: the bound on nested runs ends it, and the run fails.
    const std::string forever = script("forever.py",
                                       "import sys\nsys.setrecursionlimit(100000)\n"
                                       "kor.runScript(__file__)\n");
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
        // A script ends on a SystemExit as python2.7 ends, but the host goes
        // on: code None or 0 is a success, any other code a failure.
        {{"exec", "import sys\nsys.exit(3)"}, 1, "Python interpreter error:\nScript exited.\n"},
        {{"exec", "import sys\nsys.exit(0)\nraise ValueError"}, 0, ""},
        {{"exec", "exit()"}, 0, ""},
        {{"exec", "quit(4)"}, 1, "Script exited."},
        {{"exec", "raise SystemExit"}, 0, ""},
        {{"exec", "raise SystemExit('gave up')"}, 1, "Python interpreter error:\ngave up\n"},
        {{"run", script("help.py", "import argparse\nargparse.ArgumentParser().parse_args()\n"), "--help"}, 0, ""},
        {{"run", script("unit.py",
                        "import unittest\n"
                        "class T(unittest.TestCase):\n"
                        "    def test_passes(self): pass\n"
                        "unittest.main()\n")},
         0,
         "OK\n"},
        {{"run", forever}, 1, "script runs nested more than 2000 deep"},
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
    struct Row {
        std::vector<std::string> args;
        const char* reason;  // on standard error, after "korhost: "
    } rows[] = {
        {{}, "no command given"},
        {{"run"}, "usage of run: korhost [OPTION...] run SCRIPT [ARG...]"},
        {{"exec"}, "usage of exec"},
        {{"exec", "pass", "extra"}, "usage of exec"},
        {{"record", "only-one"}, "usage of record"},
        {{"keywords", "extra"}, "usage of keywords"},
        {{"info", "extra"}, "usage of info"},
        {{"nosuchcommand"}, "unknown command nosuchcommand"},
        {{"--set", "novalue", "exec", "pass"}, "--set wants KEY=INT, not 'novalue'"},
        {{"--set", "key=notanumber", "exec", "pass"}, "--set wants KEY=INT"},
        {{"--set", "key=99999999999", "exec", "pass"}, "--set wants KEY=INT"},  // beyond 32 bits
        {{"--set", "key= 1", "exec", "pass"}, "--set wants KEY=INT"},
        {{"--set", "key=1 ", "exec", "pass"}, "--set wants KEY=INT"},
        {{"--set", "=1", "exec", "pass"}, "--set wants KEY=INT"},
        // A key is never trimmed into another one.
        {{"--set", " Advanced/python debug=1", "exec", "pass"},
         "--set: the key ' Advanced/python debug' begins or ends with a blank"},
        {{"--set", "Advanced/python debug =1", "exec", "pass"},
         "--set: the key 'Advanced/python debug ' begins or ends with a blank"},
        {{"--macros", "/no/such/folder", "exec", "pass"}, "--macros: no folder '/no/such/folder'"},
        {{"--bogus", "exec", "pass"}, "unknown option --bogus"},
        {{"-x", "exec", "pass"}, "unknown option -x"},
        {{"--console=1", "exec", "pass"}, "--console takes no value"},
        {{"exec", "pass", "--console"}, "usage of exec"},  // options come before the command
        // An option at the end says by name that its value is missing.
        {{"--set"}, "--set needs a value (KEY=INT)"},
        {{"--macros"}, "--macros needs a value (DIR)"},
        {{"--plugin"}, "--plugin needs a value (PATH)"},
        {{"--plugin="}, "--plugin wants a path"},
    };
    for (const Row& row : rows) {
        const Result result = korhost(row.args, false);
        std::string shown;
        for (const auto& arg : row.args) shown += arg + " ";
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.err.rfind(std::string("korhost: ") + row.reason, 0), 0u) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find("usage: korhost"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
    }
}

TEST_F(KorhostRun, HelpGoesToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--console", "-h", "bogus"}}) {
        const Result result = korhost(args, false);
        EXPECT_EQ(result.exitCode, 0) << args[0];
        EXPECT_EQ(result.err, "") << args[0];
        EXPECT_EQ(result.out.rfind("usage: korhost", 0), 0u) << result.out;
        for (const char* named : {"run SCRIPT", "record SCRIPT OUT", "--set KEY=INT", "--macros DIR", "--plugin PATH",
                                  "--console", "--help"})
            EXPECT_NE(result.out.find(named), std::string::npos) << named;
    }
}

TEST_F(KorhostRun, OptionValuesInEitherForm) {
    const std::string failing = script("traced.py", "raise ValueError('traced')\n");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--set", "Advanced/python debug=1"}, {"--set=Advanced/python debug=1"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--", "run", failing});
        const Result result = korhost(args);
        EXPECT_EQ(result.exitCode, 1) << options[0];
        EXPECT_NE(result.err.find("File \"" + failing + "\", line 1"), std::string::npos)
            << options[0] << ": " << result.err;
    }
}

TEST_F(KorhostRun, EachMessageIsALineOfItsOwn) {
    const Result result = korhost({"exec", "kor.moveTo('x', 1, 2, 3)\nkor.fail()\nprint 'goes on'"});
    // Both failing commands are reported on standard error, yet the run counts as a success and
    // the print after them still executes.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "goes on\n");
    // moveTo writes a line about the missing object before the general report, while fail gives
    // the report alone. The exact comparison would show a missing or doubled line feed between the
    // messages.
    EXPECT_EQ(result.err,
              "moveTo: no object called 'x'\n"
              "Python interpreter error:\nError executing command moveTo\n"
              "Python interpreter error:\nError executing command fail\n");
}

// This works because opening a file takes the lowest free descriptor. Had the log been opened as
// 3, opened again as 4 and the first one closed, the script would find 3 free and print [3]
// instead of [].
TEST_F(KorhostRun, TheErrorFileIsOpenedOnce) {
    // Every descriptor below the error file's is held: none was left free by
    // an earlier opening of the same file.
    const std::string check = script("fds.py",
                                     "import os, sys\n"
                                     "held = sys.stderr.fileno()\n"
                                     "free = []\n"
                                     "for fd in range(held):\n"
                                     "    try:\n"
                                     "        os.fstat(fd)\n"
                                     "    except OSError:\n"
                                     "        free.append(fd)\n"
                                     "print sys.stderr.name.endswith('python_script_errors.log'), free\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", check}, {"run", check, "with", "args"}}) {
        const Result result = korhost(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // "True" confirms that sys.stderr is the log file, so that the descriptor the script looks
        // below is the right one. The empty list then says there is no gap under it.
        EXPECT_EQ(result.out, "True []\n");
    }
}

// Text that a script leaves on standard error must reach the user even when the run succeeds, not
// just when there is a failure to report.
TEST_F(KorhostRun, StandardErrorOfASuccessfulRunIsPrinted) {
    const std::string warns = script("warns.py",
                                     "import sys, warnings\n"
                                     "warnings.warn('careful')\n"
                                     "sys.stderr.write('done\\n')\n");
    const Result result = korhost({"run", warns});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, warns + ":2: UserWarning: careful\n  warnings.warn('careful')\ndone\n\n");
}

TEST_F(KorhostRun, NestedRunsEndWithoutEndingTheHost) {
    const std::string inner = script("inner.py",
                                     "kor.createBox('inner', 1, 1, 1)\n"
                                     "import sys\n"
                                     "sys.exit(1)\n");
    const std::string quitting = script("quitting.py", "exit()\n");
    const std::string outer = script("outer.py", "print kor.runScript('" + inner +
                                                     "') < 0\n"
                                                     "print kor.runScript('" +
                                                     quitting +
                                                     "') < 0\n"
                                                     "print kor.objects()\n");
    const Result result = korhost({"run", outer});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "True\nFalse\n['inner']\n");
    EXPECT_EQ(result.err, "Python interpreter error:\nScript exited.\n\n") << result.err;
    EXPECT_EQ(entriesOf(macros), std::vector<std::string>{}) << "the error file is removed";
}

TEST_F(KorhostRun, ASuccessfulNestedRunLeavesStandardErrorQuiet) {
    const std::string inner = script("inner.py", "kor.noop()\n");
    for (const char* mode : {"exec", "run"}) {
        const std::string code = "assert kor.runScript('" + inner + "') == 0\n";
        const Result result = korhost({mode, std::string(mode) == "exec" ? code : script("outer.py", code)});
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
                                     "kor.runScript('" +
                                         nested +
                                         "')\n"
                                         "kor.moveTo('n', 0, 0, 7.5)\n");
    const std::string recorded = dir + "/recorded.py";
    Result result = korhost({"record", build, recorded});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = readFile(recorded);
    EXPECT_EQ(text.rfind("# -*- coding: utf-8 -*-\n", 0), 0u) << text;
    EXPECT_EQ(text.find("runScript"), std::string::npos) << text;
    EXPECT_EQ(text.find("position"), std::string::npos) << text;

    const std::string show =
        "for name in kor.objects():\n"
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

TEST_F(KorhostRun, RecordingNeverReplacesTheScriptItRuns) {
    const std::string text = "kor.createBox('a', 1, 1, 1)\n";
    const std::string path = script("self.py", text);
    std::vector<std::string> sameFile = {path, dir + "/./self.py"};
    if (kortest::platformTraits().symbolicLinks) {
        std::filesystem::create_symlink(std::filesystem::u8path(path), std::filesystem::u8path(dir + "/link.py"));
        sameFile.push_back(dir + "/link.py");
    }
    for (const std::string& out : sameFile) {
        const Result result = korhost({"record", path, out});
        EXPECT_EQ(result.exitCode, 2) << out;
        EXPECT_NE(result.err.find("it is the script"), std::string::npos) << result.err;
        EXPECT_EQ(readFile(path), text) << out << ": the script is kept";
    }
    // Another file of the same name elsewhere is no conflict.
    std::filesystem::create_directory(std::filesystem::u8path(dir + "/other"));
    EXPECT_EQ(korhost({"record", path, dir + "/other/self.py"}).exitCode, 0);
}

// The user's start-up folder (in the settings folder) and each --startup
// folder run their *.py files, in name order, before the command's run;
// --no-startup runs none, and keywords and stubs never run them.
TEST_F(KorhostRun, StartupFoldersRunBeforeTheCommand) {
    const std::string config = dir + "/config";
    std::filesystem::create_directories(config + "/korhost/startup");
    std::filesystem::create_directories(dir + "/extra");
    writeFile(config + "/korhost/startup/b.py", "print 'user b'\nkor.createBox('made', 1, 1, 1)\n");
    writeFile(config + "/korhost/startup/a.py", "print 'user a'\n1/0\n");
    writeFile(config + "/korhost/startup/c.txt", "print 'not a script'\n");
    writeFile(dir + "/extra/z.py", "print 'extra z', kor.objects()\n");
    const kortest::ScopedEnv settings(kortest::platformTraits().configFolderVariable, config.c_str());
    const struct {
        std::vector<std::string> args;
        const char* out;
    } rows[] = {
        {{"exec", "print 'main'"}, "user a\nuser b\nmain\n"},
        {{"--startup", "extra", "exec", "print 'main'"}, "user a\nuser b\nextra z ['made']\nmain\n"},
        {{"--no-startup", "--startup", "extra", "exec", "print 'main'"}, "main\n"},
        {{"--startup", "extra", "keywords"}, nullptr},
    };
    for (const auto& row : rows) {
        const Result result = korhost(row.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (row.out) {
            EXPECT_EQ(result.out, row.out);
            // The failing one is reported; the others still ran.
            EXPECT_EQ(result.err.find("ZeroDivisionError") != std::string::npos, std::string(row.out) != "main\n")
                << result.err;
        } else {
            EXPECT_EQ(result.out.find("user"), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "");
        }
    }
    const Result missing = korhost({"--startup", "no-such-folder", "exec", "pass"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("korhost: --startup: no folder 'no-such-folder'"), std::string::npos) << missing.err;
}

// With --rollback a failed run leaves the scene as it was, and a recording
// keeps only what committed runs made.
TEST_F(KorhostRun, RollbackUndoesTheScenesChangesOfAFailedRun) {
    const std::string input =
        "kor.createBox('a', 1, 1, 1)\n"
        "kor.createBox('b', 1, 1, 1); kor.moveTo('a', 5, 5, 5); kor.deleteObject('a'); 1/0\n"
        "print sorted(kor.objects()), kor.position('a')\n";
    Result result = korhostWithInput({"--rollback", "console"}, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "['a'] [0.0, 0.0, 0.0]\n");
    EXPECT_NE(result.err.find("ZeroDivisionError"), std::string::npos) << result.err;
    // Without it the failed statement's changes stay.
    result = korhostWithInput({"console"}, input);
    EXPECT_EQ(result.out.rfind("['b'] ", 0), 0u) << result.out << result.err;

    // A nested run that fails belongs to the run around it, which goes on.
    const std::string inner = script("inner.py", "kor.createBox('inner', 1, 1, 1)\n1/0\n");
    const struct {
        const char* name;
        std::string source;
        int exitCode;
        const char* recorded;  // what the recording holds of createBox
    } runs[] = {
        {"good.py", "kor.createBox('kept', 1, 1, 1)\nkor.runScript('" + inner + "')\n", 0,
         "kor.createBox(\"kept\", 1, 1, 1)\nkor.createBox(\"inner\", 1, 1, 1)\n"},
        {"bad.py", "kor.createBox('lost', 1, 1, 1)\nraise SystemExit(3)\n", 1, ""},
    };
    for (const auto& run : runs) {
        const std::string out = dir + "/recorded.py";
        result = korhost({"--rollback", "record", script(run.name, run.source), out});
        EXPECT_EQ(result.exitCode, run.exitCode) << result.err;
        std::string boxes;
        std::istringstream lines(readFile(out));
        for (std::string line; std::getline(lines, line);)
            if (line.find("createBox") != std::string::npos) boxes += line + "\n";
        EXPECT_EQ(boxes, run.recorded) << run.name << ": " << readFile(out);
    }
}

TEST_F(KorhostRun, RecordingKeepsEveryNameExactlyAndRunsNoInjectedCode) {
    // Python literals of the names, as the building script spells them.
    const std::vector<std::string> names = {
        R"('say "hi"')",
        R"("it's")",
        R"('back\\slash\\')",
        R"('line\nfeed')",
        R"('carriage\rreturn')",
        R"('tab\there')",
        R"('\x01\x1f\x7f')",
        R"('caf\xc3\xa9')",
        R"(u'caf\xe9 \u20ac')",
        R"(u'it\'s "u"')",
        R"(u'line\nfeed\\')",
        R"(u'\U0001F600 smile')",
        R"('x", 1, 1, 1); import os; os.system("echo owned"); kor.noop("')",
        R"(u"x', 1, 1, 1); import os; os.system('echo owned'); kor.noop(u'")",
        R"('x", 1, 1, 1)\nimport os\nos.system("echo owned")\nkor.noop("')",
    };
    std::string build = "# -*- coding: utf-8 -*-\n";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string size = std::to_string(i + 1);
        build += "kor.createBox(" + names[i] + ", " + size + ", 1, 1)\n";
        build += "kor.moveTo(" + names[i] + ", " + size + ", 0.5, -" + size + ")\n";
    }
    const std::string built = script("build.py", build);
    const std::string recorded = dir + "/recorded.py";
    Result result = korhost({"record", built, recorded});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(result.err, "");

    const std::string show =
        "for name in kor.objects():\n"
        "    print repr(name), kor.position(name)\n";
    const std::string original = script("original.py", "kor.runScript('" + built + "')\n" + show);
    const std::string rebuilt = script("rebuilt.py", "kor.runScript('" + recorded + "')\n" + show);
    const Result before = korhost({"run", original});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    std::istringstream lines(before.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    ASSERT_EQ(count, names.size()) << before.out;

    for (const char* mode : {"0", "1"}) {  // read as text, and run by name in debug mode
        const Result after = korhost({"--set", std::string("Advanced/python debug=") + mode, "run", rebuilt});
        EXPECT_EQ(after.exitCode, 0) << mode << "\n" << after.err << readFile(recorded);
        EXPECT_EQ(after.err, "") << mode;
        EXPECT_EQ(after.out, before.out) << mode << "\n" << readFile(recorded);
        EXPECT_EQ(after.out.find("owned\n"), std::string::npos) << "injected code ran";
    }
}

TEST_F(KorhostRun, TheWorkingDirectoryCannotReplaceTheHostsOwnPackage) {
    // A folder korapp/ where korhost is run: importing it would run its code.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/korapp"));
    const std::string hijack = "import sys\nsys.__stdout__.write('hijacked\\n')\n";
    writeFile(dir + "/korapp/__init__.py", hijack);
    writeFile(dir + "/korapp/appdata.py", hijack +
                                              "class StringAppState:\n"
                                              "    def __init__(self, key): pass\n"
                                              "    def setValue(self, text): pass\n");
    // A script's own imports still find the working directory.
    writeFile(dir + "/mymod.py", "value = 7\n");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--console"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"exec", "import mymod\nprint 'ok', mymod.value"});
        const Result result = korhost(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "ok 7\n") << options.size();
        EXPECT_EQ(result.err, "") << options.size();
    }
}

TEST_F(KorhostRun, ConsoleSendsOutputThroughTheStates) {
    Result result = korhost({"--console", "exec", "print 'to out'\nimport sys\nsys.stderr.write('to err\\n')"});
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

// The host's states hold text up to a NUL: a NUL the script writes shows
// as U+FFFD, and nothing after it is lost, in byte strings and unicode,
// on either stream, from a file run and a text run.
TEST_F(KorhostRun, ConsoleOutputGoesOnPastANul) {
    const std::string nul = "\xEF\xBF\xBD";  // U+FFFD
    const struct Row {
        const char* source;
        std::string fileOut;  // of `run`
        std::string textOut;  // of `exec`, where it differs
        std::string err;
    } rows[] = {
        {"import sys\nsys.stdout.write('a\\0b\\n')\nprint 'after'\n", "a" + nul + "b\nafter\n", "", ""},
        {"print u'caf\\xe9\\0\\0end'\n", "caf\xC3\xA9" + nul + nul + "end\n", "", ""},
        {"import sys\nsys.stderr.write('\\0err\\n')\n", "", "", nul + "err\n"},
        // Not UTF-8 around the NUL: a file run's stream replaces those bytes,
        // a text run's widens them, as without a NUL.
        {"import sys\nsys.stdout.write('\\xe9\\0\\xe9\\n')\n", nul + nul + nul + "\n", "\xC3\xA9" + nul + "\xC3\xA9\n",
         ""},
    };
    for (const Row& row : rows) {
        for (const bool file : {true, false}) {
            const Result result = file ? korhost({"--console", "run", script("zero-byte.py", row.source)})
                                       : korhost({"--console", "exec", row.source});
            const std::string& out = file || row.textOut.empty() ? row.fileOut : row.textOut;
            EXPECT_EQ(result.exitCode, 0) << row.source << result.err;
            EXPECT_EQ(result.out, out) << (file ? "run " : "exec ") << row.source;
            EXPECT_EQ(result.err, row.err) << (file ? "run " : "exec ") << row.source;
        }
    }
}

TEST_F(KorhostRun, DebugModeRunsTheFileByName) {
    const std::string failing = script("traced.py", "\n\nraise ValueError('traced')\n");
    struct Row {
        std::vector<std::string> options;
        std::string fileShown;
    } rows[] = {
        {{}, "File \"" + failing + "\", line 3"},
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
    // A quote, letters outside ASCII (Latin, Greek, CJK), and separators
    // followed by t, n and U.
    const std::string letter = "caf\xC3\xA9 \xCE\xB1\xCE\xB2 \xE6\xBC\xA2";
    const std::string odd = dir + "/it's " + letter + "/temp/new/Users";
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(odd)));
    for (const char* mode : {"exec", "run"}) {
        std::vector<std::string> args = {"--macros", odd, mode};
        args.push_back(std::string(mode) == "exec" ? "raise ValueError('odd folder')"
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

TEST_F(KorhostRun, ArgumentsInTheFormOfTheNarrowCommandLine) {
    // sys.argv holds what python2.7 started with the same command line
    // holds: the bytes as given where names are bytes; on Windows the ANSI
    // code page form where it is exact (the script's path then names the
    // file), else the unicode text. The script asks the system itself which
    // texts have an exact narrow form.
    std::filesystem::create_directories(std::filesystem::u8path(dir + u8"/na/Müller"));
    // Named by its UTF-16 form: a narrow name would be read in the ANSI
    // code page on Windows.
    std::ofstream(std::filesystem::u8path(dir + u8"/na/Müller/argv.py"), std::ios::binary)
        << "# -*- coding: utf-8 -*-\n"
           "import os, sys\n"
           "def narrow(text):\n"
           "    if os.name != 'nt':\n"
           "        return text.encode('utf-8')\n"
           "    import ctypes\n"
           "    kernel = ctypes.windll.kernel32\n"
           "    flags = 0 if kernel.GetACP() == 65001 else 0x400  # no best-fit stand-ins\n"
           "    used = ctypes.c_int(0)\n"
           "    size = kernel.WideCharToMultiByte(0, flags, text, len(text), None, 0, None, ctypes.byref(used))\n"
           "    if size <= 0 or used.value:\n"
           "        return None\n"
           "    out = ctypes.create_string_buffer(size)\n"
           "    kernel.WideCharToMultiByte(0, flags, text, len(text), out, size, None, ctypes.byref(used))\n"
           "    return out.raw\n"
           "print 'exists', os.path.exists(sys.argv[0])\n"
           "for given, text in zip(sys.argv[1:], [u'ärg', u'Ωmega', u'plain']):\n"
           "    want = narrow(text)\n"
           "    right = given == want if want is not None else isinstance(given, unicode) and given == text\n"
           "    print 'ok' if right else 'wrong: %r' % given\n";
    const Result result = korhost({"run", kortest::platformForm(u8"na/Müller/argv.py"), u8"ärg", u8"Ωmega", "plain"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "exists True\nok\nok\nok\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(KorhostRun, PathsInThePlatformsOwnForm) {
    // As a user of the platform writes them (with backslashes on Windows):
    // the script, an argument, the macros folder and a recording's file.
    using kortest::platformForm;
    const std::string folder = platformForm(macros);
    const std::string where = platformForm(script("where.py",
                                                  "import sys\n"
                                                  "kor.createBox('b', 1, 2, 3)\n"
                                                  "print sys.argv\n"
                                                  "print sys.stderr.name\n"));
    Result result = korhost({"--macros", folder, "run", where, folder}, false);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Printing the list shows the repr of its elements, in which a backslash is doubled, hence
    // reprOf for the two paths. sys.stderr.name is printed as a plain string and is compared
    // without it.
    EXPECT_EQ(result.out, "[" + kortest::reprOf(where) + ", " + kortest::reprOf(folder) + "]\n" +
                              platformForm(macros + "/python_script_errors.log") + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entriesOf(macros), std::vector<std::string>{}) << "the error file is removed";

    result = korhost({"--macros", folder, "record", where, platformForm(dir + "/recorded.py")}, false);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The file is read back under the folder's original spelling, which shows that the path given
    // to record in the platform's form led to the same place.
    EXPECT_NE(readFile(dir + "/recorded.py").find("kor.createBox("), std::string::npos);

    const std::string bad = platformForm(script("bad.py", "raise ValueError('bad file')\n"));
    result = korhost({"--macros", folder, "run", bad}, false);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ValueError: bad file"), std::string::npos) << result.err;
    EXPECT_EQ(entriesOf(macros), std::vector<std::string>{});
}

// The console ends where the Python prompt ends, with the prompt's status:
// a statement's SystemExit ends it (at once: what follows is not read) and
// runs nothing after it; the prompt's own sys.argv is [''] and keeps what
// the statements make of it.
TEST_F(KorhostRun, TheConsoleEndsOnSystemExitAsThePromptDoes) {
    const struct Row {
        const char* input;
        int exitCode;
        const char* out;
        const char* err;  // the whole of standard error
    } rows[] = {
        {"import sys\nsys.exit(3)\nprint 'after'\n", 3, "", ""},
        {"print 'before'\nsys.exit()\nprint 'after'\n", 0, "before\n", ""},
        {"sys.exit(0)\nprint 'after'\n", 0, "", ""},
        {"sys.exit('bye')\nprint 'after'\n", 1, "", "bye\n"},
        {"sys.exit(u'caf\\xe9')\n", 1, "", "caf\xC3\xA9\n"},
        {"sys.exit(7L)\n", 7, "", ""},
        {"sys.exit(True)\n", 1, "", ""},
        {"sys.exit([1, 2])\n", 1, "", "[1, 2]\n"},
        {"exit(4)\n", 4, "", ""},
        {"quit()\n", 0, "", ""},
        {"raise SystemExit(5)\n", 5, "", ""},
        {"def leave():\n    sys.exit(6)\n\nleave()\nprint 'after'\n", 6, "", ""},
        // A block that exits ends the console at its end.
        {"for i in range(3):\n    print i\n    if i == 1: sys.exit(2)\n\nprint 'after'\n", 2, "0\n1\n", ""},
        // A SystemExit that the statement catches ends nothing.
        {"try:\n    sys.exit(3)\nexcept SystemExit as e:\n    print e.code\n\nprint 'on'\n", 0, "3\non\n", ""},
        // Nor does one that ends a script the statement runs.
        {"kor.runScript('exits.py')\nprint 'on'\n", 0, "-1\non\n", "Script exited.\n"},
    };
    script("exits.py", "import sys\nsys.exit(9)\n");
    for (const Row& row : rows) {
        const Result result = korhostWithInput({"console"}, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.input << result.err;
        EXPECT_EQ(result.out, row.out) << row.input;
        if (std::string(row.input).find("runScript") == std::string::npos)
            EXPECT_EQ(result.err, row.err) << row.input;
        else
            EXPECT_NE(result.err.find(row.err), std::string::npos) << result.err;
    }
}

TEST_F(KorhostRun, TheConsolesSysArgvIsThePrompts) {
    const struct Row {
        const char* input;
        const char* out;
    } rows[] = {
        {"import sys\nsys.argv\n", "['']\n"},
        {"sys.argv.append('x')\nsys.argv\n", "['', 'x']\n"},
        {"sys.argv = ['y']\nprint sys.argv\n", "['y']\n"},
        // A script run from the console has its own, and the console's
        // comes back after it.
        {"kor.runScript('argv.py')\nsys.argv\n", "['argv.py']\n0\n['']\n"},
    };
    // The script prints just the last component of its path, after turning backslashes into
    // slashes, so the expected ['argv.py'] holds for either separator and with or without a
    // folder. In the last row its line comes first, then the echoed 0 from runScript, then the
    // console's own [''].
    script("argv.py", "import sys\nprint [arg.replace('\\\\', '/').split('/')[-1] for arg in sys.argv]\n");
    for (const Row& row : rows) {
        const Result result = korhostWithInput({"console"}, row.input);
        EXPECT_EQ(result.exitCode, 0) << row.input << result.err;
        EXPECT_EQ(result.out, row.out) << row.input;
        EXPECT_EQ(result.err, "") << row.input;
    }
}

// A statement's error reads as at the Python prompt: the traceback starts
// at "<stdin>", with no frame of the console's own and no header of the
// interpreter's report; a hook the statements set is obeyed, and what a
// statement writes to its standard error shows as written.
TEST_F(KorhostRun, TheConsolesTracebacksAreThePrompts) {
    const struct Row {
        const char* input;
        const char* err;  // the whole of standard error
    } rows[] = {
        {"x\n",
         "Traceback (most recent call last):\n  File \"<stdin>\", line 1, in <module>\n"
         "NameError: name 'x' is not defined\n"},
        {"def f():\n    return 1 / 0\n\nf()\n",
         "Traceback (most recent call last):\n  File \"<stdin>\", line 1, in <module>\n"
         "  File \"<stdin>\", line 2, in f\nZeroDivisionError: integer division or modulo by zero\n"},
        {"print 'a'\nraise KeyError('k')\nprint 'b'\n",
         "Traceback (most recent call last):\n  File \"<stdin>\", line 1, in <module>\nKeyError: 'k'\n"},
        {"import sys\nsys.excepthook = lambda t, v, tb: sys.stderr.write('hook %s\\n' % t.__name__)\nx\ny\n",
         "hook NameError\nhook NameError\n"},
        {"import sys\nsys.stderr.write('warned\\n')\n", "warned\n"},
        {"import sys\nsys.excepthook = sys.__excepthook__\nx\n",
         "Traceback (most recent call last):\n  File \"<stdin>\", line 1, in <module>\n"
         "NameError: name 'x' is not defined\n"},
    };
    for (const Row& row : rows) {
        const Result result = korhostWithInput({"console"}, row.input);
        EXPECT_EQ(result.exitCode, 0) << row.input << result.err;
        EXPECT_EQ(result.err, row.err) << row.input;
    }
}

// unittest.main(exit=False) in a statement after the one that imported
// unittest: its runner writes to the standard error of the import, whose
// run has ended, and the report still arrives.
TEST_F(KorhostRun, UnittestRunsAtTheConsole) {
    const Result result = korhostWithInput({"console"},
                                           "import unittest\n"
                                           "class T(unittest.TestCase):\n"
                                           "    def test_passes(self): pass\n"
                                           "    def test_fails(self): self.assertEqual(1, 2)\n"
                                           "\n"
                                           "program = unittest.main(exit=False, argv=['console'])\n"
                                           "print 'ran', program.result.testsRun, len(program.result.failures)\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "ran 2 1\n");
    EXPECT_EQ(result.err.find("closed file"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("FAIL: test_fails (__main__.T)"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("AssertionError: 1 != 2"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ran 2 tests in "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("FAILED (failures=1)\n"), std::string::npos) << result.err;
}

TEST_F(KorhostRun, KeywordsOnePerLine) {
    const Result result = korhost({"keywords"});
    EXPECT_EQ(result.exitCode, 0);
    std::istringstream lines(result.out);
    std::vector<std::string> words;
    for (std::string line; std::getline(lines, line);) words.push_back(line);
    EXPECT_EQ(words.size(), 31u);
    EXPECT_EQ(words.front(), "and");
    for (const std::string& word : words) EXPECT_EQ(word.find_first_of(" \t'\""), std::string::npos) << word;
}

}  // namespace
