// script_model.cpp - making the model's parts and offering them as services.
#include "script_model.h"

#include "korapp_module.h"

// All four parts exist from construction on, so the accessors can dereference them before any
// service is offered.
HostScriptModel::HostScriptModel()
    : factory_(new KorKitScriptFactory()),
      engine_(new HostScriptEngine()),
      dataStore_(new HostDataStore()),
      commands_(new KorKitCommandSet()) {}

// The command table is not offered here; HostScripting::start passes it to the interpreter's
// initialize.
void HostScriptModel::registerServices(HostServiceProvider& provider) {
    provider.offer("IScriptFactory", factory_.get());
    provider.offer("IScriptEngine", engine_.get());
    provider.offer("IDataStore", dataStore_.get());
    korappRegisterModule();
}
