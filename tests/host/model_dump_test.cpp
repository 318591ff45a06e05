// The section tree korhost dump prints, for whole and for damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binary_files.h"
#include "korhost.h"
#include "model_dump.h"
#include "testing/platform_traits.h"
#include "testing/korhost_process.h"
#include "testing/scratch_folder.h"
#include "testing/persist_support.h"
#include "scene_file.h"

namespace {

namespace fs = std::filesystem;
using kortest::appendHeader;
using kortest::appendU32;
using kortest::Bytes;

// A fixed ID, so the dump's text can be compared literally; a freshly made one would differ from
// run to run.
const KorID kBoxID(0x01234567, 0x89AB, 0x4DEF, 0x81, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);

class ModelDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostApplication::instance();
        // A folder of this process's own: the suite also runs the whole binary
        // beside the single cases, and two runs must not share their files.
        const std::string made = kortest::makeScratchFolder(
            "korhost-dump-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_FALSE(made.empty());
        folder = fs::u8path(made);
    }
    void TearDown() override { fs::remove_all(folder); }

    /// A saved scene of one box, as bytes.
    Bytes oneBox(uint32_t formatVersion = 2) {
        const std::string file = (folder / "one.kor").string();
        std::string error;
        EXPECT_TRUE(hostSaveScene({{"a\"b\x01", {1, 2, 3}, {-1, 0.5, 0}, kBoxID}}, file, &error, formatVersion))
            << error;
        std::string why;
        HostBinaryInFile* in = HostBinaryInFile::open(file, &why);
        EXPECT_NE(in, nullptr) << why;
        Bytes bytes = in ? in->bytes() : Bytes{};
        delete in;
        return bytes;
    }

    fs::path folder;
};

// Ends every line with a newline, the last one too, so the result can be compared directly with
// what the korhost process prints.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST_F(ModelDumpTest, WholeFileShowsEverySection) {
    const HostModelDump dump = hostDumpModel(oneBox());
    EXPECT_TRUE(dump.whole) << dump.reason;
    EXPECT_EQ(joined(dump.lines),
              "00000000 504C58 00 273 file\n"
              "  00000008 424F58 00 172 box\n"
              "    00000010 010003 00 12 string \"a\\\"b\\x01\"\n"
              "    0000001C 53495A 00 32 size 1, 2, 3\n"
              "    0000003C 504F53 00 32 position -1, 0.5, 0\n"
              "    0000005C 504152 02 88 parameter KorIDPar 01234567-89AB-4DEF-8123-456789ABCDEF\n"
              "      00000064 000000 00 24 name\n"
              "        0000006C 010003 00 16 string \"KorIDPar\"\n"
              "      0000007C 000080 00 24 type F79633B9-A026-451C-B89F-2FF917DCD0A0\n"
              "      00000094 000100 00 32 value\n"
              "        0000009C 010008 00 24 ID 01234567-89AB-4DEF-8123-456789ABCDEF\n"
              "  000000B4 504152 02 93 parameter KorIDsPar 01234567-89AB-4DEF-8123-456789ABCDEF\n"
              "    000000BC 000000 00 25 name\n"
              "      000000C4 010003 00 17 string \"KorIDsPar\"\n"
              "    000000D5 000080 00 24 type 3C8E0311-593B-4162-85B5-91B98C7A7304\n"
              "    000000ED 000101 00 36 list of 1\n"
              "      000000F9 010008 00 24 ID 01234567-89AB-4DEF-8123-456789ABCDEF\n");

    const HostModelDump wide = hostDumpModel(oneBox(0));
    EXPECT_TRUE(wide.whole) << wide.reason;
    ASSERT_FALSE(wide.lines.empty());
    EXPECT_EQ(wide.lines[0], "00000000 504C58 01 341 file");
    EXPECT_EQ(wide.lines.size(), dump.lines.size());
}

