// fault_loops_test.cpp - every failure in turn: an operation runs again and
// again, the N-th allocation (or the N-th file call) failing in the run N,
// for N = 1, 2, ... until a run meets no failure, as SQLite tests itself.
//
// Each run is a child process of its own (exhausted memory ends a process,
// by design), forked from a parent that has made everything the operation
// needs but the operation itself. A run must end either with the
// operation's own result, or with a failure it reports in words, or (an
// allocation only) with the out-of-memory end: exit code 255, memory.log
// written and the notice given. A crash, another exit code, a leak (under
// AddressSanitizer: a leak check before the child ends) or a file left
// behind as if whole fails the loop at that N. The run without a failure
// must give the operation's result.
//
// KOR_FAULT_TRACE=1 in the environment prints every run's account.
//
// Forked children are a POSIX tool, so this file is built on that side
// only, and includes the system's headers as the other POSIX-only tests do.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "faults/fault_injector.h"
#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/korwstring.h"
#include "korhost.h"
#include "memory/plxheap.h"
#include "kor/platform/library.h"
#include "scene_file.h"
#include "script_host.h"
#include "testing/fresh_process.h"
#include "testing/scratch_folder.h"

namespace {

using kortest::FaultKind;

/// The child's exit code when its leak check found a block nobody holds.
constexpr int kLeakExit = 23;
/// The exit code of the out-of-memory end (exit(-1)).
constexpr int kOutOfMemoryExit = 255;
/// No operation here comes near this many calls of either kind.
constexpr int64_t kMostFailurePoints = 200000;

/// What the parent and the child share.
struct Shared {
    kortest::FaultCounters counters;
    /// How far the operation came before it ended (its own marks).
    int32_t stage = 0;
    bool finished = false;
    char result[2048] = {};
};

Shared* gShared = nullptr;

/// Lets an operation say how far it came, for the checks after a child
/// that ended inside it.
void reachStage(int32_t stage) { gShared->stage = stage; }

/// The operation, run in the child with the fault armed, in `folder` (also
/// its working folder). Returns its result in words.
using Operation = std::function<std::string(const std::string& folder)>;

/// Run in the child before the fault is armed (the folder for memory.log).
std::function<void(const std::string& folder)> gPrepare;

struct Outcome {
    int64_t failAt = 0;
    int signal = 0;
    int exitCode = -1;
    Shared shared;
    std::string folder;
    std::string errors;  // what the child wrote on standard error

    bool faultMet() const { return shared.counters.failedAt != 0; }
    std::string describe() const {
        return "run " + std::to_string(failAt) + " (calls " + std::to_string(shared.counters.calls) + ", failed at " +
               std::to_string(shared.counters.failedAt) + ", stage " + std::to_string(shared.stage) + ", on '" +
               shared.counters.failedOn + "'): signal " + std::to_string(signal) + ", exit " +
               std::to_string(exitCode) + ", result '" + shared.result + "'\n--- its standard error:\n" + errors;
    }
};

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool leaksFound() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

[[noreturn]] void runChild(FaultKind kind, int64_t failAt, const std::string& folder, const Operation& operation) {
    const std::string errorPath = folder + "/stderr.txt";
    const int errors = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors >= 0) {
        ::dup2(errors, 2);
        ::close(errors);
    }
    if (::chdir(folder.c_str()) != 0) ::_exit(3);
    if (gPrepare) gPrepare(folder);
    kortest::arm(kind, failAt, &gShared->counters);
    const std::string result = operation(folder);
    kortest::disarm();
    std::snprintf(gShared->result, sizeof gShared->result, "%s", result.c_str());
    gShared->finished = true;
    std::fflush(nullptr);
    ::_exit(leaksFound() ? kLeakExit : 0);
}

