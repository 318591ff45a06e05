// korhost as a user runs it: info, --plugin, and the error for a bad plug-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int exitCode;
    std::string output;
};

Result run(const std::string& arguments) {
    const std::string command = std::string(KOR_BIN_DIR) + "/korhost " + arguments + " 2>&1";
    Result result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(KorhostInfo, PrintsComponentAndClasses) {
    const Result result = run("info");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("component: PythonComponent\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("build: 2011-10-27 13:41\n"), std::string::npos);
    EXPECT_NE(result.output.find("classes: 2\n"), std::string::npos);
    EXPECT_NE(result.output.find("{DB53BEE4-0D33-44B9-B562-B45106230BA0} ScriptInterpreterPython\n"),
              std::string::npos);
    EXPECT_NE(result.output.find("{0C8D687A-226F-4CE2-8BAF-A308387F6410} PythonInitializer\n"),
              std::string::npos);
}

TEST(KorhostInfo, RunsFromAnyFolder) {
    const Result result = run("--plugin " KOR_PLUGIN_PATH " info");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string command = std::string("cd / && ") + KOR_BIN_DIR + "/korhost info >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(KorhostInfo, BadPluginIsOneLineAndExitCode2) {
    struct Row {
        const char* plugin;
        const char* mentions;
    } rows[] = {
        {"/nonexistent/plugin.so", "/nonexistent/plugin.so"},
        {"libm.so.6", "EntryPoint"},
    };
    for (const Row& row : rows) {
        const Result result = run(std::string("--plugin ") + row.plugin + " info");
        EXPECT_EQ(result.exitCode, 2) << row.plugin;
        EXPECT_NE(result.output.find(row.mentions), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "one line: " << result.output;
    }
}

TEST(KorhostInfo, UsageErrors) {
    for (const char* args : {"", "nosuchcommand", "--bogus info"})
        EXPECT_EQ(run(args).exitCode, 2) << args;
}

}  // namespace
