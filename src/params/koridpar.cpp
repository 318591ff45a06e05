// koridpar.cpp - the single-identifier parameter and its record.
#include "params/koridpar.h"

#include <new>

#include "params/parameterrecord.h"

namespace PLXModelFeature {

const KorID& KorIDPar::typeIdentifier() {
    static const KorID id(0xF79633B9, 0xA026, 0x451C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0);
    return id;
}

const KorCString& KorIDPar::qualifiedNameString() {
    static const KorCString name(KorCString::Borrow, "PLXModelFeature::KorIDPar");
    return name;
}

bool KorIDPar::isEqual(IKorUnknown* other) {
    if (!other) return false;
    void* found = nullptr;
    other->queryInterface("KorIDPar", &found);
    return found && static_cast<KorIDPar*>(found)->value_ == value_;
}

bool KorIDPar::save(KorBinaryOutStream& stream) {
    return saveParameterRecord(*this, stream, [this](KorBinaryOutStream& local) {
        local.beginSection(kParameterValueSection, 0);
        local.writeID(value_);
        local.endSection();
    });
}

bool KorIDPar::load(KorBinaryInStream& stream) {
    KorBinaryInFile* file = stream.file();
    if (!file) return false;
    value_ = KorID();
    return loadParameterRecord(*this, file, [this](KorBinaryInStream& local, uint32_t tag) {
        if (tag == kParameterValueSection) local.readID(&value_);
    });
}

IKorParameter* KorIDPar::clone() {
    KorIDPar* copy = new (std::nothrow) KorIDPar(value_);
    return copy ? static_cast<IKorParameter*>(copy) : nullptr;
}

void KorIDPar::queryInterface(const char* name, void** out, bool flag) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("KorIDPar", 1);
        list->addName("IKorIDValue", 0);
        list->addName("IKorPersistable", 0);
        Parameter::queryInterface(name, out, flag);
        list->endClass();
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "KorIDPar"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IKorIDValue"))
        *out = static_cast<IKorIDValue*>(this);
    else if (korNameIs(name, "IKorPersistable"))
        *out = static_cast<IKorPersistable*>(this);
    else
        Parameter::queryInterface(name, out, flag);
}

}  // namespace PLXModelFeature
