// unload_cycles.cpp - loads, uses, releases and unloads the plug-in again
// and again in one process, with a host made of the kit alone.
//
//   unload_cycles PLUGIN CYCLES [--rss-limit-kb N]
//
// Each cycle: load, EntryPoint, the provider handed over, the interpreter
// created and given a command table, a script that calls the table's
// command, everything released, the library unloaded. Fails (exit 1, with the reason)
// when a cycle cannot run its script, when the script factory or the
// engine holds more references after a cycle than before it (a service the
// plug-in did not give back), or when the resident size grew by more than
// the limit between the end of the warm-up cycles and the last cycle.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"
#include "system/process.h"

namespace {

long residentKb() { return platformResidentKiB(); }

int fail(int cycle, const std::string& why) {
    std::fprintf(stderr, "unload_cycles: cycle %d: %s\n", cycle, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: unload_cycles PLUGIN CYCLES [--rss-limit-kb N]\n");
        return 2;
    }
    const char* plugin = argv[1];
    const int cycles = std::atoi(argv[2]);
    const long limitKb = argc > 4 && std::strcmp(argv[3], "--rss-limit-kb") == 0 ? std::atol(argv[4]) : -1;
    const int warmup = cycles > 5 ? 5 : 0;

    // The host's objects outlive every load of the plug-in.
    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitScriptEngine> engine(new KorKitScriptEngine());
    IPtr<KorKitAssertHandler> asserts(new KorKitAssertHandler());
    IPtr<KorKitDirService> dirs(new KorKitDirService());
    // The folder of the plug-in holds the host package "pyscripts".
    const std::string pluginPath(plugin);
    dirs->set("exe", pluginPath.substr(0, pluginPath.find_last_of('/') + 1));
    provider.offer<IScriptFactory>(factory.get());
    provider.offer<IScriptEngine>(engine.get());
    provider.offer<IKorAssertHandlerCB>(asserts.get());
    provider.offer<IKorDirService>(dirs.get());
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    int calls = 0;
    commands->add("tick", [&](IScriptActualArgList*, IScriptValue** result) {
        *result = factory->createInt(++calls);
        return true;
    });

    const int32_t factoryBaseline = factory->refCount();
    const int32_t engineBaseline = engine->refCount();
    long warmKb = residentKb();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        std::string error;
        void* library = platformLoadLibrary(plugin, &error);
        if (!library) return fail(cycle, "load: " + error);
        auto entry = reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME));
        {
            KorKitPlugin loaded;
            if (!loaded.start(entry, &provider)) return fail(cycle, "no component");
            IScriptInterpreter* python = loaded.interpreter(commands.get());
            if (!python) return fail(cycle, "no interpreter");
            const int before = calls;
            const int32_t status = python->runString(KorWString::fromUtf8(
                "n = kor.tick()\nassert n == kor.tick() - 1\nx = [str(i) for i in range(2000)]\n"));
            if (status != 0) return fail(cycle, "the script failed");
            if (calls != before + 2) return fail(cycle, "the script did not call the command twice");
        }
        if (!platformUnloadLibrary(library, &error)) return fail(cycle, "unload: " + error);
        if (factory->refCount() != factoryBaseline)
            return fail(cycle, "the script factory holds " + std::to_string(factory->refCount()) + " references, " +
                                   std::to_string(factoryBaseline) + " before");
        if (engine->refCount() != engineBaseline)
            return fail(cycle, "the script engine holds " + std::to_string(engine->refCount()) + " references, " +
                                   std::to_string(engineBaseline) + " before");
        if (cycle == warmup) warmKb = residentKb();
    }
#if defined(SIGURG)
    // The plug-in's thread wake borrowed SIGURG; unloaded, it must have
    // given it back (the default ignores it), or this ends the process.
    std::raise(SIGURG);
#endif
    const long lastKb = residentKb();
    std::printf("unload_cycles: %d cycles, resident %ld kB after %d, %ld kB at the end (%+ld kB)\n", cycles, warmKb,
                warmup, lastKb, lastKb - warmKb);
    if (!engine->messages().empty()) return fail(cycles, "engine message: " + engine->messages().front());
    if (asserts->count() != 0) return fail(cycles, "failed checks were reported");
    if (limitKb >= 0 && lastKb - warmKb > limitKb)
        return fail(cycles, "the process grew by " + std::to_string(lastKb - warmKb) + " kB");
    return 0;
}
