// native_path_posix.cpp - file names are bytes: every form is nativePath's.
#include "platform/native_path.h"

#include <stdlib.h>

#include "platform/fileio.h"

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
    char* found = realpath(native.c_str(), nullptr);
    if (!found) return false;
    resolved->assign(found);
    free(found);
    return true;
}
