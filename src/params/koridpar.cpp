// koridpar.cpp - the single-identifier parameter and its record.
#include "kor/params/koridpar.h"

#include <new>

#include "params/idrecord.h"
#include "params/parameterrecord.h"

namespace PLXModelFeature {

// Implements the parameter for a single identifier: comparison, cloning, its record and its
// interface names. Saving and loading pass a lambda to the shared record helpers and deal only
// with the value section, so the tag and the ID encoding must match on both sides. Name queries
// try this class's table first and then Parameter's.
const KorID& KorIDPar::typeIdentifier() {
    static const KorID id(0xF79633B9, 0xA026, 0x451C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0);
    return id;
}

namespace {

constexpr char kQualifiedName[] = "PLXModelFeature::KorIDPar";
constexpr uint32_t kNamespaceBytes = sizeof "PLXModelFeature::" - 1;

}  // namespace

const KorCString& KorIDPar::qualifiedNameString() {
    static const KorCString name(KorCString::Borrow, kQualifiedName);
    return name;
}

bool KorIDPar::isEqual(IKorUnknown* other) {
    if (!other) return false;
    const KorIDPar* found = korQuery<KorIDPar>(other, "KorIDPar");
    return found && found->value_ == value_;
}

bool KorIDPar::ownShape(IDRecordShape* shape) const {
    // A class that names itself otherwise writes its records section by
    // section, whatever its name.
    if (qualifiedName().text() != kQualifiedName) return false;
    shape->name = kQualifiedName + kNamespaceBytes;
    shape->nameBytes = sizeof kQualifiedName - 1 - kNamespaceBytes;
    shape->type = nullptr;
    return true;
}

bool KorIDPar::save(KorBinaryOutStream& stream) {
    KorBinaryOutFile* file = stream.file();
    IDRecordShape shape{};
    uint32_t tag = 0;
    if (file && ownShape(&shape) && parameterRecordTag(stream, &tag)) {
        shape.type = &typeID();
        bool placed = false;
        const bool ok = placeIDRecord(*file, shape, tag, value_, &placed);
        if (placed) return ok;
    }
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
    IDRecordShape shape{};
    uint32_t tag = 0;
    if (ownShape(&shape) && parameterRecordTag(stream, &tag) && readWholeIDRecord(*file, shape, tag, &value_))
        return true;
    return loadParameterRecord(*this, stream, [this](KorBinaryInStream& local, uint32_t tag) {
        if (tag == kParameterValueSection) local.readID(&value_);
    });
}

IKorParameter* KorIDPar::clone() {
    KorIDPar* copy = new (std::nothrow) KorIDPar(value_);
    return copy ? static_cast<IKorParameter*>(copy) : nullptr;
}

void KorIDPar::queryInterface(const char* name, void** out, bool flag) {
    const bool answered =
        korAnswerQuery(name, out,
                       {
                           {"KorIDPar", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IKorIDValue", static_cast<IKorIDValue*>(this), KorListing::kInterface},
                           {"IKorPersistable", static_cast<IKorPersistable*>(this), KorListing::kInterface},
                       });
    if (!answered || !name) Parameter::queryInterface(name, out, flag);
    if (!name) korNameList(out)->endClass();
}

}  // namespace PLXModelFeature
