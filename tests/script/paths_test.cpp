// Folder names reach Python as the host named them, whatever they hold:
// quotes, letters outside ASCII (also those the ANSI code page of Windows
// lacks), and backslashes followed by letters that string literals would
// read as escapes.
#include "testing/platform_traits.h"
#include "testing/script_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kortest {
namespace {

// Parts of folder names that broke, or changed, source text built from them,
// or that the runtime's byte-string file calls on Windows cannot open.
const char* const kAwkwardNames[] = {
    "it's",
    "say \"cheese\"",
    "caf\xC3\xA9",                                                       // in the Western ANSI code page
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",  // Greek: not in it
    "\xE6\xBC\xA2\xE5\xAD\x97",                                          // CJK
    "\xF0\x9F\x8C\x8D",                                                  // beyond U+FFFF: two UTF-16 units
    "temp/new/Users",
    "it's \xC3\xA9\xE2\x82\xAC \xCE\xB1\xCE\xB2 \xE6\xBC\xA2/temp/new/Users",
    "q'uo\"te \xC3\xA9\xE2\x82\xAC \xCE\xB1\xCE\xB2 \xE6\xBC\xA2/temp/new/Users",
};

bool isAscii(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

/// The names this platform's file system can hold (Windows refuses '"').
std::vector<std::string> awkwardNames() {
    std::vector<std::string> names;
    for (const char* name : kAwkwardNames)
        if (kortest::platformTraits().quotesInFileNames || !std::strchr(name, '"')) names.push_back(name);
    return names;
}

/// Whether the byte strings Python is given for a path under `name` are the
/// host's UTF-8 exactly (see pythonByteFileNamesAreUtf8); elsewhere only
/// what Python does with them can be compared.
bool bytesAreTheHostsName(const std::string& name) {
    return kortest::platformTraits().pythonByteFileNamesAreUtf8 || isAscii(name);
}

void writeUtf8File(const std::string& path, const std::string& content) {
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

class PathTest : public ScriptTest {
protected:
    /// A copy of the host's pyscripts folder under `folder`.
    void copyScripts(const std::string& folder) {
        std::filesystem::create_directories(std::filesystem::u8path(folder));
        std::filesystem::copy(std::filesystem::u8path(std::string(KOR_BIN_DIR) + "/pyscripts"),
                              std::filesystem::u8path(folder + "/pyscripts"), std::filesystem::copy_options::recursive);
    }

    /// Runs a failing text with the error file in `given` (as the host names
    /// it), which is `native` on disk, and checks the report arrived.
    void checkMacros(const std::string& given, const std::string& native) {
        SCOPED_TRACE(given);
        std::filesystem::create_directories(std::filesystem::u8path(native));
        scripting->dirs().setMacrosFolder(given);
        clearMessages();
        EXPECT_EQ(run("raise KeyError('lost?')"), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], "KeyError: 'lost?'")) << messages()[0];
        EXPECT_FALSE(errorFileExists(native));

        clearMessages();
        EXPECT_EQ(runFile(writeFile("fails.py", "raise KeyError('file')\n")), -1);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], "KeyError: 'file'")) << messages()[0];
        EXPECT_FALSE(errorFileExists(native));

        // The plug-in composes the path in the system's own form.
        EXPECT_EQ(text("errFileName"), kortest::platformForm(native + "/python_script_errors.log"));
    }
};

KOR_FRESH_TEST_F(PathTest, TheErrorFileIsFoundInAnyMacrosFolder) {
    ASSERT_TRUE(start());
    for (const std::string& name : awkwardNames()) {
        const std::string folder = workDir + "/" + name;
        checkMacros(folder, folder);
    }
    // The Windows form: backslashes are separators, never escapes.
    for (const std::string name : {"\\temp\\new\\Users", "\\caf\xC3\xA9\\x27"}) {
        std::string native = workDir + name;
        std::replace(native.begin(), native.end(), '\\', '/');
        checkMacros(workDir + name, native);
        // The host makes the folder it names, which this platform reads as one name.
        std::filesystem::remove_all(std::filesystem::u8path(workDir + name));
    }
}

