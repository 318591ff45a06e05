// The plug-in's dynamic symbol table exports EntryPoint and nothing else of ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> definedDynamicSymbols(const std::string& library) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.rfind(' ');
        if (space != std::string::npos) symbols.insert(text.substr(space + 1));
    }
    pclose(pipe);
    return symbols;
}

TEST(PluginExports, OnlyEntryPoint) {
    const std::set<std::string> symbols = definedDynamicSymbols(KOR_PLUGIN_PATH);
    ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << KOR_PLUGIN_PATH;
    EXPECT_EQ(symbols, (std::set<std::string>{"EntryPoint"}));
}

}  // namespace
