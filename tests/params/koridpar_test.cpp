// The ID parameters: their records byte for byte, loading old, foreign and
// damaged records, comparison, copies and the names they answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kor/korptr.h"
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"
#include "testing/persist_support.h"
#include "testing/record_tags.h"

namespace {

using namespace kortest;
using PLXModelFeature::KorIDPar;
using PLXModelFeature::KorIDsPar;

// kSecond is the bitwise complement of kFirst, so the two differ in every field, and neither
// equals the all-zero ID of a default KorID. A value that is swapped, left over or never read
// shows in a comparison.
const KorID kFirst(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
const KorID kSecond(0xFEDCBA98, 0x7654, 0x3210, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10);

// The byte order is left to KorID::toBytes, so expectations built from this check where an ID
// stands in a record, not how its fields are ordered. The type identifiers spelled out as literal
// bytes further down cover the order.
Bytes idBytes(const KorID& id) {
    uint8_t raw[16];
    id.toBytes(raw);
    return Bytes(raw, raw + 16);
}

void appendID(Bytes& out, const KorID& id) {
    const Bytes raw = idBytes(id);
    out.insert(out.end(), raw.begin(), raw.end());
}

/// A list of `ids` in a list made with initial size `initial`.
struct IDs {
    // Tests pass the list of a temporary IDs to a KorIDsPar constructor. The temporary is gone
    // when that declaration ends, so the parameter has to keep its own copy.
    IDs(std::initializer_list<KorID> ids, int32_t initial = 20) : list(initial) {
        for (const KorID& id : ids) list.append(id);
    }
    KorIDList list;
};

/// Parameter tests run with the reference host's services: the record tag
/// and the assertion recorder.
class IDParameters : public TaggedRecordTest {};

// A failed save is reported but does not stop the test, so the bytes returned may then be
// incomplete. A test that expects save to fail calls written() itself.
template <typename Par>
Bytes saved(Par& par, uint32_t formatVersion) {
    bool ok = false;
    const Bytes bytes = written(formatVersion, [&](KorBinaryOutStream& s) { ok = par.save(s); });
    EXPECT_TRUE(ok);
    return bytes;
}

// The file's size width stays at its default, so the bytes must come from format version 2 with
// its 32-bit sizes; tests of other widths set up their own file. endedAt is filled in after a
// failed load too.
template <typename Par>
bool loads(Par& par, const Bytes& bytes, uint64_t* endedAt = nullptr) {
    MemoryInFile file(bytes);
    KorBinaryInStream stream(&file);
    const bool ok = par.load(stream);
    if (endedAt) *endedAt = file.tell();
    return ok;
}

/// A record written section by section, for the shapes save never makes.
struct RecordShape {
    // Left unchanged, the shape gives the same 88-byte layout that KorIDPar saves for kFirst. A
    // test changes just the field it is about, so a different answer can be put down to that
    // field.
    uint32_t tag = kParameterTag;
    uint32_t version = 2;
    const char* name = "KorIDPar";
    KorID type = KorIDPar::typeIdentifier();
    // The body runs while the record's own section is still open, after the type section. It must
    // close every section it opens, or the endSection that follows would close the wrong one.
    std::function<void(KorBinaryOutStream&)> body = [](KorBinaryOutStream& s) {
        s.beginSection(0x100, 0);
        s.writeID(kFirst);
        s.endSection();
    };
};

Bytes record(const RecordShape& shape) {
    return written(2, [&](KorBinaryOutStream& s) {
        s.beginSection(shape.tag, shape.version);
        // A null name leaves out the whole section, not just its text, so the type section then
        // directly follows the record header.
        if (shape.name) {
            s.beginSection(0, 0);
            s.writeString(shape.name);
            s.endSection();
        }
        s.beginSection(0x80, 0);
        // The file's writeID puts down the 16 bare bytes, making this section 8 + 16 = 24 bytes.
        // The stream's writeID, used for values, wraps the ID in a 0x10008 section of its own, so
        // a value section takes 8 + 24 = 32.
        s.file()->writeID(shape.type);
        s.endSection();
        shape.body(s);
        s.endSection();
    });
}

TEST_F(IDParameters, IDParRecordIs88BytesWith32BitSizes) {
    // Each size counts its own 8-byte header and everything nested inside. The name section is 8 +
    // (8 + 8 characters) = 24, the type 24 and the value 32, so the record is 8 + 24 + 24 + 32 =
    // 88.
    KorIDPar par(kFirst);
    Bytes expected;
    appendHeader(expected, 0x504152, 2, 88);
    appendHeader(expected, 0, 0, 24);
    appendHeader(expected, 0x10003, 0, 16);
    appendText(expected, "KorIDPar");
    appendHeader(expected, 0x80, 0, 24);
    append(expected, {0xF7, 0x96, 0x33, 0xB9, 0xA0, 0x26, 0x45, 0x1C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0});
    appendHeader(expected, 0x100, 0, 32);
    appendHeader(expected, 0x10008, 0, 24);
    appendID(expected, kFirst);
    EXPECT_EQ(hex(saved(par, 2)), hex(expected));

    // Format version 0 has 64-bit sizes, which makes each header 12 bytes instead of 8. The record
    // has six headers, counting the nested string and ID sections, so it grows by 6 * 4 = 24 bytes
    // to 112, the 0x70 at the end of the header.
    const Bytes wide = saved(par, 0);
    ASSERT_EQ(wide.size(), 112u);
    EXPECT_EQ(hex(Bytes(wide.begin(), wide.begin() + 12)), "50 41 52 02 00 00 00 00 00 00 00 70");
}

// The total is 8 for the record header, 25 for the name, 24 for the type and 60 for the list. The
// list's 60 are 8 for its header, 4 for the count and 2 * 24 for the ID sections.
TEST_F(IDParameters, IDsParRecordWithTwoIDsIs117Bytes) {
    KorIDsPar par(IDs({kFirst, kSecond}).list);
    const Bytes bytes = saved(par, 2);
    ASSERT_EQ(bytes.size(), 117u);
    Bytes list;
    appendHeader(list, 0x101, 0, 60);
    appendU32(list, 2);
    appendHeader(list, 0x10008, 0, 24);
    appendID(list, kFirst);
    appendHeader(list, 0x10008, 0, 24);
    appendID(list, kSecond);
    EXPECT_EQ(hex(Bytes(bytes.end() - 60, bytes.end())), hex(list));
    // Name section of 25 bytes: "KorIDsPar" is nine.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 8, bytes.begin() + 16)), "00 00 00 00 00 00 00 19");
    // The type section starts at 8 + 25 = 33 and its 24 bytes end at 57, which is where the last
    // 60 of the 117 bytes begin. The sections therefore leave no gap.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 33, bytes.begin() + 41)), "00 00 80 00 00 00 00 18");
    EXPECT_EQ(hex(Bytes(bytes.begin() + 41, bytes.begin() + 57)), hex(idBytes(KorIDsPar::typeIdentifier())));
}

TEST_F(IDParameters, RoundTripsInBothWidths) {
    // Version 2 writes 32-bit sizes, 0 and 10 write 64-bit ones. The reading file has to be set to
    // the same width, or headers of 12 bytes would be taken for headers of 8.
    for (uint32_t formatVersion : {2u, 0u, 10u}) {
        SCOPED_TRACE(testing::Message() << "formatVersion " << formatVersion);
        KorIDPar one(kSecond);
        const Bytes oneBytes = saved(one, formatVersion);
        // The width comes from the file header in real files; here it is set.
        MemoryInFile oneFile(oneBytes);
        oneFile.sizeWidth = formatVersion == 2 ? 32 : 64;
        KorBinaryInStream oneStream(&oneFile);
        // The target starts with the other ID, so a load that reports success without storing
        // anything is caught.
        KorIDPar back(kFirst);
        EXPECT_TRUE(back.load(oneStream));
        EXPECT_TRUE(back.id() == kSecond);
        EXPECT_EQ(oneFile.tell(), oneBytes.size());

        KorIDsPar many(IDs({kSecond, kFirst, kSecond}).list);
        const Bytes manyBytes = saved(many, formatVersion);
        MemoryInFile manyFile(manyBytes);
        manyFile.sizeWidth = formatVersion == 2 ? 32 : 64;
        KorBinaryInStream manyStream(&manyFile);
        // Five IDs are held and three are read, so the list has to shrink; overwriting the first
        // three in place would leave a count of 5.
        KorIDsPar loaded(IDs({kFirst, kFirst, kFirst, kFirst, kFirst}).list);
        EXPECT_TRUE(loaded.load(manyStream));
        ASSERT_EQ(loaded.ids().count(), 3) << "the IDs read replace the ones held";
        EXPECT_TRUE(loaded.ids().at(1) == kSecond);
        EXPECT_TRUE(loaded.ids().at(2) == kFirst);
        EXPECT_TRUE(loaded.ids().at(3) == kSecond);
        EXPECT_EQ(manyFile.tell(), manyBytes.size());
    }
}

// Two tags are accepted, each with its own highest version: the parameter tag up to 4 and 0xB0000
// up to 1. The rows stand on both sides of each limit.
TEST_F(IDParameters, RecordTagsAndVersionsAccepted) {
    struct Row {
        uint32_t tag;
        uint32_t version;
        bool loads;
    } rows[] = {
        {kParameterTag, 0, true}, {kParameterTag, 2, true}, {kParameterTag, 4, true}, {kParameterTag, 5, false},
        {0xB0000, 0, true},       {0xB0000, 1, true},       {0xB0000, 2, false},      {0xB0001, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.tag << " v" << row.version);
        RecordShape shape;
        shape.tag = row.tag;
        shape.version = row.version;
        KorIDPar par;
        EXPECT_EQ(loads(par, record(shape)), row.loads);
        // par starts with the all-zero ID, so this also shows that a refused header keeps the
        // value section behind it from being read.
        EXPECT_EQ(par.id() == kFirst, row.loads);
    }
}

TEST_F(IDParameters, ForeignTypesAndUnknownSectionsDoNotStopLoading) {
    RecordShape shape;
    // The type does not match KorIDPar's, yet the record loads: the type section has to be
    // readable, but its content does not decide the answer.
    shape.type = kSecond;
    shape.body = [](KorBinaryOutStream& s) {
        // This unknown section stands before the value, so skipping it must end exactly at its
        // end, or the 0x100 section would not be found.
        s.beginSection(0x7777, 3);
        s.writeString("ignored");
        s.endSection();
        s.beginSection(0x100, 0);
        s.writeID(kFirst);
        s.endSection();
        s.beginSection(0x101, 0);  // belongs to the other class: skipped
        s.file()->putU32(1);
        s.writeID(kSecond);
        s.endSection();
    };
    const Bytes bytes = record(shape);
    KorIDPar par;
    uint64_t end = 0;
    EXPECT_TRUE(loads(par, bytes, &end));
    EXPECT_TRUE(par.id() == kFirst);
    // The 0x101 section comes after the value, so reaching the end shows that load passes over
    // what remains of the record instead of stopping once it has its ID.
    EXPECT_EQ(end, bytes.size());
}

TEST_F(IDParameters, EachClassRefusesTheOthersRecord) {
    KorIDPar one(kFirst);
    KorIDsPar many(IDs({kFirst}).list);
    KorIDsPar intoMany(IDs({kSecond}).list);
    EXPECT_FALSE(loads(intoMany, saved(one, 2)));
    ASSERT_EQ(intoMany.ids().count(), 1) << "the list changes only when a 0x101 section is read";
    EXPECT_TRUE(intoMany.ids().at(1) == kSecond);
    // The three possible outcomes are told apart: kSecond would mean the old value was kept,
    // kFirst that the list's ID leaked in, and zero that load reset the value before it failed.
    KorIDPar intoOne(kSecond);
    EXPECT_FALSE(loads(intoOne, saved(many, 2)));
    EXPECT_TRUE(intoOne.id() == KorID()) << "loading starts from the all-zero ID";
}

TEST_F(IDParameters, DamagedRecordsFail) {
    struct Row {
        const char* why;
        std::function<Bytes()> make;
    };
    const Row rows[] = {
        {"no name section",
         [] {
             RecordShape shape;
             shape.name = nullptr;
             return record(shape);
         }},
        {"the record is cut short",
         [] {
             KorIDPar par(kFirst);
             Bytes bytes = written(2, [&](KorBinaryOutStream& s) { par.save(s); });
             // The sizes in the headers still promise 88 bytes, but 83 are there, so the data runs
             // out after 11 of the value's 16 ID bytes.
             bytes.resize(bytes.size() - 5);
             return bytes;
         }},
        {"an inner section runs past the record",
         [] {
             Bytes bytes = record(RecordShape());
             // Byte 7 is the lowest byte of the record's size, changed here from 88 to 80. The
             // value section starts at 56 and still claims 32 bytes, up to 88.
             bytes[7] = 80;  // record ends 8 bytes early, inside the value section
             return bytes;
         }},
        {"a truncated ID",
         [] {
             RecordShape shape;
             shape.body = [](KorBinaryOutStream& s) {
                 s.beginSection(0x100, 0);
                 s.beginSection(0x10008, 0);
                 s.file()->putU32(0x12345678);
                 s.endSection();
                 s.endSection();
             };
             return record(shape);
         }},
        {"a type section too short for an ID",
         [] {
             Bytes bytes;
             // The record is 8 + 24 + 12 = 44 bytes, and all sizes agree with each other. Only the
             // type's content is wrong, with 4 bytes where an ID needs 16.
             appendHeader(bytes, kParameterTag, 2, 8 + 24 + 12);
             appendHeader(bytes, 0, 0, 24);
             appendHeader(bytes, 0x10003, 0, 16);
             appendText(bytes, "KorIDPar");
             appendHeader(bytes, 0x80, 0, 12);
             appendU32(bytes, 0);
             return bytes;
         }},
        {"not a record at all",
         [] {
             return Bytes{0x50, 0x41, 0x52};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Bytes bytes = row.make();
        MemoryInFile file(bytes);
        KorBinaryInStream stream(&file);
        KorIDPar par(kSecond);
        EXPECT_FALSE(par.load(stream));
        EXPECT_LE(file.tell(), bytes.size());
    }
    // Damage is reported through load's return value alone; bad input from a file must not raise
    // an assertion.
    EXPECT_TRUE(asserts().empty());
}

// The section holds two IDs, 48 bytes, whatever the count claims. StreamedIDsPar in
// idrecord_test.cpp works out the same bound: 48 / 24 + 1 = 3 reads, the last of which fails and
// makes the load fail.
TEST_F(IDParameters, ListCountIsBoundedByItsSection) {
    for (uint32_t count : {3u, 1000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(count);
        RecordShape shape;
        shape.name = "KorIDsPar";
        shape.body = [count](KorBinaryOutStream& s) {
            s.beginSection(0x101, 0);
            s.file()->putU32(count);
            s.writeID(kFirst);
            s.writeID(kSecond);
            s.endSection();
        };
        KorIDsPar par;
        EXPECT_FALSE(loads(par, record(shape)));
        EXPECT_LE(par.ids().count(), 3) << "no more IDs than two sections and one failed read";
        // 21 is the capacity of a default list, so the claimed count must not be used to reserve
        // room; 0x7FFFFFFF would otherwise ask for an enormous block.
        EXPECT_LE(par.ids().capacity(), 21);
    }
    // A negative or zero count is an empty list.
    for (uint32_t count : {0u, 0x80000000u}) {
        RecordShape shape;
        shape.name = "KorIDsPar";
        shape.body = [count](KorBinaryOutStream& s) {
            s.beginSection(0x101, 0);
            s.file()->putU32(count);
            s.endSection();
        };
        // The list starts with one ID, so a count of 0 at the end means the empty list read has
        // replaced it.
        KorIDsPar par(IDs({kFirst}).list);
        EXPECT_TRUE(loads(par, record(shape)));
        EXPECT_EQ(par.ids().count(), 0);
    }
}

TEST_F(IDParameters, WithoutTheTagServiceNothingIsSavedOrLoaded) {
    kortest::TestProvider& provider = kortest::TestServices::instance().provider();
    const Bytes good = record(RecordShape());
    provider.withdraw("IPlxFileMagic");
    KorIDPar par(kFirst);
    // This starts as true so that only save's own answer can make it false. The name hides the
    // saved() helper, which would count the expected failure as a test failure.
    bool saved = true;
    written(2, [&](KorBinaryOutStream& s) { saved = par.save(s); });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(loads(par, good));
    provider.offer("IPlxFileMagic", new ParameterTags());
    // The same object loads once the service is back, so the earlier failures leave nothing behind
    // in it.
    EXPECT_TRUE(loads(par, good));
}

// A host's tag service that gives one fixed tag for every name.
class FixedTagMagic : public KorKitObject<FixedTagMagic, IPlxFileMagic> {
public:
    static constexpr const char* kClassName = "FixedTagMagic";
    explicit FixedTagMagic(uint32_t tag) : tag_(tag) {}
    uint32_t magicFor(const char*) override { return tag_; }

private:
    uint32_t tag_;
};

TEST_F(IDParameters, EveryTagWithinTwentyFourBitsIsTheHostsChoice) {
    kortest::TestProvider& provider = kortest::TestServices::instance().provider();
    // A section header keeps the tag in three bytes and the version in the fourth, as in 50 41 52
    // 02. 0xFFFFFF is therefore the largest tag that fits, and save must refuse 0x1000000 instead
    // of cutting it down to 0.
    const struct {
        uint32_t tag;
        bool usable;
    } rows[] = {
        {0, true},  // no special meaning: files of a host whose tag is 0 load here too
        {1, true},
        {0xFFFFFF, true},
        {0x1000000, false},  // wider than a section's tag
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.tag);
        provider.offer("IPlxFileMagic", new FixedTagMagic(row.tag));
        KorIDPar par(kFirst);
        bool ok = false;
        const Bytes bytes = written(2, [&](KorBinaryOutStream& s) { ok = par.save(s); });
        EXPECT_EQ(ok, row.usable);
        if (!row.usable) continue;
        KorIDPar loaded;
        EXPECT_TRUE(loads(loaded, bytes));
        EXPECT_EQ(loaded.id(), kFirst);
    }
    provider.offer("IPlxFileMagic", new ParameterTags());
}

TEST_F(IDParameters, TheTagServiceIsHeldOnlyForTheRecordHeader) {
    kortest::TestProvider& provider = kortest::TestServices::instance().provider();
    auto* magic = new ParameterTags();
    provider.offer("IPlxFileMagic", magic);
    // The provider's count keeps running, so only the difference counts. Saving and loading each
    // use a stream of their own, and the tag is asked once per stream, which gives 2.
    const int before = provider.getServiceCalls("IPlxFileMagic");
    KorIDPar par(kFirst);
    const Bytes bytes = saved(par, 2);
    EXPECT_TRUE(loads(par, bytes));
    EXPECT_EQ(provider.getServiceCalls("IPlxFileMagic") - before, 2) << "once per save and load";
    EXPECT_EQ(magic->refCount(), 1) << "only the provider's reference is left";
}

// Equality needs the same kind of parameter and the same IDs in the same order. aOnly holds the
// very ID that a holds and is still unequal to it, while capacities of 21 and 3 make no
// difference.
TEST_F(IDParameters, IsEqual) {
    KorIDPar a(kFirst), sameAsA(kFirst), b(kSecond);
    KorIDsPar ab(IDs({kFirst, kSecond}).list), ab2(IDs({kFirst, kSecond}, 2).list), ba(IDs({kSecond, kFirst}).list);
    KorIDsPar aOnly(IDs({kFirst}).list), empty, empty2;
    struct Row {
        const char* what;
        IKorEqualComparable* left;
        IKorUnknown* right;
        bool equal;
    } rows[] = {
        {"same ID", &a, static_cast<IKorIDValue*>(&sameAsA), true},
        {"other ID", &a, static_cast<IKorIDValue*>(&b), false},
        {"single against list", &a, static_cast<IKorIDsValue*>(&aOnly), false},
        {"list against single", &aOnly, static_cast<IKorIDValue*>(&a), false},
        {"same IDs, other capacity", &ab, static_cast<IKorIDsValue*>(&ab2), true},
        {"same IDs, other order", &ab, static_cast<IKorIDsValue*>(&ba), false},
        {"other count", &ab, static_cast<IKorIDsValue*>(&aOnly), false},
        {"two empty lists", &empty, static_cast<IKorIDsValue*>(&empty2), true},
        {"null", &a, nullptr, false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.left->isEqual(row.right), row.equal) << row.what;
}

TEST_F(IDParameters, ClonesCopyTheValueWithTheirCapacity) {
    KorIDPar one(kSecond);
    IPtr<IKorParameter> oneCopy;
    IKorParameter* raw = one.clone();
    ASSERT_NE(raw, nullptr);
    // A clone comes back with no reference counted, so the caller has to put it into a holder
    // before using it.
    EXPECT_EQ(raw->refCount(), 0);
    oneCopy.reset(raw);
    void* object = nullptr;
    oneCopy->queryInterface("KorIDPar", &object);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object, &one);
    EXPECT_TRUE(static_cast<KorIDPar*>(object)->id() == kSecond);

    // The rows fit a capacity of the larger of count + 1 and the source's capacity limited to 10.
    // IDs start at slot 1, hence the extra one: 25 IDs give 26, 3 IDs give 10 from a source of 21
    // but 5 from a source of 5.
    struct Row {
        int32_t ids;
        int32_t sourceInitial;  // source capacity is this + 1
        int32_t capacity;
    } rows[] = {{25, 30, 26}, {25, 24, 26}, {3, 20, 10}, {3, 4, 5}, {9, 20, 10}, {10, 20, 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ids << " IDs, source capacity " << row.sourceInitial + 1);
        KorIDsPar source;
        source.ids().resize(row.sourceInitial + 1, row.sourceInitial + 1);
        for (int32_t i = 1; i <= row.ids; ++i) source.ids().append(KorID(uint32_t(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        IPtr<IKorParameter> copy(source.clone());
        ASSERT_TRUE(copy);
        void* found = nullptr;
        copy->queryInterface("KorIDsPar", &found);
        ASSERT_NE(found, nullptr);
        KorIDList& ids = static_cast<KorIDsPar*>(found)->ids();
        EXPECT_EQ(ids.capacity(), row.capacity);
        ASSERT_EQ(ids.count(), row.ids);
        for (int32_t i = 1; i <= row.ids; ++i) EXPECT_EQ(ids.at(i).data1, uint32_t(i));
        // isEqual does not look at capacity, which is why that is checked separately above.
        EXPECT_TRUE(static_cast<KorIDsPar*>(found)->isEqual(static_cast<IKorIDsValue*>(&source)));
    }
}

TEST_F(IDParameters, FixedAnswers) {
    KorIDPar one;
    KorIDsPar many;
    EXPECT_TRUE(one.flag0());
    EXPECT_FALSE(one.flag1());
    EXPECT_TRUE(many.flag0());
    EXPECT_FALSE(many.flag1());
    EXPECT_TRUE(static_cast<IKorParameter&>(one).typeID() == KorIDPar::typeIdentifier());
    EXPECT_TRUE(static_cast<IKorPersistable&>(many).typeID() == KorIDsPar::typeIdentifier());
    // These bytes are written into the type section of each saved list, so changing the identifier
    // changes the files.
    EXPECT_EQ(hex(idBytes(KorIDsPar::typeIdentifier())), "3C 8E 03 11 59 3B 41 62 85 B5 91 B9 8C 7A 73 04");
    EXPECT_TRUE(one.id() == KorID());
    // The default initial size of 20 gives 21 slots, because slot 0 holds no ID.
    EXPECT_EQ(many.ids().capacity(), 21);
    EXPECT_EQ(many.ids().count(), 0);
    // The unqualified name is the text stored in a record's name section; the qualified one adds
    // the namespace.
    KorCString name;
    many.unqualifiedName(&name);
    EXPECT_STREQ(name.c_str(), "KorIDsPar");
    EXPECT_STREQ(one.qualifiedName().c_str(), "PLXModelFeature::KorIDPar");
    EXPECT_STREQ(one.className(), "KorIDPar");
}

}  // namespace
