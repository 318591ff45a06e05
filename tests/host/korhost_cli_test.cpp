// korhost as a user runs it: info, --plugin, and the error for a bad plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/platform_traits.h"
#include "system/process.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"
#include "testing/korhost_process.h"

namespace {

// Starts korhost as a separate process and checks the exit code and the text it prints for `info`,
// `--plugin` and wrong usage. The tests go through run(), which hands the arguments to runKorhost
// and keeps only the exit code and the collected output. Checks on that output search for
// substrings, so further lines may be added without breaking them, except where an error must be
// exactly one line.
struct Result {
    int exitCode;
    std::string output;
};

/// korhost with `arguments`, run in `folder`, its two output streams collected in one.
Result run(const std::vector<std::string>& arguments, const std::string& folder = "") {
    const KorhostProcess ran = runKorhost(arguments, {folder, "", false});
    return Result{ran.exitCode, ran.out};
}

TEST(KorhostInfo, PrintsComponentAndClasses) {
    const Result result = run({"info"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("component: PythonComponent\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("build: 2011-10-27 13:41\n"), std::string::npos);
    EXPECT_NE(result.output.find("classes: 2\n"), std::string::npos);
    EXPECT_NE(result.output.find("{DB53BEE4-0D33-44B9-B562-B45106230BA0} ScriptInterpreterPython\n"),
              std::string::npos);
    EXPECT_NE(result.output.find("{0C8D687A-226F-4CE2-8BAF-A308387F6410} PythonInitializer\n"), std::string::npos);
}

TEST(KorhostInfo, RunsFromAnyFolder) {
    const Result result = run({"--plugin", KOR_PLUGIN_PATH, "info"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The root folder of the build's own path is used, so the working folder exists on the
    // platform at hand. A path without a root gives an empty string, and "/" takes its place.
    const std::string root = std::filesystem::path(KOR_BIN_DIR).root_path().u8string();
    const Result fromRoot = run({"info"}, root.empty() ? "/" : root);
    EXPECT_EQ(fromRoot.exitCode, 0) << fromRoot.output;
}

TEST(KorhostInfo, BadPluginIsOneLineAndExitCode2) {
    struct Row {
        const char* plugin;
        const char* mentions;
    } rows[] = {
        {"/nonexistent/plugin.so", "/nonexistent/plugin.so"},
        {kortest::platformTraits().systemLibrary, "EntryPoint"},
    };
    for (const Row& row : rows) {
        const Result result = run({"--plugin", row.plugin, "info"});
        EXPECT_EQ(result.exitCode, 2) << row.plugin;
        EXPECT_NE(result.output.find(row.mentions), std::string::npos) << result.output;
        // The first line break must also be the last character. On empty output both sides are
        // npos, so it is the check above that demands a message.
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "one line: " << result.output;
    }
}

TEST(KorhostInfo, UsageErrors) {
    const std::vector<std::vector<std::string>> rows = {{}, {"nosuchcommand"}, {"--bogus", "info"}};
    for (const auto& args : rows) EXPECT_EQ(run(args).exitCode, 2) << (args.empty() ? "" : args[0]);
}

}  // namespace
