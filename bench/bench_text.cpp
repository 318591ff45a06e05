// bench_text.cpp - the wide string's UTF-8 coder against the system's own
// (glibc's iconv; WideCharToMultiByte and MultiByteToWideChar on Windows),
// UTF-16LE to and from UTF-8, on 1 MiB of mixed text, single-unit appends
// against std::u16string, and doubling the backslashes of a long path. The
// rows named P5 take 1 MiB of each of four kinds of text (ASCII, Latin and
// Greek, CJK, emoji) in both directions against iconv. Both
// sides of a conversion produce a fresh output buffer per run, as utf8() and
// fromUtf8() do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "bench_support.h"
#include "kor/korwstring.h"
#include "system/system_coder.h"

namespace {

// Target size of each text, measured in the UTF-8 it encodes to rather than in UTF-16 units. The
// generators stop a few bytes short of it, so a text comes out only near this size.
constexpr size_t kTextBytes = 1 << 20;

/// About 1 MiB of UTF-8: words of ASCII, Latin-1 and CJK in equal numbers.
const std::u16string& mixedUnits() {
    static const std::u16string text = [] {
        // The fixed seed makes each run of the program convert the same text, so that figures from
        // separate runs can be compared.
        std::mt19937 rng(2011);
        const char16_t latin[] = u"\u00E9\u00E8\u00FC\u00F6\u00E4\u00DF\u00E7\u00F1";
        const char16_t cjk[] = u"\u4E2D\u6587\u65E5\u672C\u8A9E\u6F22\u5B57\u6587\u5B57";
        std::u16string units;
        size_t bytes = 0;
        // A word takes at most 8 units of 3 bytes and a space, 25 bytes, so the text ends no more
        // than 8 bytes past kTextBytes.
        while (bytes < kTextBytes - 16) {
            const unsigned kind = rng() % 3;
            const unsigned length = 2 + rng() % 7;
            for (unsigned i = 0; i < length; ++i) {
                if (kind == 0) {
                    units += static_cast<char16_t>(u'a' + rng() % 26);
                    bytes += 1;
                } else if (kind == 1) {
                    // The modulus is the number of letters without the terminator. A zero unit
                    // picked here would cut the text short where mixedWide() assigns it through
                    // c_str().
                    units += latin[rng() % 8];
                    bytes += 2;
                } else {
                    units += cjk[rng() % 9];
                    bytes += 3;
                }
            }
            units += u' ';
            bytes += 1;
        }
        return units;
    }();
    return text;
}

// The same text as a KorWString, made on first use and deliberately never deleted, so the
// reference stays good until the process ends.
const KorWString& mixedWide() {
    static const KorWString* wide = [] {
        auto* s = new KorWString();
        *s = mixedUnits().c_str();
        return s;
    }();
    return *wide;
}

// The UTF-8 form comes from utf8() itself, so both the decoders' input and the byte counts of the
// throughput figures rest on our own coder.
const std::string& mixedUtf8() {
    static const std::string bytes = mixedWide().utf8();
    return bytes;
}

/// About 1 MiB of UTF-8 of one kind of text, by `kind`: 0 ASCII prose,
/// 1 Latin and Greek (French-like words with accents among Greek words),
/// 2 CJK (ideographs with full-width punctuation), 3 emoji (runs of
/// pictographs, four bytes each, between spaces).
enum TextKind : int64_t { kAscii, kLatinGreek, kCjk, kEmoji, kTextKinds };

// Builds the text of one kind word by word, each kind from its own seed. Every code point it can
// pick is a valid one outside the surrogate range, so a strict coder has nothing to refuse.
std::u16string makeText(int64_t kind) {
    std::mt19937 rng(static_cast<unsigned>(2027 + kind));
    const char16_t accents[] = u"\u00E9\u00E8\u00EA\u00E0\u00E7\u00F4\u00FB\u00EF";
    const char16_t cjkPunctuation[] = u"\uFF0C\u3002\u3001";
    std::u16string units;
    size_t bytes = 0;
    // Appends one code point as UTF-16 and counts the bytes its UTF-8 will take. Above 0xFFFF it
    // becomes a surrogate pair: 0x1F300 less 0x10000 is 0xF300, whose upper bits give 0xD83C and
    // whose low ten bits give 0xDF00, two units for four bytes.
    auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            bytes += 4;
        } else {
            units += static_cast<char16_t>(c);
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    };
    // The longest word, ten emoji and a separator, takes 41 bytes, so with a margin of 64 the text
    // stays below kTextBytes.
    while (bytes < kTextBytes - 64) {
        const unsigned length = 2 + rng() % 9;
        for (unsigned i = 0; i < length; ++i) {
            switch (kind) {
                case kAscii:
                    put(u'a' + rng() % 26);
                    break;
                case kLatinGreek:
                    // Every other word Greek; a Latin word has an accent in about
                    // one letter of six.
                    if (units.size() / 64 % 2) {
                        // The script follows the length so far: units 0 to 63 are Latin, 64 to 127
                        // Greek, and so on. The 25 letters from 0x03B1 to 0x03C9 take two bytes
                        // each.
                        put(0x03B1 + rng() % 25);
                    } else {
                        put(rng() % 6 == 0 ? accents[rng() % 8] : u'a' + rng() % 26);
                    }
                    break;
                case kCjk:
                    // Gives 0x4E00 to 0x9DFF, three bytes each. As the punctuation that ends a CJK
                    // word also takes three, this text has no shorter sequence in it.
                    put(0x4E00 + rng() % 0x5000);
                    break;
                default:
                    put(0x1F300 + rng() % 0x300);
                    break;
            }
        }
        if (kind == kCjk) {
            put(cjkPunctuation[rng() % 3]);
        } else {
            put(rng() % 12 == 0 ? u'\n' : u' ');
        }
    }
    return units;
}

