// The KorIDPar record written and read in one piece against the same record
// written and read section by section: the same bytes at every place in the
// output buffer, the same answers for every changed byte, and the record
// tag asked once per stream.
#include <gtest/gtest.h>

#include <string>

#include "kor/params/koridpar.h"
#include "testing/persist_support.h"
#include "testing/record_tags.h"

namespace {

using namespace kortest;
using PLXModelFeature::KorIDPar;

const KorID kValue(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);

/// A KorIDPar whose qualified name is the same text held elsewhere: its
/// records take the section-by-section way, which makes it the reference.
class SectionBySectionIDPar : public KorIDPar {
public:
    using KorIDPar::KorIDPar;
    const KorCString& qualifiedName() const override {
        static const KorCString name(std::string(KorIDPar::qualifiedNameString().text()).c_str());
        return name;
    }
};

/// `prefix` bytes, then the record of `par`, on a stream that is not file-level;
/// `pendingAfter` gets what the save left in the buffer.
Bytes savedAfter(KorIDPar& par, uint32_t formatVersion, uint64_t prefix, uint64_t* pendingAfter, bool* ok) {
    MemoryOutFile file(formatVersion);
    {
        KorBinaryOutStream stream(&file, false);
        const Bytes filler(prefix, 0x5A);
        if (prefix) file.putBytes(filler.data(), prefix);
        *ok = par.save(stream);
        *pendingAfter = file.pending;
    }
    file.flush();
    return file.bytes();
}

class IDRecordInOnePiece : public TaggedRecordTest {};

TEST_F(IDRecordInOnePiece, SameBytesAtEveryPlaceInTheBuffer) {
    const uint64_t prefixes[] = {0, 1, 7, 500, 679, 680, 681, 687, 688, 700, 767, 768, 769, 900, 935, 936, 1000, 1023,
                                 1024, 1025, 1700, 2047, 2048, 3000};
    for (uint32_t formatVersion : {2u, 0u}) {
        for (uint64_t prefix : prefixes) {
            SCOPED_TRACE(testing::Message() << "formatVersion " << formatVersion << ", prefix " << prefix);
            KorIDPar fast(kValue);
            SectionBySectionIDPar reference(kValue);
            uint64_t fastPending = 1, referencePending = 1;
            bool fastOk = false, referenceOk = false;
            const Bytes ours = savedAfter(fast, formatVersion, prefix, &fastPending, &fastOk);
            const Bytes theirs = savedAfter(reference, formatVersion, prefix, &referencePending, &referenceOk);
            EXPECT_TRUE(fastOk);
            EXPECT_TRUE(referenceOk);
            ASSERT_EQ(ours.size(), prefix + (formatVersion == 2 ? 88u : 112u));
            EXPECT_EQ(hex(ours), hex(theirs));
            EXPECT_EQ(fastPending, 0u) << "a saved record leaves nothing in the buffer";
            EXPECT_EQ(referencePending, 0u);
        }
    }
}

TEST_F(IDRecordInOnePiece, AFailingFileFailsEitherWay) {
    for (bool fastWay : {true, false}) {
        MemoryOutFile file(2);
        file.failWrites();
        KorBinaryOutStream stream(&file, false);
        KorIDPar fast(kValue);
        SectionBySectionIDPar reference(kValue);
        EXPECT_FALSE(fastWay ? fast.save(stream) : reference.save(stream)) << (fastWay ? "one piece" : "sections");
    }
}

/// What loading `bytes` gives: the answer, the value and where the file was left.
struct Loaded {
    bool ok;
    KorID value;
    uint64_t endedAt;
};

Loaded loadedBy(KorIDPar& par, const Bytes& bytes, uint32_t sizeWidth) {
    MemoryInFile file(bytes);
    file.sizeWidth = sizeWidth;
    KorBinaryInStream stream(&file);
    const bool ok = par.load(stream);
    return {ok, par.id(), file.tell()};
}

TEST_F(IDRecordInOnePiece, EveryChangedByteGetsTheSameAnswer) {
    for (uint32_t formatVersion : {2u, 0u}) {
        KorIDPar source(kValue);
        uint64_t pending = 0;
        bool ok = false;
        const Bytes record = savedAfter(source, formatVersion, 0, &pending, &ok);
        ASSERT_TRUE(ok);
        const uint32_t sizeWidth = formatVersion == 2 ? 32 : 64;
        // Every byte of the record set to a few values, and the record cut
        // at every length: versions, tags, sizes, the name, the type, the ID.
        std::vector<Bytes> variants;
        for (size_t at = 0; at < record.size(); ++at) {
            for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0xFF), uint8_t(record[at] ^ 0x20)}) {
                if (value == record[at]) continue;
                Bytes changed = record;
                changed[at] = value;
                variants.push_back(changed);
            }
            variants.push_back(Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(at)));
        }
        Bytes longer = record;
        longer.insert(longer.end(), {0x50, 0x41, 0x52, 0x02});
        variants.push_back(longer);
        variants.push_back(record);
        int loaded = 0;
        for (const Bytes& bytes : variants) {
            SCOPED_TRACE(hex(bytes));
            KorIDPar fast;
            SectionBySectionIDPar reference;
            const Loaded ours = loadedBy(fast, bytes, sizeWidth);
            const Loaded theirs = loadedBy(reference, bytes, sizeWidth);
            EXPECT_EQ(ours.ok, theirs.ok);
            EXPECT_EQ(ours.value, theirs.value);
            EXPECT_EQ(ours.endedAt, theirs.endedAt);
            loaded += ours.ok;
        }
        // Versions of the record (0 to 4) and of its inner sections, and the
        // type's bytes, are not looked at: some changes still load.
        EXPECT_GT(loaded, 1);
        EXPECT_LT(loaded, static_cast<int>(variants.size()));
    }
}

TEST_F(IDRecordInOnePiece, TheTagIsAskedOncePerStream) {
    kortest::TestProvider& provider = kortest::TestServices::instance().provider();
    provider.offer("IPlxFileMagic", new ParameterTags());
    for (int records : {1, 3, 40}) {
        SCOPED_TRACE(records);
        MemoryOutFile out(2);
        int before = provider.getServiceCalls("IPlxFileMagic");
        {
            KorBinaryOutStream stream(&out, false);
            for (int i = 0; i < records; ++i) {
                KorIDPar par(KorID(static_cast<uint32_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
                ASSERT_TRUE(par.save(stream));
            }
        }
        EXPECT_EQ(provider.getServiceCalls("IPlxFileMagic") - before, 1) << "saving";
        out.flush();
        MemoryInFile in(out.bytes());
        before = provider.getServiceCalls("IPlxFileMagic");
        KorBinaryInStream stream(&in);
        for (int i = 0; i < records; ++i) {
            KorIDPar par;
            ASSERT_TRUE(par.load(stream));
            EXPECT_EQ(par.id(), KorID(static_cast<uint32_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        }
        EXPECT_EQ(provider.getServiceCalls("IPlxFileMagic") - before, 1) << "loading";
        EXPECT_EQ(in.tell(), in.length);
    }
}

}  // namespace
