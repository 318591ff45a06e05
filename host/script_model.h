// script_model.h - the host's script model in one piece: value factory,
// script engine, data store and command table.
//
// Use:
//   HostScriptModel model;                       // before the interpreter exists
//   model.registerServices(host.provider());     // "IScriptFactory", "IScriptEngine",
//                                                // "IDataStore"; registers _korapp
//   model.commands().add("twice",
//       [&](IScriptActualArgList* args, IScriptValue** result) { ...; return true; },
//       "twice(int)", "doubles an int");
//   interpreter->initialize(&model.commands());
//   ... model.engine().messages(), model.dataStore().getString(...)
// The factory and the command table are the kit's (korkitvalues.h,
// korkitcommands.h). The model holds one reference on each of its parts and
// the provider one more, so services handed out stay alive after the model
// is gone.
#pragma once

#include "data_store.h"
#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitvalues.h"
#include "kor/korptr.h"
#include "script_engine.h"
#include "service_provider.h"

class HostScriptModel {
public:
    HostScriptModel();
    HostScriptModel(const HostScriptModel&) = delete;
    HostScriptModel& operator=(const HostScriptModel&) = delete;
    ~HostScriptModel() = default;

    /// Offers the factory, the engine and the data store under their
    /// interface names, and enters the _korapp module for the runtime.
    void registerServices(HostServiceProvider& provider);

    KorKitScriptFactory& factory() { return *factory_.get(); }
    HostScriptEngine& engine() { return *engine_.get(); }
    HostDataStore& dataStore() { return *dataStore_.get(); }
    KorKitCommandSet& commands() { return *commands_.get(); }

private:
    IPtr<KorKitScriptFactory> factory_;
    IPtr<HostScriptEngine> engine_;
    IPtr<HostDataStore> dataStore_;
    IPtr<KorKitCommandSet> commands_;
};