// The first call builds all four texts. Their order must follow TextKind, because `kind` is the
// index; it must be below kTextKinds.
const std::u16string& textUnits(int64_t kind) {
    static const std::u16string texts[kTextKinds] = {makeText(kAscii), makeText(kLatinGreek), makeText(kCjk),
                                                     makeText(kEmoji)};
    return texts[kind];
}

const KorWString& textWide(int64_t kind) {
    static const KorWString* wide[kTextKinds] = {};
    // Filled per kind on first use without a lock, here and in textUtf8(), so the callers must be
    // on one thread. The benchmarks below ask for no threads of their own.
    if (!wide[kind]) {
        auto* s = new KorWString();
        *s = textUnits(kind).c_str();
        wide[kind] = s;
    }
    return *wide[kind];
}

const std::string& textUtf8(int64_t kind) {
    static std::string bytes[kTextKinds];
    // An empty string means "not made yet", which works because no kind has an empty text.
    if (bytes[kind].empty()) bytes[kind] = textWide(kind).utf8();
    return bytes[kind];
}

// One run of each coder over a text; the text's UTF-8 size counts as the
// bytes processed, whichever way the run converts.
void korUtf8Run(benchmark::State& state, const KorWString& wide, size_t utf8Bytes) {
    // The temporary dies at the end of each pass, so freeing the result is timed along with making
    // it, as it is on the system's side.
    for (auto _ : state) benchmark::DoNotOptimize(wide.utf8());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8Bytes));
}

// Times the system's coder on the same text. A failure is reported through SkipWithError, after
// which the run has no time and its comparison gets no ratio for that repetition.
void systemUtf16ToUtf8Run(benchmark::State& state, const std::u16string& units, size_t utf8Bytes) {
    // Opened once, outside the loop, so that only conversions are timed.
    PlatformSystemCoder coder(PlatformSystemCoder::Direction::kUtf16ToUtf8);
    if (!coder.ready()) {
        state.SkipWithError("the system's coder cannot be opened");
        return;
    }
    for (auto _ : state) {
        // One UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair makes four from two
        // units), and one byte more is kept back for the terminator.
        const size_t capacity = units.size() * 3 + 1;
        // Plain new[] leaves the buffer unset; std::make_unique would zero it and add that to the
        // system's time.
        std::unique_ptr<char[]> out(new char[capacity]);
        const long long n = coder.convert(units.data(), units.size() * 2, out.get(), capacity - 1);
        if (n < 0) {
            state.SkipWithError("the system's coder refused the text");
            return;
        }
        out[static_cast<size_t>(n)] = '\0';
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8Bytes));
}

