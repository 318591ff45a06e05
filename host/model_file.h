// model_file.h - the layout of the reference host's model files.
//
// A model file is one file header section ("PLX") spanning the whole file:
// version 0 with 32-bit section sizes, written when the format version is 1
// to 9, version 1 with 64-bit sizes otherwise. Its content is a sequence of
// sections; a saved scene holds one "BOX" section per box (its name as a
// string section, "SIZ" and "POS" with three doubles each, its ID as a
// KorIDPar record) and then one KorIDsPar record listing the box IDs in
// scene order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The format version korhost writes: 32-bit section sizes.
constexpr uint32_t kHostModelFormatVersion = 2;

enum HostSectionTag : uint32_t {
    kHostBoxTag = 0x424F58,       // "BOX"
    kHostSizeTag = 0x53495A,      // "SIZ": width, height, depth
    kHostPositionTag = 0x504F53,  // "POS": x, y, z
};

/// Bytes of a "SIZ" or "POS" section's content: three doubles, each as the
/// big-endian u64 of its bits.
constexpr uint64_t kHostVectorBytes = 24;

/// The file header section's version for a format version.
inline uint32_t hostFileHeaderVersion(uint32_t formatVersion) {
    return formatVersion >= 1 && formatVersion <= 9 ? 0 : 1;
}

/// Why the section header at offset `at` of a file was refused by a reader,
/// in words: `bytes` are the bytes held from the file's start (every header
/// that starts before `limit` is held whole), `fileLength` its length,
/// `limit` where the parent section ends and `sizeWidth` the file's size
/// width (0 while unknown).
std::string hostSectionRefusal(const std::vector<uint8_t>& bytes, uint64_t fileLength, uint64_t at, uint64_t limit,
                               uint32_t sizeWidth);
