// idrecord.cpp - the one-ID record written and read in one piece.
#include "params/idrecord.h"

#include <cstring>

#include "params/parameterrecord.h"
#include "persist/binary_sizes.h"

namespace PLXModelFeature {

namespace {

using korbinary::kIDBytes;
using korbinary::kNarrowHeader;
using korbinary::kWideHeader;
/// A record is placed in one piece only while no early write would be due
/// before its last scalar: at most this much of the buffer in use after it.
constexpr uint64_t kPlacedLimit = KorBinaryOutFile::kBufferSize - korbinary::kEarlyWriteFree;

void put32(uint8_t* at, uint32_t v) {
    const uint32_t big = __builtin_bswap32(v);
    std::memcpy(at, &big, 4);
}

uint32_t get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return __builtin_bswap32(v);
}

void put64(uint8_t* at, uint64_t v) {
    const uint64_t big = __builtin_bswap64(v);
    std::memcpy(at, &big, 8);
}

uint64_t get64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return __builtin_bswap64(v);
}

/// Where each part lies in a record with `H`-byte section headers; the
/// width is a constant of each instance, so that only the name's length is
/// added at run time.
template <uint32_t H>
struct Layout {
    static constexpr uint64_t nameAt = H, stringAt = 2 * H, textAt = 3 * H;
    uint64_t typeAt, valueAt, idAt, idBytesAt, total;

    explicit Layout(const IDRecordShape& shape) {
        typeAt = textAt + shape.nameBytes;
        valueAt = typeAt + H + kIDBytes;
        idAt = valueAt + H;
        idBytesAt = idAt + H;
        total = idBytesAt + kIDBytes;
    }
};

/// Whether the `n` bytes at `a` and `b` are the same: a name of a few bytes,
/// compared without a call.
bool sameBytes(const uint8_t* a, const char* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != static_cast<uint8_t>(b[i])) return false;
    return true;
}

template <uint32_t H>
void putHeader(uint8_t* at, uint32_t tag, uint32_t version, uint64_t size) {
    put32(at, (tag & 0xFFFFFF) << 8 | (version & 0xFF));
    if (H == kWideHeader)
        put64(at + 4, size);
    else
        put32(at + 4, static_cast<uint32_t>(size));
}

/// Whether the header at `at` has tag `tag` (any version) and size `size`.
template <uint32_t H>
bool isHeader(const uint8_t* at, uint32_t tag, uint64_t size) {
    if ((get32(at) >> 8) != tag) return false;
    return (H == kWideHeader ? get64(at + 4) : get32(at + 4)) == size;
}

void putID(uint8_t* at, const KorID& id) {
    put32(at, id.data1);
    at[4] = static_cast<uint8_t>(id.data2 >> 8);
    at[5] = static_cast<uint8_t>(id.data2);
    at[6] = static_cast<uint8_t>(id.data3 >> 8);
    at[7] = static_cast<uint8_t>(id.data3);
    std::memcpy(at + 8, id.data4, sizeof id.data4);
}

template <uint32_t H>
bool place(KorBinaryOutFile& file, const IDRecordShape& shape, uint32_t tag, const KorID& value, bool* placed) {
    const Layout<H> at(shape);
    *placed = false;
    if (at.total > kPlacedLimit) return false;
    if (file.pending + at.total > kPlacedLimit) {
        // Its outcome shows in good(), as that of any early write.
        file.write(file.buffer, file.pending);
        file.pending = 0;
    }
    uint8_t* out = file.buffer + file.pending;
    putHeader<H>(out, tag, kRecordVersion, at.total);
    putHeader<H>(out + at.nameAt, kParameterNameSection, 0, at.typeAt - at.nameAt);
    putHeader<H>(out + at.stringAt, kSectionString, 0, at.typeAt - at.stringAt);
    std::memcpy(out + at.textAt, shape.name, shape.nameBytes);
    putHeader<H>(out + at.typeAt, kParameterTypeSection, 0, H + kIDBytes);
    putID(out + at.typeAt + H, *shape.type);
    putHeader<H>(out + at.valueAt, kParameterValueSection, 0, at.total - at.valueAt);
    putHeader<H>(out + at.idAt, kSectionID, 0, H + kIDBytes);
    putID(out + at.idBytesAt, value);
    file.pending += at.total;
    *placed = true;
    // Written at once, as the end of the record's section writes the buffer.
    file.flush();
    return file.good();
}

template <uint32_t H>
bool readWhole(KorBinaryInFile& file, const IDRecordShape& shape, uint32_t tag, KorID* value) {
    const Layout<H> at(shape);
    if (at.total > KorBinaryInFile::kBufferSize) return false;
    const uint64_t start = file.tell();
    if (start > file.length || file.length - start < at.total) return false;
    const uint8_t* in = file.buffer;
    const uint64_t got = file.read(file.buffer, at.total);
    const uint32_t version = got >= 4 ? get32(in) & 0xFF : 0;
    const bool accepted = version <= kNewestRecordVersion && (tag != kOldRecordTag || version <= 1);
    if (got != at.total || !file.good() || !accepted || !isHeader<H>(in, tag, at.total) ||
        !isHeader<H>(in + at.nameAt, kParameterNameSection, at.typeAt - at.nameAt) ||
        !isHeader<H>(in + at.stringAt, kSectionString, at.typeAt - at.stringAt) ||
        !sameBytes(in + at.textAt, shape.name, shape.nameBytes) ||
        !isHeader<H>(in + at.typeAt, kParameterTypeSection, H + kIDBytes) ||
        !isHeader<H>(in + at.valueAt, kParameterValueSection, at.total - at.valueAt) ||
        !isHeader<H>(in + at.idAt, kSectionID, H + kIDBytes)) {
        file.seek(start, true);
        return false;
    }
    const uint8_t* id = in + at.idBytesAt;
    value->data1 = get32(id);
    value->data2 = static_cast<uint16_t>(id[4] << 8 | id[5]);
    value->data3 = static_cast<uint16_t>(id[6] << 8 | id[7]);
    std::memcpy(value->data4, id + 8, sizeof value->data4);
    return true;
}

}  // namespace

uint64_t idRecordBytes(const IDRecordShape& shape, uint32_t header) {
    return header == kWideHeader ? Layout<kWideHeader>(shape).total : Layout<kNarrowHeader>(shape).total;
}

bool placeIDRecord(KorBinaryOutFile& file, const IDRecordShape& shape, uint32_t tag, const KorID& value,
                   bool* placed) {
    if (file.formatVersion >= 1 && file.formatVersion <= 9)
        return place<kNarrowHeader>(file, shape, tag, value, placed);
    return place<kWideHeader>(file, shape, tag, value, placed);
}

bool readWholeIDRecord(KorBinaryInFile& file, const IDRecordShape& shape, uint32_t tag, KorID* value) {
    if (file.sizeWidth == 64) return readWhole<kWideHeader>(file, shape, tag, value);
    return readWhole<kNarrowHeader>(file, shape, tag, value);
}

}  // namespace PLXModelFeature
