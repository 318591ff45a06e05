// parameter.cpp - names, name lookup and the opening sections of a record.
#include "kor/params/korparameter.h"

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
    korAnswerQuery(name, out,
                   {
                       {"Parameter", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorParameter", static_cast<IKorParameter*>(this), KorListing::kInterface},
                   });
}

namespace {

constexpr char kNamespace[] = "PLXModelFeature::";
constexpr size_t kNamespaceLength = sizeof kNamespace - 1;

/// The unqualified name inside `name` itself, for the usual name with the
/// namespace once at its start; null for any other. Every record saved and
/// loaded asks for this name, so the usual case copies nothing.
const char* plainTail(const char* name) {
    if (!name || std::strncmp(name, kNamespace, kNamespaceLength) != 0) return nullptr;
    const char* tail = name + kNamespaceLength;
    for (const char* at = std::strchr(tail, kNamespace[0]); at; at = std::strchr(at + 1, kNamespace[0]))
        if (std::strncmp(at, kNamespace, kNamespaceLength) == 0) return nullptr;
    return tail;
}

}  // namespace

void Parameter::unqualifiedName(KorCString* out) const {
    const char* name = qualifiedName().text();
    if (const char* tail = plainTail(name)) {
        *out = tail;
        return;
    }
    *out = name;
    out->replaceAll(kNamespace, "");
}

bool Parameter::hasUnqualifiedName(const KorCString& name) const {
    if (const char* tail = plainTail(qualifiedName().text())) return name.equals(tail);
    KorCString own;
    unqualifiedName(&own);
    return name.equals(own.text());
}

void Parameter::writeName(KorBinaryOutStream& stream) const {
    KorCString general;
    const char* name = plainTail(qualifiedName().text());
    if (!name) {
        unqualifiedName(&general);
        name = general.text();
    }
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
