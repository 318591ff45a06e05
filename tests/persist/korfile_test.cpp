// Binary section streams: byte layouts in both size widths, buffered writing,
// reading back, rejected sections and the string reader.
#include <gtest/gtest.h>

#include <map>

#include "testing/persist_support.h"

namespace {

using namespace kortest;

// Its bytes appear in files field by field, most significant byte first: 0xF79633B9 becomes F7 96
// 33 B9, 0xA026 becomes A0 26, and the last eight follow as given.
const KorID kSample(0xF79633B9, 0xA026, 0x451C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0);

/// An output file that records each write it is asked for and keeps the
/// bytes at their positions, so that writes far apart cost nothing.
class RecordingOutFile : public KorBinaryOutFile {
public:
    // The version is what selects 32-bit or 64-bit section sizes, so tests pass 2 for narrow and 0
    // for wide.
    explicit RecordingOutFile(uint32_t version) { formatVersion = version; }
    void close() override { ++closes; }
    bool isOpen() const override { return true; }
    // The request is recorded before the failure check, so writes counts attempts as well as
    // successes. A failing call returns 0, stores nothing and leaves the position where it was.
    uint64_t write(const void* bytes, uint64_t n) override {
        writes.push_back(n);
        if (failing) return 0;
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        // Storing by absolute offset lets a later write replace earlier bytes, which is how a
        // section size patched after its content becomes visible to at().
        for (uint64_t i = 0; i < n; ++i) content[position + i] = from[i];
        position += n;
        return n;
    }
    uint64_t size() const override { return 0; }
    uint64_t tell() override { return position; }
    // Accepts every target, even far past the bytes written, and does not flush the base class's
    // buffer. A test must flush before seeking, or pending bytes land at the new position.
    bool seek(uint64_t to, bool) override {
        position = to;
        return true;
    }
    bool good() override { return !failing; }

    // Looks up without inserting, so reading a gap yields 0 and leaves content unchanged.
    uint8_t at(uint64_t offset) const {
        auto found = content.find(offset);
        return found == content.end() ? 0 : found->second;
    }

