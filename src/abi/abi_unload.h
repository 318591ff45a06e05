// abi_unload.h - what a plug-in does with its boundary layer at load and unload.
#pragma once

class IKorComponent;

/// The component as the host's compiler lays it out (on Windows modules
/// built by GNU compilers; elsewhere the component itself).
IKorComponent* korAbiExportComponent(IKorComponent* component);

/// Arms the deletion of the proxies this module made of other modules'
/// objects, to run when the module's statics go; call it before any other
/// static of the module is made, so that it runs after them all.
void korAbiArmUnload();
