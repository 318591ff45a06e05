// korhost_fixture.h - korhost run as a user runs it, in a folder of the test's
// own: its exit code, standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/process.h"
#include "testing/file_support.h"
#include "testing/korhost_process.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

namespace kortest {

using Result = KorhostProcess;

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

class KorhostRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kortest::makeScratchFolder("korhost-run");
        ASSERT_FALSE(dir.empty());
        macros = dir + "/macros";
        ASSERT_TRUE(std::filesystem::create_directory(macros));
    }
    void TearDown() override { EXPECT_TRUE(kortest::removeScratchFolder(dir)); }

    /// Runs korhost in the test's folder with its own macros folder unless
    /// the arguments name one; output as a program writes it on every
    /// platform (line feeds).
    Result korhost(const std::vector<std::string>& args, bool ownMacros = true) {
        return korhostRun(args, ownMacros, "");
    }

    /// korhost as above, reading `input` on its standard input.
    Result korhostWithInput(const std::vector<std::string>& args, const std::string& input) {
        const std::string inPath = dir + "/.stdin";
        writeFile(inPath, input);
        Result result = korhostRun(args, true, inPath);
        std::remove(inPath.c_str());
        return result;
    }

    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        writeFile(path, text);
        return path;
    }

    Result korhostRun(const std::vector<std::string>& args, bool ownMacros, const std::string& inPath) {
        std::vector<std::string> all;
        if (ownMacros) all = {"--macros", macros};
        all.insert(all.end(), args.begin(), args.end());
        return runKorhost(all, {dir, inPath, true});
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

}  // namespace kortest