Outcome runOnce(FaultKind kind, int64_t failAt, const Operation& operation) {
    Outcome outcome;
    outcome.failAt = failAt;
    outcome.folder = kortest::makeScratchFolder("kor-fault");
    if (outcome.folder.empty()) return outcome;
    *gShared = Shared{};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) runChild(kind, failAt, outcome.folder, operation);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return outcome;
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    outcome.shared = *gShared;
    outcome.errors = readWhole(outcome.folder + "/stderr.txt");
    return outcome;
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

/// Whether the child ended in one of the ways allowed to every run; a
/// failure with the child's account otherwise. `finishedCheck` judges a
/// child that came to the end of the operation.
void expectCleanEnd(FaultKind kind, const Outcome& outcome) {
    ASSERT_EQ(outcome.signal, 0) << "crashed: " << outcome.describe();
    ASSERT_NE(outcome.exitCode, kLeakExit) << "leaked: " << outcome.describe();
    if (outcome.shared.finished) {
        ASSERT_EQ(outcome.exitCode, 0) << outcome.describe();
        return;
    }
    // Only exhausted memory may end the process inside an operation, and it
    // ends it with the report and the notice.
    ASSERT_EQ(kind, FaultKind::kAllocation) << "ended inside the operation: " << outcome.describe();
    ASSERT_TRUE(outcome.faultMet()) << outcome.describe();
    ASSERT_EQ(outcome.exitCode, kOutOfMemoryExit) << outcome.describe();
    EXPECT_NE(outcome.errors.find("Out of Memory"), std::string::npos) << "no notice: " << outcome.describe();
    EXPECT_TRUE(fileExists(outcome.folder + "/memory.log")) << "no memory.log: " << outcome.describe();
}

const char* kindName(FaultKind kind) { return kind == FaultKind::kAllocation ? "allocation" : "file call"; }

/// Walks N = 1, 2, ... for `kind`: each run through expectCleanEnd and
/// `check`; a run without a failure (the first, and the last) must give
/// `*expected`, which an empty text takes from the first.
/// Returns the failure points walked.
int64_t walkFailurePoints(const char* what, FaultKind kind, const Operation& operation, std::string* expected,
                          const std::function<void(const Outcome&)>& check) {
    const Outcome clean = runOnce(kind, 0, operation);
    expectCleanEnd(kind, clean);
    if (expected->empty()) *expected = clean.shared.result;
    EXPECT_EQ(std::string(clean.shared.result), *expected) << clean.describe();
    kortest::removeScratchFolder(clean.folder);
    if (::testing::Test::HasFailure()) return 0;
    int64_t failAt = 1;
    for (; failAt <= kMostFailurePoints; ++failAt) {
        const Outcome outcome = runOnce(kind, failAt, operation);
        expectCleanEnd(kind, outcome);
        if (!::testing::Test::HasFailure()) check(outcome);
        if (!::testing::Test::HasFailure() && !outcome.faultMet()) {
            EXPECT_EQ(std::string(outcome.shared.result), *expected) << outcome.describe();
        }
        const bool done = !outcome.faultMet();
        if (std::getenv("KOR_FAULT_TRACE")) std::printf("%s\n", outcome.describe().c_str());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << what << ", " << kindName(kind) << " failing: stopped at failure point " << failAt
                          << " (folder " << outcome.folder << " kept)";
            return failAt - 1;
        }
        kortest::removeScratchFolder(outcome.folder);
        if (done) break;
    }
    EXPECT_LE(failAt, kMostFailurePoints) << what << " never ran without meeting a failure";
    const int64_t walked = failAt - 1;
    std::printf("[ faults   ] %s, %s failing: %lld failure points walked, %lld calls in the run without one\n", what,
                kindName(kind), static_cast<long long>(walked), static_cast<long long>(clean.shared.counters.calls));
    std::fflush(stdout);
    return walked;
}

