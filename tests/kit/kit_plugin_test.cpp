// kit_plugin_test.cpp - the plug-in in a host of the kit alone that links no
// runtime of its own and loads the plug-in with its symbols kept to itself
// (in child processes, since the runtime is process-wide): the runtime's
// extension modules import, and a call from a second thread without a
// script engine is refused on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"
#include "system/process.h"
#include "testing/file_support.h"
#include "testing/fresh_process.h"
#include "testing/platform_traits.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

namespace {

int countIn(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The plug-in loaded with a script factory and, when asked, an engine.
struct KitHostAlone {
    KorKitServiceProvider provider;
    IPtr<KorKitScriptFactory> factory{new KorKitScriptFactory()};
    IPtr<KorKitScriptEngine> engine{new KorKitScriptEngine(nullptr)};
    IPtr<KorKitCommandSet> commands{new KorKitCommandSet()};
    KorKitPlugin plugin;
    IScriptInterpreter* python = nullptr;
    IPtr<IScriptInterpreter> uninitialized;  // made without initialize()

    explicit KitHostAlone(bool offerEngine, bool initialize = true) {
        korSetServiceProvider(&provider);
        provider.offer<IScriptFactory>(factory.get());
        if (offerEngine) provider.offer<IScriptEngine>(engine.get());
        std::string error;
        void* library = platformLoadLibrary(KOR_PLUGIN_PATH, &error);
        EXPECT_NE(library, nullptr) << error;
        if (!library) return;
        const bool started = plugin.start(
            reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME)), &provider);
        EXPECT_TRUE(started);
        if (started && initialize) {
            python = plugin.interpreter(commands.get());
        } else if (started) {
            uninitialized.reset(korQuery<IScriptInterpreter>(plugin.create(korScriptInterpreterPythonClassID())));
            python = uninitialized.get();
        }
        EXPECT_NE(python, nullptr);
    }
};

// The runtime's extension modules import and work: shared libraries of
// their own on Linux (lib-dynload), which need the runtime's symbols; built
// into the runtime, or absent, on Windows.
KOR_FRESH_TEST(KitPlugin, TheRuntimesExtensionModulesImport) {
    KitHostAlone host(true);
    ASSERT_NE(host.python, nullptr);
    const int32_t status =
        host.python->runString(KorWString::fromUtf8("import imp\n"
                                                    "found = []\n"
                                                    "for name in ('_csv', 'pyexpat', '_json', 'bz2'):\n"
                                                    "    try:\n"
                                                    "        imp.find_module(name)\n"
                                                    "    except ImportError:\n"
                                                    "        continue\n"
                                                    "    found.append(__import__(name).__name__)\n"
                                                    "assert '_csv' in found, found\n"
                                                    "assert list(__import__('_csv').reader(['a,b'])) == [['a', 'b']]\n"
                                                    "if 'bz2' in found:\n"
                                                    "    bz2 = __import__('bz2')\n"
                                                    "    assert bz2.decompress(bz2.compress('x' * 100)) == 'x' * 100\n"
                                                    "if 'pyexpat' in found:\n"
                                                    "    __import__('pyexpat').ParserCreate().Parse('<a/>', True)\n"));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.engine->messages().empty()) << host.engine->messages().front();
}

// The other thread's run is refused with -1, said once on standard error,
// and the interpreter's own thread still runs.
KOR_FRESH_TEST(KitPlugin, ARunFromASecondThreadWithoutEngineIsRefusedOnStandardError) {
    const std::string log = ::testing::TempDir() + "kit-second-thread.log";
    ASSERT_NE(std::freopen(log.c_str(), "w", stderr), nullptr);
    KitHostAlone host(false);
    IScriptInterpreter* python = host.python;
    ASSERT_NE(python, nullptr);
    int32_t other = 1;
    std::thread second([&] { other = python->runString(KorWString::fromUtf8("pass")); });
    second.join();
    const int32_t own = python->runString(KorWString::fromUtf8("x = 1"));
    std::fflush(stderr);
    const std::string text = kortest::asWritten(kortest::readFile(log));
    const char* refusal =
        "korpython: The Python interpreter is used by the thread that created it; a call from "
        "another thread was refused.\n";
    EXPECT_EQ(other, -1);
    EXPECT_EQ(own, 0);
    EXPECT_EQ(countIn(text, refusal), 1) << text;
}

