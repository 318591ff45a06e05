// The reference host's raw binary files and service table, which the model
// files' streams call for every header, size and record: bytes land where a
// plain file would put them, and services are found as they were offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "binary_files.h"
#include "file_magic.h"
#include "service_provider.h"

namespace {

using Bytes = std::vector<uint8_t>;

/// A file model: what writing `n` bytes at `position` leaves.
void writeInto(Bytes& model, uint64_t position, const uint8_t* bytes, uint64_t n) {
    if (model.size() < position + n) model.resize(position + n, 0);
    std::copy(bytes, bytes + n, model.begin() + static_cast<std::ptrdiff_t>(position));
}

// Writes of every short length (the copies done without a call), buffer
// sized ones and long ones, at random places, some crossing or starting a
// 1 MiB block, with size patches going back: the bytes are a plain file's.
TEST(HostBinaryOutFile, WritesOfEveryLengthLandWhereAFileWouldPutThem) {
    constexpr uint64_t kBlock = uint64_t(1) << 20;
    std::mt19937_64 random(20261218);
    Bytes source(3 * kBlock);
    for (uint8_t& b : source) b = static_cast<uint8_t>(random());

    HostBinaryOutFile file(2);
    Bytes model;
    uint64_t position = 0;
    auto write = [&](uint64_t n) {
        const uint8_t* from = source.data() + random() % (source.size() - n);
        ASSERT_EQ(file.write(from, n), n) << n << " bytes at " << position;
        writeInto(model, position, from, n);
        position += n;
        ASSERT_EQ(file.tell(), position);
    };
    for (uint64_t n = 1; n <= 40; ++n) write(n);
    write(1024);
    // Up to just before the first block boundary, then across it.
    write(kBlock - 5 - position);
    write(12);
    // Exactly to the next boundary, then a write that starts a fresh block.
    write(2 * kBlock - position);
    write(4);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t kind = random() % 10;
        if (kind < 3) {  // a size patch somewhere behind
            position = random() % (model.size() - 8);
            ASSERT_TRUE(file.seek(position, true));
            write(kind == 0 ? 8 : 4);
            position = model.size();
            ASSERT_TRUE(file.seek(position, true));
        } else {
            write(kind == 9 ? 1 + random() % 3000 : 1 + random() % 24);
        }
    }
    EXPECT_TRUE(file.good());
    EXPECT_EQ(file.size(), model.size());
    EXPECT_TRUE(file.bytes() == model);
    EXPECT_EQ(file.write(source.data(), 0), 0u);
}

// A seek beyond the end leaves a gap that reads as zeros, within a block
// and across blocks, also in blocks that held other bytes before.
TEST(HostBinaryOutFile, GapsBeyondTheEndAreZeros) {
    constexpr uint64_t kBlock = uint64_t(1) << 20;
    const struct { uint64_t gapAt, gapBytes; } rows[] = {{0, 1}, {10, 100}, {kBlock - 3, 7}, {100, 2 * kBlock + 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gapAt);
        // Blocks given back first, so that the file's may reuse their memory.
        {
            std::vector<std::unique_ptr<uint8_t[]>> junk;
            for (int i = 0; i < 4; ++i) {
                junk.emplace_back(new uint8_t[kBlock]);
                std::memset(junk.back().get(), 0xEE, kBlock);
            }
        }
        const Bytes ones(row.gapAt, 0x11);
        HostBinaryOutFile file(2);
        if (!ones.empty()) {
            ASSERT_EQ(file.write(ones.data(), ones.size()), ones.size());
        }
        ASSERT_TRUE(file.seek(row.gapAt + row.gapBytes, true));
        const uint8_t tail[3] = {7, 8, 9};
        ASSERT_EQ(file.write(tail, 3), 3u);
        Bytes model = ones;
        model.resize(row.gapAt + row.gapBytes, 0);
        model.insert(model.end(), tail, tail + 3);
        EXPECT_TRUE(file.bytes() == model);
    }
}

TEST(HostBinaryOutFile, FailedAndLateWritesWriteNothing) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    HostBinaryOutFile failing(2);
    failing.failWrites();
    EXPECT_EQ(failing.write(bytes, 4), 0u);
    EXPECT_FALSE(failing.good());
    EXPECT_EQ(failing.size(), 0u);

    HostBinaryOutFile closed(2);
    ASSERT_EQ(closed.write(bytes, 4), 4u);
    closed.close();
    EXPECT_EQ(closed.write(bytes, 4), 0u);
    EXPECT_FALSE(closed.good());
    EXPECT_EQ(closed.error(), "write after close");
    EXPECT_EQ(closed.bytes(), Bytes(bytes, bytes + 4));
}

