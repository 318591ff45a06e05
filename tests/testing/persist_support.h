// persist_support.h - helpers shared by the binary file tests: bytes written
// with a chosen size width, readable hex for failure messages, and raw files
// that record the calls the library makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "binary_files.h"
#include "korhost.h"
#include "kor/korfile.h"

namespace korpersist {

using Bytes = std::vector<uint8_t>;

/// "01 00 03" - readable in failure messages.
inline std::string hex(const Bytes& bytes) {
    std::string out;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X", b);
        if (!out.empty()) out += ' ';
        out += cell;
    }
    return out;
}

inline void append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
inline void appendU32(Bytes& out, uint32_t v) {
    append(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
inline void appendU64(Bytes& out, uint64_t v) {
    appendU32(out, uint32_t(v >> 32));
    appendU32(out, uint32_t(v));
}
inline void appendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

/// A section header: tag/version word, then a 32-bit size.
inline void appendHeader(Bytes& out, uint32_t tag, uint32_t version, uint32_t size) {
    appendU32(out, tag << 8 | version);
    appendU32(out, size);
}

/// The bytes a finished output file holds: the stream is destroyed and the
/// buffer flushed.
template <typename Writer>
Bytes written(uint32_t formatVersion, Writer writer) {
    HostBinaryOutFile file(formatVersion);
    {
        KorBinaryOutStream stream(&file, false);
        writer(stream);
    }
    file.flush();
    return file.bytes();
}

/// Offers the host's services (the assertion recorder above all) to the
/// runtime layer of the test process, and clears old reports.
class PersistTest : public ::testing::Test {
protected:
    void SetUp() override { KorHost::instance().asserts().clear(); }
    const std::vector<AssertReport>& asserts() { return KorHost::instance().asserts().reports(); }
};

}  // namespace korpersist
