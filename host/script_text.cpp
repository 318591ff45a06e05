// script_text.cpp - the host's reading of foreign bytes and paths.
#include "script_text.h"

#include "kor/korutf8.h"
#include "kor/platform/capabilities.h"

namespace {

// The plug-in keeps paths in the Windows form; where it turns them into
// native ones (POSIX), a backslash that is a letter of a name becomes a
// folder separator. Where the Windows form is the native one, the backslash
// is the separator already and the path names the file it is meant to.
bool backslashNamesAnotherFile() { return !platformCapabilities().nativePathIsIdentity; }

}  // namespace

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
    if (backslashNamesAnotherFile() && bytes.find('\\') != std::string::npos)
        return "holds a backslash, which would be read as a folder separator";
    if (!bytes.empty() && KorWString::fromUtf8(bytes.c_str()).isEmpty()) return "is not valid UTF-8";
    return "";
}

std::string hostPathProblem(const KorWString& path) {
    const KorWChar* units = path.wide();
    const size_t length = static_cast<size_t>(path.length());
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = units[i];
        if (u == '\\' && backslashNamesAnotherFile())
            return "holds a backslash, which would be read as a folder separator";
        if (korIsHighSurrogate(u) && i + 1 < length && korIsLowSurrogate(units[i + 1])) {
            ++i;
        } else if (korIsHighSurrogate(u) || korIsLowSurrogate(u)) {
            return "holds a lone surrogate, which names no file";
        }
    }
    return "";
}
