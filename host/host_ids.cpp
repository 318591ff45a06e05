// host_ids.cpp - random identifiers and their text form.
#include "host_ids.h"

#include <cstdio>
#include <random>

KorID hostNewID() {
    // Seeded once from the system's entropy; 122 random bits make a clash
    // between the boxes of one scene practically impossible.
    static std::mt19937_64 engine{std::random_device{}()};
    const uint64_t high = engine();
    const uint64_t low = engine();
    KorID id(static_cast<uint32_t>(high >> 32), static_cast<uint16_t>(high >> 16),
             static_cast<uint16_t>((high & 0x0FFF) | 0x4000), static_cast<uint8_t>((low >> 56 & 0x3F) | 0x80),
             static_cast<uint8_t>(low >> 48), static_cast<uint8_t>(low >> 40), static_cast<uint8_t>(low >> 32),
             static_cast<uint8_t>(low >> 24), static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 8),
             static_cast<uint8_t>(low));
    return id;
}

std::string hostFormatID(const KorID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.data1, id.data2, id.data3,
                  id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                  id.data4[7]);
    return text;
}
