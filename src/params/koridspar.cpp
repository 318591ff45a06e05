// koridspar.cpp - the identifier-list parameter and its record.
#include "kor/params/koridspar.h"

#include <new>

#include "params/parameterrecord.h"
#include "persist/binary_sizes.h"

namespace PLXModelFeature {

namespace {

constexpr int32_t kSmallCopyCapacity = 10;

int32_t copyCapacity(const KorIDList& ids) {
    return ids.count() < kSmallCopyCapacity ? kSmallCopyCapacity : ids.count() + 1;
}

}  // namespace

const KorID& KorIDsPar::typeIdentifier() {
    static const KorID id(0x3C8E0311, 0x593B, 0x4162, 0x85, 0xB5, 0x91, 0xB9, 0x8C, 0x7A, 0x73, 0x04);
    return id;
}

const KorCString& KorIDsPar::qualifiedNameString() {
    static const KorCString name(KorCString::Borrow, "PLXModelFeature::KorIDsPar");
    return name;
}

KorIDsPar::KorIDsPar(const KorIDList& ids) : ids_(ids, copyCapacity(ids)) { ids_.setCount(ids.count()); }

bool KorIDsPar::isEqual(IKorUnknown* other) {
    if (!other) return false;
    const KorIDsPar* found = korQuery<KorIDsPar>(other, "KorIDsPar");
    if (!found) return false;
    const KorIDList& theirs = found->ids_;
    if (theirs.count() != ids_.count()) return false;
    for (int32_t i = 1; i <= ids_.count(); ++i)
        if (!(theirs.slots()[i] == ids_.slots()[i])) return false;
    return true;
}

bool KorIDsPar::save(KorBinaryOutStream& stream) {
    return saveParameterRecord(*this, stream, [this](KorBinaryOutStream& local) {
        local.beginSection(kParameterListSection, 0);
        if (KorBinaryOutFile* file = local.file()) file->putU32(static_cast<uint32_t>(ids_.count()));
        for (int32_t i = 1; i <= ids_.count(); ++i) local.writeID(ids_.slots()[i]);
        local.endSection();
    });
}

void KorIDsPar::readList(KorBinaryInStream& stream) {
    ids_.setCount(0);
    uint32_t count = 0;
    if (!stream.file()->getU32(&count)) count = 0;
    const int32_t n = static_cast<int32_t>(count);
    if (n < 1) return;
    // The count is not trusted beyond what the section can hold: every ID
    // takes a whole ID section. One read more than that is enough to find a
    // count the section cannot satisfy, since that read fails and leaves the
    // stream not good.
    const int64_t idSection = korbinary::headerBytes(stream.file()->sizeWidth) + korbinary::kIDBytes;
    const int64_t room = stream.remaining() / idSection + 1;
    const int64_t reads = n < room ? n : room;
    KorID scratch;
    for (int64_t i = 0; i < reads; ++i) {
        stream.readID(&scratch);
        ids_.append(scratch);
    }
}

bool KorIDsPar::load(KorBinaryInStream& stream) {
    KorBinaryInFile* file = stream.file();
    if (!file) return false;
    return loadParameterRecord(*this, stream, [this](KorBinaryInStream& local, uint32_t tag) {
        if (tag == kParameterListSection) readList(local);
    });
}

IKorParameter* KorIDsPar::clone() {
    KorIDsPar* copy = new (std::nothrow) KorIDsPar(ids_);
    return copy ? static_cast<IKorParameter*>(copy) : nullptr;
}

void KorIDsPar::queryInterface(const char* name, void** out, bool flag) {
    const bool answered = korAnswerQuery(name, out, {
        {"KorIDsPar", this, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
        {"IKorIDsValue", static_cast<IKorIDsValue*>(this), KorListing::kInterface},
        {"IKorPersistable", static_cast<IKorPersistable*>(this), KorListing::kInterface},
    });
    if (!answered || !name) Parameter::queryInterface(name, out, flag);
    if (!name) korNameList(out)->endClass();
}

}  // namespace PLXModelFeature
