// kit_threads_test.cpp - a host of the kit alone that calls the interpreter
// from a second thread, without a script engine: the refusal is said on
// standard error (in a child process, since the runtime is process-wide).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitvalues.h"
#include "platform/library.h"

namespace {

int countIn(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Exit code 0 only when the other thread's run was refused with -1, said
// once on standard error, and the interpreter's own thread still runs.
void runFromASecondThreadWithoutEngine(const std::string& log) {
    if (!std::freopen(log.c_str(), "w", stderr)) std::_Exit(4);
    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    provider.offer<IScriptFactory>(factory.get());
    std::string error;
    void* library = platformLoadLibrary(KOR_PLUGIN_PATH, &error);
    if (!library) std::_Exit(3);
    KorKitPlugin plugin;
    if (!plugin.start(reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME)),
                      &provider))
        std::_Exit(3);
    IScriptInterpreter* python = plugin.interpreter(commands.get());
    if (!python) std::_Exit(3);
    int32_t other = 1;
    std::thread second([&] { other = python->runString(KorWString::fromUtf8("pass")); });
    second.join();
    const int32_t own = python->runString(KorWString::fromUtf8("x = 1"));
    std::fflush(stderr);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* refusal =
        "korpython: The Python interpreter is used by the thread that created it; a call from "
        "another thread was refused.\n";
    std::_Exit(other == -1 && own == 0 && countIn(text, refusal) == 1 ? 0 : 1);
}

TEST(KitPluginDeath, ARunFromASecondThreadWithoutEngineIsRefusedOnStandardError) {
    const std::string log = ::testing::TempDir() + "kit-second-thread.log";
    EXPECT_EXIT(runFromASecondThreadWithoutEngine(log), ::testing::ExitedWithCode(0), "");
}

}  // namespace
