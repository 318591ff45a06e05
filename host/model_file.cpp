// model_file.cpp - telling why a model file's section was refused.
#include "model_file.h"

#include <cstdio>

#include "kor/korfile.h"

namespace {

// Explains a refused section by decoding its header again from the held bytes.
// hostSectionRefusal() tests in a fixed order, from a cut header through a size that is too small
// to one that passes the file's or the parent's end, and each test relies on those before it.
uint32_t read32(const std::vector<uint8_t>& bytes, uint64_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::string tagText(uint32_t tag) {
    char text[8];
    // A tag is the upper 24 bits of a word, so six digits and the terminator fit.
    std::snprintf(text, sizeof text, "%06X", tag);
    return text;
}

}  // namespace

std::string hostSectionRefusal(const std::vector<uint8_t>& bytes, uint64_t fileLength, uint64_t at, uint64_t limit,
                               uint32_t sizeWidth) {
    const uint64_t held = bytes.size();
    const uint64_t size = fileLength;
    const char* const cut = "a section header is cut short by the end of the file";
    if (at > held || held - at < 4) return cut;
    const uint32_t word = read32(bytes, at);
    const uint32_t tag = word >> 8;
    // The first file header section chooses the width for itself.
    const bool wide = sizeWidth == 64 || (sizeWidth == 0 && tag == kSectionFileHeader && (word & 0xFF) != 0);
    const uint64_t header = wide ? 12 : 8;
    if (held - at < header) return cut;
    uint64_t length = read32(bytes, at + 4);
    if (wide) length = length << 32 | read32(bytes, at + 8);
    if (length < header)
        return "section " + tagText(tag) + " has size " + std::to_string(length) + ", smaller than its " +
               std::to_string(header) + "-byte header";
    // Subtracting avoids the overflow that at + length could have with a 64-bit size; past this
    // test the sum is within the file.
    if (length > size - at)
        return "section " + tagText(tag) + " ends at offset " + std::to_string(at + length) +
               ", beyond the end of the file (" + std::to_string(size) + ")";
    if (at + length > limit)
        return "section " + tagText(tag) + " ends at offset " + std::to_string(at + length) +
               ", beyond the end of its parent section (" + std::to_string(limit) + ")";
    // The size itself is acceptable here, so the cause lies in the content.
    if (tag == kSectionIDHeader) return "an ID header section too short for its ID";
    return "section " + tagText(tag) + " cannot be read";
}
