// bench_persist.cpp - saving and loading 100,000 KorIDPar records through
// the reference host's model files, against two anchors in the same binary
// and on the same file: the same bytes written and parsed by a tight
// implementation of the format (plain functions over a byte array, no
// virtual calls, no service), and as many bytes written and read with plain
// write() and read() calls in 1024-byte chunks. Every side goes to the file
// system and back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "binary_files.h"
#include "korhost.h"
#include "kor/korwstring.h"
#include "kor/params/koridpar.h"
#include "kor/platform/fileio.h"

namespace {

// Also printed at the end and used to size the tight writer's buffer; the row labels in main spell
// the number out separately.
constexpr int kRecords = 100000;
constexpr uint32_t kChunk = 1024;

// The path is made on the first call and kept, so all three sides and the removal in main name the
// same file. The random number keeps programs running at the same time apart.
const std::string& benchPath() {
    static const std::string path = [] {
        return korbench::tempFolder("bench_persist") + "/korhost-bench-" + std::to_string(std::random_device{}()) +
               ".kor";
    }();
    return path;
}

// Computes the ID from the index, so a loaded record can be checked without keeping a list. The
// multiplication wraps at 32 bits. data2 and data3 hold the two halves of i, so no two records
// share an ID: i = 70000 (0x11170) gives data2 0x1170, data3 1 and last bytes 0x11 and 0x70.
KorID idFor(int i) {
    const uint32_t n = static_cast<uint32_t>(i);
    return KorID(n * 2654435761u, static_cast<uint16_t>(n), static_cast<uint16_t>(n >> 16), 1, 2, 3, 4, 5, 6,
                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
}

/// The size of the file the model side writes, for the raw side to match.
uint64_t gModelBytes = 0;

void BM_ModelSaveLoad(benchmark::State& state) {
    HostApplication::instance();
    PLXModelFeature::KorIDPar par;
    uint64_t bytes = 0;
    for (auto _ : state) {
        {
            // The inner block ends the lives of the stream and the file before the same path is
            // opened for reading.
            HostBinaryOutFile file(benchPath(), 2);
            KorBinaryOutStream stream(&file, true);
            stream.beginSection(kSectionFileHeader, 0);
            for (int i = 0; i < kRecords; ++i) {
                par.setID(idFor(i));
                if (!par.save(stream)) state.SkipWithError("save failed");
            }
        }
        std::string error;
        HostBinaryInFile* file = HostBinaryInFile::open(benchPath(), &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The length is taken for the throughput figure and, through gModelBytes, for the raw
        // side.
        bytes = file->length;
        KorBinaryInStream stream(file, true);
        if (!stream.expectSection(kSectionFileHeader)) state.SkipWithError("no file header");
        for (int i = 0; i < kRecords; ++i) {
            // Each record must load and carry the ID written at that position, so a file read back
            // wrongly or out of order is reported as an error instead of being timed as a success.
            if (!par.load(stream) || !(par.id() == idFor(i))) {
                state.SkipWithError("load failed");
                break;
            }
        }
    }
    // Published after the loop for BM_RawWriteRead and for the summary line in main. It is zero if
    // no file was opened.
    gModelBytes = bytes;
    // Twice the file size, since each iteration both writes and reads it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes * 2));
}

// The tight implementation: sections nested in a byte array, their sizes
// patched there, the file written and read whole; the reader checks every
// header (tag, size within its parent) and the record's name.
namespace tight {

constexpr uint32_t kParameterTag = 0x504152;  // the reference host's "PAR"
// Four bytes of tag and version, then four bytes of size. The size counts the header itself, so
// the smallest valid section is 8 bytes.
constexpr uint32_t kHeader = 8;

/// Writes into a byte array sized beforehand.
struct Writer {
    // None of the put functions checks for room or grows the array: the caller must size it for
    // everything to be written.
    std::vector<uint8_t> bytes;
    uint64_t used = 0;
    // Start offsets of the sections still open, innermost last. Nesting deeper than 8 would
    // overrun it; the deepest here is 4: file header, record, name and string.
    uint64_t open[8] = {};
    int depth = 0;

    // Stores the number with its highest byte first, which Reader::get32 reverses, independent of
    // the machine's byte order.
    void put32(uint32_t v) {
        uint8_t* b = bytes.data() + used;
        b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
        used += 4;
    }
    void putBytes(const void* from, uint64_t n) {
        std::memcpy(bytes.data() + used, from, n);
        used += n;
    }
    void putID(const KorID& id) {
        id.toBytes(bytes.data() + used);
        used += 16;
    }
    // Tag and version share one word, the version in the low byte: 0x504152 with version 2 becomes
    // 0x50415202. The size is written as zero until the matching end() knows it.
    void begin(uint32_t tag, uint32_t version) {
        open[depth++] = used;
        put32(tag << 8 | version);
        put32(0);
    }
    // Steps back to the size field, 4 bytes into the header, fills it in and returns to the end of
    // the data. An ID section gets 8 + 16 = 24. Calls must pair with begin(), innermost first.
    void end() {
        const uint64_t start = open[--depth];
        const uint64_t at = used;
        used = start + 4;
        put32(static_cast<uint32_t>(at - start));
        used = at;
    }
};

// A record always takes 88 bytes: its own header of 8, the name 8 + (8 + 8) = 24, the type 8 + 16
// = 24, and the value 8 + (8 + 16) = 32. The buffer size in BM_TightSaveLoad depends on this sum.
void writeRecord(Writer& w, const KorID& type, const KorID& value) {
    w.begin(kParameterTag, 2);
    w.begin(0, 0);
    w.begin(kSectionString, 0);
    w.putBytes("KorIDPar", 8);
    w.end();
    w.end();
    w.begin(0x80, 0);
    w.putID(type);
    w.end();
    w.begin(0x100, 0);
    w.begin(kSectionID, 0);
    w.putID(value);
    w.end();
    w.end();
    w.end();
}

struct Reader {
    const uint8_t* bytes;
    uint64_t at;

    uint32_t get32() {
        const uint8_t* b = bytes + at;
        at += 4;
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    /// A section header whose section lies within [at, limit); its tag, and its end.
    bool section(uint64_t limit, uint32_t* tag, uint64_t* end) {
        // Checks for a whole header before reading one. The subtraction is unsigned, so `at` must
        // not already be past `limit`.
        if (limit - at < kHeader) return false;
        const uint64_t start = at;
        *tag = get32() >> 8;
        const uint32_t size = get32();
        *end = start + size;
        // A size below 8 would put the end inside the header and stop the caller from advancing;
        // an end past the limit would let a child reach outside its parent. On success `at` stands
        // at the section's contents.
        return size >= kHeader && *end <= limit;
    }
};

// Reads one record starting at r.at and, on success, leaves r.at at the record's end, ready for
// the next call. True means the structure held and the name matched; the caller compares the ID
// itself.
bool readRecord(Reader& r, uint64_t limit, KorID* value) {
    uint32_t tag = 0;
    uint64_t recordEnd = 0;
    // After the header r.at is 8 bytes past the start, so r.at - 5 is byte 3, the version.
    // Versions up to 4 are accepted; writeRecord writes 2.
    if (!r.section(limit, &tag, &recordEnd) || tag != kParameterTag || (r.bytes[r.at - 5] & 0xFF) > 4) return false;
    bool named = false;
    // Child sections are recognised by tag, not by position, and one with an unknown tag is passed
    // over.
    while (r.at < recordEnd) {
        uint64_t end = 0;
        if (!r.section(recordEnd, &tag, &end)) return false;
        uint64_t innerEnd = 0;
        uint32_t inner = 0;
        if (tag == 0) {
            if (!r.section(end, &inner, &innerEnd) || inner != kSectionString) return false;
            // The length is compared first, so memcmp never reads beyond the string section.
            named = innerEnd - r.at == 8 && std::memcmp(r.bytes + r.at, "KorIDPar", 8) == 0;
        } else if (tag == 0x100) {
            // At least 16 bytes must remain before fromBytes reads an ID from them.
            if (!r.section(end, &inner, &innerEnd) || inner != kSectionID || innerEnd - r.at < 16) return false;
            *value = KorID::fromBytes(r.bytes + r.at);
        } else if (tag == 0x80 && end - r.at < 16) {
            return false;
        }
        // Jumps to the end found in the header, whatever part of the section was read. Since a
        // section is at least 8 bytes long, the loop always moves forward.
        r.at = end;
    }
    return named;
}

}  // namespace tight

void BM_TightSaveLoad(benchmark::State& state) {
    const KorWString wide = KorWString::fromUtf8(benchPath().c_str());
    const KorID& type = PLXModelFeature::KorIDPar::typeIdentifier();
    // Writer and input buffer live outside the loop, so later iterations reuse their memory.
    tight::Writer writer;
    std::vector<uint8_t> in;
    for (auto _ : state) {
        // 8 + 88 * 100,000 = 8,800,008 bytes, exactly what the file header and the records fill.
        writer.bytes.resize(tight::kHeader + 88ull * kRecords);
        // Only the position needs resetting: each begin() was matched by an end(), so depth is
        // back at 0, and the old bytes are overwritten.
        writer.used = 0;
        writer.begin(kSectionFileHeader, 0);
        for (int i = 0; i < kRecords; ++i) tight::writeRecord(writer, type, idFor(i));
        writer.end();
        int32_t fd = platformWOpen(wide.wide(), kOpenWriteOnly | kOpenCreate | kOpenTruncate | kOpenBinary,
                                   kPermissionRead | kPermissionWrite);
        if (fd < 0) {
            state.SkipWithError("open for writing failed");
            break;
        }
        const uint64_t total = writer.used;
        // Writes at most 1 MiB per call: 8,800,008 bytes take eight full calls and one of 411,400
        // bytes. A short write counts as a failure.
        for (uint64_t done = 0; done < total;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(total - done, 1 << 20));
            if (platformWrite(fd, writer.bytes.data() + done, n) != static_cast<int32_t>(n)) {
                state.SkipWithError("write failed");
                break;
            }
            done += n;
        }
        platformClose(fd);
        fd = platformWOpen(wide.wide(), kOpenReadOnly | kOpenBinary, 0);
        if (fd < 0) {
            state.SkipWithError("open for reading failed");
            break;
        }
        in.resize(total);
        uint64_t got = 0;
        int32_t n = 0;
        // A read may return less than asked, so the loop continues from where it stopped until
        // everything has arrived or a call returns zero or less.
        while (got < total && (n = platformRead(fd, in.data() + got,
                                                static_cast<uint32_t>(std::min<uint64_t>(total - got, 1 << 20)))) > 0)
            got += static_cast<uint64_t>(n);
        platformClose(fd);
        tight::Reader reader{in.data(), 0};
        uint32_t tag = 0;
        uint64_t end = 0;
        // The byte count is tested first, so a file that came back short is never parsed.
        if (got != total || !reader.section(got, &tag, &end) || tag != kSectionFileHeader) {
            state.SkipWithError("no file header");
            break;
        }
        KorID value;
        for (int i = 0; i < kRecords; ++i) {
            if (!tight::readRecord(reader, end, &value) || !(value == idFor(i))) {
                state.SkipWithError("tight load failed");
                break;
            }
        }
    }
}

void BM_RawWriteRead(benchmark::State& state) {
    // Uses the size of the model's file when that benchmark has run, and otherwise the size the
    // tight writer produces.
    const uint64_t total = gModelBytes ? gModelBytes : 8 + 88ull * kRecords;
    const KorWString wide = KorWString::fromUtf8(benchPath().c_str());
    std::vector<uint8_t> chunk(kChunk, 0x5A);
    for (auto _ : state) {
        int32_t fd = platformWOpen(wide.wide(), kOpenWriteOnly | kOpenCreate | kOpenTruncate | kOpenBinary,
                                   kPermissionRead | kPermissionWrite);
        if (fd < 0) {
            state.SkipWithError("open for writing failed");
            break;
        }
        // For 8,800,008 bytes this makes 8593 full chunks and a last one of 776.
        for (uint64_t done = 0; done < total; done += kChunk) {
            const uint32_t n = static_cast<uint32_t>(total - done < kChunk ? total - done : kChunk);
            if (platformWrite(fd, chunk.data(), n) != static_cast<int32_t>(n)) state.SkipWithError("write failed");
        }
        platformClose(fd);
        fd = platformWOpen(wide.wide(), kOpenReadOnly | kOpenBinary, 0);
        if (fd < 0) {
            state.SkipWithError("open for reading failed");
            break;
        }
        uint64_t got = 0;
        int32_t n = 0;
        while ((n = platformRead(fd, chunk.data(), kChunk)) > 0) got += static_cast<uint64_t>(n);
        platformClose(fd);
        // The read loop runs to the end of the file, so a file that is too short or too long is
        // caught here.
        if (got != total) state.SkipWithError("short read");
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total * 2));
}

// The model side is registered first so that gModelBytes is set before the raw side needs it. Real
// time is used because waiting for the file system is part of the cost and would not show as CPU
// time.
BENCHMARK(BM_ModelSaveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TightSaveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Instructions per record against the tight implementation, as a ratio
    // and as a count; time against the raw calls (not counted under
    // callgrind, where the file system's share is not seen).
    const std::vector<KorComparison> comparisons = {
        {"P6 model save+load, 100,000 ID records, vs tight",
         KOR_SIDE(BM_ModelSaveLoad),
         KOR_SIDE(BM_TightSaveLoad),
         {},
         "<= 2.0",
         1,
         kRecords},
        {"P6 model save+load per ID record",
         KOR_SIDE(BM_ModelSaveLoad),
         KOR_SIDE(BM_TightSaveLoad),
         {},
         "<= 1600 instr",
         1,
         kRecords},
        {"P6 model save+load vs raw write/read, time",
         KOR_SIDE(BM_ModelSaveLoad),
         KOR_SIDE(BM_RawWriteRead),
         {},
         "<= 1.4",
         0},
    };
    const int status = korBenchMain(argc, argv, comparisons, {}, KorBenchClock::kReal);
    // Skipped when the model benchmark left no size, for example because it was filtered out.
    if (gModelBytes > 0)
        std::printf("model files: %d KorIDPar records, %.1f MB written and read per run\n", kRecords,
                    static_cast<double>(gModelBytes) / 1e6);
    // Each side truncates and rewrites the one file without deleting it, so it is removed once,
    // after all have run.
    std::remove(benchPath().c_str());
    return status;
}
