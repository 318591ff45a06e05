// python_report.cpp - what a run wrote to its standard error, read back from
// the error file and handed to the host's script engine, and the one way a
// message reaches the host (its engine, else standard error).
#include "script/python_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <memory>
#include <string>

#include "kor/korfdstreambuf.h"
#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/korutf8.h"
#include "kor/services/iscriptengine.h"
#include "kor/platform/capabilities.h"
#include "script/python_run.h"

namespace {

// Python writes its tracebacks as UTF-8 here, but a script may write any
// bytes to sys.stderr: those that are not UTF-8 are widened one by one. A
// NUL, which would end the message there, shows as U+FFFD. `bytes` holds
// `size` bytes and a terminating NUL.
KorWString errorText(const char* bytes, size_t size) {
    if (!std::memchr(bytes, 0, size)) {
        // The usual report: decoded straight into the message's own block.
        KorWString text = KorWString::fromUtf8(bytes);
        if (!text.isEmpty() || size == 0) return text;
        return KorWString(bytes);
    }
    bool utf8 = false;
    std::u16string units = korUtf16Of(bytes, size, KorUtfPolicy::kStrict, &utf8);
    if (!utf8)
        for (size_t i = 0; i < size; ++i) units.push_back(static_cast<unsigned char>(bytes[i]));
    std::replace(units.begin(), units.end(), u'\0', u'\uFFFD');
    KorWString text;
    text = units.c_str();
    return text;
}

// Python writes the error file in text mode. Where that puts CR LF for each
// LF (Windows), every CR LF pair goes back to the LF it was; a CR that the
// script wrote itself stays. The file is read in binary mode, since a text
// mode read there would also end at the first Ctrl-Z.
size_t undoTextModeLineEnds(char* bytes, size_t size) {
    if (!platformCapabilities().textModeWritesCrLf) return size;
    size_t kept = 0;
    for (size_t i = 0; i < size; ++i)
        if (!(bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
    return kept;
}

// The whole file in one block with a NUL after it; `*size` its length.
// Room for the file as it is now, then whole chunks, each one descriptor
// read, until the end (the file may have grown).
std::unique_ptr<char[]> readErrorFile(const KorWString& path, size_t* size) {
    constexpr std::streamsize kChunk = 64 * 1024;
    KorIfstream in(path, std::ios_base::in | std::ios_base::binary);
    in.unsetf(std::ios_base::skipws);
    std::streamoff known = in.seekg(0, std::ios_base::end).tellg();
    in.seekg(0, std::ios_base::beg);
    size_t capacity = known > 0 ? static_cast<size_t>(known) : 0;
    std::unique_ptr<char[]> bytes(new char[capacity + 1]);
    *size = 0;
    while (in.good() && !in.eof()) {
        if (*size == capacity) {
            capacity += static_cast<size_t>(kChunk) + capacity / 2;
            std::unique_ptr<char[]> grown(new char[capacity + 1]);
            std::memcpy(grown.get(), bytes.get(), *size);
            bytes = std::move(grown);
        }
        in.read(bytes.get() + *size, static_cast<std::streamsize>(capacity - *size));
        *size += static_cast<size_t>(in.gcount());
    }
    *size = undoTextModeLineEnds(bytes.get(), *size);
    bytes[*size] = '\0';
    return bytes;
}

// The bytes a chunk of the error file may end in that belong with the next
// chunk: a UTF-8 sequence not yet whole. `bytes` holds `size` bytes.
size_t incompleteTail(const char* bytes, size_t size) {
    for (size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const size_t needed = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        return needed > back ? back : 0;
    }
    return 0;
}

// The usual failed run's report, with the library's own translator: the
// error file read a chunk at a time and each chunk decoded straight into
// the translated message, so that a long report exists once, as wide text,
// and never whole as bytes. False (nothing done) for a file holding a NUL
// or what is not UTF-8 (errorText's slower paths), one that grew while it
// was read, or for another translator: the caller reads the file whole.
struct StreamedFile {
    KorIfstream* in;
};

int32_t decodeChunks(KorWChar* to, int32_t maxUnits, void* context) {
    constexpr size_t kChunk = 64 * 1024;
    StreamedFile& file = *static_cast<StreamedFile*>(context);
    std::unique_ptr<char[]> chunk(new char[kChunk + 8]);
    size_t carried = 0;
    size_t written = 0;
    const bool crlf = platformCapabilities().textModeWritesCrLf;
    for (;;) {
        file.in->read(chunk.get() + carried, static_cast<std::streamsize>(kChunk));
        const size_t got = static_cast<size_t>(file.in->gcount());
        const bool atEnd = !file.in->good();
        if (std::memchr(chunk.get() + carried, 0, got)) return -1;
        size_t size = carried + got;
        // A CR that ends the chunk may be the first of a CR LF pair.
        const size_t heldCr = crlf && !atEnd && size > 0 && chunk[size - 1] == '\r' ? 1 : 0;
        size = undoTextModeLineEnds(chunk.get(), size - heldCr);
        const size_t tail = atEnd ? 0 : incompleteTail(chunk.get(), size);
        const size_t whole = size - tail;
        if (written + whole > static_cast<size_t>(maxUnits)) return -1;
        const size_t units = korUtf8ToUtf16(chunk.get(), whole, to + written, KorUtfPolicy::kLenient);
        if (units == kKorUtfFailed) return -1;
        written += units;
        if (atEnd) break;
        std::memmove(chunk.get(), chunk.get() + whole, tail);
        if (heldCr) chunk[tail] = '\r';
        carried = tail + heldCr;
    }
    return static_cast<int32_t>(written);
}

bool streamedReport(const KorWString& path, KorWString* message) {
    KorIfstream in(path, std::ios_base::in | std::ios_base::binary);
    const std::streamoff known = in.seekg(0, std::ios_base::end).tellg();
    in.seekg(0, std::ios_base::beg);
    if (!in.good() || known <= 0 || known > static_cast<std::streamoff>(INT32_MAX - 64)) return false;
    StreamedFile file{&in};
    return translateWritten("Python interpreter error:\n%1", static_cast<int32_t>(known), decodeChunks, &file, message);
}

}  // namespace

namespace korpy {

void reportErrorFile(const KorWString& path, bool failed) {
    KorWString message;
    if (failed && streamedReport(path, &message)) {
        if (!message.isEmpty()) korpy::reportTranslated(message);
        return;
    }
    size_t size = 0;
    std::unique_ptr<char[]> bytes = readErrorFile(path, &size);
    message = errorText(bytes.get(), size);
    bytes.reset();
    if (message.isEmpty()) return;
    // Each form of a long report goes as soon as the next one is made.
    if (failed) {
        KorWString translated = translate("Python interpreter error:\n%1", message);
        message.clear();
        message = std::move(translated);
    }
    korpy::reportTranslated(message);
}

void reportScriptError(const KorWString& detail) {
    reportTranslated(translate("Python interpreter error:\n%1", detail));
}

// Without an engine the detail alone goes to standard error: the header
// names what the engine's window shows.
void reportScriptErrorOrPrint(const KorWString& detail) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine)
        engine->reportScriptError(translate("Python interpreter error:\n%1", detail), 0);
    else
        reportOrPrint(detail);
}

void reportOrPrint(const KorWString& message) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine) {
        engine->reportScriptError(message, 0);
    } else {
        const char* text = message.utf8();
        std::fprintf(stderr, "korpython: %s\n", text ? text : "");
    }
}

void reportTranslated(const KorWString& message) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine) engine->reportScriptError(message, 0);
}

}  // namespace korpy