void korFromUtf8Run(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        // Only a pointer is passed, so finding the end of the text is part of our time, while the
        // system's coder is told the size.
        KorWString wide = KorWString::fromUtf8(bytes.c_str());
        benchmark::DoNotOptimize(wide.rawWide());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void systemUtf8ToUtf16Run(benchmark::State& state, const std::string& bytes) {
    PlatformSystemCoder coder(PlatformSystemCoder::Direction::kUtf8ToUtf16);
    if (!coder.ready()) {
        state.SkipWithError("the system's coder cannot be opened");
        return;
    }
    for (auto _ : state) {
        // Each UTF-8 byte yields at most one two-byte unit, as four bytes make a pair. The extra
        // unit is for the terminator, which is why convert() is offered two bytes less.
        const size_t capacity = (bytes.size() + 1) * 2;
        std::unique_ptr<char[]> out(new char[capacity]);
        const long long n = coder.convert(bytes.data(), bytes.size(), out.get(), capacity - 2);
        if (n < 0) {
            state.SkipWithError("the system's coder refused the text");
            return;
        }
        out[static_cast<size_t>(n)] = out[static_cast<size_t>(n) + 1] = '\0';
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The texts are arguments, so they are built before the timed loop starts. Under callgrind the
// one-iteration warm-up run builds them, outside the counted runs.
void BM_KorUtf8Text(benchmark::State& state) {
    korUtf8Run(state, textWide(state.range(0)), textUtf8(state.range(0)).size());
}
// DenseRange includes both ends, giving the names "/0" to "/3" that the rows in main refer to by
// number.
BENCHMARK(BM_KorUtf8Text)->DenseRange(0, kTextKinds - 1);

void BM_SystemUtf16ToUtf8Text(benchmark::State& state) {
    systemUtf16ToUtf8Run(state, textUnits(state.range(0)), textUtf8(state.range(0)).size());
}
BENCHMARK(BM_SystemUtf16ToUtf8Text)->DenseRange(0, kTextKinds - 1);

void BM_KorFromUtf8Text(benchmark::State& state) { korFromUtf8Run(state, textUtf8(state.range(0))); }
BENCHMARK(BM_KorFromUtf8Text)->DenseRange(0, kTextKinds - 1);

void BM_SystemUtf8ToUtf16Text(benchmark::State& state) { systemUtf8ToUtf16Run(state, textUtf8(state.range(0))); }
BENCHMARK(BM_SystemUtf8ToUtf16Text)->DenseRange(0, kTextKinds - 1);

void BM_KorUtf8(benchmark::State& state) { korUtf8Run(state, mixedWide(), mixedUtf8().size()); }
BENCHMARK(BM_KorUtf8);

void BM_SystemUtf16ToUtf8(benchmark::State& state) { systemUtf16ToUtf8Run(state, mixedUnits(), mixedUtf8().size()); }
BENCHMARK(BM_SystemUtf16ToUtf8);

void BM_KorFromUtf8(benchmark::State& state) { korFromUtf8Run(state, mixedUtf8()); }
BENCHMARK(BM_KorFromUtf8);

void BM_SystemUtf8ToUtf16(benchmark::State& state) { systemUtf8ToUtf16Run(state, mixedUtf8()); }
BENCHMARK(BM_SystemUtf8ToUtf16);

// Starts from an empty string in each pass, so construction, every growth and the release count
// too. Neither side reserves room beforehand.
void BM_KorAppendUnit(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        KorWString s;
        for (int64_t i = 0; i < n; ++i) s.append(static_cast<KorWChar>(u'a' + i % 26));
        benchmark::DoNotOptimize(s.rawWide());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KorAppendUnit)->Arg(16)->Arg(256)->Arg(4096);

void BM_U16StringPushBack(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::u16string s;
        for (int64_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + i % 26));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_U16StringPushBack)->Arg(16)->Arg(256)->Arg(4096);

/// A 260-unit path, the longest classic Windows path, with a backslash
/// every eight units.
KorWString longPath() {
    // The loop ends at 2 + 33 * 8 = 266 units and the cut to 260 leaves "\s" as the last piece, so
    // the path holds 33 backslashes and grows to 293 units when they are doubled.
    std::u16string path = u"C:";
    while (path.size() < 260) path += u"\\segment";
    path.resize(260);
    KorWString s;
    s = path.c_str();
    return s;
}

void BM_KorReplaceAllBackslashes(benchmark::State& state) {
    const KorWString path = longPath();
    const KorWString one(KorWString::Borrow, u"\\");
    const KorWString two(KorWString::Borrow, u"\\\\");
    for (auto _ : state) {
        // replaceAll changes the string in place, so each pass needs a new copy; otherwise the
        // second would find 66 backslashes. The copy is part of the time.
        KorWString s(path);
        s.replaceAll(one, two);
        benchmark::DoNotOptimize(s.rawWide());
    }
}
BENCHMARK(BM_KorReplaceAllBackslashes);

}  // namespace

int main(int argc, char** argv) {
    // Ours at no more than half the system coder's time is twice its throughput.
    using Direction = PlatformSystemCoder::Direction;
    std::printf("the system's coder: %s and %s\n", PlatformSystemCoder::name(Direction::kUtf16ToUtf8),
                PlatformSystemCoder::name(Direction::kUtf8ToUtf16));
    // The number after the goal is irIterations: 3 means runs of 1, 3 and 6 iterations per side
    // under callgrind, where the default of 200 would convert 1 MiB 601 times. Goals are only
    // printed and do not affect the exit status. KOR_SIDE_ARG turns its argument into text, so it
    // needs the plain number: kAscii would give a name that no benchmark has.
    const std::vector<KorComparison> comparisons = {
        {"utf8(), 1 MiB mixed, vs the system's", KOR_SIDE(BM_KorUtf8), KOR_SIDE(BM_SystemUtf16ToUtf8), {}, "<= 0.5", 3},
        {"fromUtf8(), 1 MiB mixed, vs the system's",
         KOR_SIDE(BM_KorFromUtf8),
         KOR_SIDE(BM_SystemUtf8ToUtf16),
         {},
         "<= 0.5",
         3},
        {"P5 utf8(), 1 MiB ASCII, vs iconv",
         KOR_SIDE_ARG(BM_KorUtf8Text, 0),
         KOR_SIDE_ARG(BM_SystemUtf16ToUtf8Text, 0),
         {},
         "<= 0.125",
         3},
        {"P5 utf8(), 1 MiB Latin+Greek, vs iconv",
         KOR_SIDE_ARG(BM_KorUtf8Text, 1),
         KOR_SIDE_ARG(BM_SystemUtf16ToUtf8Text, 1),
         {},
         "<= 0.33",
         3},
        {"P5 utf8(), 1 MiB CJK, vs iconv",
         KOR_SIDE_ARG(BM_KorUtf8Text, 2),
         KOR_SIDE_ARG(BM_SystemUtf16ToUtf8Text, 2),
         {},
         "<= 0.33",
         3},
        {"P5 utf8(), 1 MiB emoji, vs iconv",
         KOR_SIDE_ARG(BM_KorUtf8Text, 3),
         KOR_SIDE_ARG(BM_SystemUtf16ToUtf8Text, 3),
         {},
         "<= 0.33",
         3},
        {"P5 fromUtf8(), 1 MiB ASCII, vs iconv",
         KOR_SIDE_ARG(BM_KorFromUtf8Text, 0),
         KOR_SIDE_ARG(BM_SystemUtf8ToUtf16Text, 0),
         {},
         "<= 0.125",
         3},
        {"P5 fromUtf8(), 1 MiB Latin+Greek, vs iconv",
         KOR_SIDE_ARG(BM_KorFromUtf8Text, 1),
         KOR_SIDE_ARG(BM_SystemUtf8ToUtf16Text, 1),
         {},
         "<= 0.33",
         3},
        {"P5 fromUtf8(), 1 MiB CJK, vs iconv",
         KOR_SIDE_ARG(BM_KorFromUtf8Text, 2),
         KOR_SIDE_ARG(BM_SystemUtf8ToUtf16Text, 2),
         {},
         "<= 0.33",
         3},
        {"P5 fromUtf8(), 1 MiB emoji, vs iconv",
         KOR_SIDE_ARG(BM_KorFromUtf8Text, 3),
         KOR_SIDE_ARG(BM_SystemUtf8ToUtf16Text, 3),
         {},
         "<= 0.33",
         3},
        {"append of 16 units vs u16string", KOR_SIDE_ARG(BM_KorAppendUnit, 16), KOR_SIDE_ARG(BM_U16StringPushBack, 16)},
        {"append of 256 units vs u16string", KOR_SIDE_ARG(BM_KorAppendUnit, 256),
         KOR_SIDE_ARG(BM_U16StringPushBack, 256)},
        {"append of 4096 units vs u16string",
         KOR_SIDE_ARG(BM_KorAppendUnit, 4096),
         KOR_SIDE_ARG(BM_U16StringPushBack, 4096),
         {},
         nullptr,
         20},
    };
    // The backslash benchmark has no baseline, so it runs once after the comparisons and is left
    // out under --ir.
    return korBenchMain(argc, argv, comparisons, {KOR_SIDE(BM_KorReplaceAllBackslashes)}, KorBenchClock::kCpu);
}
