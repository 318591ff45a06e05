// persist_support.h - helpers shared by the binary file tests: bytes written
// with a chosen size width, readable hex for failure messages, and raw files
// held in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korfile.h"
#include "kor/services/iplxfilemagic.h"
#include "testing/service_offer.h"
#include "testing/test_services.h"

namespace kortest {

using Bytes = std::vector<uint8_t>;

/// An output file whose bytes stay in memory. A seek beyond the end leaves
/// a gap that reads as zeros once written over.
class MemoryOutFile : public KorBinaryOutFile {
public:
    explicit MemoryOutFile(uint32_t version) { formatVersion = version; }

    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    uint64_t write(const void* bytes, uint64_t n) override {
        if (!open_ || failWrites_) {
            good_ = false;
            return 0;
        }
        if (n == 0) return 0;
        if (bytes_.size() < position_ + n) bytes_.resize(position_ + n);
        std::memcpy(bytes_.data() + position_, bytes, n);
        position_ += n;
        return n;
    }
    uint64_t size() const override { return bytes_.size(); }
    uint64_t tell() override { return position_; }
    bool seek(uint64_t position, bool fromStart) override {
        position_ = fromStart ? position : position_ + position;
        return true;
    }
    bool good() override { return good_; }

    /// The bytes written so far (buffered bytes not counted).
    Bytes bytes() const { return bytes_; }
    /// Makes every later write fail, as a full disk would.
    void failWrites() { failWrites_ = true; }

private:
    Bytes bytes_;
    uint64_t position_ = 0;
    bool open_ = true;
    bool good_ = true;
    bool failWrites_ = false;
};

/// An input file over a copy of some bytes. Reading past the end delivers
/// what is left and makes the file not good, as a stream's read does.
class MemoryInFile : public KorBinaryInFile {
public:
    explicit MemoryInFile(Bytes bytes) : bytes_(std::move(bytes)) { length = bytes_.size(); }
    MemoryInFile(const uint8_t* bytes, uint64_t n) : bytes_(bytes, bytes + n) { length = n; }

    uint64_t read(void* bytes, uint64_t n) override {
        if (!open_) {
            good_ = false;
            return 0;
        }
        const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const uint64_t got = std::min(n, left);
        if (got < n) good_ = false;
        if (got > 0) std::memcpy(bytes, bytes_.data() + position_, got);
        position_ += got;
        return got;
    }
    uint64_t tell() override { return position_; }
    bool seek(uint64_t position, bool fromStart) override {
        position_ = fromStart ? position : position_ + position;
        return true;
    }
    bool good() override { return good_; }
    void close() override { open_ = false; }

    bool isOpen() const { return open_; }

private:
    Bytes bytes_;
    uint64_t position_ = 0;
    bool open_ = true;
    bool good_ = true;
};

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
    MemoryOutFile file(formatVersion);
    {
        KorBinaryOutStream stream(&file, false);
        writer(stream);
    }
    file.flush();
    return file.bytes();
}

/// Offers the test services (the assertion recorder above all) to the
/// runtime layers of the test process, and clears old reports.
class PersistTest : public ::testing::Test {
protected:
    void SetUp() override { kortest::TestServices::instance().asserts().clear(); }
    const std::vector<kortest::HostAssertReport>& asserts() {
        return kortest::TestServices::instance().asserts().reports();
    }
};

/// The tag of every parameter record here, "PAR".
constexpr uint32_t kParameterTag = 0x504152;

/// A record tag service: parameter records are tagged kParameterTag, other
/// names have no tag (0).
class ParameterTags : public KorKitObject<ParameterTags, IPlxFileMagic> {
public:
    static constexpr const char* kClassName = "kortest::ParameterTags";
    uint32_t magicFor(const char* qualifiedName) override {
        if (qualifiedName && std::strcmp(qualifiedName, "PLXModelFeature::Parameter") == 0) return kParameterTag;
        return 0;
    }
};

/// PersistTest with the tag service offered, as a host offers it before it
/// reads or writes a model.
class TaggedRecordTest : public PersistTest {
protected:
    void SetUp() override {
        PersistTest::SetUp();
        kortest::offerService("IPlxFileMagic", new ParameterTags());
    }
};

}  // namespace kortest
