// korhost as a careful Unix program: paths it refuses rather than reroutes,
// output it checks, standard descriptors, broken pipes and the folder of the
// error file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "korhost_fixture.h"
#include "testing/scoped_environment.h"

namespace {

using namespace kortest;

class KorhostUnix : public KorhostRun {
protected:
    /// The shell words that run korhost with `args`.
    std::string korhostCommand(const std::vector<std::string>& args, bool ownMacros = true) const {
        std::string command = shellQuoted(KOR_BIN_DIR "/korhost");
        // Pass false for ownMacros when a test needs the default folder, or when the first
        // argument has to stay first on the command line.
        if (ownMacros) command += " --macros " + shellQuoted(macros);
        for (const std::string& arg : args) command += " " + shellQuoted(arg);
        return command;
    }

    /// Runs a bash command line in the test's folder; its standard output and
    /// error are captured unless it redirects them itself. The exit code is
    /// 128 + N for a command ended by signal N, as the shell shows it.
    Result shell(const std::string& commandLine) {
        const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
        const std::string command = "cd " + shellQuoted(dir) + " && { " + commandLine + "; } >" + shellQuoted(outPath) +
                                    " 2>" + shellQuoted(errPath);
        Result result;
        const int status = std::system(("exec bash -c " + shellQuoted(command)).c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        std::remove(outPath.c_str());
        std::remove(errPath.c_str());
        return result;
    }

    /// The error file's folder of a korhost run, as the run saw it.
    static std::string errorFolderScript() {
        // The script is Python 2: 0777 is an octal literal there and oct() gives a leading 0, so a
        // private folder prints as 0700. The output is two lines, the folder and then its mode.
        return "import os\n"
               "folder = os.path.dirname(errFileName)\n"
               "print folder\n"
               "print oct(os.stat(folder).st_mode & 0777)\n";
    }

    // Without a newline, find() gives npos and substr() returns the whole text.
    static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
};

// A script from a pipe or a device, as python2.7 reads it: `run -` and
// `run /dev/stdin` (which is read as the file it names), fed by a pipe and
// by a redirected file; a folder is still no script.
TEST_F(KorhostUnix, ScriptsFromStandardInputPipesAndDevices) {
    script("s.py", "import sys\nprint sys.argv, __file__\n");
    struct Row {
        const char* commandLine;  // korhost's words after the shell's
        int exitCode;
        const char* out;
    } rows[] = {
        {"printf 'import sys\\nprint sys.argv, __file__\\n' | KORHOST run - x", 0, "['-', 'x'] <stdin>\n"},
        {"KORHOST run - x < s.py", 0, "['-', 'x'] <stdin>\n"},
        {"printf 'import sys\\nprint sys.argv, __file__\\n' | KORHOST run /dev/stdin x", 0,
         "['/dev/stdin', 'x'] /dev/stdin\n"},
        {"KORHOST run /dev/stdin x < s.py", 0, "['/dev/stdin', 'x'] /dev/stdin\n"},
        {"KORHOST run <(cat s.py) x | sed 's|/dev/fd/[0-9]*|FD|g'", 0, "['FD', 'x'] FD\n"},
        {"KORHOST run . < s.py", 2, ""},
    };
    for (const Row& row : rows) {
        std::string line = row.commandLine;
        const size_t at = line.find("KORHOST");
        line.replace(at, 7, korhostCommand({}));
        const Result result = shell(line);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.commandLine << "\n" << result.err;
        EXPECT_EQ(result.out, row.out) << row.commandLine << "\n" << result.err;
    }
}

TEST_F(KorhostUnix, PathsThePluginWouldReadOtherwiseAreRefused) {
    // Each odd name has a look-alike the plug-in would run instead.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/a"));
    script("a/b.py", "print 'the wrong file ran'\n");
    script("a\\b.py", "print 'a file ran'\n");
    script("caf\xE9.py", "print 'a file ran'\n");
    script("caf\xC3\xA9.py", "print 'the wrong file ran'\n");
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/m\\x"));
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/m\xE9"));
    const std::string backslash = "holds a backslash, which would be read as a folder separator";
    struct Row {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"run", "a\\b.py"}, "korhost: cannot run a\\b.py: the path " + backslash},
        {{"run", "caf\xE9.py", "arg"}, "korhost: cannot run caf\xE9.py: the path is not valid UTF-8"},
        {{"record", "a\\b.py", "out.py"}, "korhost: cannot run a\\b.py: the path " + backslash},
        {{"--macros", "m\\x", "exec", "print 'ran'"}, "korhost: --macros: the folder 'm\\x' " + backslash},
        {{"--macros", "m\xE9", "exec", "print 'ran'"}, "korhost: --macros: the folder 'm\xE9' is not valid UTF-8"},
    };
    for (const Row& row : rows) {
        const Result result = korhost(row.args, row.args[0] != "--macros");
        EXPECT_EQ(result.exitCode, 2) << row.message;
        EXPECT_EQ(result.out, "") << row.message;
        EXPECT_EQ(firstLine(result.err), row.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.py"));

    // Inside a script the refusal is a failed command; the script goes on.
    const Result nested = korhost({"exec",
                                   "print kor.runScript('a\\\\b.py')\n"
                                   "print kor.runScript('caf\\xe9.py')\n"
                                   "print kor.runScript(u'a\\\\b.py')\n"});
    EXPECT_EQ(nested.exitCode, 0);
    EXPECT_EQ(nested.out, "None\nNone\nNone\n");
    EXPECT_NE(nested.err.find("runScript: cannot run 'a\\b.py': the path " + backslash), std::string::npos)
        << nested.err;
    EXPECT_NE(nested.err.find("runScript: cannot run 'caf\xE9.py': the path is not valid UTF-8"), std::string::npos)
        << nested.err;
}

TEST_F(KorhostUnix, RecordChecksItsOutputBeforeAndAfterTheRun) {
    const std::string build = script("build.py", "print 'ran'\nkor.createBox('a', 1, 1, 1)\n");
    Result result = korhost({"record", build, dir + "/no/such/folder/out.py"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "") << "nothing ran";
    EXPECT_EQ(result.err, "korhost: cannot write " + dir + "/no/such/folder/out.py: No such file or directory\n");

    result = korhost({"record", build, dir});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "korhost: cannot write " + dir + ": Is a directory\n");

    result = korhost({"record", build, "/dev/full"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "ran\n");
    EXPECT_EQ(result.err, "korhost: cannot write /dev/full: No space left on device\n");

    // A shorter recording replaces a longer file entirely.
    const std::string out = script("out.py", std::string(10000, '#') + "\n");
    result = korhost({"record", build, out});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(out), "kor.createBox(\"a\", 1, 1, 1)\n");
}

TEST_F(KorhostUnix, OutputThatCannotBeWrittenFailsTheRun) {
    struct Row {
        std::vector<std::string> args;
    } rows[] = {
        {{"exec", "print 'lost'"}}, {{"--console", "exec", "print 'lost'"}}, {{"keywords"}}, {{"info"}}, {{"--help"}},
    };
    for (const Row& row : rows) {
        const Result result = shell(korhostCommand(row.args, row.args[0] != "--help") + " >/dev/full");
        EXPECT_EQ(result.exitCode, 1) << row.args[0];
        EXPECT_EQ(result.err, "korhost: cannot write standard output: No space left on device\n") << row.args[0];
    }
}

TEST_F(KorhostUnix, AClosedPipeEndsTheRunQuietly) {
    ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);
    const std::string loop = "while True:\n    print 'x' * 100\n";
    for (const char* options : {"", "--console "}) {
        const Result result = shell("XDG_RUNTIME_DIR=" + shellQuoted(dir + "/run") + " timeout 60 " +
                                    shellQuoted(KOR_BIN_DIR "/korhost") + " " + options + "exec " + shellQuoted(loop) +
                                    " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(result.exitCode, 128 + SIGPIPE) << options;
        EXPECT_EQ(result.err, "") << options;
        EXPECT_EQ(entriesOf(dir + "/run"), std::vector<std::string>{}) << "the run's folder is gone";
    }
}

TEST_F(KorhostUnix, ClosedStandardDescriptorsStayClosedToFiles) {
    const std::string code = "print 'MARKER-OUTPUT'\nraise ValueError('after the output')\n";
    // With descriptor 1 closed, the next file opened would get that number, and printed text would
    // land in it. The marker is printed before the exception so that such a mix-up shows in the
    // error report.
    const Result result = shell(korhostCommand({"exec", code}) + " >&-");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ValueError: after the output"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("MARKER-OUTPUT"), std::string::npos)
        << "the output went into the error report: " << result.err;

    // With standard error closed too, the run still ends as it should.
    const Result silent = shell(korhostCommand({"exec", code}) + " >&- 2>&- <&-");
    // Nothing can be captured here, so the exit code is the only evidence.
    EXPECT_EQ(silent.exitCode, 1);
}

TEST_F(KorhostUnix, TheConsoleStateShowsOutputWithoutTheOption) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--console"}, {"--set", "Scripting/ShowScriptingConsole=1"}}) {
        std::vector<std::string> args = options;
        // One line goes to each stream, so the checks also catch output sent to the wrong one.
        args.insert(args.end(), {"exec", "print 'to out'\nimport sys\nsys.stderr.write('to err\\n')"});
        const Result result = korhost(args);
        EXPECT_EQ(result.exitCode, 0) << options[0];
        EXPECT_EQ(result.out, "to out\n") << options[0];
        EXPECT_EQ(result.err, "to err\n") << options[0];
    }
}

