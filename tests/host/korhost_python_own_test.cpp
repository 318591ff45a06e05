// korhost's Python is its own: the PYTHON* variables of another Python
// change nothing unless asked for, `-m MODULE` runs a module as python2.7
// -m does, and pip installs for the user into korhost's own folder.
#include "korhost_fixture.h"
#include "kor/platform/capabilities.h"
#include "testing/scoped_environment.h"

#include <memory>

namespace {

using namespace kortest;
using kortest::ScopedEnv;

// A plain substring search, so an empty `part` is found in every text and such a check accepts
// whatever was printed.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// Another Python's setting: a home that does not exist, a search path
/// whose sitecustomize.py announces itself, and a start-up file.
class ForeignPython : public KorhostRun {
protected:
    void SetUp() override {
        // The base set-up has to run first: it creates `dir`, and the foreign folder is made
        // inside it. That placement also lets the base's TearDown remove these files with the
        // rest.
        KorhostRun::SetUp();
        foreign = dir + "/foreign";
        ASSERT_TRUE(std::filesystem::create_directory(foreign));
        // Python's site module imports sitecustomize by itself at start-up, so this line in a
        // run's output shows that the foreign path was in force before the script began.
        writeFile(foreign + "/sitecustomize.py", "print 'FOREIGN SITECUSTOMIZE'\n");
        writeFile(foreign + "/foreignmod.py", "NAME = 'foreign'\n");
        writeFile(foreign + "/startup.py", "print 'FOREIGN STARTUP'\n");
    }
    std::string foreign;
};

TEST_F(ForeignPython, ThePythonVariablesApplyOnlyWithPythonEnv) {
    // Both sides of the comparison are made absolute and normalised, because sys.path may spell a
    // folder differently from the variable. The script reads PYTHONPATH from os.environ, so the
    // variable has to stay visible to it even in a run that ignores it; a missing one would end
    // the script with a KeyError.
    const std::string showPath =
        "import os, sys\n"
        "def same(p): return os.path.normcase(os.path.abspath(p))\n"
        "print 'foreign on the path:', same(os.environ['PYTHONPATH']) in map(same, sys.path)\n"
        "print 'nonexistent on the path:', any('nonexistent' in p for p in sys.path)\n";
    ScopedEnv path("PYTHONPATH", foreign.c_str());
    ScopedEnv startup("PYTHONSTARTUP", (foreign + "/startup.py").c_str());
    {
        // The inner block confines PYTHONHOME to the two runs in it. The later --python-env run
        // needs a runtime that can start, so it has to stay below the closing brace.
        ScopedEnv home("PYTHONHOME", "/nonexistent");
        const Result result = korhost({"exec", showPath});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The comparison is with the whole output, so it also rules out the lines that the foreign
        // sitecustomize.py and startup.py would print.
        EXPECT_EQ(result.out, "foreign on the path: False\nnonexistent on the path: False\n");
        EXPECT_EQ(result.err, "");
        // Asked for, the foreign home breaks the runtime as it breaks
        // python2.7.
        const Result asked = korhost({"--python-env", "exec", showPath});
        EXPECT_NE(asked.exitCode, 0);
        // Python looks for its standard library under PYTHONHOME and imports site from there while
        // starting, so a home that does not exist fails on that module before the script is
        // reached.
        EXPECT_TRUE(holds(asked.err, "No module named site")) << asked.err;
    }
    // With PYTHONHOME out of the way, the same script starts and gets an extra import that
    // succeeds only through PYTHONPATH. The sitecustomize line comes first in the expected output
    // because site runs before the script.
    const Result asked = korhost({"--python-env", "exec", showPath + "import foreignmod\nprint foreignmod.NAME\n"});
    EXPECT_EQ(asked.exitCode, 0) << asked.err;
    // PYTHONSTARTUP is for the interactive prompt only, as in python2.7 -c.
    EXPECT_EQ(asked.out, "FOREIGN SITECUSTOMIZE\nforeign on the path: True\nnonexistent on the path: False\nforeign\n");

    // PYTHONPATH still names the foreign folder here. Only the switch is gone, so the failing
    // import shows that the switch, not the variable, made the module reachable.
    const Result missing = korhost({"exec", "import foreignmod"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(holds(missing.err, "No module named foreignmod")) << missing.err;
}

TEST_F(ForeignPython, ChildrenGetTheEnvironmentKorhostWasStartedWith) {
    if (platformCapabilities().embeddedPythonExecutableIsTheHost) GTEST_SKIP() << "sys.executable is korhost itself";
    ScopedEnv path("PYTHONPATH", foreign.c_str());
    // The first two printed lines belong together: the variable is still in the environment, yet
    // ignore_environment is 1, so korhost ignores it without removing it and a child process
    // inherits it. The folder goes into a raw Python string so that backslashes in a path stay
    // literal. strip() drops the child's last line feed, since print adds one.
    const Result result = korhost({"exec",
                                   "import os, subprocess, sys\n"
                                   "print os.environ.get('PYTHONPATH') == " +
                                       std::string("r'") + foreign +
                                       "'\n"
                                       "print sys.flags.ignore_environment\n"
                                       "print subprocess.check_output([sys.executable, '-c', 'import foreignmod; print "
                                       "foreignmod.NAME']).strip()\n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The child is a python2.7 of the user's environment: the foreign
    // sitecustomize runs in it.
    EXPECT_EQ(result.out, "True\n1\nFOREIGN SITECUSTOMIZE\nforeign\n") << result.err;
}

TEST_F(ForeignPython, TheRegistryOfAnInstalledPythonIsNotRead) {
    // What an installed Python 2.7 writes for the user: a search path, and a
    // module registered by its file.
    const std::string key = "r'Software\\Python\\PythonCore\\2.7'";
    writeFile(foreign + "/registered.py", "NAME = 'registered'\n");
    // SetValue creates the missing keys on the way and writes each key's default value. The keys
    // lie in the registry of the user who runs the test, not in the test's folder, so TearDown
    // does not remove them and a run further down has to.
    const Result written =
        korhost({"exec",
                 "import _winreg as r\n"
                 "r.SetValue(r.HKEY_CURRENT_USER, " +
                     key + " + r'\\PythonPath\\Foreign', r.REG_SZ, r'" + foreign +
                     "')\n"
                     "r.SetValue(r.HKEY_CURRENT_USER, " +
                     key + " + r'\\Modules\\registered', r.REG_SZ, r'" + foreign + "/registered.py')\n"});
    // Only a missing _winreg module, as on systems other than Windows, skips the test. Another
    // failure to write goes on to the assertion below.
    if (written.exitCode != 0 && holds(written.err, "No module named _winreg"))
        GTEST_SKIP() << "the runtime has no registry";
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // Nothing is checked yet: the result is kept until the keys have been removed, so the clean-up
    // does not depend on how this run ended.
    const Result result = korhost({"exec",
                                   "import sys\n"
                                   "print [p for p in sys.path if 'foreign' in p]\n"
                                   "for name in ('foreignmod', 'registered'):\n"
                                   "    try:\n"
                                   "        __import__(name)\n"
                                   "        print name, 'imported'\n"
                                   "    except ImportError:\n"
                                   "        print name, 'not found'\n"});
    // DeleteKey refuses a key that still has subkeys, so the order is from the leaves up: each
    // entry before its parent, and the empty suffix, which stands for the 2.7 key itself, last.
    const Result removed =
        korhost({"exec",
                 "import _winreg as r\n"
                 "for sub in (r'\\PythonPath\\Foreign', r'\\PythonPath', r'\\Modules\\registered', r'\\Modules', ''):\n"
                 "    r.DeleteKey(r.HKEY_CURRENT_USER, " +
                     key + " + sub)\n"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An empty list means that the PythonPath entry added no folder; the two lines after it cover
    // import through that path and through the Modules entry.
    EXPECT_EQ(result.out, "[]\nforeignmod not found\nregistered not found\n");
}

TEST_F(KorhostRun, TheUsersFolderOfKorhostIsOnThePathOfEveryRun) {
    const std::string data = dir + "/data";
    ASSERT_TRUE(std::filesystem::create_directory(data));
    // The per-user data folder comes from a different variable on each platform. Pointing both at
    // the same folder lets one set of expectations serve everywhere.
    ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    ScopedEnv appdata("APPDATA", data.c_str());
    ScopedEnv home("HOME", dir.c_str());
    const std::string where = "import site\nprint site.USER_BASE\nprint site.USER_SITE\n";
    Result result = korhost({"exec", where});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The script prints two lines, USER_BASE and USER_SITE. The second length leaves out the first
    // line, its line feed and the final one: for "ab\ncd\n" the size is 6 and lineEnd is 2, so 2
    // characters are taken from position 3, giving "cd".
    const size_t lineEnd = result.out.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string base = result.out.substr(0, lineEnd);
    const std::string userSite = result.out.substr(lineEnd + 1, result.out.size() - lineEnd - 2);
    namespace fs = std::filesystem;
    // The base is expected at data/korhost/python2.7, so two steps up lead back to data.
    // equivalent() compares the folders themselves, not their spelling, and needs them to exist;
    // that is why data was created before the run, while the base itself need not exist yet.
    EXPECT_TRUE(fs::equivalent(fs::u8path(data), fs::u8path(base).parent_path().parent_path()))
        << base << " not in " << data;
    EXPECT_EQ(fs::u8path(base).filename().u8string(), "python2.7");
    EXPECT_EQ(fs::u8path(base).parent_path().filename().u8string(), "korhost");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(userSite.rfind(base, 0), 0u) << userSite;

    // Once there, with its .pth files, before the runtime's own site folders.
    fs::create_directories(fs::u8path(userSite) / "extra");
    writeFile(userSite + "/usermod.py", "NAME = 'user'\n");
    writeFile(userSite + "/extra/pthmod.py", "NAME = 'pth'\n");
    // site adds each folder named in a .pth file to sys.path, relative to the folder that holds
    // the file. The line "extra" is therefore what makes pthmod importable, and the folder has to
    // exist because site passes over missing ones.
    writeFile(userSite + "/korhost-test.pth", "extra\n");
    // The last line compares positions in sys.path: the user's folder must come before the
    // earliest of the runtime's site folders. Should the user's folder be missing, index() raises
    // ValueError and the exit code tells of it.
    result = korhost({"exec",
                      "import os, site, sys, usermod, pthmod\n"
                      "print usermod.NAME, pthmod.NAME\n"
                      "same = lambda p: os.path.normcase(os.path.abspath(p))\n"
                      "where = map(same, sys.path)\n"
                      "print where.index(same(site.USER_SITE)) < min(where.index(same(p)) "
                      "for p in site.getsitepackages() if same(p) in where)\n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "user pth\nTrue\n");
    // Another Python's user base is its own business, unless asked for.
    ScopedEnv userBase("PYTHONUSERBASE", (dir + "/elsewhere").c_str());
    // `base` is the value from the first run, before PYTHONUSERBASE was set, so equality means
    // that the variable had no effect. The run after it adds --python-env and must then see the
    // folder "elsewhere".
    result = korhost({"exec", "import site\nprint site.USER_BASE == " + std::string("r'") + base + "'\n"});
    EXPECT_EQ(result.out, "True\n") << result.err;
    result = korhost({"--python-env", "exec", "import os, site\nprint os.path.basename(site.USER_BASE)\n"});
    EXPECT_EQ(result.out, "elsewhere\n") << result.err;
}

TEST_F(ForeignPython, AnotherRuntimeOnThePathIsNeverTheOneThatRuns) {
    // The macro is a string, and its first character tells whether it is empty. When it is not,
    // the same file name serves for the decoy on PATH and for the library expected beside the
    // plug-in.
    if (!*KOR_OWN_RUNTIME_LIBRARY) GTEST_SKIP() << "the plug-in's runtime is found through its run path";
    // A library of the runtime's name first on the search path: one that
    // is not a Python runtime at all, so taking it could not go unnoticed.
    namespace fs = std::filesystem;
    fs::copy_file(fs::u8path(KOR_NOT_A_RUNTIME), fs::u8path(foreign) / KOR_OWN_RUNTIME_LIBRARY);
    // The decoy's folder goes in front of the inherited PATH, with the semicolon that Windows puts
    // between entries. The old value has to be read before the next line replaces it.
    const std::string searched = fs::u8path(foreign).make_preferred().u8string() + ";" + std::getenv("PATH");
    ScopedEnv path("PATH", searched.c_str());
    // sys.dllhandle is the handle of the Python library in use, and Windows gives the full path of
    // the file behind it. It is wrapped in c_void_p because ctypes would otherwise pass a plain
    // number as a C int and could cut a 64-bit handle short.
    const Result result =
        korhost({"exec",
                 "import ctypes, sys\n"
                 "name = ctypes.create_unicode_buffer(32768)\n"
                 "ctypes.windll.kernel32.GetModuleFileNameW(ctypes.c_void_p(sys.dllhandle), name, 32768)\n"
                 "print name.value\n"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string ran = result.out.substr(0, result.out.find_first_of("\r\n"));
    EXPECT_TRUE(fs::equivalent(fs::u8path(ran), fs::u8path(KOR_PLUGIN_PATH).parent_path() / KOR_OWN_RUNTIME_LIBRARY))
        << ran;
}

TEST_F(KorhostRun, APluginWithItsOwnRuntimeBesideItRefusesAnother) {
    if (!*KOR_OWN_RUNTIME_LIBRARY) GTEST_SKIP() << "the plug-in's runtime is found through its run path";
    // A copy of the plug-in with a runtime beside it; korhost has loaded the
    // one beside itself already, and the loader binds the copy to that one.
    namespace fs = std::filesystem;
    const fs::path own = fs::u8path(dir) / "own";
    fs::create_directory(own);
    const fs::path plugin = fs::u8path(KOR_PLUGIN_PATH);
    fs::copy_file(plugin, own / plugin.filename());
    fs::copy_file(fs::u8path(KOR_PYTHON27_SHARED_LIBRARY), own / KOR_OWN_RUNTIME_LIBRARY);
    // The copied plug-in is named explicitly, so the library beside the copy differs from the one
    // in use. Exit code 1 with nothing on standard output means that the script did not start.
    const Result refused = korhost({"--plugin", (own / plugin.filename()).u8string(), "exec", "print 'ran'"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(refused.out, "");
    // Said once, by the run that did not run.
    const std::string why = "not the plug-in's own";
    // The second search begins one character after the first match, so finding nothing there means
    // the message was given exactly once.
    const size_t first = refused.err.find(why);
    EXPECT_NE(first, std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(why, first + 1), std::string::npos) << refused.err;
    EXPECT_TRUE(holds(refused.err, (own / KOR_OWN_RUNTIME_LIBRARY).filename().u8string())) << refused.err;
    // Without a runtime of its own beside it, the copy uses the one loaded.
    fs::remove(own / KOR_OWN_RUNTIME_LIBRARY);
    // The same copy is run again, and only the library beside it is gone. Success here ties the
    // refusal to that file and not to the plug-in having been copied.
    const Result ran = korhost({"--plugin", (own / plugin.filename()).u8string(), "exec", "print 'ran'"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, "ran\n");
}

TEST_F(KorhostRun, ModulesRunAsPythonMRunsThem) {
    // The modules are written into the test's folder, where korhost runs; the empty first entry of
    // sys.path stands for that folder and makes them importable. The four printed values cover the
    // module's name, its argv[0], the remaining arguments and that first entry.
    script("mymod.py",
           "import sys\n"
           "print __name__, sys.argv[0] == __file__, sys.argv[1:], sys.path[0] == ''\n"
           "if sys.argv[1:] == ['fail']: sys.exit(3)\n");
    script("target.py", "import sys\nprint 'target ran', sys.argv[1:]\n");
    // Some rows are worth a second look. "-mmymod" is the joined spelling and must act like the
    // separate one. The "fail" row leaves with status 3 in Python, but korhost is expected to end
    // with 1 and "Script exited.". The pdb row sends "c" to let target.py run to its end, after
    // which the end of the input closes the debugger.
    struct Row {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        const char* out;  // a part of standard output
        const char* err;  // a part of standard error, "" for none at all
    } rows[] = {
        {{"-m", "json.tool"}, "{\"b\": [1, 2], \"a\": \"x\"}", 0, "{\n    \"a\": \"x\",\n    \"b\": [\n", ""},
        {{"-m", "timeit", "-n", "3", "-r", "1", "pass"}, "", 0, "3 loops, best of 1:", ""},
        {{"-m", "mymod", "one", "two words"}, "", 0, "__main__ True ['one', 'two words'] True\n", ""},
        {{"-mmymod", "x"}, "", 0, "__main__ True ['x'] True\n", ""},
        {{"-m", "mymod", "fail"}, "", 1, "__main__ True ['fail'] True\n", "Script exited."},
        {{"-m", "pdb", "target.py", "arg"}, "c\n", 0, "target ran ['arg']\n", ""},
        {{"-m", "nosuchmodule"}, "", 1, "", "No module named nosuchmodule"},
        {{"-m"}, "", 2, "", "usage of -m: korhost [OPTION...] -m MODULE [ARG...]"},
    };
    for (const Row& row : rows) {
        const Result result = korhostWithInput(row.args, row.input);
        // The row with a bare "-m" has a single argument, so the message checks the size before it
        // takes the second.
        EXPECT_EQ(result.exitCode, row.exitCode)
            << row.args[0] << " " << (row.args.size() > 1 ? row.args[1] : "") << "\n"
            << result.err;
        EXPECT_TRUE(holds(result.out, row.out)) << result.out;
        // The two streams are judged differently: an empty `err` demands that standard error be
        // empty, while an empty `out` demands nothing of standard output.
        if (*row.err)
            EXPECT_TRUE(holds(result.err, row.err)) << result.err;
        else
            EXPECT_EQ(result.err, "");
    }
}

/// Whether the file or folder `path` lies inside `folder` (both existing).
bool isInside(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Climbs from `path` to the root and asks at each step whether this is the folder itself, so
    // links or letter case in the spelling do not matter. For /t/lib/a in /t the third comparison
    // succeeds. A path equal to the folder counts as inside. The error code keeps a failed
    // comparison from throwing; it counts as no match.
    for (fs::path p = fs::u8path(path); p.has_relative_path(); p = p.parent_path())
        if (fs::equivalent(p, fs::u8path(folder), error)) return true;
    return false;
}

/// pip in folders of the test's own: the user's data, cache and home, and
/// no pip configuration of the machine's.
class UserPackages : public KorhostRun {
protected:
    void SetUp() override {
        KorhostRun::SetUp();
        // A skip in SetUp keeps the test's body from running, so the fields below may stay unset.
        if (!KOR_RUNTIME_CARRIES_PIP) GTEST_SKIP() << "this build's runtime carries no pip";
        // Only the path is set; unlike the home folder, this one is not created here. The tests
        // expect the installed packages below it, in korhost/python2.7.
        data = dir + "/data";
        home = dir + "/home";
        ASSERT_TRUE(std::filesystem::create_directory(home));
        env.emplace_back(new ScopedEnv("XDG_DATA_HOME", data.c_str()));
        env.emplace_back(new ScopedEnv("APPDATA", data.c_str()));
        env.emplace_back(new ScopedEnv("XDG_CACHE_HOME", (dir + "/cache").c_str()));
        env.emplace_back(new ScopedEnv("HOME", home.c_str()));
        env.emplace_back(new ScopedEnv("PIP_CONFIG_FILE", "/nonexistent/pip.conf"));
        env.emplace_back(new ScopedEnv("PIP_FIND_LINKS", nullptr));
        env.emplace_back(new ScopedEnv("PIP_INDEX_URL", nullptr));
        env.emplace_back(new ScopedEnv("PIP_DISABLE_PIP_VERSION_CHECK", "1"));
        // pip takes PIP_NO_INDEX as its --no-index option, so an install has to manage with what
        // the command line names and what is already there, without a package index.
        env.emplace_back(new ScopedEnv("PIP_NO_INDEX", "1"));
    }

    /// A wheel of `files` (name, text) for `project` 1.0 with `tag`, made
    /// as a build makes one: the files, then the metadata and the record of
    /// every file with its hash.
    std::string wheel(const std::string& project, const std::string& tag,
                      const std::vector<std::pair<std::string, std::string>>& files) {
        // Builds the source of a Python list, for example [(r'korc.so', '''not for this
        // Python'''), ]; the comma at the end is legal there. Triple quotes let a text hold line
        // feeds and single quotes, but it must not contain three quotes in a row, end with a quote
        // or rely on backslashes, which Python would interpret.
        std::string list = "[";
        for (const auto& file : files) list += "(r'" + file.first + "', '''" + file.second + "'''), ";
        list += "]";
        // The name follows the wheel format of project, version and tag. pip decides from the tag
        // in the file name whether the wheel fits, so this part matters as much as the contents.
        const std::string path = dir + "/" + project + "-1.0-" + tag + ".whl";
        // korhost's own Python writes the archive, so no other tool is needed. Doubled backslashes
        // reach the script as \n inside its strings. RECORD wants each SHA-256 in URL-safe base64
        // without the "=" padding, and it lists itself with empty fields because it cannot hold
        // its own hash.
        const Result made =
            korhost({"exec",
                     "import base64, hashlib, zipfile\n"
                     "info = '" +
                         project +
                         "-1.0.dist-info/'\n"
                         "files = " +
                         list +
                         " + [\n"
                         "    (info + 'METADATA', 'Metadata-Version: 2.1\\nName: " +
                         project +
                         "\\nVersion: 1.0\\n"
                         "Summary: made by the test\\n'),\n"
                         "    (info + 'WHEEL', 'Wheel-Version: 1.0\\nGenerator: test\\nRoot-Is-Purelib: true\\n"
                         "Tag: " +
                         tag +
                         "\\n')]\n"
                         "out = zipfile.ZipFile(r'" +
                         path +
                         "', 'w')\n"
                         "record = []\n"
                         "for name, text in files:\n"
                         "    out.writestr(name, text)\n"
                         "    digest = base64.urlsafe_b64encode(hashlib.sha256(text).digest()).rstrip('=')\n"
                         "    record.append('%s,sha256=%s,%d' % (name, digest, len(text)))\n"
                         "out.writestr(info + 'RECORD', '\\n'.join(record + [info + 'RECORD,,']) + '\\n')\n"
                         "out.close()\n"});
        // A fatal assertion is not possible in a function that returns a value, so the path is
        // returned even when the build failed.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return path;
    }

    Result pip(std::vector<std::string> args) {
        // The module switch goes in front of pip's arguments, and korhost() then puts its own
        // options before that, as the usage line `korhost [OPTION...] -m MODULE [ARG...]`
        // requires.
        args.insert(args.begin(), {"-m", "pip"});
        return korhost(args);
    }

    std::string data;
    std::string home;
    // Holding the settings on the heap lets them outlive SetUp; as local variables they would end
    // with it, before the test's body ran.
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

TEST_F(UserPackages, AWheelInstallsIntoKorhostsOwnFolderImportsAndUninstalls) {
    const std::string greeting = "def greet():\n    return 'hello from korhello'\n";
    const std::string built = wheel("korhello", "py2-none-any", {{"korhello/__init__.py", greeting}});
    Result result = pip({"install", "--user", built});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(holds(result.out, "Successfully installed korhello-1.0")) << result.out;

    // The script is kept as a file because it runs twice, after the install and after the
    // uninstall. Paths are compared through realpath, since the scratch folder may be reached
    // through a link. The expected base comes in as its argument.
    const std::string user =
        script("user.py",
               "import os, site, sys, korhello\n"
               "print korhello.greet()\n"
               "print os.path.realpath(korhello.__file__).startswith(os.path.realpath(site.USER_SITE))\n"
               "print os.path.realpath(site.USER_BASE) == os.path.realpath(sys.argv[1])\n"
               "where = [os.path.realpath(p) for p in sys.path]\n"
               "print where.index(os.path.realpath(site.USER_SITE)) < where.index("
               "os.path.realpath(site.getsitepackages()[-1]))\n");
    result = korhost({"run", user, data + "/korhost/python2.7"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "hello from korhello\nTrue\nTrue\nTrue\n");
    // Not the folder every Python 2.7 of the user shares.
    EXPECT_FALSE(std::filesystem::exists(home + "/.local/lib/python2.7"));

    // --user leaves out the packages the runtime carries, so the whole output can be compared: one
    // line now, and nothing after the uninstall.
    result = pip({"list", "--user", "--format=freeze"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "korhello==1.0\n");
    result = pip({"show", "korhello"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(result.out, "Name: korhello\nVersion: 1.0\nSummary: made by the test\n")) << result.out;
    // In korhost's own folder, as the system writes a path.
    const size_t location = result.out.find("Location: ");
    ASSERT_NE(location, std::string::npos) << result.out;
    const size_t lineEnd = result.out.find_first_of("\r\n", location);
    // "Location: " is 10 characters long, hence both tens: with the label at 50 and the line's end
    // at 80, the path starts at 60 and is 20 long.
    EXPECT_TRUE(isInside(result.out.substr(location + 10, lineEnd - location - 10), data + "/korhost/python2.7"))
        << result.out;

    result = pip({"uninstall", "-y", "korhello"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(result.out, "Successfully uninstalled korhello-1.0")) << result.out;
    result = korhost({"run", user, data + "/korhost/python2.7"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(holds(result.err, "No module named korhello")) << result.err;
    result = pip({"list", "--user", "--format=freeze"});
    EXPECT_EQ(result.out, "");
}

TEST_F(UserPackages, TheRuntimeCarriesPipSetuptoolsAndWheel) {
    const Result result = pip({"list", "--format=freeze"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The line feed after each version keeps a longer one from matching: "0.34.2" would otherwise
    // also be found in "0.34.20".
    for (const char* package : {"pip==20.3.4\n", "setuptools==44.1.1\n", "wheel==0.34.2\n"})
        EXPECT_TRUE(holds(result.out, package)) << result.out;
}

TEST_F(UserPackages, AnExtensionBuiltForAnotherPythonIsRefused) {
    // The tag names CPython 3.9, which the 2.7 runtime does not accept. pip turns the file down by
    // its name, so it does not matter that the library inside is only text.
    const std::string built = wheel("korc", "cp39-cp39-linux_x86_64", {{"korc.so", "not for this Python"}});
    const Result result = pip({"install", "--user", built});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(holds(result.err, "is not a supported wheel on this platform")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(data + "/korhost/python2.7/lib"));
}

TEST_F(UserPackages, ASourceFolderBuildsAndInstalls) {
    // setuptools imports ctypes, whose library the runtime may lack.
    const Result ctypes =
        korhost({"exec", "import subprocess, sys\nsys.exit(subprocess.call([sys.executable, '-c', 'import ctypes']))"});
    if (ctypes.exitCode != 0) GTEST_SKIP() << "the runtime's python2.7 cannot import ctypes";
    const std::string project = dir + "/korsrc";
    std::filesystem::create_directories(project + "/korsrc");
    // There is no pyproject.toml, so pip builds with the setuptools already installed. A build
    // environment of its own would have to be filled from an index, which the fixture has switched
    // off.
    writeFile(project + "/setup.py",
              "from setuptools import setup\nsetup(name='korsrc', version='2.0', packages=['korsrc'])\n");
    writeFile(project + "/korsrc/__init__.py", "VALUE = 42\n");
    Result result = pip({"install", "--user", project});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // A separate run starts with a fresh sys.path, so the import shows that the package is found
    // without help from the pip run.
    result = korhost({"exec", "import korsrc\nprint korsrc.VALUE\n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "42\n");
    // -y answers pip's question in advance; the run gets no input with which to confirm.
    result = pip({"uninstall", "-y", "korsrc"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
