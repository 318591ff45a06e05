// Where the embedded runtime takes its home from: a home the host named, the
// runtime installed beside the plug-in, or the build's.
#include <fstream>

#include "testing/platform_traits.h"
#include "system/process.h"
#include "testing/script_fixture.h"

namespace kortest {
namespace {

namespace fs = std::filesystem;

class RuntimeHome : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (!platformEnvironment("PYTHONHOME").empty()) GTEST_SKIP() << "PYTHONHOME names the home";
    }

    /// Whether Python sees `path` as `expected` (separators and case as the
    /// platform compares them).
    std::string samePath(const std::string& path, const std::string& expected) {
        return eval("os.path.normcase(os.path.abspath(" + path +
                    ")) == "
                    "os.path.normcase(os.path.abspath(r'" +
                    expected + "'))");
    }
};

/// A copy of the plug-in in a folder of its own, with the runtime installed
/// beside it as `make install` lays it out: the build's standard library
/// (linked, or copied where the platform has no links) where the plug-in
/// looks for it, and a copy of the build's program, which finds its home
/// from where it lies.
class RuntimeBeside : public RuntimeHome {
protected:
    void SetUp() override {
        RuntimeHome::SetUp();
        if (std::string(KOR_PYTHON27_STDLIB).empty()) GTEST_SKIP() << "the build installs no runtime";
        folder = (fs::canonical(fs::u8path(workDir)) / fs::u8path(folderName())).generic_u8string();
        home = std::string(KOR_BUNDLED_PYTHONHOME) == "." ? folder : folder + "/" + KOR_BUNDLED_PYTHONHOME;
        fs::create_directories(fs::u8path(home));
        const fs::path plugin = fs::u8path(KOR_PLUGIN_PATH);
        fs::copy_file(plugin, fs::u8path(folder) / plugin.filename());
        options.pluginPath = folder + "/" + plugin.filename().u8string();
    }

    /// `withLibrary`: the standard library goes in; else the folders alone.
    void install(bool withLibrary) {
        const fs::path stdlib = fs::u8path(home) / fs::u8path(KOR_PYTHON_LANDMARK).parent_path();
        fs::create_directories(stdlib.parent_path());
        if (!withLibrary) return;
        if (kortest::platformTraits().symbolicLinks)
            fs::create_directory_symlink(fs::u8path(KOR_PYTHON27_STDLIB), stdlib);
        else
            fs::copy(fs::u8path(KOR_PYTHON27_STDLIB), stdlib, fs::copy_options::recursive);
        const fs::path program = fs::u8path(KOR_DEFAULT_PYTHONHOME) / fs::u8path(KOR_BUNDLED_PYTHON_PROGRAM);
        if (*KOR_BUNDLED_PYTHON_PROGRAM && fs::is_regular_file(program)) {
            fs::create_directories((fs::u8path(home) / fs::u8path(KOR_BUNDLED_PYTHON_PROGRAM)).parent_path());
            fs::copy_file(program, fs::u8path(home) / fs::u8path(KOR_BUNDLED_PYTHON_PROGRAM));
        }
        // A program that loads the runtime as a library (Windows) finds the
        // build's, the very file this process runs, on the search path: a
        // copy beside the plug-in would be a second runtime beside the one
        // already loaded, which the plug-in refuses.
        if (fs::u8path(KOR_PYTHON27_SHARED_LIBRARY).extension() == ".dll") {
            const std::string path = platformEnvironment("PATH");
            const std::string searched = std::string(KOR_DEFAULT_PYTHONHOME) + (path.empty() ? "" : ";" + path);
            ASSERT_TRUE(platformSetEnvironment("PATH", searched.c_str(), true));
        }
    }

    virtual const char* folderName() const { return "installed"; }

    std::string folder;
    std::string home;
};

/// The same, in a folder whose name lies outside ASCII and outside any one
/// code page.
class RuntimeBesideInAnyFolder : public RuntimeBeside {
protected:
    const char* folderName() const override { return u8"installé-Ωμέγα-中文"; }
};

KOR_FRESH_TEST_F(RuntimeBeside, TheRuntimeInstalledBesideThePluginIsItsHome) {
    install(true);
    ASSERT_TRUE(start());
    EXPECT_EQ(samePath("sys.prefix", home), "True");
    EXPECT_EQ(samePath("os.path.dirname(os.__file__)",
                       home + "/" + fs::u8path(KOR_PYTHON_LANDMARK).parent_path().generic_u8string()),
              "True");
    const std::string program = home + "/" + KOR_BUNDLED_PYTHON_PROGRAM;
    if (*KOR_BUNDLED_PYTHON_PROGRAM) {
        EXPECT_EQ(samePath("sys.executable", program), "True");
        // The program finds the same home from where it lies.
        EXPECT_EQ(eval("__import__('subprocess').check_output([sys.executable, '-c', "
                       "'import sys; print sys.prefix']).strip() == sys.prefix"),
                  "True");
    }
}

KOR_FRESH_TEST_F(RuntimeBeside, APythonHomeWinsOverTheOneBesideThePluginWhenTheEnvironmentIsRead) {
    install(true);
    ASSERT_TRUE(platformSetEnvironment("PYTHONHOME", KOR_DEFAULT_PYTHONHOME, true));
    options.intStates.emplace_back("Scripting/UsePythonEnvironment", 1);
    ASSERT_TRUE(start());
    EXPECT_EQ(samePath("sys.prefix", KOR_DEFAULT_PYTHONHOME), "True");
}

KOR_FRESH_TEST_F(RuntimeBeside, APythonHomeOfAnotherPythonIsPassedOverByDefault) {
    install(true);
    ASSERT_TRUE(platformSetEnvironment("PYTHONHOME", KOR_DEFAULT_PYTHONHOME, true));
    ASSERT_TRUE(start());
    EXPECT_EQ(samePath("sys.prefix", home), "True");
    EXPECT_EQ(eval("sys.flags.ignore_environment"), "1");
}

KOR_FRESH_TEST_F(RuntimeBeside, AFolderBesideWithoutTheStandardLibraryIsPassedOver) {
    install(false);
    ASSERT_TRUE(start());
    EXPECT_EQ(samePath("sys.prefix", KOR_DEFAULT_PYTHONHOME), "True");
}

KOR_FRESH_TEST_F(RuntimeBesideInAnyFolder, TheRuntimeInstalledBesideThePluginIsItsHome) {
    install(true);
    {
        std::ofstream marker(fs::u8path(home) / "home-marker.txt");
        marker << "beside";
    }
    ASSERT_TRUE(start());
    // sys.prefix may be spelled in the runtime's own narrow form; what counts
    // is that it names the installed folder.
    EXPECT_EQ(eval("open(os.path.join(sys.prefix, 'home-marker.txt')).read()"), "'beside'");
}

TEST_F(RuntimeHome, TheBuiltPluginTakesTheBuildsRuntime) {
    ASSERT_TRUE(start());
    EXPECT_EQ(samePath("sys.prefix", KOR_DEFAULT_PYTHONHOME), "True");
}

}  // namespace
}  // namespace kortest