// Reads of every short length from every place near the end: what is there
// arrives, a read past the end delivers the rest and makes the file not good.
TEST(HostBinaryInFile, ReadsOfEveryLengthDeliverWhatIsThere) {
    Bytes content(64);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(0xA0 + i);
    for (uint64_t start = 30; start <= content.size(); ++start) {
        for (uint64_t n = 0; n <= 40; ++n) {
            SCOPED_TRACE(testing::Message() << n << " bytes at " << start);
            HostBinaryInFile file(content);
            ASSERT_TRUE(file.seek(start, true));
            Bytes out(n + 1, 0x55);
            const uint64_t expected = std::min<uint64_t>(n, content.size() - start);
            ASSERT_EQ(file.read(out.data(), n), expected);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected),
                                   content.begin() + static_cast<std::ptrdiff_t>(start)));
            EXPECT_EQ(out[expected], 0x55) << "a byte beyond the delivery was written";
            EXPECT_EQ(file.tell(), start + expected);
            EXPECT_EQ(file.good(), expected == n);
        }
    }
    HostBinaryInFile closed(content);
    closed.close();
    uint8_t byte = 0;
    EXPECT_EQ(closed.read(&byte, 1), 0u);
    EXPECT_FALSE(closed.good());
}

/// A service that answers its lookup name with a part of itself, and counts
/// the questions.
class TagService : public virtual IPlxFileMagic {
public:
    explicit TagService(uint32_t tag) : tag_(tag) {}
    uint32_t magicFor(const char*) override { return tag_; }
    void queryInterface(const char* name, void** out, bool) override {
        ++queries;
        korAnswerQuery(name, out,
                       {
                           {"TagService", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IPlxFileMagic", static_cast<IPlxFileMagic*>(this), KorListing::kInterface},
                       });
    }
    const char* className() const override { return "TagService"; }
    int queries = 0;

private:
    uint32_t tag_;
};

uint32_t tagFrom(HostServiceProvider& provider, const char* name, int32_t* status) {
    void* found = nullptr;
    *status = provider.getService(KorCString(KorCString::Borrow, name), &found);
    return found ? static_cast<IPlxFileMagic*>(found)->magicFor("") : 0;
}

TEST(HostServiceProvider, LookupsFollowWhatIsOfferedAndAreCounted) {
    HostServiceProvider provider;
    TagService* first = new TagService(0x111111);
    TagService* second = new TagService(0x222222);
    first->addRef();  // kept alive beyond its removal, to be asked again
    int32_t status = -1;

    EXPECT_EQ(tagFrom(provider, "IPlxFileMagic", &status), 0u);
    EXPECT_EQ(status, 0);
    provider.offer("IPlxFileMagic", first);
    EXPECT_TRUE(provider.offers("IPlxFileMagic"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tagFrom(provider, "IPlxFileMagic", &status), 0x111111u);
        EXPECT_EQ(status, 1);
    }
    // A name that is not offered, asked in between, answers nothing and is
    // counted too; the offered one is still found after it.
    EXPECT_EQ(tagFrom(provider, "IKorDirService", &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tagFrom(provider, "IPlxFileMagic", &status), 0x111111u);

    // Replaced: the next lookup answers the new service.
    provider.offer("IPlxFileMagic", second);
    EXPECT_EQ(first->refCount(), 1) << "the provider gave back its reference";
    EXPECT_EQ(tagFrom(provider, "IPlxFileMagic", &status), 0x222222u);
    EXPECT_EQ(second->queries, 1);

    // Offered under a name it does not answer to: found, but no part.
    provider.offer("IKorDirService", first);
    EXPECT_EQ(tagFrom(provider, "IKorDirService", &status), 0u);
    EXPECT_EQ(status, 0);

    provider.withdraw("IPlxFileMagic");
    EXPECT_FALSE(provider.offers("IPlxFileMagic"));
    EXPECT_EQ(tagFrom(provider, "IPlxFileMagic", &status), 0u);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(provider.getServiceCalls("IPlxFileMagic"), 7);
    EXPECT_EQ(provider.getServiceCalls("IKorDirService"), 2);
    EXPECT_EQ(provider.getServiceCalls("IKorStrSupport"), 0);

    provider.clear();
    EXPECT_FALSE(provider.offers("IKorDirService"));
    EXPECT_EQ(first->refCount(), 1);
    first->release();
}

}  // namespace
