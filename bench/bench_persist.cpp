// bench_persist.cpp - saving and loading 100,000 KorIDPar records through
// the reference host's model files, against writing and reading as many
// bytes with plain write() and read() calls in 1024-byte chunks, in the same
// binary and on the same file, so that the throughputs compare like with
// like. Both sides go to the file system and back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "binary_files.h"
#include "korhost.h"
#include "kor/korwstring.h"
#include "params/koridpar.h"
#include "platform/fileio.h"

namespace {

constexpr int kRecords = 100000;
constexpr uint32_t kChunk = 1024;

// The path is made once, on the first call, and stays the same afterwards, so both benchmarks and
// the final removal in main refer to one file. The random number keeps two runs of the program
// from writing to the same name.
const std::string& benchPath() {
    static const std::string path = [] {
        return korbench::tempFolder("bench_persist") + "/korhost-bench-" + std::to_string(std::random_device{}()) +
               ".kor";
    }();
    return path;
}

// Gives the same id for the same i, which lets the load loop check records without keeping a list.
// The unsigned product wraps modulo 2^32, and as the multiplier is odd, different n give different
// first fields. For i = 70000 the two 16-bit fields are 4464 and 1, and the last two bytes 17 and
// 112.
KorID idFor(int i) {
    const uint32_t n = static_cast<uint32_t>(i);
    return KorID(n * 2654435761u, static_cast<uint16_t>(n), static_cast<uint16_t>(n >> 16), 1, 2, 3, 4, 5, 6,
                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
}

/// The size of the file the model side writes, for the raw side to match.
uint64_t gModelBytes = 0;

void BM_ModelSaveLoad(benchmark::State& state) {
    // Called ahead of the loop so that whatever the first call costs is not timed.
    KorHost::instance();
    PLXModelFeature::KorIDPar par;
    uint64_t bytes = 0;
    for (auto _ : state) {
        {
            // The inner block destroys the stream, then the file, before the same path is opened
            // for reading below.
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
        bytes = file->length;
        KorBinaryInStream stream(file, true);
        // Mirrors the beginSection call of the save; the records can only be read once this header
        // has been passed.
        if (!stream.expectSection(kSectionFileHeader)) state.SkipWithError("no file header");
        for (int i = 0; i < kRecords; ++i) {
            // The id is compared only after a successful load, so a record that loads but holds
            // wrong or misplaced data also counts as a failure.
            if (!par.load(stream) || !(par.id() == idFor(i))) {
                state.SkipWithError("load failed");
                break;
            }
        }
    }
    gModelBytes = bytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes * 2));
}

void BM_RawWriteRead(benchmark::State& state) {
    // When the model side has not run, for instance because a filter left it out, the size falls
    // back to 8 + 88 * 100000 = 8,800,008 bytes.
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
        for (uint64_t done = 0; done < total; done += kChunk) {
            // The last chunk may be shorter: 8,800,008 bytes make 8593 full chunks and one of 776.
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
        // The read loop stops on an error as well as at the end of the file, so this comparison
        // catches both.
        if (got != total) state.SkipWithError("short read");
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total * 2));
}

// Registered first so that, in a full run, gModelBytes is set before the raw side reads it. Real
// time includes waiting for the file system, which CPU time would miss.
BENCHMARK(BM_ModelSaveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // At least half the raw throughput is at most twice the raw time.
    const std::vector<KorComparison> comparisons = {
        {"model save+load vs raw write/read", KOR_SIDE(BM_ModelSaveLoad), KOR_SIDE(BM_RawWriteRead), {}, "<= 2.0",
         1},
    };
    const int status = korBenchMain(argc, argv, comparisons, {}, KorBenchClock::kReal);
    if (gModelBytes > 0)
        std::printf("model files: %d KorIDPar records, %.1f MB written and read per run\n", kRecords,
                    static_cast<double>(gModelBytes) / 1e6);
    // Must follow korBenchMain, since both benchmarks use the file. The result is ignored, so a
    // file that was never made does not change the exit status.
    std::remove(benchPath().c_str());
    return status;
}
