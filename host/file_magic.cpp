// file_magic.cpp - record tags by qualified class name.
#include "file_magic.h"

#include <cstring>

uint32_t HostFileMagic::magicFor(const char* qualifiedName) {
    if (qualifiedName && std::strcmp(qualifiedName, "PLXModelFeature::Parameter") == 0) return kHostParameterTag;
    return 0;
}
