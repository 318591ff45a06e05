// korbinaryfile.cpp - buffered big-endian writing and unbuffered big-endian
// reading on the host's raw binary files.
#include <cstring>

#include "kor/korfile.h"

namespace {

// A scalar is written early, before it is placed, when less than this much
// of the buffer is free, so that runs of small values rarely straddle a write.
constexpr uint64_t kEarlyWriteFree = 256;

void encode(uint8_t* out, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

uint64_t decode(const uint8_t* in, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = value << 8 | in[i];
    return value;
}

uint64_t valueAt(const void* values, uint64_t i, uint32_t width) {
    switch (width) {
        case 1: return static_cast<const uint8_t*>(values)[i];
        case 2: return static_cast<const uint16_t*>(values)[i];
        case 4: return static_cast<const uint32_t*>(values)[i];
        default: return static_cast<const uint64_t*>(values)[i];
    }
}

void storeAt(void* values, uint64_t i, uint32_t width, uint64_t value) {
    switch (width) {
        case 1: static_cast<uint8_t*>(values)[i] = static_cast<uint8_t>(value); break;
        case 2: static_cast<uint16_t*>(values)[i] = static_cast<uint16_t>(value); break;
        case 4: static_cast<uint32_t*>(values)[i] = static_cast<uint32_t>(value); break;
        default: static_cast<uint64_t*>(values)[i] = value; break;
    }
}

}  // namespace

bool KorBinaryOutFile::putScalars(const void* values, uint64_t count, uint32_t width) {
    uint64_t done = 0;
    while (done < count) {
        if (pending > 0 && kBufferSize - pending < kEarlyWriteFree) {
            write(buffer, pending);  // its outcome shows in good()
            pending = 0;
        }
        const uint64_t fit = (kBufferSize - pending) / width;
        if (fit == 0) return false;
        const uint64_t n = count - done < fit ? count - done : fit;
        for (uint64_t i = 0; i < n; ++i) {
            encode(buffer + pending, valueAt(values, done + i, width), width);
            pending += width;
        }
        done += n;
        if (pending == kBufferSize) {
            const uint64_t written = write(buffer, pending);
            pending = 0;
            if (written == 0) return false;
        }
    }
    return true;
}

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

bool KorBinaryOutFile::putU8(uint8_t v) { return putScalars(&v, 1, 1); }
bool KorBinaryOutFile::putU16(uint16_t v) { return putScalars(&v, 1, 2); }
bool KorBinaryOutFile::putU32(uint32_t v) { return putScalars(&v, 1, 4); }
bool KorBinaryOutFile::putU32s(const uint32_t* values, uint64_t count) {
    return putScalars(values, count, 4);
}
bool KorBinaryOutFile::putU64(uint64_t v) { return putScalars(&v, 1, 8); }

bool KorBinaryOutFile::writeID(const KorID& id) {
    putU32(id.data1);
    if (!good()) return false;
    putU16(id.data2);
    if (!good()) return false;
    putU16(id.data3);
    if (!good()) return false;
    for (uint8_t b : id.data4) putU8(b);
    return good();
}

bool KorBinaryInFile::getScalars(void* values, uint64_t count, uint32_t width) {
    uint64_t done = 0;
    while (done < count) {
        const uint64_t wanted = (count - done) * width;
        const uint64_t ask = wanted < kBufferSize ? wanted : kBufferSize;
        const uint64_t got = read(buffer, ask);
        if (got < width) return false;
        // Bytes beyond the last whole value are dropped: read delivers full
        // counts except at the end of the file.
        const uint64_t whole = (got > ask ? ask : got) / width;
        for (uint64_t i = 0; i < whole; ++i)
            storeAt(values, done + i, width, decode(buffer + i * width, width));
        done += whole;
    }
    return true;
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

bool KorBinaryInFile::getU16(uint16_t* v) { return getScalars(v, 1, 2); }
bool KorBinaryInFile::getU32(uint32_t* v) { return getScalars(v, 1, 4); }
bool KorBinaryInFile::getU32s(uint32_t* values, uint64_t count) { return getScalars(values, count, 4); }
bool KorBinaryInFile::getU64(uint64_t* v) { return getScalars(v, 1, 8); }

bool KorBinaryInFile::readID(KorID* id) {
    uint32_t d1 = 0;
    uint16_t d2 = 0;
    uint16_t d3 = 0;
    uint8_t d4[8] = {};
    if (!getU32(&d1) || !good()) return false;
    if (!getU16(&d2) || !good()) return false;
    if (!getU16(&d3) || !good()) return false;
    if (!getBytes(d4, sizeof d4)) return false;
    const bool ok = good();
    if (ok) *id = KorID(d1, d2, d3, d4);
    return ok;
}
