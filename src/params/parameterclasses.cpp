// parameterclasses.cpp - the library's parameter classes, registered by name.
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"
#include "params/parameterfactory.h"

namespace {

using IDParFactory =
    KorClassItemFactoryImpl<PLXModelFeature::Parameter, PLXModelFeature::KorIDPar, KorCString, KorCString::HashFunc>;
using IDsParFactory =
    KorClassItemFactoryImpl<PLXModelFeature::Parameter, PLXModelFeature::KorIDsPar, KorCString, KorCString::HashFunc>;

// The factories, kept until the plug-in is unloaded; null when not made.
IDParFactory* gIDParFactory = nullptr;
IDsParFactory* gIDsParFactory = nullptr;
// Guards against a second registration, which would replace the factories and lose the pointers to
// the first ones. Unregistering resets it, so the classes can be registered again.
bool gRegistered = false;

}  // namespace

void korRegisterParameterClasses() {
    if (gRegistered) return;
    gRegistered = true;
    const KorCString& idPar = PLXModelFeature::KorIDPar::qualifiedNameString();
    const KorCString& idsPar = PLXModelFeature::KorIDsPar::qualifiedNameString();
    // The constructor enters the factory in the registry; the pointer is kept only for deleting it
    // later. If the allocation fails, the name stays unknown and korCreateParameter returns null
    // for it.
    gIDParFactory = new (std::nothrow) IDParFactory(idPar);
    gIDsParFactory = new (std::nothrow) IDsParFactory(idsPar);
}

void korUnregisterParameterClasses() {
    delete gIDParFactory;
    gIDParFactory = nullptr;
    delete gIDsParFactory;
    gIDsParFactory = nullptr;
    // The registry still points at the deleted factories until this call, so no lookup may come in
    // between.
    KorParameterFactory::freeRegistry();
    gRegistered = false;
}

PLXModelFeature::Parameter* korCreateParameter(const char* qualifiedName) {
    if (!qualifiedName) return nullptr;
    KorParameterFactory* factory = KorParameterFactory::find(KorCString(KorCString::Borrow, qualifiedName));
    return factory ? factory->create() : nullptr;
}
