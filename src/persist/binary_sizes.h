// binary_sizes.h - the fixed sizes of the binary files' sections, for the
// layers above that lay out or bound sections of their own: one place for
// the numbers the section streams are written with.
#pragma once

#include <cstdint>

namespace korbinary {

/// A section header: the header word and a 32-bit size ...
constexpr uint32_t kNarrowHeader = 8;
/// ... or a 64-bit size, in a file whose sizes are 64 bits wide.
constexpr uint32_t kWideHeader = 12;
/// A KorID in its 16-byte form, the content of an ID section.
constexpr uint32_t kIDBytes = 16;

/// The header size in a file of `sizeWidth` (KorBinaryInFile::sizeWidth);
/// a width not yet known is read as 32 bits.
constexpr uint32_t headerBytes(uint32_t sizeWidth) { return sizeWidth == 64 ? kWideHeader : kNarrowHeader; }

/// A scalar is written early, before it is placed, when less than this much
/// of the output buffer is free, so that runs of small values rarely straddle
/// a write.
constexpr uint64_t kEarlyWriteFree = 256;

}  // namespace korbinary
