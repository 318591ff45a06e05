// Folder names reach Python as the host named them, whatever they hold:
// quotes, letters outside ASCII, and backslashes followed by letters that
// string literals would read as escapes.
#include "testing/script_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace korproof {
namespace {

// Parts of folder names that broke, or changed, source text built from them.
const char* const kAwkwardNames[] = {
    "it's",
    "say \"cheese\"",
    "caf\xC3\xA9",
    "temp/new/Users",
    "q'uo\"te \xC3\xA9\xE2\x82\xAC/temp/new/Users",
};

bool isAscii(const char* name) {
    for (; *name; ++name)
        if (static_cast<unsigned char>(*name) >= 0x80) return false;
    return true;
}

/// The names this platform's file system can hold (Windows refuses '"'),
/// and that its Python can open (see pythonByteFileNamesAreUtf8).
std::vector<std::string> awkwardNames() {
    const PlatformCapabilities& platform = platformCapabilities();
    std::vector<std::string> names;
    for (const char* name : kAwkwardNames)
        if ((platform.quotesInFileNames || !std::strchr(name, '"')) &&
            (platform.pythonByteFileNamesAreUtf8 || isAscii(name)))
            names.push_back(name);
    return names;
}

class PathTest : public ScriptTest {
protected:
    /// The text of a Python byte-string expression, passed through the host
    /// as it is (read there as UTF-8).
    std::string text(const std::string& expression) {
        store().setStringState(key("Test/Result"), emptyWString());
        if (run("__import__('korapp.appdata').appdata.StringAppState('Test/Result').setValue(" +
                expression + ")\n") != 0)
            return "<failed> " + joinedMessages();
        return stringState("Test/Result");
    }

    /// A copy of the host's pyscripts folder under `folder`.
    void copyScripts(const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::string(KOR_BIN_DIR) + "/pyscripts", folder + "/pyscripts",
                              std::filesystem::copy_options::recursive);
    }

    /// Runs a failing text with the error file in `given` (as the host names
    /// it), which is `native` on disk, and checks the report arrived.
    void checkMacros(const std::string& given, const std::string& native) {
        SCOPED_TRACE(given);
        std::filesystem::create_directories(native);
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
        if (!platformCapabilities().pythonByteFileNamesAreUtf8 && !isAscii(name.c_str())) continue;
        std::string native = workDir + name;
        std::replace(native.begin(), native.end(), '\\', '/');
        checkMacros(workDir + name, native);
        // The host makes the folder it names, which this platform reads as one name.
        std::filesystem::remove_all(workDir + name);
    }
}

KOR_FRESH_TEST_F(PathTest, TheProgramFolderIsOnTheSearchPathExactly) {
    const std::string exe = workDir + "/" + awkwardNames().back();
    copyScripts(exe);
    options.exeFolder = exe;
    options.console = true;  // needs korapp, found only through the program folder
    ASSERT_TRUE(start());
    EXPECT_EQ(text("AppPath"), exe);
    EXPECT_EQ(text("'|'.join(sys.path[-3:])"), ".|" + exe + "|" + kortest::platformForm(exe + "/pyscripts"));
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

TEST_F(PathTest, DebugRunsOpenAwkwardPaths) {
    options.intStates.push_back({"Advanced/python debug", 1});
    ASSERT_TRUE(start());
    for (const std::string& name : awkwardNames()) {
        const std::string script = writeFile(name + "/run.py", "ran = __file__\n");
        EXPECT_EQ(runFile(script), 0) << script;
        EXPECT_EQ(text("ran"), script);
    }
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

}  // namespace
}  // namespace korproof
