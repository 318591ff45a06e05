// script_model.h - the host's script model in one piece: value factory,
// script engine, data store and command table.
//
// Use:
//   HostScriptModel model;                       // before the interpreter exists
//   model.registerServices(host.provider());     // "IScriptFactory", "IScriptEngine",
//                                                // "IDataStore"; registers _korapp
//   model.commands().add("twice", "twice(int)", "doubles an int",
//       [&](IScriptActualArgList* args, IScriptValue** result) { ...; return true; });
//   interpreter->initialize(&model.commands());
//   ... model.engine().messages(), model.dataStore().getString(...)
// The model holds one reference on each of its parts and the provider one
// more, so services handed out stay alive after the model is gone.
#pragma once

#include "data_store.h"
#include "kor/korptr.h"
#include "script_commands.h"
#include "script_engine.h"
#include "script_values.h"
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

    HostScriptFactory& factory() { return *factory_.get(); }
    HostScriptEngine& engine() { return *engine_.get(); }
    HostDataStore& dataStore() { return *dataStore_.get(); }
    HostCommandSet& commands() { return *commands_.get(); }

private:
    IPtr<HostScriptFactory> factory_;
    IPtr<HostScriptEngine> engine_;
    IPtr<HostDataStore> dataStore_;
    IPtr<HostCommandSet> commands_;
};