TEST_F(ModelDumpTest, DamagedFilesStopWithTheOffsetAndTheReason) {
    const Bytes whole = oneBox();
    struct Row {
        const char* what;
        Bytes bytes;
        uint64_t stoppedAt;
        const char* reason;
        size_t lines;  // lines printed before stopping
    };
    Bytes cut(whole.begin(), whole.begin() + 0xB4 + 20);
    Bytes trailing = whole;
    trailing.push_back(0);
    Bytes childTooLong = whole;
    childTooLong[0x10 + 7] = 200;  // the box's name runs past the box
    Bytes badRecord = whole;
    badRecord[0xED + 8 + 3] = 9;  // the list's count says 9 IDs, one is there
    Bytes text = {'#', '!', '/', 'b', 'i', 'n', '\n'};
    const Row rows[] = {
        {"cut inside the list", cut, 0xB4, "section 504152 ends at offset 273, beyond the end of the file (200)", 11},
        {"a byte after the end", trailing, 273, "1 byte after the file header section", 17},
        {"a child longer than its parent", childTooLong, 0x10,
         "section 010003 ends at offset 216, beyond the end of its parent section (180)", 2},
        {"a list count too large", badRecord, 0xB4, "the parameter record does not load as KorIDsPar", 17},
        {"not a model file", text, 0, "not a model file: it starts with tag 23212F, not a file header section (504C58)",
         0},
        {"empty", {}, 0, "the file is empty, not a model file", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const HostModelDump dump = hostDumpModel(row.bytes);
        EXPECT_FALSE(dump.whole);
        EXPECT_EQ(dump.stoppedAt, row.stoppedAt);
        EXPECT_EQ(dump.reason, row.reason);
        EXPECT_EQ(dump.lines.size(), row.lines) << joined(dump.lines);
    }
}

TEST_F(ModelDumpTest, UnknownSectionsAreShownWithoutTheirContent) {
    // 40 nested sections of a kind the dump does not know: one line, and
    // their content is not followed, however deep it goes.
    const uint32_t depth = 40;
    Bytes bytes;
    appendHeader(bytes, 0x504C58, 0, 8 * (depth + 1));
    for (uint32_t level = 0; level < depth; ++level) appendHeader(bytes, 0x7000 + level, 0, 8 * (depth - level));
    const HostModelDump dump = hostDumpModel(bytes);
    EXPECT_TRUE(dump.whole) << dump.reason;
    EXPECT_EQ(joined(dump.lines), "00000000 504C58 00 328 file\n  00000008 007000 00 320\n");
}

KorhostProcess korhostDump(const std::string& file) { return runKorhost({"dump", file}, {"", "", true}); }

TEST_F(ModelDumpTest, KorhostDumpExitCodes) {
    const Bytes whole = oneBox();
    const fs::path good = folder / "good.kor";
    const fs::path bad = folder / "bad.kor";
    {
        std::ofstream out(good, std::ios::binary);
        out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
        std::ofstream cut(bad, std::ios::binary);
        cut.write(reinterpret_cast<const char*>(whole.data()), 100);
    }
    const KorhostProcess ok = korhostDump(good.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, joined(hostDumpModel(whole).lines));
    EXPECT_EQ(ok.err, "");

    const KorhostProcess damaged = korhostDump(bad.string());
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.out, "00000000 504C58 00 273 file\n") << "the box does not fit: no line for it";
    EXPECT_EQ(damaged.err, "korhost: " + bad.string() +
                               ": stopped at offset 8 (0x8): section 424F58 ends at offset 180, beyond the end "
                               "of the file (100)\n");

    const KorhostProcess missing = korhostDump((folder / "missing.kor").string());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

/// Runs `korhost ARGS` under a limit of the address space (400,000 KiB, far
/// below the files below), standard output and error kept apart.
struct LimitedRun {
    int status;
    std::string out, err;
};

LimitedRun korhostLimited(const std::string& args, const fs::path& folder) {
    const std::string outPath = (folder / "out.txt").string();
    const std::string errPath = (folder / "err.txt").string();
    const std::string command = "ulimit -v 400000 && exec '" + std::string(KOR_BIN_DIR) + "/korhost' " + args + " >'" +
                                outPath + "' 2>'" + errPath + "'";
    const int status = platformRunProgram("/bin/sh", {"-c", command}, "", "", "");
    return {status, kortest::readFile(outPath), kortest::readFile(errPath)};
}

/// A sparse file of `size` bytes that starts with `head`.
void sparseFile(const fs::path& path, const Bytes& head, uint64_t size) {
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    }
    fs::resize_file(path, size);
}

