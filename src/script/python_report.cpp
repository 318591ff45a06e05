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
#include "platform/capabilities.h"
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

// What the run wrote to its standard error goes to the host's engine: after
// a failure as the interpreter's error report, after a success (warnings,
// a script's own messages) as a message of its own.
// The usual failed run's report, with the library's own translator: the
// UTF-8 bytes decoded straight into the translated message, so that a long
// report exists as wide text once. False (nothing done) where errorText
// would take its slower paths, or for another translator.
bool translatedReport(const char* bytes, size_t size, KorWString* message) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX - 64) || std::memchr(bytes, 0, size)) return false;
    struct Source {
        const char* bytes;
        size_t size;
    } source{bytes, size};
    // fromUtf8 as errorText uses it: one unit per byte is always enough.
    auto decode = [](KorWChar* to, int32_t, void* context) -> int32_t {
        const Source& from = *static_cast<const Source*>(context);
        const size_t n = korUtf8ToUtf16(from.bytes, from.size, to, KorUtfPolicy::kLenient);
        return n == kKorUtfFailed ? -1 : static_cast<int32_t>(n);
    };
    return translateWritten("Python interpreter error:\n%1", static_cast<int32_t>(size), decode, &source, message);
}

}  // namespace

namespace korpy {

void reportErrorFile(const KorWString& path, bool failed) {
    size_t size = 0;
    std::unique_ptr<char[]> bytes = readErrorFile(path, &size);
    KorWString message;
    if (failed && translatedReport(bytes.get(), size, &message)) {
        bytes.reset();
        if (!message.isEmpty()) korpy::reportTranslated(message);
        return;
    }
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
