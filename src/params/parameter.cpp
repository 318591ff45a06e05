// parameter.cpp - names, name lookup and the opening sections of a record.
#include "params/parameter.h"

#include <cstring>

namespace PLXModelFeature {

namespace {
constexpr uint32_t kNameSection = 0;
constexpr uint32_t kTypeSection = 0x80;
}  // namespace

const KorCString& parameterQualifiedName() {
    static const KorCString name(KorCString::Borrow, "PLXModelFeature::Parameter");
    return name;
}

const KorCString& Parameter::qualifiedName() const { return parameterQualifiedName(); }

void Parameter::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out, {
        {"Parameter", this, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
        {"IKorParameter", static_cast<IKorParameter*>(this), KorListing::kInterface},
    });
}

void Parameter::unqualifiedName(KorCString* out) const {
    static const char kNamespace[] = "PLXModelFeature::";
    constexpr size_t kNamespaceLength = sizeof kNamespace - 1;
    const char* name = qualifiedName().text();
    // Every record saved and loaded asks for this name: the usual case, the
    // namespace once at the start, takes one copy instead of a copy and a
    // replacement.
    if (name && std::strncmp(name, kNamespace, kNamespaceLength) == 0 &&
        !std::strstr(name + kNamespaceLength, kNamespace)) {
        *out = name + kNamespaceLength;
        return;
    }
    *out = name;
    out->replaceAll(kNamespace, "");
}

void Parameter::writeName(KorBinaryOutStream& stream) const {
    KorCString name;
    unqualifiedName(&name);
    stream.beginSection(kNameSection, 0);
    stream.writeString(name);
    stream.endSection();
}

void Parameter::writeTypeID(KorBinaryOutStream& stream) const {
    stream.beginSection(kTypeSection, 0);
    if (KorBinaryOutFile* file = stream.file()) file->writeID(typeID());
    stream.endSection();
}

}  // namespace PLXModelFeature
