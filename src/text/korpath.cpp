// korpath.cpp - path operations and the directory service holder.
#include "kor/korpath.h"

#include <new>

#include "kor/korptr.h"
#include "kor/services/ikordirservice.h"

namespace {

struct PathStatics {
    SPtr<IKorDirService> directories;
    bool directoriesLooked = false;
    KorWString noDirectory;
};

// Created on first use and never destroyed: the service goes back through
// korReleasePathStatics when the host lets go, never from an exit handler,
// by which time the host's objects may be gone.
PathStatics& pathStatics() {
    alignas(PathStatics) static unsigned char storage[sizeof(PathStatics)];
    static PathStatics* const statics = new (storage) PathStatics();
    return *statics;
}

int32_t lastIndexOf(const KorWString& path, KorWChar unit) {
    const KorWChar* units = path.wide();
    for (int32_t at = path.length() - 1; at >= 0; --at)
        if (units[at] == unit) return at;
    return -1;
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
        // The separator is a unit of its own, not a static string: paths
        // are joined while the plug-in unloads too (a memory report), after
        // the statics are gone.
        if (path.wide()[path.length() - 1] != u'\\') path.append(u'\\');
        path.append(name);
    }
    normalizePath(path);
}

void joinPath(KorWString& path, const char* name) { joinPath(path, KorWString(name)); }

KorWString rootFix(const KorWString& path) {
    KorWString result(path);
    if (path.length() == 2 && path.wide()[1] == u':') result.append(u'\\');
    return result;
}

KorWString extensionOf(const KorWString& path) {
    const int32_t slash = lastIndexOf(path, u'\\');
    const int32_t dot = lastIndexOf(path, u'.');
    if (dot <= slash) return emptyWString();
    return path.mid(dot + 1, path.length() - dot - 1);
}

namespace {

PathStatics& lookedUpStatics() {
    PathStatics& statics = pathStatics();
    if (!statics.directoriesLooked) {
        // Looked up once, found or not: a service registered later is not seen.
        statics.directories.acquire();
        statics.directoriesLooked = true;
    }
    return statics;
}

}  // namespace

bool hostOffersDirectories() { return static_cast<bool>(lookedUpStatics().directories); }

const KorWString& directoryFor(const char* key) {
    PathStatics& statics = lookedUpStatics();
    if (!statics.directories) return statics.noDirectory;
    return statics.directories->getDirectory(KorCString(KorCString::Borrow, key));
}

// Clearing the flag as well lets the next directoryFor look the service up again.
void korReleasePathStatics() {
    PathStatics& statics = pathStatics();
    statics.directories.reset();
    statics.directoriesLooked = false;
}
