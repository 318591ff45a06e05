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

uint32_t load32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

uint64_t load64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
}

void store32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void store64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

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

/// The bits in which the `n` bytes at `a` and `b` differ, folded together:
/// zero when they are the same. A name of a few bytes is compared a word at
/// a time, without a call.
uint64_t bytesDiff(const uint8_t* a, const char* b, uint32_t n) {
    uint64_t diff = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) diff |= load64(a + i) ^ load64(reinterpret_cast<const uint8_t*>(b) + i);
    for (; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ static_cast<uint8_t>(b[i]));
    return diff;
}

/// A header as it lies in memory: the big-endian word and size, read or
/// written as one or two machine words.
template <uint32_t H>
struct HeaderImage;

template <>
struct HeaderImage<kNarrowHeader> {
    // The version is the header's fourth byte: bits 24 to 31 of the word
    // loaded from its first eight.
    static constexpr uint64_t kVersionBits = uint64_t(0xFF) << 24;

    static uint64_t of(uint32_t tag, uint32_t version, uint64_t size) {
        return __builtin_bswap64(uint64_t((tag & 0xFFFFFF) << 8 | (version & 0xFF)) << 32 |
                                 static_cast<uint32_t>(size));
    }
    static void put(uint8_t* at, uint32_t tag, uint32_t version, uint64_t size) { store64(at, of(tag, version, size)); }
    /// Zero when the header at `at` has tag `tag` (any version) and size `size`.
    static uint64_t diff(const uint8_t* at, uint32_t tag, uint64_t size) {
        return (load64(at) & ~kVersionBits) ^ of(tag, 0, size);
    }
};

template <>
struct HeaderImage<kWideHeader> {
    static constexpr uint32_t kVersionBits = uint32_t(0xFF) << 24;

    static uint32_t word(uint32_t tag, uint32_t version) {
        return __builtin_bswap32((tag & 0xFFFFFF) << 8 | (version & 0xFF));
    }
    static void put(uint8_t* at, uint32_t tag, uint32_t version, uint64_t size) {
        store32(at, word(tag, version));
        store64(at + 4, __builtin_bswap64(size));
    }
    static uint64_t diff(const uint8_t* at, uint32_t tag, uint64_t size) {
        return ((load32(at) & ~kVersionBits) ^ word(tag, 0)) | (load64(at + 4) ^ __builtin_bswap64(size));
    }
};

/// The name is short: word and byte moves rather than a call.
void copyName(uint8_t* to, const char* name, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) store64(to + i, load64(reinterpret_cast<const uint8_t*>(name) + i));
    for (; i < n; ++i) to[i] = static_cast<uint8_t>(name[i]);
}

void putID(uint8_t* at, const KorID& id) {
    store32(at, __builtin_bswap32(id.data1));
    const uint16_t two = __builtin_bswap16(id.data2), three = __builtin_bswap16(id.data3);
    std::memcpy(at + 4, &two, 2);
    std::memcpy(at + 6, &three, 2);
    std::memcpy(at + 8, id.data4, sizeof id.data4);
}

void getID(const uint8_t* at, KorID* id) {
    uint16_t two, three;
    std::memcpy(&two, at + 4, 2);
    std::memcpy(&three, at + 6, 2);
    id->data1 = __builtin_bswap32(load32(at));
    id->data2 = __builtin_bswap16(two);
    id->data3 = __builtin_bswap16(three);
    std::memcpy(id->data4, at + 8, sizeof id->data4);
}

template <uint32_t H>
bool place(KorBinaryOutFile& file, const IDRecordShape& shape, uint32_t tag, const KorID& value, bool* placed) {
    using Header = HeaderImage<H>;
    const Layout<H> at(shape);
    *placed = false;
    if (at.total > kPlacedLimit) return false;
    if (file.pending + at.total > kPlacedLimit) {
        // Its outcome shows in good(), as that of any early write.
        file.write(file.buffer, file.pending);
        file.pending = 0;
    }
    uint8_t* out = file.buffer + file.pending;
    Header::put(out, tag, kRecordVersion, at.total);
    Header::put(out + at.nameAt, kParameterNameSection, 0, at.typeAt - at.nameAt);
    Header::put(out + at.stringAt, kSectionString, 0, at.typeAt - at.stringAt);
    copyName(out + at.textAt, shape.name, shape.nameBytes);
    Header::put(out + at.typeAt, kParameterTypeSection, 0, H + kIDBytes);
    putID(out + at.typeAt + H, *shape.type);
    Header::put(out + at.valueAt, kParameterValueSection, 0, at.total - at.valueAt);
    Header::put(out + at.idAt, kSectionID, 0, H + kIDBytes);
    putID(out + at.idBytesAt, value);
    file.pending += at.total;
    *placed = true;
    // Written at once, as the end of the record's section writes the buffer.
    file.flush();
    return file.good();
}

template <uint32_t H>
bool readWhole(KorBinaryInFile& file, const IDRecordShape& shape, uint32_t tag, KorID* value) {
    using Header = HeaderImage<H>;
    const Layout<H> at(shape);
    if (at.total > KorBinaryInFile::kBufferSize) return false;
    const uint64_t start = file.tell();
    if (start > file.length || file.length - start < at.total) return false;
    const uint8_t* in = file.buffer;
    const uint64_t got = file.read(file.buffer, at.total);
    if (got != at.total || !file.good()) {
        file.seek(start, true);
        return false;
    }
    // Every header and the name compared at once: the versions are not
    // looked at, except the record's own.
    const uint32_t version = in[3];
    const bool accepted = version <= kNewestRecordVersion && (tag != kOldRecordTag || version <= 1);
    const uint64_t diff = Header::diff(in, tag, at.total) |
                          Header::diff(in + at.nameAt, kParameterNameSection, at.typeAt - at.nameAt) |
                          Header::diff(in + at.stringAt, kSectionString, at.typeAt - at.stringAt) |
                          bytesDiff(in + at.textAt, shape.name, shape.nameBytes) |
                          Header::diff(in + at.typeAt, kParameterTypeSection, H + kIDBytes) |
                          Header::diff(in + at.valueAt, kParameterValueSection, at.total - at.valueAt) |
                          Header::diff(in + at.idAt, kSectionID, H + kIDBytes);
    if (diff != 0 || !accepted) {
        file.seek(start, true);
        return false;
    }
    getID(in + at.idBytesAt, value);
    return true;
}

}  // namespace

uint64_t idRecordBytes(const IDRecordShape& shape, uint32_t header) {
    return header == kWideHeader ? Layout<kWideHeader>(shape).total : Layout<kNarrowHeader>(shape).total;
}

bool placeIDRecord(KorBinaryOutFile& file, const IDRecordShape& shape, uint32_t tag, const KorID& value, bool* placed) {
    if (file.formatVersion >= 1 && file.formatVersion <= 9)
        return place<kNarrowHeader>(file, shape, tag, value, placed);
    return place<kWideHeader>(file, shape, tag, value, placed);
}

bool readWholeIDRecord(KorBinaryInFile& file, const IDRecordShape& shape, uint32_t tag, KorID* value) {
    if (file.sizeWidth == 64) return readWhole<kWideHeader>(file, shape, tag, value);
    return readWhole<kNarrowHeader>(file, shape, tag, value);
}

}  // namespace PLXModelFeature
