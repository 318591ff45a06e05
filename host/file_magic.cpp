// file_magic.cpp - record tags by qualified class name.
#include "file_magic.h"

#include <cstring>

uint32_t HostFileMagic::magicFor(const char* qualifiedName) {
    if (qualifiedName && std::strcmp(qualifiedName, "PLXModelFeature::Parameter") == 0)
        return kHostParameterTag;
    return 0;
}

void HostFileMagic::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("HostFileMagic", 1);
        list->addName("IPlxFileMagic", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "HostFileMagic"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IPlxFileMagic"))
        *out = static_cast<IPlxFileMagic*>(this);
}
