// koridspar.cpp - the identifier-list parameter and its record.
#include "kor/params/koridspar.h"

#include <cstring>
#include <new>

#include "params/parameterrecord.h"
#include "persist/binary_sizes.h"

namespace PLXModelFeature {

namespace {

constexpr int32_t kSmallCopyCapacity = 10;

// Nine identifiers get 10 slots and ten get 11, the extra one being the unused slot 0. The list's
// constructor lowers this to the source's capacity when the source has fewer slots.
int32_t copyCapacity(const KorIDList& ids) {
    return ids.count() < kSmallCopyCapacity ? kSmallCopyCapacity : ids.count() + 1;
}

/// Bytes of an ID section's content.
constexpr uint64_t kIDSectionContent = korbinary::kIDBytes;
using korbinary::kEarlyWriteFree;

void putBig(uint8_t* at, uint64_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

uint64_t getBig(const uint8_t* at, uint32_t bytes) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

/// Places the ID section of `id` straight into the file's buffer when the
/// stream's writeID would place every one of its values there at once (no
/// early write due before its last byte): the same bytes and the same
/// buffer, without the section's calls. False, placing nothing, otherwise.
bool placeIDSection(KorBinaryOutFile& file, const KorID& id) {
    const bool wide = file.formatVersion < 1 || file.formatVersion > 9;
    const uint32_t header = wide ? korbinary::kWideHeader : korbinary::kNarrowHeader;
    if (file.pending + header + kIDSectionContent > KorBinaryOutFile::kBufferSize - kEarlyWriteFree) return false;
    uint8_t* at = file.buffer + file.pending;
    putBig(at, uint32_t(kSectionID) << 8, 4);
    putBig(at + 4, header + kIDSectionContent, wide ? 8 : 4);
    at += header;
    putBig(at, id.data1, 4);
    putBig(at + 4, id.data2, 2);
    putBig(at + 6, id.data3, 2);
    std::memcpy(at + 8, id.data4, sizeof id.data4);
    file.pending += header + kIDSectionContent;
    return true;
}

/// Reads the ID section at the file's position as the stream's readID
/// does, with fewer calls, when its header is the usual one: an ID section
/// of exactly one ID within the open section. False, with the file back
/// where it was, when the stream's readID must take the section; a header
/// that could not be read leaves the file failed, which that readID then
/// finds as it would have.
bool readIDSection(KorBinaryInStream& stream, KorBinaryInFile& file, KorID* id) {
    if (!stream.good() || (file.sizeWidth != 32 && file.sizeWidth != 64)) return false;
    const uint32_t header = korbinary::headerBytes(file.sizeWidth);
    const uint64_t start = file.tell();
    const uint64_t end = start + header + kIDSectionContent;
    if (end < start || end > stream.sectionEnd() || end > file.length) return false;
    const uint64_t got = file.read(file.buffer, header);
    if (got != header || !file.good() || getBig(file.buffer, 4) >> 8 != kSectionID ||
        getBig(file.buffer + 4, static_cast<uint32_t>(header - 4)) != header + kIDSectionContent) {
        file.seek(start, true);
        return false;
    }
    if (!file.readID(id)) {
        // As the end of the section after a failed read: the file at the
        // section's end, and the stream not good when the file is not (a
        // section begun on a failed file is refused where it stands).
        file.seek(end, true);
        if (!file.good()) stream.beginSection();
    }
    return true;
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

// The count is set separately because the list's copying constructor takes over only the slots.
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
        KorBinaryOutFile* file = local.file();
        for (int32_t i = 1; i <= ids_.count(); ++i)
            if (!file || !placeIDSection(*file, ids_.slots()[i])) local.writeID(ids_.slots()[i]);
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
        if (!readIDSection(stream, *stream.file(), &scratch)) stream.readID(&scratch);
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
    // Copies the identifiers into slots of its own, sized by copyCapacity: an empty list with 21
    // slots gives a clone with 10.
    KorIDsPar* copy = new (std::nothrow) KorIDsPar(ids_);
    return copy ? static_cast<IKorParameter*>(copy) : nullptr;
}

void KorIDsPar::queryInterface(const char* name, void** out, bool flag) {
    const bool answered =
        korAnswerQuery(name, out,
                       {
                           {"KorIDsPar", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IKorIDsValue", static_cast<IKorIDsValue*>(this), KorListing::kInterface},
                           {"IKorPersistable", static_cast<IKorPersistable*>(this), KorListing::kInterface},
                       });
    if (!answered || !name) Parameter::queryInterface(name, out, flag);
    if (!name) korNameList(out)->endClass();
}

}  // namespace PLXModelFeature
