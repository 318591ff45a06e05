// Where the embedded runtime takes its home from: a home the host named, the
// runtime installed beside the plug-in, or the build's.
#include "platform/capabilities.h"
#include "platform/process.h"
#include "testing/script_fixture.h"

namespace korproof {
namespace {

namespace fs = std::filesystem;

class RuntimeHome : public ScriptTest {
protected:
    /// A copy of the plug-in in a folder of its own; `withHome`: beside it
    /// an installed runtime, a link to the build's standard library and a
    /// copy of its program (which finds its home from where it lies, links
    /// resolved); else an empty folder of that name.
    std::string pluginWithRuntimeBeside(bool withHome) {
        const fs::path folder = fs::u8path(workDir) / "installed";
        fs::create_directories(folder / "python2.7" / "lib");
        fs::copy_file(fs::u8path(KOR_PLUGIN_PATH), folder / fs::u8path(KOR_PLUGIN_PATH).filename());
        if (withHome) {
            const fs::path build = fs::u8path(KOR_DEFAULT_PYTHONHOME);
            fs::create_directory_symlink(build / "lib" / "python2.7", folder / "python2.7" / "lib" / "python2.7");
            if (fs::exists(build / "bin" / "python2.7")) {
                fs::create_directories(folder / "python2.7" / "bin");
                fs::copy_file(build / "bin" / "python2.7", folder / "python2.7" / "bin" / "python2.7");
            }
        }
        return fs::canonical(folder).generic_u8string();
    }

    void SetUp() override {
        ScriptTest::SetUp();
        if (!platformEnvironment("PYTHONHOME").empty()) GTEST_SKIP() << "PYTHONHOME names the home";
    }
};

class RuntimeBeside : public RuntimeHome {
protected:
    void SetUp() override {
        RuntimeHome::SetUp();
        if (!platformCapabilities().symbolicLinks)
            GTEST_SKIP() << "the runtime beside the plug-in is made of symbolic links";
    }
};

KOR_FRESH_TEST_F(RuntimeBeside, TheRuntimeInstalledBesideThePluginIsItsHome) {
    const std::string folder = pluginWithRuntimeBeside(true);
    options.pluginPath = folder + "/" + fs::u8path(KOR_PLUGIN_PATH).filename().u8string();
    ASSERT_TRUE(start());
    const std::string home = folder + "/python2.7";
    EXPECT_EQ(eval("sys.prefix"), "'" + home + "'");
    EXPECT_EQ(eval("os.__file__.startswith('" + home + "/lib/python2.7/')"), "True");
    if (fs::exists(fs::u8path(home + "/bin/python2.7"))) {
        EXPECT_EQ(eval("sys.executable"), "'" + home + "/bin/python2.7'");
        // The program finds the same home from where it lies.
        EXPECT_EQ(eval("__import__('subprocess').check_output([sys.executable, '-c', "
                       "'import sys; print sys.prefix']).strip() == sys.prefix"),
                  "True");
    }
}

KOR_FRESH_TEST_F(RuntimeBeside, AHomeTheHostNamedWinsOverTheOneBesideThePlugin) {
    const std::string folder = pluginWithRuntimeBeside(true);
    options.pluginPath = folder + "/" + fs::u8path(KOR_PLUGIN_PATH).filename().u8string();
    ASSERT_TRUE(platformSetEnvironment("PYTHONHOME", KOR_DEFAULT_PYTHONHOME, true));
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("sys.prefix"), "'" + std::string(KOR_DEFAULT_PYTHONHOME) + "'");
}

KOR_FRESH_TEST_F(RuntimeBeside, AFolderBesideWithoutTheStandardLibraryIsPassedOver) {
    const std::string folder = pluginWithRuntimeBeside(false);
    options.pluginPath = folder + "/" + fs::u8path(KOR_PLUGIN_PATH).filename().u8string();
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("sys.prefix"), "'" + std::string(KOR_DEFAULT_PYTHONHOME) + "'");
}

TEST_F(RuntimeHome, TheBuiltPluginTakesTheBuildsRuntime) {
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("sys.prefix"), "'" + std::string(KOR_DEFAULT_PYTHONHOME) + "'");
}

}  // namespace
}  // namespace korproof