class FaultLoop : public ::testing::Test {
protected:
    void SetUp() override {
        void* page = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        gShared = new (page) Shared();
        // This program's own guarded allocation and file calls (the host's
        // side of every operation) count from here on.
        KorFaultTables own;
        own.heap = &plxHeap();
        own.files = &platformFileCalls();
        ASSERT_TRUE(kortest::attach(own));
    }
    void TearDown() override {
        kortest::detach();
        ::munmap(gShared, sizeof(Shared));
        gShared = nullptr;
    }

    static constexpr FaultKind kKinds[] = {FaultKind::kAllocation, FaultKind::kFileCall};
};

// ---------------------------------------------------------------------------
// (a) A model file saved and loaded back.

std::vector<HostBox> sceneBoxes() {
    std::vector<HostBox> boxes;
    const char* names[] = {"ground", "crate", u8"cr\u00e8me"};
    for (uint32_t i = 0; i < 3; ++i) {
        HostBox box;
        box.name = names[i];
        for (int axis = 0; axis < 3; ++axis) {
            box.size[axis] = 1.5 + i + axis;
            box.position[axis] = -2.25 * i + axis;
        }
        box.id = KorID(0x10203040 + i, 0x5060, 0x7080, 1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i));
        boxes.push_back(box);
    }
    return boxes;
}

bool sameBoxes(const std::vector<HostBox>& a, const std::vector<HostBox>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || !(a[i].id == b[i].id)) return false;
        for (int axis = 0; axis < 3; ++axis)
            if (a[i].size[axis] != b[i].size[axis] || a[i].position[axis] != b[i].position[axis]) return false;
    }
    return true;
}

enum SceneStage : int32_t { kSceneSaving = 1, kSceneSaved = 2 };

enum class OnDisk { kNothingWhole, kTheScene, kAnotherScene };

/// What `path` holds, read in a child of its own: the parent stays as every
/// run found it (a read here would warm the pool the next runs take from).
OnDisk readBack(const std::string& path, const std::vector<HostBox>& boxes) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<HostBox> onDisk;
        std::string error;
        if (!hostLoadScene(path, &onDisk, &error)) ::_exit(static_cast<int>(OnDisk::kNothingWhole));
        ::_exit(static_cast<int>(sameBoxes(onDisk, boxes) ? OnDisk::kTheScene : OnDisk::kAnotherScene));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return OnDisk::kAnotherScene;
    return static_cast<OnDisk>(WEXITSTATUS(status));
}

KOR_FRESH_TEST_F(FaultLoop, ModelFileSavedAndLoaded) {
    // The host's start-up: the record tag service and the parameter classes.
    HostApplication::instance();
    const std::vector<HostBox> boxes = sceneBoxes();
    const Operation saveAndLoad = [&](const std::string& folder) -> std::string {
        const std::string path = folder + "/scene.kor";
        std::string error;
        reachStage(kSceneSaving);
        if (!hostSaveScene(boxes, path, &error)) return "save failed: " + error;
        reachStage(kSceneSaved);
        std::vector<HostBox> loaded;
        if (!hostLoadScene(path, &loaded, &error)) return "load failed: " + error;
        return sameBoxes(loaded, boxes) ? "saved and loaded" : "loaded other boxes";
    };
    const auto check = [&](const Outcome& outcome) {
        const std::string path = outcome.folder + "/scene.kor";
        const std::string result = outcome.shared.result;
        // What is on disk is the scene, whole, or nothing that loads.
        const OnDisk onDisk = readBack(path, boxes);
        EXPECT_NE(onDisk, OnDisk::kAnotherScene) << outcome.describe();
        if (outcome.shared.stage < kSceneSaved) {
            EXPECT_EQ(onDisk, OnDisk::kNothingWhole) << "a failed save left a file that loads: " << outcome.describe();
        } else {
            EXPECT_EQ(onDisk, OnDisk::kTheScene) << "a save that succeeded left no whole file: " << outcome.describe();
        }
        if (outcome.shared.finished) {
            EXPECT_NE(result, "loaded other boxes") << outcome.describe();
            // A failure says why, after the path.
            if (result.compare(0, 5, "save ") == 0 || result.compare(0, 5, "load ") == 0) {
                EXPECT_GT(result.size(), std::strlen("save failed: ''")) << outcome.describe();
            }
            EXPECT_FALSE(fileExists(path + ".part")) << "the file being written stayed: " << outcome.describe();
        }
    };
    for (FaultKind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        std::string expected = "saved and loaded";
        const int64_t walked = walkFailurePoints("model file saved and loaded", kind, saveAndLoad, &expected, check);
        EXPECT_GT(walked, 0) << "no failure point reached the operation";
    }
}

