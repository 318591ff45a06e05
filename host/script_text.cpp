// script_text.cpp - UTF-16 to UTF-8 with surrogate pairing, and the
// host's reading of foreign bytes.
#include "script_text.h"

#include <cstdint>

#include "kor/korutf8.h"

namespace {

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string hostUtf8(const KorWChar* units, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            const uint32_t low = units[++i];
            korAppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            korAppendUtf8(out, kReplacement);
        } else {
            korAppendUtf8(out, u);
        }
    }
    return out;
}

std::string hostUtf8(const KorWString& text) {
    return hostUtf8(text.wide(), static_cast<size_t>(text.length()));
}

KorWString hostOwnedCopy(const KorWString& text) {
    KorWString copy;
    if (!text.isEmpty()) copy = text.wide();
    return copy;
}

KorWString hostWideFromBytes(const char* bytes) {
    if (!bytes || !*bytes) return KorWString();
    // fromUtf8 gives an empty string for invalid input and only then.
    KorWString decoded = KorWString::fromUtf8(bytes);
    if (!decoded.isEmpty()) return decoded;
    return KorWString(bytes);
}

std::string hostPathProblem(const std::string& bytes) {
    if (bytes.find('\\') != std::string::npos)
        return "holds a backslash, which would be read as a folder separator";
    if (!bytes.empty() && KorWString::fromUtf8(bytes.c_str()).isEmpty())
        return "is not valid UTF-8";
    return "";
}

std::string hostPathProblem(const KorWString& path) {
    const KorWChar* units = path.wide();
    const size_t length = static_cast<size_t>(path.length());
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = units[i];
        if (u == '\\') return "holds a backslash, which would be read as a folder separator";
        if (isHighSurrogate(u) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            return "holds a lone surrogate, which names no file";
        }
    }
    return "";
}
