// services_host.cpp - a host of the korpython plug-in that undoes a failed
// script and shows a script's progress, from the installed SDK alone. Its
// model is a list of names (kor.add(name), kor.names()).
//
//   services_host SCRIPT...    runs each script; prints the progress it
//                              reports and the names after each run
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/services/iscriptprogress.h"
#include "kor/services/iscripttransaction.h"

namespace {

std::vector<std::string> gNames;

// One undo step per script: the names as they were at begin() come back.
class Undo final : public KorKitObject<Undo, IScriptTransaction> {
public:
    static constexpr const char* kClassName = "Undo";
    bool begin() override {
        before_ = gNames;
        return true;
    }
    void commit() override {}
    void rollback() override { gNames = before_; }

private:
    std::vector<std::string> before_;
};

// Progress as lines "TEXT: DONE/TOTAL"; the user never cancels here.
class Progress final : public KorKitObject<Progress, IScriptProgress> {
public:
    static constexpr const char* kClassName = "Progress";
    void begin(double total, const KorWString& text) override {
        total_ = total;
        text_ = text.utf8() ? text.utf8() : "";
    }
    bool update(double done, const KorWString*) override {
        std::printf("%s: %g/%g\n", text_.c_str(), done, total_);
        return true;
    }
    void end() override {}

private:
    double total_ = 0;
    std::string text_;
};

}  // namespace

int main(int argc, char** argv) {
    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitDirService> dirs(new KorKitDirService());
    IPtr<KorKitAssertHandler> asserts(new KorKitAssertHandler());
    IPtr<KorKitDataStore> store(new KorKitDataStore());
    dirs->set("exe", KOR_PLUGIN_DIR);
    const char* temp = std::getenv("TMPDIR");
    dirs->set("macros", temp && *temp ? temp : "/tmp");
    store->setInt("Scripting/RollBackFailedRuns", 1);  // the plug-in brackets runs only when asked
    provider.offer<IScriptFactory>(factory.get());
    provider.offer<IKorDirService>(dirs.get());
    provider.offer<IKorAssertHandlerCB>(asserts.get());
    provider.offer<IDataStore>(store.get());
    provider.offer<IScriptTransaction>(new Undo());
    provider.offer<IScriptProgress>(new Progress());

    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    commands->add("add", [](IScriptActualArgList* args, IScriptValue**) {
        std::string name;
        if (args->count() != 1 || !korKitTextOf(args->at(0)->value(), &name)) return false;
        gNames.push_back(name);
        return true;
    });
    commands->add("names", [&](IScriptActualArgList*, IScriptValue** result) {
        *result = factory->createList();
        for (const std::string& name : gNames)
            korQuery<IScriptValueList>(*result)->append(factory->createString(KorCString(name.c_str())));
        return true;
    });

    void* library = dlopen(KOR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) return 2;
    {
        KorKitPlugin plugin;
        if (!plugin.start(reinterpret_cast<KorEntryPointFn>(dlsym(library, KOR_ENTRY_POINT_NAME)), &provider)) return 2;
        IScriptInterpreter* python = plugin.interpreter(commands.get());
        for (int i = 1; python && i < argc; ++i) {
            const int32_t status = python->runFile(KorWString::fromUtf8(argv[i]));
            std::string names;
            for (const std::string& name : gNames) names += " " + name;
            std::printf("%s: %s, names:%s\n", argv[i], status == 0 ? "ok" : "failed", names.c_str());
        }
    }
    dlclose(library);
    return 0;
}
