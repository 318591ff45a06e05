// native_path_posix.cpp - file names are bytes: every form is nativePath's.
#include "platform/native_path.h"

#include <stdlib.h>

#include "kor/platform/fileio.h"
#include "kor/korutf8.h"

// Narrow text passes through here unchanged and every narrow path counts as exact; UTF-16 is built
// only for the wide path and the temporary folder.
bool platformFileNamesAreWide() { return false; }

std::u16string nativeWidePath(const KorWChar* path) {
    std::u16string units;
    if (!path) return units;
    for (const KorWChar* p = path; *p; ++p) units.push_back(*p == u'\\' ? u'/' : *p);
    return units;
}

bool narrowNativeText(const std::string& utf8, std::string* out) {
    *out = utf8;
    return true;
}

std::string narrowNativePath(const KorWChar* path, bool* exact) {
    if (exact) *exact = true;
    return nativePath(path);
}

bool platformResolvedPath(const std::string& native, std::string* resolved) {
    // Given a null buffer, realpath allocates the result, so it is freed here after the copy; on
    // failure *resolved keeps its old value.
    char* found = realpath(native.c_str(), nullptr);
    if (!found) return false;
    resolved->assign(found);
    free(found);
    return true;
}

std::u16string platformTemporaryFolder() {
    // A relative $TMPDIR would depend on the working folder of the moment.
    const char* temp = getenv("TMPDIR");
    std::string folder = temp && temp[0] == '/' ? temp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    bool utf8 = false;
    // Strict decoding reports bytes that are not valid UTF-8, and /tmp then replaces the folder.
    std::u16string units = korUtf16Of(folder.data(), folder.size(), KorUtfPolicy::kStrict, &utf8);
    return utf8 ? units : u"/tmp";
}