// Runs of an interpreter that nobody initialised report the script's own
// error, exactly, and nothing reaches standard error (the streams' texts
// need nothing that initialising defines).
KOR_FRESH_TEST(KitPlugin, RunsReportTheScriptsOwnErrorWhateverRanBefore) {
    const std::string log = ::testing::TempDir() + "kit-before-initialize.log";
    ASSERT_NE(std::freopen(log.c_str(), "w", stderr), nullptr);
    KitHostAlone host(true, false);
    ASSERT_NE(host.python, nullptr);
    EXPECT_EQ(host.python->runString(KorWString::fromUtf8("1 / 0\n")), -1);
    EXPECT_EQ(host.python->runString(KorWString::fromUtf8("x = 1\n")), 0);
    std::fflush(stderr);
    EXPECT_EQ(kortest::readFile(log), "");
    EXPECT_EQ(host.engine->messages(),
              std::vector<std::string>{"Python interpreter error:\nTraceback (most recent call last):\n"
                                       "  File \"<string>\", line 1, in <module>\n"
                                       "ZeroDivisionError: integer division or modulo by zero\n"});
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// A host without the directory service names no folder for the error file
// and no folder of korapp.appdata: its runs print nothing of the missing
// package, and the error file is the process's own in the system's
// temporary folder, private, never in the working folder; a link put in its
// place between runs is not written through.
KOR_FRESH_TEST(KitPlugin, WithoutTheDirectoryServiceTheErrorFileIsAPrivateTemporaryOne) {
    const std::string temp = kortest::makeScratchFolder("kit-temp");
    const std::string work = kortest::makeScratchFolder("kit-work");
    ASSERT_FALSE(temp.empty());
    ASSERT_FALSE(work.empty());
    const std::string native = kortest::platformForm(temp);
    ASSERT_TRUE(platformSetEnvironment("TMPDIR", native.c_str(), true));
    ASSERT_TRUE(platformSetEnvironment("TMP", native.c_str(), true));
    std::filesystem::current_path(std::filesystem::u8path(work));
    const std::string log = work + "/stderr.log";
    ASSERT_NE(std::freopen(log.c_str(), "w", stderr), nullptr);
    {
        KitHostAlone host(true);
        ASSERT_NE(host.python, nullptr);
        // The script says where its standard error went and who may read it.
        const char* script =
            "import os, sys\n"
            "sys.stderr.write('written\\n')\n"
            "name = sys.stderr.name\n"
            "mode = os.stat(name).st_mode & 0777\n"
            "raise ValueError(str(os.path.basename(os.path.dirname(os.path.abspath(name)))), "
            "os.path.basename(name).startswith('korpython-'), oct(mode))\n";
        EXPECT_EQ(host.python->runString(KorWString::fromUtf8(script)), -1);
        ASSERT_EQ(host.engine->messages().size(), 1u);
        const std::string& report = host.engine->messages()[0];
        EXPECT_EQ(report.rfind("Python interpreter error:\nwritten\nTraceback", 0), 0u) << report;
        const std::string folderName = std::filesystem::u8path(temp).filename().u8string();
        const std::string mode = kortest::platformTraits().ownerOnlyPermissions ? "'0600'" : "'0666'";
        EXPECT_NE(report.find("ValueError: ('" + folderName + "', True, " + mode + ")\n"), std::string::npos) << report;
        EXPECT_EQ(entriesOf(temp), std::vector<std::string>{}) << "the run's end removes the file";

        // The name stays the process's: a link put there is removed, not
        // followed, by the next run that writes.
        EXPECT_EQ(host.python->runString(KorWString::fromUtf8("import sys\nsys.stderr.write('x')\n"
                                                              "errName = sys.stderr.name\n")),
                  0);
        EXPECT_EQ(host.engine->messages().back(), "x");
        const std::string target = work + "/target.txt";
        kortest::writeFile(target, "kept");
        std::error_code error;
        EXPECT_EQ(entriesOf(temp), std::vector<std::string>{});
        if (kortest::platformTraits().symbolicLinks) {
            ASSERT_EQ(host.python->runString(KorWString::fromUtf8(
                          "import os\nopen(os.path.join(os.path.dirname(errName), 'name.txt'), 'w')"
                          ".write(os.path.basename(errName))\n")),
                      0);
            const std::string name = kortest::readFile(temp + "/name.txt");
            std::filesystem::remove(std::filesystem::u8path(temp + "/name.txt"));
            std::filesystem::create_symlink(std::filesystem::u8path(target), std::filesystem::u8path(temp + "/" + name),
                                            error);
            ASSERT_FALSE(error) << error.message();
            EXPECT_EQ(host.python->runString(KorWString::fromUtf8("import sys\nsys.stderr.write('through')\n")), 0);
            EXPECT_EQ(kortest::readFile(target), "kept");
            EXPECT_EQ(host.engine->messages().back(), "through");
            EXPECT_EQ(entriesOf(temp), std::vector<std::string>{});
        }
    }
    std::fflush(stderr);
    EXPECT_EQ(kortest::readFile(log), "") << "nothing of korapp.appdata is missed";
    EXPECT_EQ(entriesOf(work), (std::vector<std::string>{"stderr.log", "target.txt"}));
    std::fclose(stderr);
    std::filesystem::current_path(std::filesystem::u8path(temp).parent_path());
    kortest::removeScratchFolder(temp);
    kortest::removeScratchFolder(work);
}

}  // namespace
