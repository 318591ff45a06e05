// hex_support.h - units and bytes as hex, readable in failure messages.
#pragma once

#include <cstdio>
#include <string>

namespace kortest {

/// "0041 00E9"
inline std::string hexUnits(const std::u16string& units) {
    std::string out;
    char cell[8];
    for (char16_t u : units) {
        std::snprintf(cell, sizeof cell, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
        out += cell;
    }
    return out;
}

/// "41 C3 A9"
inline std::string hexBytes(const std::string& bytes) {
    std::string out;
    char cell[8];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned>(b));
        out += cell;
    }
    return out;
}

}  // namespace kortest
