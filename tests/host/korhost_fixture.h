// korhost_fixture.h - korhost run as a user runs it, in a folder of the test's
// own: its exit code, standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korhosttest {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& arg) {
    std::string text = "'";
    for (char c : arg) {
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class KorhostRun : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/korhost-run-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        macros = dir + "/macros";
        ASSERT_TRUE(std::filesystem::create_directory(macros));
    }
    void TearDown() override {
        EXPECT_EQ(std::system(("rm -rf " + shellQuoted(dir)).c_str()), 0);
    }

    /// Runs korhost in the test's folder with its own macros folder unless
    /// the arguments name one.
    Result korhost(const std::vector<std::string>& args, bool ownMacros = true) {
        return shell(korhostCommand(args, ownMacros));
    }

    /// The shell words that run korhost with `args`.
    std::string korhostCommand(const std::vector<std::string>& args, bool ownMacros = true) const {
        std::string command = shellQuoted(KOR_BIN_DIR "/korhost");
        if (ownMacros) command += " --macros " + shellQuoted(macros);
        for (const std::string& arg : args) command += " " + shellQuoted(arg);
        return command;
    }

    /// Runs a bash command line in the test's folder; its standard output and
    /// error are captured unless it redirects them itself. The exit code is
    /// 128 + N for a command ended by signal N, as the shell shows it.
    Result shell(const std::string& commandLine) {
        const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
        const std::string command = "cd " + shellQuoted(dir) + " && { " + commandLine + "; } >" +
                                    shellQuoted(outPath) + " 2>" + shellQuoted(errPath);
        Result result;
        const int status = std::system(("exec bash -c " + shellQuoted(command)).c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(outPath);
        result.err = readFile(errPath);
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

}  // namespace korhosttest