    std::vector<uint64_t> writes;
    std::map<uint64_t, uint8_t> content;
    uint64_t position = 0;
    bool failing = false;
    int closes = 0;
};

/// An input file that records the counts it is asked to read.
class CountingInFile : public MemoryInFile {
public:
    using MemoryInFile::MemoryInFile;
    uint64_t read(void* bytes, uint64_t n) override {
        asks.push_back(n);
        return MemoryInFile::read(bytes, n);
    }
    std::vector<uint64_t> asks;
};

// A header is a 3-byte tag, a 1-byte version and a size that includes the header itself. Versions
// 1 to 9 use a 4-byte size, so five content bytes give 8 + 5 = 13. Version 0 and versions from 10
// use 8 bytes, giving 12 + 5 = 17.
TEST(BinarySectionLayout, SizeWidthFollowsFormatVersion) {
    struct Row {
        uint32_t formatVersion;
        size_t length;
    } rows[] = {{0, 17}, {1, 13}, {2, 13}, {9, 13}, {10, 17}, {12, 17}};
    for (const Row& row : rows) {
        const Bytes bytes = written(row.formatVersion, [](KorBinaryOutStream& s) {
            s.beginSection(0x123456, 7);
            s.file()->putBytes("hello", 5);
            s.endSection();
        });
        ASSERT_EQ(bytes.size(), row.length) << "formatVersion " << row.formatVersion;
        Bytes expected = {0x12, 0x34, 0x56, 0x07};
        if (row.length == 13)
            appendU32(expected, 13);
        else
            appendU64(expected, 17);
        appendText(expected, "hello");
        EXPECT_EQ(hex(bytes), hex(expected)) << "formatVersion " << row.formatVersion;
    }
}

TEST(BinarySectionLayout, StringSections) {
    EXPECT_EQ(hex(written(2, [](KorBinaryOutStream& s) { s.writeString("abc"); })), "01 00 03 00 00 00 00 0B 61 62 63");
    for (const char* text : {static_cast<const char*>(nullptr), ""})
        EXPECT_EQ(hex(written(2, [text](KorBinaryOutStream& s) { s.writeString(text); })), "01 00 03 00 00 00 00 08");
    EXPECT_EQ(hex(written(0, [](KorBinaryOutStream& s) { s.writeString("a"); })),
              "01 00 03 00 00 00 00 00 00 00 00 0D 61");
}

// An outer size covers the complete inner section. The ID section is 8 + 16 = 24 bytes (0x18), and
// the section around it is 8 + 24 = 32 (0x20).
TEST(BinarySectionLayout, IDSectionAndNesting) {
    const Bytes bytes = written(2, [](KorBinaryOutStream& s) {
        s.beginSection(0x100, 0);
        s.writeID(kSample);
        s.endSection();
    });
    EXPECT_EQ(hex(bytes),
              "00 01 00 00 00 00 00 20 "
              "01 00 08 00 00 00 00 18 F7 96 33 B9 A0 26 45 1C B8 9F 2F F9 17 DC D0 A0");
}

TEST(BinarySectionLayout, TagIsTakenModulo24Bits) {
    EXPECT_EQ(hex(written(2,
                          [](KorBinaryOutStream& s) {
                              s.beginSection(0xAB123456, 0x1FF);
                              s.endSection();
                          })),
              "12 34 56 FF 00 00 00 08");
}

// Follows the 1024-byte buffer through its two triggers: a scalar put that finds too little room
// left, and a put that fills the buffer exactly. The writes vector shows when bytes really reach
// the file, and pending shows what is still held back.
TEST(BinaryOutFileBuffer, WritesEarlyBeforeAScalarAndWhenFull) {
    RecordingOutFile file(2);
    uint8_t run[800] = {};
    ASSERT_TRUE(file.putBytes(run, sizeof run));
    EXPECT_TRUE(file.writes.empty()) << "a byte run never writes early";
    ASSERT_TRUE(file.putU8(1));  // 224 bytes free: the 800 go first
    ASSERT_EQ(file.writes, std::vector<uint64_t>({800}));
    EXPECT_EQ(file.pending, 1u);
    uint8_t fill[1023] = {};
    // One byte is already pending, so 1 + 1023 = 1024 fills the buffer, and it is written at once
    // without waiting for the next put.
    ASSERT_TRUE(file.putBytes(fill, sizeof fill));  // fills the buffer exactly
    EXPECT_EQ(file.writes, std::vector<uint64_t>({800, 1024}));
    EXPECT_EQ(file.pending, 0u);
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file.writes.size(), 2u) << "nothing pending, nothing written";

    // 300 u32 values: 1024 bytes placed and written, then the rest.
    std::vector<uint32_t> values(300);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = 0x01020304u + i;
    // 300 values take 1200 bytes. The first 256 values fill the buffer and are written as 1024
    // bytes, and the other 176 bytes stay pending until the flush.
    ASSERT_TRUE(file.putU32s(values.data(), values.size()));
    EXPECT_EQ(file.writes.back(), 1024u);
    EXPECT_EQ(file.pending, 1200u - 1024u);
    ASSERT_TRUE(file.flush());
    // The values start after everything put earlier, at offset 800 + 1 + 1023 = 1824.
    const uint64_t base = 800 + 1 + 1023;
    EXPECT_EQ(file.at(base), 0x01);
    EXPECT_EQ(file.at(base + 3), 0x04);
    // The last byte of the last value, at base + 1199. It reaches the file only through the flush,
    // and the cast keeps the low byte of 0x04 + 299 = 0x12F, which is 0x2F.
    EXPECT_EQ(file.at(base + 4 * 299 + 3), static_cast<uint8_t>(0x04 + 299));
}

// A put reports a file failure only when it has to write. Callers that ignore the result of the
// final flush can therefore miss the loss of bytes whose puts all returned true.
TEST(BinaryOutFileBuffer, FailedWriteFailsThePut) {
    RecordingOutFile file(2);
    file.failing = true;
    uint8_t fill[1024] = {};
    EXPECT_FALSE(file.putBytes(fill, sizeof fill));
    EXPECT_FALSE(file.writeID(kSample));
    EXPECT_TRUE(file.putU8(1)) << "placed in the buffer, nothing written yet";
    EXPECT_FALSE(file.flush());
}

