// unload_thread_end.cpp - a thread that loads, uses and unloads the plug-in,
// then ends: the plug-in's pool kept a cache of blocks for the thread, and
// the thread's end must run none of the unloaded library's code.
//
//   unload_thread_end PLUGIN CYCLES
//
// Each cycle runs in a thread of its own: load, EntryPoint, the interpreter
// given a command table, a script that makes and drops a few thousand
// strings, everything released, the library unloaded, and the thread ended.
// A thread-end hook of the plug-in left registered would be called in
// unmapped code at that end. Fails (exit 1, with the reason) when a cycle
// cannot run its script; a crash ends the process.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: unload_thread_end PLUGIN CYCLES\n");
        return 2;
    }
    const std::string plugin(argv[1]);
    const int cycles = std::atoi(argv[2]);

    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitScriptEngine> engine(new KorKitScriptEngine());
    IPtr<KorKitAssertHandler> asserts(new KorKitAssertHandler());
    IPtr<KorKitDirService> dirs(new KorKitDirService());
    dirs->set("exe", plugin.substr(0, plugin.find_last_of('/') + 1));
    provider.offer<IScriptFactory>(factory.get());
    provider.offer<IScriptEngine>(engine.get());
    provider.offer<IKorAssertHandlerCB>(asserts.get());
    provider.offer<IKorDirService>(dirs.get());
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    commands->add("name", [&](IScriptActualArgList*, IScriptValue** result) {
        *result = factory->createString(KorCString("a name of some length"));
        return true;
    });

    for (int cycle = 1; cycle <= cycles; ++cycle) {
        std::string failure;
        std::thread user([&] {
            std::string error;
            void* library = platformLoadLibrary(plugin, &error);
            if (!library) {
                failure = "load: " + error;
                return;
            }
            auto entry = reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME));
            {
                KorKitPlugin loaded;
                IScriptInterpreter* python =
                    loaded.start(entry, &provider) ? loaded.interpreter(commands.get()) : nullptr;
                if (!python) {
                    failure = "no interpreter";
                } else if (python->runString(KorWString::fromUtf8(
                               "names = [kor.name() + str(i) for i in range(3000)]\ndel names\n")) != 0) {
                    failure = "the script failed";
                }
            }
            if (!platformUnloadLibrary(library, &error) && failure.empty()) failure = "unload: " + error;
        });
        user.join();  // the thread has ended: nothing of the plug-in ran at its end
        if (!failure.empty()) {
            std::fprintf(stderr, "unload_thread_end: cycle %d: %s\n", cycle, failure.c_str());
            return 1;
        }
    }
    if (!engine->messages().empty()) {
        std::fprintf(stderr, "unload_thread_end: engine message: %s\n", engine->messages().front().c_str());
        return 1;
    }
    std::printf("unload_thread_end: %d cycles, each in a thread that ended after the unload\n", cycles);
    return 0;
}