TEST_F(KorhostUnix, WithoutMacrosEachProcessHasAPrivateFolder) {
    ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/open").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
    const std::string env =
        "env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u HOME TMPDIR=" + shellQuoted(dir + "/tmp") + " ";
    struct Row {
        std::string settings;
        std::string parent;
    } rows[] = {
        {"XDG_RUNTIME_DIR=" + shellQuoted(dir + "/run"), dir + "/run"},
        // A runtime folder others may write to is passed over.
        {"XDG_RUNTIME_DIR=" + shellQuoted(dir + "/open") + " HOME=" + shellQuoted(dir + "/home"),
         dir + "/home/.cache/korhost"},
        {"XDG_CACHE_HOME=" + shellQuoted(dir + "/cache"), dir + "/cache/korhost"},
        // No home: a fresh folder in the temporary folder, never a fixed name.
        {"", dir + "/tmp"},
    };
    const std::string code = script("where.py", errorFolderScript());
    for (const Row& row : rows) {
        const Result result = shell(env + row.settings + " " + korhostCommand({"run", code}, false));
        ASSERT_EQ(result.exitCode, 0) << row.parent << "\n" << result.err;
        const std::string folder = firstLine(result.out);
        EXPECT_EQ(folder.rfind(row.parent + "/korhost-", 0), 0u) << folder;
        EXPECT_EQ(result.out.substr(folder.size() + 1), "0700\n") << folder;
        EXPECT_FALSE(std::filesystem::exists(folder)) << "removed at exit: " << folder;
    }
}

