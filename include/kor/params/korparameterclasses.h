// korparameterclasses.h - parameters made by their class's qualified name, as
// a model file's record names its class.
#pragma once

#include "kor/params/korparameter.h"

/// Makes the parameter registered under `qualifiedName`
/// ("PLXModelFeature::KorIDPar"), reference count 0; null for a name that is
/// not registered or when no object could be made. The ID parameters are
/// registered by korStartHostRuntime (kor/korhoststart.h), and in the
/// plug-in at load.
PLXModelFeature::Parameter* korCreateParameter(const char* qualifiedName);
