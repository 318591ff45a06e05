// minimal_host.cpp - the smallest complete host of the korpython plug-in:
// loads it, offers the services it needs, gives scripts two commands of its
// own and runs a script file.
//
//   minimal_host SCRIPT        exit 0 when the script succeeded, else 1
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitstrsupport.h"
#include "kor/kit/korkitvalues.h"
#include "kor/korhoststart.h"

namespace {

// The value of argument `index`, positional or named `name`; null if absent.
IScriptValue* argument(IScriptActualArgList* args, uint32_t index, const char* name) {
    if (args->isNamed()) {
        IScriptActualArg* arg = args->find(KorCString(KorCString::Borrow, name));
        return arg ? arg->value() : nullptr;
    }
    IScriptActualArg* arg = args->at(index);
    return arg ? arg->value() : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_host SCRIPT\n");
        return 2;
    }
    // Services first, then the plug-in: the plug-in keeps the provider until
    // it is unloaded, so the provider outlives it (it is declared first).
    KorKitServiceProvider provider;
    korStartHostRuntime(&provider);  // our own copy of the runtime counts through it too
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitScriptEngine> engine(new KorKitScriptEngine());
    IPtr<KorKitDirService> dirs(new KorKitDirService());
    IPtr<KorKitAssertHandler> asserts(new KorKitAssertHandler());
    dirs->set("exe", KOR_PLUGIN_DIR);  // holds the host package "pyscripts"
    const char* temp = std::getenv("TMPDIR");
    dirs->set("macros", temp && *temp ? temp : "/tmp");  // the error file of each run
    provider.offer<IScriptFactory>(factory.get());       // mandatory: no runs without it
    provider.offer<IScriptEngine>(engine.get());         // script errors reach the user
    provider.offer<IKorDirService>(dirs.get());
    provider.offer<IKorAssertHandlerCB>(asserts.get());  // else a failed check ends us
    provider.offer<IBucketMemoryPool>(korHostPool());    // texts go back to the pool they came from
    korKitOfferStrSupport(provider);                     // else Unicode values reach Python as ASCII only

    // Two commands of our own: kor.greet(name) and kor.add(a, b).
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    commands->add("greet", [&](IScriptActualArgList* args, IScriptValue** result) {
        IScriptValueUnicodeString* text = korQuery<IScriptValueUnicodeString>(argument(args, 0, "name"));
        if (!text) return false;
        KorWString greeting = KorWString::fromUtf8("Hello, ");
        greeting.append(text->get());
        *result = factory->createUnicodeString(greeting);
        return true;
    });
    commands->add("add", [&](IScriptActualArgList* args, IScriptValue** result) {
        IScriptValueInt* a = korQuery<IScriptValueInt>(argument(args, 0, "a"));
        IScriptValueInt* b = korQuery<IScriptValueInt>(argument(args, 1, "b"));
        if (!a || !b) return false;
        *result = factory->createInt(a->get() + b->get());
        return true;
    });

    void* library = dlopen(KOR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "minimal_host: %s\n", dlerror());
        return 2;
    }
    auto entryPoint = reinterpret_cast<KorEntryPointFn>(dlsym(library, KOR_ENTRY_POINT_NAME));
    int32_t status = -1;
    {
        KorKitPlugin plugin;
        if (!plugin.start(entryPoint, &provider)) {
            std::fprintf(stderr, "minimal_host: the plug-in gave no component\n");
            return 2;
        }
        plugin.runInitializer();
        if (IScriptInterpreter* python = plugin.interpreter(commands.get()))
            status = python->runFile(KorWString::fromUtf8(argv[1]));
    }                  // everything the plug-in gave is released here ...
    dlclose(library);  // ... so the unload finalises its runtime
    return status == 0 && engine->messages().empty() ? 0 : 1;
}
