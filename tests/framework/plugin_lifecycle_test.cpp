// plugin_lifecycle_test.cpp - the plug-in loaded, let go of and unloaded by
// hosts that do what a host may do: leave a script's thread running, start
// CPython themselves (and give its lock up), free their provider before the
// unload or never unload at all, load a second copy of the plug-in. Each
// case runs in a child process of its own (the runtime is process-wide), a
// host made of the kit alone; exit code 0 says the host saw what it
// expected, anything else (a crash too) fails.
// The runtime's header comes first, as it asks.
#include <Python.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"

namespace {

[[noreturn]] void failWith(const std::string& why) {
    std::fprintf(stderr, "host: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void check(bool holds, const std::string& what) {
    if (!holds) failWith(what);
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// The host's side: a provider in storage of its own, so that a case can
// end it and wipe it, as memory that was freed and used again; the
// services; one command, "tick", that counts its calls.
struct Host {
    alignas(KorKitServiceProvider) unsigned char storage[sizeof(KorKitServiceProvider)];
    KorKitServiceProvider* provider = new (storage) KorKitServiceProvider();
    IPtr<KorKitScriptFactory> factory{new KorKitScriptFactory()};
    IPtr<KorKitScriptEngine> engine{new KorKitScriptEngine(nullptr)};
    IPtr<KorKitDirService> dirs{new KorKitDirService()};
    IPtr<KorKitCommandSet> commands{new KorKitCommandSet()};
    int ticks = 0;
    int32_t factoryBaseline = 0;

    Host() {
        korSetServiceProvider(provider);
        dirs->set("exe", folderOf(KOR_PLUGIN_PATH));
        provider->offer<IScriptFactory>(factory.get());
        provider->offer<IScriptEngine>(engine.get());
        provider->offer<IKorDirService>(dirs.get());
        commands->add("tick", [this](IScriptActualArgList*, IScriptValue** result) {
            *result = factory->createInt(++ticks);
            return true;
        });
        factoryBaseline = factory->refCount();
    }

    // Ends the provider and leaves its storage as freed memory may be:
    // whatever still calls it crashes. The host's own objects count
    // without it from now on.
    void wipeProvider() {
        korSetServiceProvider(nullptr);
        provider->~KorKitServiceProvider();
        std::memset(storage, 0, sizeof storage);
        provider = nullptr;
        // The provider's own reference on the factory went with it.
        --factoryBaseline;
    }

    std::string lastMessage() const { return engine->messages().empty() ? std::string() : engine->messages().back(); }
};

// One load of the plug-in: the library, its component and interpreter.
struct Load {
    void* library = nullptr;
    KorKitPlugin plugin;
    IScriptInterpreter* python = nullptr;

    Load(Host& host, const std::string& path) {
        std::string error;
        library = platformLoadLibrary(path.c_str(), &error);
        check(library != nullptr, "load " + path + ": " + error);
        auto entry = reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME));
        check(plugin.start(entry, host.provider), "no component");
        python = plugin.interpreter(host.commands.get());
        check(python != nullptr, "no interpreter");
    }

    int32_t run(const char* text) { return python->runString(KorWString::fromUtf8(text)); }

    void release() { plugin.release(); }

    void unload() {
        release();
        std::string error;
        check(platformUnloadLibrary(library, &error), "unload: " + error);
        library = nullptr;
    }
};

// The script leaves a daemon thread that runs bytecode and sleeps (so that
// it gives the runtime's lock up) for as long as the process lives.
constexpr const char* kDaemonScript =
    "import threading, time\n"
    "spins = [0]\n"
    "def spin():\n"
    "    while True:\n"
    "        spins[0] += 1\n"
    "        time.sleep(0.001)\n"
    "worker = threading.Thread(target=spin)\n"
    "worker.daemon = True\n"
    "worker.start()\n"
    "while spins[0] == 0:\n"
    "    time.sleep(0.001)\n";

// The runtime is kept with its thread: the thread goes on in each later
// load, which reuses the runtime (the script's globals are still there)
// and reaches the new load's commands.
void daemonThreadOutlivesUnloads() {
    Host host;
    {
        Load first(host, KOR_PLUGIN_PATH);
        check(first.run(kDaemonScript) == 0, "the daemon script failed: " + host.lastMessage());
        first.unload();
    }
    check(host.factory->refCount() == host.factoryBaseline, "the script factory was not given back");
    for (int load = 2; load <= 4; ++load) {
        Load again(host, KOR_PLUGIN_PATH);
        // The lock given up for a while: the thread runs meanwhile.
        check(again.run("import time\nfor _ in range(20): time.sleep(0.001)\n") == 0,
              "load " + std::to_string(load) + ": a script that sleeps failed: " + host.lastMessage());
        const int32_t status = again.run(
            "import time\n"
            "seen = spins[0]\n"
            "while spins[0] == seen:\n"
            "    time.sleep(0.001)\n"
            "assert worker.is_alive()\n"
            "assert kor.tick() > 0\n");
        check(status == 0, "load " + std::to_string(load) + ": the script failed: " + host.lastMessage());
        again.unload();
        check(host.factory->refCount() == host.factoryBaseline,
              "load " + std::to_string(load) + ": the script factory was not given back");
    }
    std::_Exit(0);
}

// The host starts the runtime the plug-in was built with, from its home.
void startHostPython(int handleSignals) {
    static char home[] = KOR_PYTHONHOME;
    Py_SetPythonHome(home);
    Py_InitializeEx(handleSignals);
}

// Ownership: `value` is a new reference dropped here.
std::string mainText(const char* expression) {
    PyObject* value = PyRun_String(expression, Py_eval_input, PyModule_GetDict(PyImport_AddModule("__main__")),
                                   PyModule_GetDict(PyImport_AddModule("__main__")));
    if (!value) {
        PyErr_Print();
        return "<error>";
    }
    PyObject* text = PyObject_Repr(value);
    const std::string result = text ? PyString_AsString(text) : "<error>";
    Py_XDECREF(text);
    Py_DECREF(value);
    return result;
}

// A host of its own Python: after the unload, its SIGINT handler is its own
// again (Ctrl-C raises KeyboardInterrupt at its next check) and a `kor`
// function it kept raises a RuntimeError.
void hostStartedPythonAfterUnload() {
    startHostPython(1);
    check(mainText("__import__('signal').getsignal(2) is __import__('signal').default_int_handler") == "True",
          "the runtime's own SIGINT handler was not there at first");
    Host host;
    {
        Load load(host, KOR_PLUGIN_PATH);
        check(load.run("leftover = kor.tick\nassert leftover() == 1\n") == 0, "the script failed");
        load.unload();
    }
    check(host.factory->refCount() == host.factoryBaseline, "the script factory was not given back");
    check(mainText("__import__('signal').getsignal(2) is __import__('signal').default_int_handler") == "True",
          "the SIGINT handler is not the runtime's own again");
    std::raise(SIGINT);
    check(PyErr_CheckSignals() == -1 && PyErr_ExceptionMatches(PyExc_KeyboardInterrupt),
          "Ctrl-C did not raise KeyboardInterrupt");
    PyErr_Clear();
    PyRun_SimpleString(
        "try:\n"
        "    leftover()\n"
        "    outcome = 'returned'\n"
        "except RuntimeError as error:\n"
        "    outcome = str(error)\n");
    check(mainText("outcome") == "'the host has released the Python interpreter'",
          "the leftover kor function gave " + mainText("outcome"));
    check(host.ticks == 1, "the leftover function reached the host");
    Py_Finalize();
    std::_Exit(0);
}

// A host whose Python runs with its lock given up while it makes and uses
// the interpreter: each call takes the lock and gives it back.
void hostPythonGaveItsLockUp() {
    startHostPython(0);
    PyEval_InitThreads();
    PyThreadState* saved = PyEval_SaveThread();
    Host host;
    {
        Load load(host, KOR_PLUGIN_PATH);
        check(load.run("x = kor.tick() + kor.tick()\n") == 0, "the script failed: " + host.lastMessage());
        KorCStringList words;
        IScriptInterpreterV2* withKeywords = korQuery<IScriptInterpreterV2>(load.python);
        check(withKeywords && withKeywords->keywords(words) && words.count() > 20, "no keywords");
        load.unload();
    }
    check(host.ticks == 2, "the commands did not run");
    // The lock is free again: the host's Python takes it back.
    PyEval_RestoreThread(saved);
    check(mainText("x") == "3", "the script's result is not in the host's runtime");
    Py_Finalize();
    std::_Exit(0);
}

enum class ProviderEnd { kFreedBeforeUnload, kFreedNeverUnloaded };

// The host lets go of everything, then its provider ends (freed, or gone
// with main's stack); the unload, or the exit handlers of a library never
// closed, must not call it.
void providerEndsAfterRelease(ProviderEnd end) {
    // Kept to the end (reachable, not leaked): the exit handlers run.
    static Host* host = new Host();
    static Load* load = new Load(*host, KOR_PLUGIN_PATH);
    check(load->run("assert kor.tick() == 1\n") == 0, "the script failed");
    load->release();
    host->wipeProvider();
    if (end == ProviderEnd::kFreedBeforeUnload) {
        std::string error;
        check(platformUnloadLibrary(load->library, &error), "unload: " + error);
    }
    // Given back while the provider lived.
    check(host->factory->refCount() == host->factoryBaseline, "the script factory was not given back");
    std::exit(0);
}

// A null provider, and then another one, while the host holds everything:
// the services go back through the first and come again from the second.
void providerReplaced() {
    Host host;
    Load load(host, KOR_PLUGIN_PATH);
    check(load.run("assert kor.tick() == 1\n") == 0, "the script failed");
    check(host.factory->refCount() > host.factoryBaseline, "the interpreter holds no script factory");
    load.plugin.component()->setServiceProvider(nullptr);
    check(host.factory->refCount() == host.factoryBaseline, "a null provider did not get the factory back");
    {
        KorKitServiceProvider second;
        second.offer<IScriptFactory>(host.factory.get());
        second.offer<IScriptEngine>(host.engine.get());
        korSetServiceProvider(&second);
        load.plugin.component()->setServiceProvider(&second);
        check(load.run("assert kor.tick() == 2\n") == 0, "no run after the provider came back");
        load.plugin.component()->setServiceProvider(host.provider);
        korSetServiceProvider(host.provider);
    }
    check(load.run("assert kor.tick() == 3\n") == 0, "no run after the first provider came back");
    load.unload();
    check(host.factory->refCount() == host.factoryBaseline, "the script factory was not given back");
    std::_Exit(0);
}

std::string copyOfPlugin() {
    const std::string copy = ::testing::TempDir() + "korpython-second-copy.so";
    std::ifstream in(KOR_PLUGIN_PATH, std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    check(in.good() && out.good(), "cannot copy the plug-in to " + copy);
    return copy;
}

enum class FirstClosed { kSecondCopy, kFirstCopy };

// Two copies of the plug-in (two files): the first to make its interpreter
// runs scripts, the second's refuses every run with a message naming the
// first; closing either leaves the other as sound as it was.
void twoCopies(FirstClosed closed) {
    const std::string copy = copyOfPlugin();
    Host host;
    Load first(host, KOR_PLUGIN_PATH);
    check(first.run("assert kor.tick() == 1\n") == 0, "the first copy's script failed");
    Load second(host, copy);
    const int32_t secondStatus = second.run("kor.tick()\n");
    const std::string refusal = host.lastMessage();
    const int ticksOfSecond = host.ticks - 1;
    int32_t afterClose = 0;
    if (closed == FirstClosed::kSecondCopy) {
        second.unload();
        afterClose = first.run("kor.tick()\n");
        first.unload();
    } else {
        first.unload();
        afterClose = second.run("kor.tick()\n");
        second.unload();
    }
    check(secondStatus == -1, "the second copy ran a script");
    check(refusal.find("Another copy of the Python plug-in (") != std::string::npos, "the refusal says: " + refusal);
    check(ticksOfSecond == 0, "the second copy reached the host");
    check(afterClose == (closed == FirstClosed::kSecondCopy ? 0 : -1),
          "after the close the remaining copy's run gave " + std::to_string(afterClose));
    check(host.factory->refCount() == host.factoryBaseline, "the script factory was not given back");
    std::_Exit(0);
}

class PluginLifecycleDeath : public ::testing::Test {
protected:
    // The children start threads (the runtime's): each is a new process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PluginLifecycleDeath, AScriptsDaemonThreadOutlivesUnloadsAndTheRuntimeIsReused) {
    EXPECT_EXIT(daemonThreadOutlivesUnloads(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginLifecycleDeath, AHostsOwnPythonGetsItsInterruptBackAndLeftoverFunctionsFailCleanly) {
    EXPECT_EXIT(hostStartedPythonAfterUnload(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginLifecycleDeath, AHostsPythonThatGaveItsLockUpIsUsedWithTheLockTakenPerCall) {
    EXPECT_EXIT(hostPythonGaveItsLockUp(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginLifecycleDeath, AProviderEndedAfterTheReleaseIsNeverCalled) {
    for (ProviderEnd end : {ProviderEnd::kFreedBeforeUnload, ProviderEnd::kFreedNeverUnloaded})
        EXPECT_EXIT(providerEndsAfterRelease(end), ::testing::ExitedWithCode(0), "")
            << (end == ProviderEnd::kFreedBeforeUnload ? "freed before the unload" : "never unloaded");
}

TEST_F(PluginLifecycleDeath, ANullProviderGetsTheServicesBackAndANewOneGivesThemAgain) {
    EXPECT_EXIT(providerReplaced(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginLifecycleDeath, ASecondCopyIsRefusedAndClosingEitherLeavesTheOtherSound) {
    for (FirstClosed closed : {FirstClosed::kSecondCopy, FirstClosed::kFirstCopy})
        EXPECT_EXIT(twoCopies(closed), ::testing::ExitedWithCode(0), "")
            << (closed == FirstClosed::kSecondCopy ? "second copy closed first" : "first copy closed first");
}

}  // namespace
