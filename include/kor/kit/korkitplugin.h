// korkitplugin.h - the host kit's side of a loaded plug-in: its component
// and the Python interpreter made through it.
//
// Loading the library is the host's (dlopen or LoadLibrary, then the symbol
// KOR_ENTRY_POINT_NAME); KorKitPlugin starts from the entry point. Release
// everything the plug-in gave (destroy this object) before unloading the
// library: that release ends the interpreter, finalising the runtime the
// plug-in started, and gives back every service it took, so the provider
// may go after it, before the unload.
#pragma once

#include <cstdint>

#include "kor/kit/korkitobject.h"
#include "kor/korclassids.h"
#include "kor/korcomponent.h"
#include "kor/korptr.h"
#include "kor/korserviceprovider.h"
#include "kor/script/iscriptinterpreter.h"
#include "kor/ikorinitializer.h"

class KorKitPlugin {
public:
    KorKitPlugin() = default;
    KorKitPlugin(const KorKitPlugin&) = delete;
    KorKitPlugin& operator=(const KorKitPlugin&) = delete;

    /// Calls `entryPoint`, holds the component and hands it `provider` (not
    /// owned; it must outlive the library). False when no component came.
    /// Starting again holds the new component and gives back the previous
    /// one, after the new one has the provider.
    bool start(KorEntryPointFn entryPoint, IKorServiceProvider* provider) {
        int32_t version = 0;
        IKorComponent* component = nullptr;
        if (korCallEntryPoint(entryPoint, &version, &component) != 1 || !component) return false;
        IPtr<IKorComponent> started(component);
        component->setServiceProvider(provider);
        component_ = started;
        return true;
    }

    IKorComponent* component() const { return component_.get(); }

    /// Runs a PythonInitializer (it registers the interpreter's application
    /// states with "IDataStore", when the host offers one).
    bool runInitializer() {
        IPtr<IKorUnknown> object(create(korPythonInitializerClassID()));
        IKorInitializer* initializer = korQuery<IKorInitializer>(object.get());
        if (initializer) initializer->initialize();
        return initializer != nullptr;
    }

    /// The process's one Python interpreter, made and handed `commands` (not
    /// owned; it must outlive the interpreter) on the first call; later
    /// calls give the same one. Null when the plug-in gives none.
    IScriptInterpreter* interpreter(IScriptCommandSet* commands) {
        if (!interpreter_) {
            interpreter_.reset(korQuery<IScriptInterpreter>(create(korScriptInterpreterPythonClassID())));
            if (interpreter_) interpreter_->initialize(commands);
        }
        return interpreter_.get();
    }

    /// Gives back the interpreter and the component.
    void release() {
        interpreter_.reset();
        component_.reset();
    }
    ~KorKitPlugin() { release(); }

    /// A new object of the class `classID` (count 0: take a reference or
    /// korDispose it), or null without a component or for an unknown class.
    IKorUnknown* create(const KorID& classID) {
        IKorUnknown* object = nullptr;
        if (component_) component_->createInstance(classID, &object);
        return object;
    }

private:
    IPtr<IKorComponent> component_;
    IPtr<IScriptInterpreter> interpreter_;
};
