// Our stream over a stream of the Microsoft C++ runtime: bytes arrive byte
// for byte and in order, the host's stream comes back when ours is handed
// on, and the target's failures end as bad states, never as exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "abi/ms_ostream.h"
#include "abi/ms_runtime.h"

namespace {

// The runtime's ios_base::iostate bits.
constexpr int kMsBadbit = 4;

std::string everyByte(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

struct Content {
    const char* name;
    std::string bytes;
};

// Sizes around the writer's buffer (4096 bytes), where it drains.
const Content kContents[] = {
    {"nothing", ""},
    {"text with NULs", std::string("a\0b\0\0c\0", 7)},
    {"every byte value", everyByte(256)},
    {"one short of the buffer", everyByte(4095)},
    {"the buffer exactly", everyByte(4096)},
    {"one over the buffer", everyByte(4097)},
    {"a megabyte", everyByte(1 << 20)},
};

enum class Way { kWhole, kPieces, kBytes };
struct WayCase {
    const char* name;
    Way way;
};
const WayCase kWays[] = {
    {"in one piece", Way::kWhole},
    {"in pieces of 1, 3, 4095, 4097 and 17 bytes", Way::kPieces},
    {"byte by byte", Way::kBytes},
};

void writeTo(std::ostream& out, const std::string& bytes, Way way) {
    static const size_t kPieces[] = {1, 3, 4095, 4097, 17};
    size_t at = 0, piece = 0;
    while (at < bytes.size()) {
        size_t size = bytes.size() - at;
        if (way == Way::kPieces) size = std::min(size, kPieces[piece++ % 5]);
        if (way == Way::kBytes) size = 1;
        if (size == 1) {
            out.put(bytes[at]);
        } else {
            out.write(bytes.data() + at, static_cast<std::streamsize>(size));
        }
        at += size;
    }
}

TEST(MsOstreamWriter, BytesArriveByteForByte) {
    for (const Content& content : kContents) {
        for (const WayCase& way : kWays) {
            SCOPED_TRACE(std::string(content.name) + ", " + way.name);
            MsStringStream target;
            ASSERT_TRUE(target.ok());
            {
                MsOstreamWriter writer(target.stream());
                writeTo(writer, content.bytes, way.way);
                EXPECT_TRUE(writer.good());
            }
            const std::string text = target.text();
            ASSERT_EQ(text.size(), content.bytes.size());
            EXPECT_TRUE(text == content.bytes) << "the bytes differ";
            EXPECT_TRUE(msOstreamGood(target.stream()));
        }
    }
}

TEST(MsOstreamWriter, FormattedOutputArrives) {
    MsStringStream target;
    ASSERT_TRUE(target.ok());
    {
        MsOstreamWriter writer(target.stream());
        writer << 42 << ' ' << -3.5 << ' ' << std::string("x\0y", 3) << 'z';
    }
    EXPECT_EQ(target.text(), std::string("42 -3.5 x\0yz", 12));
}

TEST(MsOstreamWriter, WritesToTheTargetDirectlyKeepTheirPlace) {
    MsStringStream target;
    ASSERT_TRUE(target.ok());
    MsOstream* stream = target.stream();
    {
        MsOstreamWriter writer(stream);
        writer << "one,";
        writer.flush();
        EXPECT_TRUE(msOstreamWrite(stream, "two,", 4));
        writer << "three,";
        // Handed back to the host, which writes.
        ASSERT_EQ(msOstreamBehind(writer), stream);
        EXPECT_TRUE(msOstreamWrite(stream, "four,", 5));
        writer << "five";
    }
    EXPECT_EQ(target.text(), "one,two,three,four,five");
}

TEST(MsOstreamWriter, FlushReachesTheTargetsFlush) {
    MsStringStream target;
    ASSERT_TRUE(target.ok());
    MsOstream* stream = target.stream();
    {
        MsOstreamWriter writer(stream);
        writer << "line" << std::endl;
        EXPECT_EQ(target.text(), "line\n");
        EXPECT_EQ(target.syncs(), 1u);
        writer << "more";
        writer.flush();
        EXPECT_EQ(target.syncs(), 2u);
        // A hand-over and the end write what is held, and flush nothing.
        writer << "held";
        msOstreamBehind(writer);
        writer << "last";
    }
    EXPECT_EQ(target.text(), "line\nmoreheldlast");
    EXPECT_EQ(target.syncs(), 2u);
    EXPECT_TRUE(msOstreamFlush(stream));
    EXPECT_EQ(target.syncs(), 3u);
}

TEST(MsOstreamBehind, OnlyAWriterHasAStreamBehindIt) {
    MsStringStream target;
    ASSERT_TRUE(target.ok());
    MsOstreamWriter writer(target.stream());
    EXPECT_EQ(writer.target(), target.stream());
    std::ostream& asOurs = writer;
    EXPECT_EQ(msOstreamBehind(asOurs), target.stream());

    // A writer over the stream behind a writer: the same stream again.
    MsOstreamWriter again(msOstreamBehind(writer));
    EXPECT_EQ(msOstreamBehind(again), target.stream());

    std::ostringstream ours;
    EXPECT_EQ(msOstreamBehind(ours), nullptr);
    std::ostream unbuffered(nullptr);
    EXPECT_EQ(msOstreamBehind(unbuffered), nullptr);
}

TEST(MsOstreamWriter, WithoutATargetItIsBad) {
    MsOstreamWriter writer(nullptr);
    EXPECT_TRUE(writer.bad());
    writer << "lost";
    EXPECT_TRUE(writer.bad());
    EXPECT_EQ(msOstreamBehind(writer), nullptr);
    EXPECT_FALSE(msOstreamWrite(nullptr, "x", 1));
    EXPECT_FALSE(msOstreamFlush(nullptr));
    EXPECT_FALSE(msOstreamGood(nullptr));
}

// The target keeps 10 bytes; the writer's drain is where it refuses.
TEST(MsOstreamWriter, ATargetThatRefusesBytesMakesItBad) {
    struct Case {
        const char* name;
        size_t written;
        bool flushed;  // by flush(), else by the end of the writer
    };
    const Case kCases[] = {
        {"more than fits, flushed", 20, true},
        {"more than the writer's buffer", 5000, false},
        {"more than fits, at the end", 11, false},
    };
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.name);
        MsStringStream target(10);
        ASSERT_TRUE(target.ok());
        const std::string bytes = everyByte(row.written);
        {
            MsOstreamWriter writer(target.stream());
            writer.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (row.flushed) {
                writer.flush();
                EXPECT_TRUE(writer.bad());
            }
            // Nothing more arrives.
            writer << "after";
            writer.flush();
            EXPECT_TRUE(writer.bad());
        }
        EXPECT_FALSE(msOstreamGood(target.stream()));
        EXPECT_EQ(target.text(), bytes.substr(0, 10));
    }
}

