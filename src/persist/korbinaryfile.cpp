// korbinaryfile.cpp - buffered big-endian writing and unbuffered big-endian
// reading on the host's raw binary files.
#include <cstddef>
#include <cstring>

#include "kor/korfile.h"
#include "persist/binaryio.h"

namespace {

/// Bytes of an ID's binary form.
constexpr uint64_t kIDFormBytes = 16;

using korbinary::decode;
using korbinary::encode;
using korbinary::getOne;
using korbinary::kEarlyWriteFree;
using korbinary::placeAtOnce;

/// Places `count` values in passes: an early write when the buffer is not
/// empty and less than kEarlyWriteFree of it is free, as many whole values
/// as fit, and a write as soon as the buffer is exactly full.
template <typename T>
bool putValues(KorBinaryOutFile& file, const T* values, uint64_t count) {
    constexpr uint64_t size = KorBinaryOutFile::kBufferSize;
    uint64_t done = 0;
    while (done < count) {
        if (file.pending > 0 && size - file.pending < kEarlyWriteFree) {
            file.write(file.buffer, file.pending);  // its outcome shows in good()
            file.pending = 0;
        }
        const uint64_t fit = (size - file.pending) / sizeof(T);
        if (fit == 0) return false;
        const uint64_t n = count - done < fit ? count - done : fit;
        uint8_t* at = file.buffer + file.pending;
        for (uint64_t i = 0; i < n; ++i, at += sizeof(T)) encode(at, values[done + i]);
        file.pending += n * sizeof(T);
        done += n;
        if (file.pending == size) {
            const uint64_t written = file.write(file.buffer, file.pending);
            file.pending = 0;
            if (written == 0) return false;
        }
    }
    return true;
}

/// Reads `count` values in passes of at most one buffer; a pass that
/// delivers less than one value fails, bytes beyond the last whole value of
/// a pass are dropped (read delivers full counts except at the end).
template <typename T>
bool getValues(KorBinaryInFile& file, T* values, uint64_t count) {
    constexpr uint64_t size = KorBinaryInFile::kBufferSize;
    uint64_t done = 0;
    while (done < count) {
        const uint64_t wanted = (count - done) * sizeof(T);
        const uint64_t ask = wanted < size ? wanted : size;
        uint64_t got = file.read(file.buffer, ask);
        if (got < sizeof(T)) return false;
        if (got > ask) got = ask;
        const uint64_t whole = got / sizeof(T);
        for (uint64_t i = 0; i < whole; ++i) values[done + i] = decode<T>(file.buffer + i * sizeof(T));
        done += whole;
    }
    return true;
}

}  // namespace

bool KorBinaryOutFile::flush() {
    if (pending == 0) return true;
    const uint64_t written = write(buffer, pending);
    pending = 0;
    return written != 0;
}

bool KorBinaryOutFile::putBytes(const void* bytes, uint64_t n) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const uint64_t free = kBufferSize - pending;
        const uint64_t chunk = n < free ? n : free;
        std::memcpy(buffer + pending, from, chunk);
        pending += chunk;
        from += chunk;
        n -= chunk;
        if (pending == kBufferSize) {
            const uint64_t written = write(buffer, pending);
            pending = 0;
            if (written == 0) return false;
        }
    }
    return true;
}

bool KorBinaryOutFile::putU8(uint8_t v) { return placeAtOnce(*this, v) || putValues(*this, &v, 1); }
bool KorBinaryOutFile::putU16(uint16_t v) { return placeAtOnce(*this, v) || putValues(*this, &v, 1); }
bool KorBinaryOutFile::putU32(uint32_t v) { return placeAtOnce(*this, v) || putValues(*this, &v, 1); }
bool KorBinaryOutFile::putU32s(const uint32_t* values, uint64_t count) { return putValues(*this, values, count); }
bool KorBinaryOutFile::putU64(uint64_t v) { return placeAtOnce(*this, v) || putValues(*this, &v, 1); }

bool KorBinaryOutFile::writeID(const KorID& id) {
    putU32(id.data1);
    if (!good()) return false;
    putU16(id.data2);
    if (!good()) return false;
    putU16(id.data3);
    if (!good()) return false;
    // Eight single bytes: when none of them is due an early write they go in
    // at once, as eight putU8 calls would place them.
    if (pending + sizeof id.data4 - 1 <= kBufferSize - kEarlyWriteFree) {
        std::memcpy(buffer + pending, id.data4, sizeof id.data4);
        pending += sizeof id.data4;
    } else {
        for (uint8_t b : id.data4) putU8(b);
    }
    return good();
}

bool KorBinaryInFile::getBytes(void* bytes, uint64_t n) {
    uint8_t* to = static_cast<uint8_t*>(bytes);
    while (n > 0) {
        const uint64_t ask = n < kBufferSize ? n : kBufferSize;
        uint64_t got = read(to, ask);
        if (got == 0) return false;
        if (got > ask) got = ask;
        to += got;
        n -= got;
    }
    return true;
}

bool KorBinaryInFile::getU16(uint16_t* v) { return getOne(*this, v); }
bool KorBinaryInFile::getU32(uint32_t* v) { return getOne(*this, v); }
bool KorBinaryInFile::getU32s(uint32_t* values, uint64_t count) { return getValues(*this, values, count); }
bool KorBinaryInFile::getU64(uint64_t* v) { return getOne(*this, v); }

bool KorBinaryInFile::readID(KorID* id) {
    // The sixteen bytes in one read, read on after a short delivery as a
    // byte run is; the ID is assigned only when all of them arrived and the
    // file is still good.
    uint64_t got = read(buffer, kIDFormBytes);
    if (got > kIDFormBytes) got = kIDFormBytes;
    while (got > 0 && got < kIDFormBytes) {
        const uint64_t more = read(buffer + got, kIDFormBytes - got);
        if (more == 0) break;
        got += more < kIDFormBytes - got ? more : kIDFormBytes - got;
    }
    if (got < kIDFormBytes || !good()) return false;
    id->data1 = decode<uint32_t>(buffer);
    id->data2 = decode<uint16_t>(buffer + 4);
    id->data3 = decode<uint16_t>(buffer + 6);
    std::memcpy(id->data4, buffer + 8, sizeof id->data4);
    return true;
}
