// binaryio.h - the big-endian scalar moves of the raw binary files, shared by
// the files' own operations and the section streams, so that the one-value
// case (every header word and size) inlines where it is used.
#pragma once

#include <cstdint>
#include <cstring>

#include "kor/korfile.h"
#include "persist/binary_sizes.h"

namespace korbinary {

// Big-endian encoding through one byte swap and one move: the compiler makes
// a single store or load of each.
inline uint8_t swapped(uint8_t v) { return v; }
inline uint16_t swapped(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t swapped(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swapped(uint64_t v) { return __builtin_bswap64(v); }

template <typename T>
void encode(uint8_t* out, T value) {
    const T big = swapped(value);
    std::memcpy(out, &big, sizeof(T));
}

template <typename T>
T decode(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof(T));
    return swapped(value);
}

/// Places one value at once when no early write is due (the buffer cannot
/// then fill up either), as the file's put operations would; false, placing
/// nothing, when the value must take their passes.
template <typename T>
bool placeAtOnce(KorBinaryOutFile& file, T value) {
    if (file.pending > KorBinaryOutFile::kBufferSize - kEarlyWriteFree) return false;
    encode(file.buffer + file.pending, value);
    file.pending += sizeof(T);
    return true;
}

/// One value in one read, which must deliver all of it.
template <typename T>
bool getOne(KorBinaryInFile& file, T* value) {
    if (file.read(file.buffer, sizeof(T)) < sizeof(T)) return false;
    *value = decode<T>(file.buffer);
    return true;
}

}  // namespace korbinary