// A host stream that asks for exceptions on failure: the runtime's
// exception would cross our frames, so the mask is off while we write.
TEST(MsOstreamWriter, ATargetsExceptionMaskRaisesNothingThroughUs) {
    const MsRuntime* runtime = msRuntime(MsRuntimeSearch::kLoadIfAbsent);
    ASSERT_NE(runtime, nullptr);
    struct Case {
        const char* name;
        size_t written;
        int maskAfter;  // the target's mask once the writer is gone
    };
    const Case kCases[] = {
        {"a write that fits: the mask is put back", 5, kMsBadbit},
        {"a write that fails: the mask stays off, or it would raise", 20, 0},
    };
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.name);
        MsStringStream target(10);
        ASSERT_TRUE(target.ok());
        void* ios = msIosOf(target.stream());
        runtime->setExceptions(ios, kMsBadbit);
        ASSERT_EQ(runtime->exceptions(ios), kMsBadbit);
        {
            MsOstreamWriter writer(target.stream());
            writer << everyByte(row.written);
            writer.flush();
            EXPECT_EQ(writer.good(), row.written <= 10);
        }
        EXPECT_EQ(runtime->exceptions(ios), row.maskAfter);
        EXPECT_EQ(msOstreamGood(target.stream()), row.written <= 10);
    }
}

}  // namespace