// The korhost-XXXXXX folders of processes that ended without removing them
// (killed, os._exit) go at the next korhost's start, and only those.
TEST_F(KorhostUnix, AbandonedProcessFoldersAreRemovedByTheNextKorhost) {
    const std::string parent = dir + "/cache/korhost";
    std::filesystem::create_directories(parent);
    ASSERT_EQ(chmod(parent.c_str(), 0700), 0);
    const std::string env = "env -u XDG_RUNTIME_DIR XDG_CACHE_HOME=" + shellQuoted(dir + "/cache") + " ";
    auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(parent)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("korhost-", 0) == 0) names.push_back(name);  // "logs" is korhost's too
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    auto makeFolder = [&](const std::string& name, bool marked) {
        const std::string folder = parent + "/" + name;
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
        std::ofstream(folder + "/python_script_errors.log") << "left\n";
        if (marked) std::ofstream(folder + "/.korhost-owner");
        return folder;
    };

    // A korhost that ends by os._exit leaves its folder, marked as its own.
    Result result = shell(env + korhostCommand({"exec", "import os\nos._exit(0)"}, false));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> left = folders();
    ASSERT_EQ(left.size(), 1u);

    makeFolder("korhost-gone01", true);
    // An outside file a link inside points to is not touched.
    std::ofstream(dir + "/outside") << "keep\n";
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (parent + "/korhost-gone01/link").c_str()), 0);
    makeFolder("korhost-unmark", false);  // no mark: not proven gone
    const std::string live = makeFolder("korhost-live01", true);
    const int held = open((live + "/.korhost-owner").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);  // its process still runs
    // A link with a folder's name is never followed.
    const std::string target = makeFolder("../elsewhere", true);
    ASSERT_EQ(symlink(target.c_str(), (parent + "/korhost-link01").c_str()), 0);
    makeFolder("korhost-other", true);  // not korhost's pattern: left

    result = shell(env + korhostCommand({"exec", "pass"}, false));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    close(held);
    EXPECT_EQ(folders(),
              (std::vector<std::string>{"korhost-link01", "korhost-live01", "korhost-other", "korhost-unmark"}));
    EXPECT_EQ(readFile(dir + "/outside"), "keep\n");
    EXPECT_TRUE(std::filesystem::exists(target + "/.korhost-owner"));
    EXPECT_TRUE(std::filesystem::exists(target + "/python_script_errors.log"));
}