KOR_FRESH_TEST_F(PathTest, TheProgramFolderIsOnTheSearchPathExactly) {
    const std::string name = awkwardNames().back();
    const std::string exe = workDir + "/" + name;
    copyScripts(exe);
    writeUtf8File(exe + "/marker.txt", "the program folder");
    writeUtf8File(exe + "/probe_app.py", "WHERE = 'program folder'\n");
    writeUtf8File(exe + "/pyscripts/probe_scripts.py", "WHERE = 'pyscripts'\n");
    options.exeFolder = exe;
    options.console = true;  // needs korapp, found only through the program folder
    ASSERT_TRUE(start());
    // Python opens the folders by what it was given: AppPath with its file
    // calls, the search path with the import machinery, which takes byte
    // strings only as they are.
    EXPECT_EQ(text("open(os.path.join(AppPath, 'marker.txt')).read()"), "the program folder");
    EXPECT_EQ(text("__import__('probe_app').WHERE + '|' + __import__('probe_scripts').WHERE"),
              "program folder|pyscripts");
    EXPECT_EQ(eval("[type(entry).__name__ for entry in sys.path[-3:]]"), "['str', 'str', 'str']");
    EXPECT_EQ(text("sys.path[-3]"), ".");
    if (bytesAreTheHostsName(name)) {
        EXPECT_EQ(text("AppPath"), exe);
        EXPECT_EQ(text("'|'.join(sys.path[-3:])"), ".|" + exe + "|" + kortest::platformForm(exe + "/pyscripts"));
    }
    std::vector<std::string> output;
    store().setStringHook([&](const std::string& name, const KorWString& value) {
        if (name == "Python/Output String") output.push_back(hostUtf8(value));
    });
    EXPECT_EQ(run("print 'found'"), 0);
    EXPECT_EQ(output, (std::vector<std::string>{"found", "\n"}));
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

KOR_FRESH_TEST_F(PathTest, AProgramFolderInWindowsFormIsNative) {
    const std::string native = workDir + "/temp/new/Users";
    copyScripts(native);
    options.exeFolder = workDir + "\\temp\\new\\Users";
    ASSERT_TRUE(start());
    // Where the native form is the Windows form, the folder stays as given.
    const std::string app = platformCapabilities().nativePathIsIdentity ? options.exeFolder : native;
    EXPECT_EQ(text("AppPath"), app);
    EXPECT_EQ(text("'|'.join(sys.path[-2:])"), app + "|" + kortest::platformForm(native + "/pyscripts"));
    EXPECT_EQ(text("OutputOverride.__name__"), "OutputOverride");
}

// As python2.7 runs a file, and in debug mode as the runtime's file runner
// runs it: the file opens, __file__ and sys.argv[0] name it, and its folder
// comes first on the search path.
TEST_F(PathTest, AScriptInAnyFolderFindsWhatLiesBesideIt) {
    ASSERT_TRUE(start());
    int n = 0;
    for (const int debug : {0, 1}) {
        store().setIntState(key("Advanced/python debug"), debug);
        for (const std::string& name : awkwardNames()) {
            // Each script imports a module of its own: one imported before
            // would be found in sys.modules, wherever the path points.
            const std::string module = "neighbour_" + std::to_string(++n);
            const std::string folder = name + (debug ? "/debug" : "/plain");
            SCOPED_TRACE(folder);
            writeFile(folder + "/" + module + ".py", "VALUE = 'next door'\n");
            writeFile(folder + "/data.txt", "beside");
            const std::string script =
                writeFile(folder + "/run.py", "import " + module +
                                                  "\n"
                                                  "here = os.path.dirname(__file__)\n"
                                                  "found = (" +
                                                  module +
                                                  ".VALUE, open(os.path.join(here, 'data.txt')).read(),\n"
                                                  "         open(sys.argv[0]).read() == open(__file__).read())\n"
                                                  "ran = __file__\n");
            EXPECT_EQ(runFile(script), 0) << joinedMessages();
            EXPECT_EQ(eval("found"), "('next door', 'beside', True)");
            if (bytesAreTheHostsName(name)) {
                EXPECT_EQ(text("ran"), script);
            }
        }
    }
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

// The report names the script as the host named it, wherever it and the
// error file lie; the error file is gone after the run.
TEST_F(PathTest, AFailingScriptInAnyFolderIsReportedByItsName) {
    ASSERT_TRUE(start());
    for (const int debug : {0, 1}) {
        store().setIntState(key("Advanced/python debug"), debug);
        for (const std::string& name : awkwardNames()) {
            const std::string folder = workDir + "/" + name;
            SCOPED_TRACE(name + (debug ? " (debug)" : ""));
            std::filesystem::create_directories(std::filesystem::u8path(folder + "/macros"));
            scripting->dirs().setMacrosFolder(folder + "/macros");
            // Named as a host names it, so that the traceback finds the
            // source lines through the script's folder on the search path.
            const std::string script =
                kortest::platformForm(writeFile(name + "/fails.py", "def f():\n    raise ValueError('here')\nf()\n"));
            clearMessages();
            EXPECT_EQ(runFile(script), -1);
            ASSERT_EQ(messages().size(), 1u) << joinedMessages();
            EXPECT_TRUE(contains(messages()[0],
                                 "Python interpreter error:\nTraceback (most recent call last):\n"
                                 "  File \"" +
                                     script +
                                     "\", line 3, in <module>\n"
                                     "    f()\n"
                                     "  File \"" +
                                     script +
                                     "\", line 2, in f\n"
                                     "    raise ValueError('here')\n"))
                << messages()[0];
            EXPECT_TRUE(contains(messages()[0], "ValueError: here\n")) << messages()[0];
            EXPECT_FALSE(errorFileExists(folder + "/macros"));
        }
    }
}

// A script runs another through a host command, each in a folder the
// byte-string calls of the Windows runtime cannot name; each finds its own
// neighbours, the outer one again after the nested run.
TEST_F(PathTest, NestedRunsInFoldersOfAnyName) {
    const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
    const std::string cjk = "\xE6\xBC\xA2\xE5\xAD\x97";
    options.macrosFolder = workDir + "/" + cjk + "/macros";
    std::filesystem::create_directories(std::filesystem::u8path(options.macrosFolder));
    ASSERT_TRUE(start());
    writeFile(greek + "/outer_first.py", "V = 'outer first'\n");
    writeFile(greek + "/outer_late.py", "V = 'outer late'\n");
    writeFile(cjk + "/inner_mod.py", "V = 'inner'\n");
    const std::string inner =
        writeFile(cjk + "/inner.py", "import inner_mod\ninner_found = (inner_mod.V, open(__file__).read()[:6])\n");
    const std::string failing = writeFile(cjk + "/failing.py", "raise KeyError('inner')\n");
    const std::string outer =
        writeFile(greek + "/outer.py",
                  "# -*- coding: utf-8 -*-\n"
                  "import outer_first\n"
                  "status = (kor.runScript('" +
                      inner + "'), kor.runScript('" + failing +
                      "'))\n"
                      "import outer_late\n"
                      "outer_found = (outer_first.V, outer_late.V, inner_found, status, open(__file__).read()[:7])\n"
                      "raise ValueError('outer')\n");
    EXPECT_EQ(runFile(outer), -1);
    EXPECT_EQ(eval("outer_found"), "('outer first', 'outer late', ('inner', 'import'), (0, -1), '# -*- c')");
    ASSERT_EQ(messages().size(), 2u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "File \"" + failing + "\", line 1, in <module>\n")) << messages()[0];
    EXPECT_TRUE(contains(messages()[0], "KeyError: 'inner'\n")) << messages()[0];
    EXPECT_TRUE(contains(messages()[1], "File \"" + outer + "\", line 6, in <module>\n")) << messages()[1];
    EXPECT_TRUE(contains(messages()[1], "ValueError: outer\n")) << messages()[1];
    EXPECT_FALSE(errorFileExists(options.macrosFolder));
}

}  // namespace
}  // namespace kortest