// ---------------------------------------------------------------------------
// (b) A script with a nested run, an error and a command call.

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) all += "[" + part + "]";
    return all;
}

KOR_FRESH_TEST_F(FaultLoop, ScriptWithNestedRunErrorAndCommand) {
    const std::string work = kortest::makeScratchFolder("kor-fault-script");
    ASSERT_FALSE(work.empty());
    std::filesystem::create_directories(work + "/macros");
    const std::string inner = work + "/inner.py";
    const std::string outer = work + "/outer.py";
    std::ofstream(inner) << "kor.createBox('inner', 1, 1, 1)\nraise ValueError('inner fails')\n";
    std::ofstream(outer) << "kor.createBox('outer', 1, 2, 3)\n"
                            "status = kor.runScript(r'"
                         << inner
                         << "')\n"
                            "kor.moveTo('outer', status, 0, 0)\n"
                            "raise KeyError('outer fails after %d' % status)\n";
    HostScripting scripting;
    HostScriptingOptions options;
    options.pluginPath = KOR_FAULT_PLUGIN_PATH;
    options.exeFolder = KOR_BIN_DIR;
    options.macrosFolder = work + "/macros";
    std::string error;
    ASSERT_TRUE(scripting.start(options, &error)) << error;
    void* library = platformLoadLibrary(KOR_FAULT_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    const auto tablesOf = reinterpret_cast<KorFaultTablesFn>(platformLibrarySymbol(library, KOR_FAULT_TABLES_NAME));
    ASSERT_NE(tablesOf, nullptr);
    KorFaultTables plugin;
    tablesOf(&plugin);
    ASSERT_TRUE(kortest::attach(plugin));

    gPrepare = [&](const std::string& folder) {
        HostDataStore& store = scripting.model().dataStore();
        store.setStringState(KorCString(KorCString::Borrow, "Directories/Logs Directory"),
                             KorWString::fromUtf8(folder.c_str()));
        scripting.model().engine().clearMessages();
    };
    const Operation runScript = [&](const std::string&) -> std::string {
        const int32_t status = scripting.runFile(outer);
        return "status " + std::to_string(status) + ", messages " + joined(scripting.model().engine().messages());
    };
    // The run without a failure gives the result every other run is held to.
    std::string expected;
    const auto checkClean = [&](const std::string& result) {
        for (const char* part : {"status -1", "ValueError: inner fails", "outer fails after -1"})
            EXPECT_NE(result.find(part), std::string::npos) << part << " in " << result;
    };
    const auto check = [&](const Outcome& outcome) {
        if (!outcome.shared.finished) return;
        const std::string result = outcome.shared.result;
        // A script file that cannot be read runs nothing and reports
        // nothing, with status 0: the interpreter's documented answer, and
        // allowed only when the failed call was on that file.
        if (result == "status 0, messages " && outcome.shared.counters.failedOn == outer) return;
        // Otherwise the script fails in any case; a failure met on the way
        // is told with it, and never passes for success.
        EXPECT_EQ(result.compare(0, 9, "status -1"), 0) << outcome.describe();
        EXPECT_NE(result.find("messages ["), std::string::npos) << "failed without a word: " << outcome.describe();
    };
    for (FaultKind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        expected.clear();
        const int64_t walked = walkFailurePoints("script with a nested run, an error and a command call", kind,
                                                 runScript, &expected, check);
        checkClean(expected);
        EXPECT_GT(walked, 0) << "no failure point reached the operation";
    }
    gPrepare = nullptr;
    kortest::detach();
    kortest::removeScratchFolder(work);
}

// ---------------------------------------------------------------------------
// (c) The plug-in loaded, used and unloaded by a host made of the kit.

KOR_FRESH_TEST_F(FaultLoop, PluginLoadedAndUnloaded) {
    // Only the plug-in's calls count here: this host is made of the kit and
    // carries no memory report of its own.
    kortest::detach();
    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitScriptEngine> engine(new KorKitScriptEngine());
    IPtr<KorKitAssertHandler> asserts(new KorKitAssertHandler());
    IPtr<KorKitDirService> dirs(new KorKitDirService());
    dirs->set("exe", std::string(KOR_BIN_DIR) + "/");
    IPtr<KorKitDataStore> store(new KorKitDataStore());
    provider.offer<IDataStore>(store.get());
    provider.offer<IScriptFactory>(factory.get());
    provider.offer<IScriptEngine>(engine.get());
    provider.offer<IKorAssertHandlerCB>(asserts.get());
    provider.offer<IKorDirService>(dirs.get());
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    int ticks = 0;
    commands->add("tick", [&](IScriptActualArgList*, IScriptValue** result) {
        *result = factory->createInt(++ticks);
        return true;
    });

    gPrepare = [&](const std::string& folder) { store->setText("Directories/Logs Directory", folder); };
    const Operation loadAndUnload = [&](const std::string&) -> std::string {
        std::string error;
        void* library = platformLoadLibrary(KOR_FAULT_PLUGIN_PATH, &error);
        if (!library) return "load failed: " + error;
        const auto tablesOf = reinterpret_cast<KorFaultTablesFn>(platformLibrarySymbol(library, KOR_FAULT_TABLES_NAME));
        const auto entry = reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME));
        if (!tablesOf || !entry) return "symbols missing";
        KorFaultTables plugin;
        tablesOf(&plugin);
        if (!kortest::attach(plugin)) return "tables not attached";
        std::string result;
        {
            KorKitPlugin loaded;
            if (!loaded.start(entry, &provider)) {
                result = "failed: no component";
            } else if (IScriptInterpreter* python = loaded.interpreter(commands.get())) {
                const int32_t status = python->runString(KorWString::fromUtf8("assert kor.tick() == 1\n"));
                result = "status " + std::to_string(status) + ", ticks " + std::to_string(ticks) + ", messages " +
                         joined(engine->messages());
            } else {
                result = "failed: no interpreter";
            }
        }
        const bool unloaded = platformUnloadLibrary(library, &error);
        kortest::forget(plugin);
        if (!unloaded) result += "; unload failed: " + error;
        return result;
    };
    const auto check = [&](const Outcome& outcome) {
        if (!outcome.shared.finished) return;
        const std::string result = outcome.shared.result;
        if (result == "status 0, ticks 1, messages ") return;
        // Anything else is a failure told in words: no component or
        // interpreter, or a run that failed with the engine told why.
        const bool toldFailure =
            result.compare(0, 7, "failed:") == 0 ||
            (result.compare(0, 8, "status 0") != 0 && result.find("messages [") != std::string::npos);
        EXPECT_TRUE(toldFailure) << outcome.describe();
        EXPECT_EQ(result.find("unload failed"), std::string::npos) << outcome.describe();
    };
    for (FaultKind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        std::string expected = "status 0, ticks 1, messages ";
        const int64_t walked = walkFailurePoints("plug-in loaded and unloaded", kind, loadAndUnload, &expected, check);
        EXPECT_GT(walked, 0) << "no failure point reached the operation";
    }
    gPrepare = nullptr;
}

}  // namespace