TEST_F(KorhostUnix, RunsAtOnceKeepTheirOwnErrorReports) {
    ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);
    const std::string env = "XDG_RUNTIME_DIR=" + shellQuoted(dir + "/run") + " ";
    const std::string slow = script("slow.py", "import time\ntime.sleep(0.5)\nraise ValueError('slow')\n");
    const std::string quick = script("quick.py", "raise ValueError('quick')\n");
    const Result result = shell(env + korhostCommand({"run", slow}, false) + " 2>slow.err & " + "sleep 0.2; " + env +
                                korhostCommand({"run", quick}, false) + " 2>quick.err; wait");
    EXPECT_NE(readFile(dir + "/slow.err").find("ValueError: slow"), std::string::npos) << readFile(dir + "/slow.err");
    EXPECT_NE(readFile(dir + "/quick.err").find("ValueError: quick"), std::string::npos)
        << readFile(dir + "/quick.err");
    EXPECT_EQ(entriesOf(dir + "/run"), std::vector<std::string>{});
}

TEST_F(KorhostUnix, MacrosFoldersOthersCanPlantFilesInAreRefused) {
    const std::string open = dir + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string planted = dir + "/planted";
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    const std::string victim = script("victim.txt", "keep me\n");
    // The folder itself is private, which leaves the link as the only reason to refuse it.
    std::filesystem::create_symlink(victim, planted + "/python_script_errors.log");
    struct Row {
        std::string folder;
        std::string message;
    } rows[] = {
        {open, "korhost: --macros: every user may write to '" + open + "'"},
        {planted, "korhost: --macros: " + planted + "/python_script_errors.log is a symbolic link"},
        {victim, "korhost: --macros: no folder '" + victim + "'"},
    };
    for (const Row& row : rows) {
        // The script raises on purpose: if it ran, there would be an error to report through the
        // planted link.
        const Result result = korhost({"--macros", row.folder, "exec", "raise ValueError('x')"}, false);
        EXPECT_EQ(result.exitCode, 2) << row.folder;
        EXPECT_EQ(firstLine(result.err), row.message);
    }
    EXPECT_EQ(readFile(victim), "keep me\n");
}

// A start-up folder others may put scripts in runs none of them: given with
// --startup it is a usage error, as --macros; the user's own is skipped
// with a message.
TEST_F(KorhostUnix, StartupFoldersOthersCanWriteToAreRefused) {
    const std::string config = dir + "/config";
    const std::string open = config + "/korhost/startup";
    std::filesystem::create_directories(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    writeFile(open + "/planted.py", "print 'planted'\n");
    const kortest::ScopedEnv settings("XDG_CONFIG_HOME", config.c_str());
    Result result = korhost({"exec", "print 'main'"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "main\n");
    EXPECT_EQ(result.err,
              "korhost: the start-up folder " + open + " may be written by every user; its scripts do not run\n");
    result = korhost({"--no-startup", "--startup", open, "exec", "print 'main'"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(firstLine(result.err), "korhost: --startup: every user may write to '" + open + "'");
}

TEST_F(KorhostUnix, AUsersFileOfTheErrorFilesNameIsLeftAlone) {
    // Once, a folder that could not be named put the error file in the
    // working folder, and the run removed the user's file of that name.
    const std::string mine = script("python_script_errors.log", "my notes\n");
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/m\xE9"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"exec", "raise ValueError('x')"},
                                                 {"--macros", "m\xE9", "exec", "raise ValueError('x')"}}) {
        korhost(args, false);
        EXPECT_EQ(readFile(mine), "my notes\n") << args[0];
    }
}

}  // namespace
