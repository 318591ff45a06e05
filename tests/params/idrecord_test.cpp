// The KorIDPar record written and read in one piece against the same record
// written and read section by section: the same bytes at every place in the
// output buffer, the same answers for every changed byte, and the record
// tag asked once per stream. The same for the ID sections of a KorIDsPar
// list, placed and read with fewer calls, against the stream's writeID and
// readID for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"
#include "params/parameterrecord.h"
#include "testing/persist_support.h"
#include "testing/record_tags.h"

namespace {

using namespace kortest;
using PLXModelFeature::KorIDPar;
using PLXModelFeature::KorIDsPar;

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
    const uint64_t prefixes[] = {0,   1,   7,   500, 679,  680,  681,  687,  688,  700,  767,  768,
                                 769, 900, 935, 936, 1000, 1023, 1024, 1025, 1700, 2047, 2048, 3000};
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

/// A KorIDsPar whose list goes ID section by ID section through the
/// stream's writeID and readID: the reference for the list's own way.
class StreamedIDsPar : public KorIDsPar {
public:
    bool save(KorBinaryOutStream& stream) override {
        return PLXModelFeature::saveParameterRecord(*this, stream, [this](KorBinaryOutStream& local) {
            local.beginSection(PLXModelFeature::kParameterListSection, 0);
            local.file()->putU32(static_cast<uint32_t>(ids().count()));
            for (int32_t i = 1; i <= ids().count(); ++i) local.writeID(ids().slots()[i]);
            local.endSection();
        });
    }
    bool load(KorBinaryInStream& stream) override {
        return PLXModelFeature::loadParameterRecord(*this, stream, [this](KorBinaryInStream& local, uint32_t tag) {
            if (tag != PLXModelFeature::kParameterListSection) return;
            ids().setCount(0);
            uint32_t count = 0;
            if (!local.file()->getU32(&count)) count = 0;
            const int32_t n = static_cast<int32_t>(count);
            const int64_t room = local.remaining() / ((local.file()->sizeWidth == 64 ? 12 : 8) + 16) + 1;
            KorID scratch;
            for (int64_t i = 0; i < std::min<int64_t>(n, room); ++i) {
                local.readID(&scratch);
                ids().append(scratch);
            }
        });
    }
};

KorID listID(int i) { return KorID(0xA0000000u + static_cast<uint32_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, uint8_t(i)); }

void fill(KorIDsPar& par, int count) {
    for (int i = 0; i < count; ++i) par.ids().append(listID(i));
}

/// An output file that lists the length of every write it is given.
class RecordingOutFile : public MemoryOutFile {
public:
    using MemoryOutFile::MemoryOutFile;
    uint64_t write(const void* bytes, uint64_t n) override {
        writes.push_back(n);
        return MemoryOutFile::write(bytes, n);
    }
    std::vector<uint64_t> writes;
};

// The same bytes, and the same writes of the buffer: an ID section goes in
// one piece only where writeID would have placed all of it at once.
TEST_F(IDRecordInOnePiece, ListSameBytesAtEveryPlaceInTheBuffer) {
    const uint64_t prefixes[] = {0, 1, 7, 500, 720, 735, 740, 744, 745, 746, 750, 768, 769, 1000, 1023, 1024, 2047};
    for (uint32_t formatVersion : {2u, 0u}) {
        for (int count : {0, 1, 3, 40, 100}) {
            for (uint64_t prefix : prefixes) {
                SCOPED_TRACE(testing::Message()
                             << "formatVersion " << formatVersion << ", " << count << " IDs, prefix " << prefix);
                KorIDsPar fast;
                StreamedIDsPar reference;
                fill(fast, count);
                fill(reference, count);
                const Bytes filler(prefix, 0x5A);
                RecordingOutFile ours(formatVersion), theirs(formatVersion);
                uint64_t pending[2] = {};
                bool ok[2] = {};
                int side = 0;
                for (RecordingOutFile* file : {&ours, &theirs}) {
                    KorBinaryOutStream stream(file, false);
                    if (prefix) file->putBytes(filler.data(), prefix);
                    ok[side] = side == 0 ? fast.save(stream) : reference.save(stream);
                    pending[side++] = file->pending;
                }
                EXPECT_TRUE(ok[0]);
                EXPECT_TRUE(ok[1]);
                EXPECT_EQ(pending[0], pending[1]);
                EXPECT_EQ(ours.writes, theirs.writes);
                ours.flush();
                theirs.flush();
                EXPECT_EQ(hex(ours.bytes()), hex(theirs.bytes()));
            }
        }
    }
}

/// An input file that delivers `budget` bytes and then fails, as a disk
/// that breaks down does: the read that crosses the budget delivers what is
/// left of it, and the file is not good from then on.
class BreakingInFile : public MemoryInFile {
public:
    BreakingInFile(const Bytes& bytes, uint64_t budget) : MemoryInFile(bytes), budget_(budget) {}
    uint64_t read(void* bytes, uint64_t n) override {
        if (n <= budget_) {
            budget_ -= n;
            return MemoryInFile::read(bytes, n);
        }
        broken_ = true;
        const uint64_t got = MemoryInFile::read(bytes, budget_);
        budget_ = 0;
        return got;
    }
    bool good() override { return !broken_ && MemoryInFile::good(); }

private:
    uint64_t budget_;
    bool broken_ = false;
};

struct LoadedList {
    bool ok;
    std::vector<KorID> ids;
    uint64_t endedAt;
    bool operator==(const LoadedList& other) const {
        return ok == other.ok && ids == other.ids && endedAt == other.endedAt;
    }
};

template <typename Par>
LoadedList listLoadedBy(const Bytes& bytes, uint32_t sizeWidth, uint64_t budget) {
    BreakingInFile file(bytes, budget);
    file.sizeWidth = sizeWidth;
    KorBinaryInStream stream(&file);
    Par par;
    fill(par, 2);  // IDs held before, which a read list replaces
    LoadedList loaded{par.load(stream), {}, file.tell()};
    for (int32_t i = 1; i <= par.ids().count(); ++i) loaded.ids.push_back(par.ids().slots()[i]);
    return loaded;
}

// Every byte of a saved list record set to a few values, the record cut at
// every length, and the file breaking down after every number of bytes:
// the same answer, the same IDs and the file left at the same place.
TEST_F(IDRecordInOnePiece, ListEveryChangedByteGetsTheSameAnswer) {
    for (uint32_t formatVersion : {2u, 0u}) {
        const uint32_t sizeWidth = formatVersion == 2 ? 32 : 64;
        KorIDsPar source;
        fill(source, 3);
        const Bytes record = written(formatVersion, [&](KorBinaryOutStream& s) { ASSERT_TRUE(source.save(s)); });
        struct Variant {
            Bytes bytes;
            uint64_t budget;
        };
        std::vector<Variant> variants;
        for (size_t at = 0; at < record.size(); ++at) {
            for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0xFF), uint8_t(record[at] ^ 0x20)}) {
                if (value == record[at]) continue;
                Bytes changed = record;
                changed[at] = value;
                variants.push_back({changed, UINT64_MAX});
            }
            variants.push_back({Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(at)), UINT64_MAX});
        }
        // Breaking down after every byte, also where the list's count is
        // smaller than its sections, so that the reading stops before the
        // list's end.
        Bytes countOne(record);
        const size_t countAt = record.size() - 3 * (sizeWidth == 32 ? 24 : 28) - 1;
        ASSERT_EQ(countOne[countAt], 3);
        countOne[countAt] = 1;
        for (const Bytes* base : {&record, static_cast<const Bytes*>(&countOne)})
            for (uint64_t budget = 0; budget <= base->size(); ++budget) variants.push_back({*base, budget});
        variants.push_back({record, UINT64_MAX});
        int loaded = 0;
        for (const Variant& variant : variants) {
            SCOPED_TRACE(testing::Message() << hex(variant.bytes) << ", breaking after " << variant.budget);
            const LoadedList ours = listLoadedBy<KorIDsPar>(variant.bytes, sizeWidth, variant.budget);
            const LoadedList theirs = listLoadedBy<StreamedIDsPar>(variant.bytes, sizeWidth, variant.budget);
            EXPECT_TRUE(ours == theirs) << "ok " << ours.ok << "/" << theirs.ok << ", " << ours.ids.size() << "/"
                                        << theirs.ids.size() << " IDs, ended at " << ours.endedAt << "/"
                                        << theirs.endedAt;
            loaded += ours.ok;
        }
        EXPECT_GT(loaded, 1);
        EXPECT_LT(loaded, static_cast<int>(variants.size()) / 2);
    }
}

}  // namespace