// Section sizes are patched at the end from the file position, so moving the position is enough to
// imitate a huge section. The narrow stream marks the size as FF FF FF FF and turns not good; the
// wide one stores the real size.
TEST(BinaryOutStreamSize, TooLargeFor32BitsIsAllOnesAndNotGood) {
    RecordingOutFile file(2);
    KorBinaryOutStream stream(&file, false);
    stream.beginSection(0x42, 0);
    // The header must reach the file before the seek; otherwise its buffered bytes would be
    // written at the five-gigabyte position and not at offset 0.
    ASSERT_TRUE(file.flush());
    // The shift is done in 64 bits because 5 << 30 does not fit a 32-bit int.
    file.seek(uint64_t(5) << 30, true);  // five gigabytes of content, unwritten
    stream.endSection();
    EXPECT_FALSE(stream.good());
    for (uint64_t i = 4; i < 8; ++i) EXPECT_EQ(file.at(i), 0xFF) << i;

    RecordingOutFile wide(0);
    KorBinaryOutStream wideStream(&wide, false);
    wideStream.beginSection(0x42, 0);
    ASSERT_TRUE(wide.flush());
    wide.seek(uint64_t(5) << 30, true);
    wideStream.endSection();
    EXPECT_TRUE(wideStream.good());
    // The size occupies offsets 4 to 11 as 00 00 00 01 40 00 00 00, so its first nonzero bytes are
    // at 7 and 8.
    EXPECT_EQ(wide.at(7), 0x01);  // 5 GiB = 0x1_4000_0000
    EXPECT_EQ(wide.at(8), 0x40);
}