// Files far larger than the memory korhost may take: what they are is told
// from their header, and only what their sections declare and the file
// holds is read into memory. A device that never ends is refused at its
// first word; a file whose sections do declare more than fits is a file
// that cannot be read, never an abort.
TEST_F(ModelDumpTest, LargeAndEndlessFilesAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
    if (!kortest::platformTraits().shellLimitsAddressSpace) GTEST_SKIP() << "no shell limit of the address space";
    constexpr uint64_t kHuge = uint64_t(3) << 30;
    Bytes wholeFile = {0x50, 0x4C, 0x58, 0x01};  // a wide file header spanning all of it
    kortest::appendU64(wholeFile, kHuge);
    Bytes emptyModel;  // an empty file header section, then zeros
    kortest::appendHeader(emptyModel, 0x504C58, 0, 8);
    Bytes promise;  // declares 4 GiB, holds 16 bytes
    kortest::appendHeader(promise, 0x504C58, 0, 0xFFFFFFF0u);
    kortest::appendHeader(promise, 0x123456, 0, 8);
    const std::string notModel =
        ": stopped at offset 0 (0x0): not a model file: it starts with tag 000000, not a "
        "file header section (504C58)\n";
    const struct Row {
        const char* what;
        std::string path;
        Bytes head;
        uint64_t size;  // 0: the path is a device
        int status;
        std::string err;
    } rows[] = {
        {"/dev/zero", "/dev/zero", {}, 0, 1, "korhost: /dev/zero" + notModel},
        {"zeros",
         (folder / "zeros.kor").string(),
         {},
         kHuge,
         1,
         "korhost: " + (folder / "zeros.kor").string() + notModel},
        {"declared whole", (folder / "whole.kor").string(), wholeFile, kHuge, 2,
         "korhost: cannot read " + (folder / "whole.kor").string() + ": the file does not fit in memory\n"},
        {"zeros after the model", (folder / "after.kor").string(), emptyModel, kHuge, 1,
         "korhost: " + (folder / "after.kor").string() + ": stopped at offset 8 (0x8): " + std::to_string(kHuge - 8) +
             " bytes after the file header section\n"},
        {"a promise", (folder / "promise.kor").string(), promise, promise.size(), 1,
         "korhost: " + (folder / "promise.kor").string() +
             ": stopped at offset 16 (0x10): the file ends at offset 16, before the end of its file header section "
             "(4294967280)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.size) sparseFile(row.path, row.head, row.size);
        const LimitedRun dump = korhostLimited("dump '" + row.path + "'", folder);
        ASSERT_TRUE(dump.status >= 0 && dump.status <= 128) << "korhost ended by a signal (" << dump.status << ")";
        EXPECT_EQ(dump.status, row.status);
        EXPECT_EQ(dump.err, row.err);
    }
    // loadScene takes the same way in: refused as not a model file, under
    // the same limit, the scene left as it was.
    for (const Row& row : {rows[0], rows[1]}) {
        SCOPED_TRACE(row.what);
        if (row.size) sparseFile(row.path, row.head, row.size);
        const LimitedRun load = korhostLimited("exec \"import kor\ntry:\n    kor.loadScene('" + row.path +
                                                   "')\nexcept Exception:\n    print('refused')\n\"",
                                               folder);
        ASSERT_TRUE(load.status >= 0 && load.status <= 128) << "korhost ended by a signal (" << load.status << ")";
        EXPECT_NE((load.out + load.err).find("'" + row.path + "' is not a model file"), std::string::npos)
            << load.out << load.err;
    }
}

}  // namespace
