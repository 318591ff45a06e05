// korpath.cpp - path operations and the directory service holder.
#include "kor/korpath.h"

#include "kor/korptr.h"
#include "kor/services/ikordirservice.h"

namespace {

constexpr KorWChar kBackslashUnits[] = {u'\\', 0};
constexpr KorWChar kDotUnits[] = {u'.', 0};

// The two separators borrow the arrays above, so building them copies no text. noDirectory gives
// directoryFor something to return by reference when there is no service.
struct PathStatics {
    KorWString backslash{KorWString::Borrow, kBackslashUnits};
    KorWString dot{KorWString::Borrow, kDotUnits};
    SPtr<IKorDirService> directories;
    bool directoriesLooked = false;
    KorWString noDirectory;
};

// Created on first use and destroyed at unload, which releases the service.
PathStatics& pathStatics() {
    static PathStatics statics;
    return statics;
}

// Searches forward again from one past each hit and returns -1 without a hit; 'a\b\c' gives 3 for
// a backslash.
int32_t lastIndexOf(const KorWString& path, const KorWString& unit) {
    int32_t last = -1;
    for (int32_t at = path.find(unit, 0); at != -1; at = path.find(unit, at + 1)) last = at;
    return last;
}

}  // namespace

// Works in place on a block the string owns, since writableUnits copies borrowed text first. The
// text can only shrink, so no larger block is needed.
void normalizePath(KorWString& path) {
    KorWChar* units = path.writableUnits();
    if (!units) return;
    int32_t length = path.length();
    if (length >= 4 && units[0] == u'/' && units[1] == u'/' && units[3] == u'/') {
        // '//x/rest' is a drive written with forward slashes: 'x:\rest'.
        units[0] = units[2];
        units[1] = u':';
        units[2] = u'\\';
        // The last round moves the terminator too. '//c/dir' has 7 units and becomes 'c:\dir' with
        // 6.
        for (int32_t i = 3; i < length; ++i) units[i] = units[i + 1];
        --length;
    }
    for (int32_t i = 0; i < length; ++i)
        if (units[i] == u'/') units[i] = u'\\';
    while (length > 1 && units[length - 1] == u'\\') --length;
    // Ends the text before its trailing backslashes, but keeps at least one unit: '\' stays, while
    // 'c:\' becomes 'c:', which rootFix turns back into a root.
    units[length] = 0;
}

KorWString normalizedPath(const KorWString& path) {
    KorWString copy(path);
    normalizePath(copy);
    return copy;
}

void joinPath(KorWString& path, const KorWString& name) {
    if (path.isEmpty()) {
        path = name;
    } else {
        const KorWString& backslash = pathStatics().backslash;
        // path is not empty here, so the -1 for no backslash cannot equal its last index.
        if (lastIndexOf(path, backslash) != path.length() - 1) path.append(backslash);
        path.append(name);
    }
    normalizePath(path);
}

void joinPath(KorWString& path, const char* name) { joinPath(path, KorWString(name)); }

KorWString rootFix(const KorWString& path) {
    KorWString result(path);
    if (path.length() == 2 && path.wide()[1] == u':') result.append(pathStatics().backslash);
    return result;
}

// The dot must follow the last backslash: 'a.b\c' has no extension, and 'a\b.txt' gives 'txt'.
KorWString extensionOf(const KorWString& path) {
    const PathStatics& statics = pathStatics();
    const int32_t slash = lastIndexOf(path, statics.backslash);
    const int32_t dot = lastIndexOf(path, statics.dot);
    if (dot <= slash) return emptyWString();
    return path.mid(dot + 1, path.length() - dot - 1);
}

const KorWString& directoryFor(const char* key) {
    PathStatics& statics = pathStatics();
    if (!statics.directoriesLooked) {
        // Looked up once, found or not: a service registered later is not seen.
        statics.directories.acquire();
        statics.directoriesLooked = true;
    }
    if (!statics.directories) return statics.noDirectory;
    return statics.directories->getDirectory(KorCString(KorCString::Borrow, key));
}

// Clearing the flag as well lets the next directoryFor look the service up again.
void korReleasePathStatics() {
    PathStatics& statics = pathStatics();
    statics.directories.reset();
    statics.directoriesLooked = false;
}