TEST(BinaryOutStreamLifetime, DestructionEndsOpenSectionsAndClosesFileLevelFiles) {
    // The flag lives outside the object, so it can still be read after the destructor has set it
    // and the file is gone.
    struct OwnedFile : RecordingOutFile {
        explicit OwnedFile(bool* gone) : RecordingOutFile(2), gone(gone) {}
        ~OwnedFile() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    OwnedFile* file = new OwnedFile(&gone);
    {
        // The second argument makes this a file-level stream. Together with setOwnsFile that hands
        // over deletion, so the file has to come from new, and the test must not touch it after
        // this block.
        KorBinaryOutStream stream(file, true);
        stream.setOwnsFile(true);
        stream.beginSection(kSectionFileHeader, 0);
        stream.beginSection(0x1, 0);
        stream.beginSection(0x2, 0);
        file->putBytes("xy", 2);
    }
    EXPECT_TRUE(gone) << "an owned file is deleted with a file-level stream";

    RecordingOutFile plain(2);
    {
        KorBinaryOutStream stream(&plain, false);
        stream.beginSection(0x1, 0);
        stream.beginSection(0x2, 0);
    }
    EXPECT_EQ(plain.closes, 0) << "only a file-level stream closes its file";
    // The stream left the file open, so bytes may still be in the file's buffer and have to be
    // flushed before at() can see them.
    plain.flush();
    // Offsets 7 and 15 are the low bytes of the two size fields. The inner section is a bare
    // header of 8 bytes, and the outer one adds its own header: 8 + 8 = 16.
    EXPECT_EQ(plain.at(7), 16) << "outer section patched by the destructor";
    EXPECT_EQ(plain.at(15), 8) << "inner section patched by the destructor";
}

/// A file of two nested sections with scalars, a long byte run, a string and
/// an ID, inside a file header section whose version chooses the width.
Bytes sampleFile(uint32_t formatVersion, const std::string& run) {
    MemoryOutFile file(formatVersion);
    {
        KorBinaryOutStream stream(&file, true);
        const bool narrow = formatVersion >= 1 && formatVersion <= 9;
        stream.beginSection(kSectionFileHeader, narrow ? 0 : 1);
        stream.beginSection(0x200, 3);
        file.putU16(0xBEEF);
        file.putU64(0x0102030405060708ull);
        const uint32_t values[3] = {1, 0xFFFFFFFF, 0x80000000};
        file.putU32s(values, 3);
        stream.writeString(run.c_str());
        stream.beginSection(0x201, 0);
        stream.writeID(kSample);
        stream.endSection();
        stream.endSection();
    }
    return file.bytes();
}

TEST(BinaryRoundTrip, BothWidths) {
    const std::string run(3000, 'r');
    for (uint32_t formatVersion : {2u, 0u}) {
        SCOPED_TRACE(testing::Message() << "formatVersion " << formatVersion);
        const Bytes bytes = sampleFile(formatVersion, run);
        MemoryInFile file(bytes);
        KorBinaryInStream stream(&file);
        ASSERT_TRUE(stream.expectSection(kSectionFileHeader));
        EXPECT_EQ(file.sizeWidth, formatVersion == 2 ? 32u : 64u);
        EXPECT_EQ(stream.sectionEnd(), bytes.size());
        ASSERT_TRUE(stream.expectSection(0x200));
        EXPECT_EQ(stream.version(), 3u);
        uint16_t u16 = 0;
        uint64_t u64 = 0;
        uint32_t u32s[3] = {};
        ASSERT_TRUE(file.getU16(&u16));
        ASSERT_TRUE(file.getU64(&u64));
        ASSERT_TRUE(file.getU32s(u32s, 3));
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(u64, 0x0102030405060708ull);
        EXPECT_EQ(u32s[1], 0xFFFFFFFFu);
        EXPECT_EQ(u32s[2], 0x80000000u);
        KorCString text;
        ASSERT_TRUE(readString(&file, &text));
        EXPECT_EQ(std::string(text.c_str()), run);
        ASSERT_TRUE(stream.expectSection(0x201));
        KorID id;
        stream.readID(&id);
        EXPECT_TRUE(id == kSample);
        EXPECT_TRUE(stream.atSectionEnd());
        stream.endSection();
        EXPECT_TRUE(stream.atSectionEnd());
        stream.endSection();
        stream.endSection();
        EXPECT_TRUE(stream.good());
        EXPECT_EQ(file.tell(), bytes.size());
        EXPECT_EQ(stream.depth(), 0);
    }
}

// Streams keep their first few positions in themselves and move them to
// guarded allocation when the nesting goes deeper; every depth around those
// moves must patch and find its own size.
TEST(BinaryRoundTrip, DeepNestingKeepsEverySize) {
    for (uint32_t formatVersion : {2u, 0u}) {
        for (uint32_t levels : {1u, 3u, 4u, 5u, 8u, 9u, 17u, 40u}) {
            SCOPED_TRACE(testing::Message() << levels << " levels, formatVersion " << formatVersion);
            const uint64_t header = formatVersion == 2 ? 8 : 12;
            // Level d: its header, a u32 lead, level d + 1, a u32 trail.
            const Bytes bytes = written(formatVersion, [&](KorBinaryOutStream& s) {
                for (uint32_t level = 1; level <= levels; ++level) {
                    s.beginSection(0x300 + level, 0);
                    s.file()->putU32(0x1EAD0000u + level);
                }
                EXPECT_EQ(s.depth(), static_cast<int32_t>(levels));
                for (uint32_t level = levels; level >= 1; --level) {
                    s.file()->putU32(0x7A110000u + level);
                    s.endSection();
                }
                EXPECT_TRUE(s.good());
            });
            ASSERT_EQ(bytes.size(), (header + 8) * levels);

            MemoryInFile file(bytes);
            file.sizeWidth = formatVersion == 2 ? 32 : 64;
            KorBinaryInStream stream(&file);
            for (uint32_t level = 1; level <= levels; ++level) {
                const uint64_t start = (header + 4) * (level - 1);
                ASSERT_TRUE(stream.expectSection(0x300 + level)) << "level " << level;
                EXPECT_EQ(stream.sectionEnd(), start + (header + 8) * (levels - level + 1)) << "level " << level;
                uint32_t lead = 0;
                ASSERT_TRUE(file.getU32(&lead));
                EXPECT_EQ(lead, 0x1EAD0000u + level);
            }
            for (uint32_t level = levels; level >= 1; --level) {
                uint32_t trail = 0;
                ASSERT_TRUE(file.getU32(&trail));
                EXPECT_EQ(trail, 0x7A110000u + level) << "level " << level;
                EXPECT_TRUE(stream.atSectionEnd());
                stream.endSection();
            }
            EXPECT_TRUE(stream.good());
            EXPECT_EQ(stream.depth(), 0);
            EXPECT_EQ(file.tell(), bytes.size());
        }
    }
}

// 300 values need 1200 bytes, which are requested as 1024 and then 176. The second half covers
// input that runs out: a partial value counts as a failure.
TEST(BinaryInFileReads, ScalarsInChunksOfAtMost1024Bytes) {
    Bytes bytes;
    for (uint32_t i = 0; i < 300; ++i) appendU32(bytes, i * 7);
    CountingInFile file(bytes);
    std::vector<uint32_t> values(300);
    ASSERT_TRUE(file.getU32s(values.data(), values.size()));
    EXPECT_EQ(file.asks, std::vector<uint64_t>({1024, 176}));
    EXPECT_EQ(values[299], 299u * 7);

    CountingInFile shortFile(Bytes{1, 2, 3});
    uint32_t v = 0;
    EXPECT_FALSE(shortFile.getU32(&v)) << "three bytes are not a u32";
    KorID id(kSample);
    CountingInFile truncated(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_FALSE(truncated.readID(&id));
    EXPECT_TRUE(id == kSample) << "a truncated ID leaves the target alone";
}

TEST(BinaryInStream, PeekLeavesThePosition) {
    Bytes bytes;
    appendHeader(bytes, 0xABCDEF, 4, 12);
    appendU32(bytes, 0);
    MemoryInFile file(bytes);
    KorBinaryInStream stream(&file);
    uint32_t version = 0;
    EXPECT_TRUE(stream.peekSection(0xABCDEF, &version));
    EXPECT_EQ(version, 4u);
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_FALSE(stream.peekSection(0xABCDEE, &version));
    EXPECT_EQ(version, 0xFFFFFFFFu);
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_TRUE(stream.good());
    EXPECT_TRUE(stream.expectSection(0xABCDEF));
}

TEST(BinaryInStream, RejectedSectionsReturnToTheirFirstByte) {
    struct Row {
        const char* why;
        Bytes bytes;
        uint64_t at;  // offset of the rejected header
    };
    auto inParent = [](Bytes child, uint32_t parentSize) {
        Bytes out;
        appendHeader(out, 0x300, 0, parentSize);
        out.insert(out.end(), child.begin(), child.end());
        return out;
    };
    Bytes smallerThanHeader, pastFile, pastParent, truncated, idHeaderShort, idHeaderCut;
    appendHeader(smallerThanHeader, 0x10, 0, 7);
    appendHeader(pastFile, 0x10, 0, 9);
    appendHeader(pastParent, 0x10, 0, 16);
    appendU64(pastParent, 0);
    pastParent = inParent(pastParent, 16);  // the child ends 8 bytes past its parent
    pastParent.resize(32);
    append(truncated, {0x00, 0x00, 0x10});
    appendHeader(idHeaderShort, kSectionIDHeader, 0, 20);  // 12 bytes: no room for the ID
    appendU32(idHeaderShort, 0);
    appendU64(idHeaderShort, 0);
    appendHeader(idHeaderCut, kSectionIDHeader, 0, 24);
    append(idHeaderCut, {1, 2, 3});
    const Row rows[] = {
        {"size smaller than the header", smallerThanHeader, 0},
        {"ends beyond the file", pastFile, 0},
        {"ends beyond its parent", pastParent, 8},
        {"header cut short", truncated, 0},
        {"ID header too short for its ID", idHeaderShort, 0},
        {"ID header cut by the end of the file", idHeaderCut, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        MemoryInFile file(row.bytes);
        KorBinaryInStream stream(&file);
        if (row.at > 0) {
            ASSERT_TRUE(stream.beginSection());
        }
        EXPECT_FALSE(stream.beginSection());
        EXPECT_EQ(file.tell(), row.at);
        EXPECT_FALSE(stream.good());
        EXPECT_TRUE(stream.atSectionEnd());
        EXPECT_EQ(stream.remaining(), 0);
        // Not good for good: even a sound section is refused now.
        file.seek(0, true);
        EXPECT_FALSE(stream.beginSection());
    }
}

TEST(BinaryInStream, FileHeaderSetsTheWidthOnce) {
    Bytes bytes;
    appendU32(bytes, kSectionFileHeader << 8 | 1);
    appendU64(bytes, 12 + 12);
    appendU32(bytes, kSectionFileHeader << 8 | 0);  // a second header, version 0
    appendU64(bytes, 12);
    MemoryInFile file(bytes);
    KorBinaryInStream stream(&file);
    ASSERT_TRUE(stream.beginSection());
    EXPECT_EQ(file.sizeWidth, 64u);
    ASSERT_TRUE(stream.beginSection());
    EXPECT_EQ(file.sizeWidth, 64u);
    EXPECT_EQ(stream.sectionEnd(), 24u);
}

TEST(BinaryInStream, EndSkipsTheUnreadRestAndHeaderIDsAreConsumed) {
    Bytes bytes;
    appendHeader(bytes, kSectionIDHeader, 1, 8 + 16 + 4 + 8);
    uint8_t id[16];
    kSample.toBytes(id);
    bytes.insert(bytes.end(), id, id + 16);
    appendU32(bytes, 0xCAFEF00D);
    appendHeader(bytes, 0x5, 0, 8);
    appendU32(bytes, 0x11223344);
    MemoryInFile file(bytes);
    KorBinaryInStream stream(&file);
    ASSERT_TRUE(stream.beginSection());
    ASSERT_NE(stream.headerID(), nullptr);
    EXPECT_TRUE(*stream.headerID() == kSample);
    EXPECT_EQ(file.tell(), 24u);
    EXPECT_EQ(stream.remaining(), 12);
    uint32_t word = 0;
    ASSERT_TRUE(file.getU32(&word));
    EXPECT_EQ(word, 0xCAFEF00Du);
    stream.endSection();  // the inner section is never looked at
    EXPECT_EQ(file.tell(), 36u);
    ASSERT_TRUE(file.getU32(&word));
    EXPECT_EQ(word, 0x11223344u);
}

TEST(BinaryInStream, ReadIDWantsAWholeIDSection) {
    struct Row {
        const char* why;
        uint32_t tag;
        uint32_t size;
        bool reads;
    } rows[] = {
        {"a whole ID section", kSectionID, 24, true},
        {"another tag", kSectionString, 24, false},
        {"too short for the ID", kSectionID, 20, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Bytes bytes;
        appendHeader(bytes, 0x100, 0, 8 + 24);
        appendHeader(bytes, row.tag, 0, row.size);
        uint8_t id[16];
        kSample.toBytes(id);
        bytes.insert(bytes.end(), id, id + 16);
        MemoryInFile file(bytes);
        KorBinaryInStream stream(&file);
        ASSERT_TRUE(stream.beginSection());
        KorID got;
        stream.readID(&got);
        EXPECT_EQ(stream.good(), row.reads);
        EXPECT_EQ(got == kSample, row.reads);
    }
}

TEST_F(PersistTest, StringReaderStartsAfreshOnEveryCall) {
    Bytes bytes;
    appendHeader(bytes, 0x7, 0, 8);  // not a string section
    appendHeader(bytes, kSectionString, 0, 11);
    appendText(bytes, "abc");
    MemoryInFile file(bytes);
    KorCString text("before");
    readString(&file, &text);
    EXPECT_STREQ(text.c_str(), "before") << "a failed read leaves the text alone";
    file.seek(8, true);
    EXPECT_TRUE(readString(&file, &text));
    EXPECT_STREQ(text.c_str(), "abc") << "the same file reads again after a failure";
    EXPECT_TRUE(text.isOwned());
    EXPECT_EQ(file.tell(), bytes.size());

    Bytes empty;
    appendHeader(empty, kSectionString, 0, 8);
    MemoryInFile emptyFile(empty);
    EXPECT_TRUE(readString(&emptyFile, &text));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_TRUE(asserts().empty());
}

TEST_F(PersistTest, MissingFilesAndUnpairedEndsAreReported) {
    KorBinaryInStream in(nullptr);
    EXPECT_FALSE(in.beginSection());
    EXPECT_EQ(in.file(), nullptr);
    KorBinaryOutStream out(nullptr, false);
    out.beginSection(1, 0);
    EXPECT_FALSE(out.good());
    MemoryInFile file(Bytes{});
    KorBinaryInStream unpaired(&file);
    unpaired.endSection();

    std::vector<std::string> seen;
    for (const kortest::HostAssertReport& report : asserts()) {
        EXPECT_EQ(report.file, ".\\korfile");
        seen.push_back(report.expression);
    }
    EXPECT_EQ(seen, std::vector<std::string>({"bi_", "bi_", "bo_", "end_.size() > 0 || !good_"}));
}

}  // namespace
