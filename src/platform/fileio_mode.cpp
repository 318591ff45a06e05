// fileio_mode.cpp - the modes of the wide text-file opener.
#include "platform/fileio_mode.h"

#include <cstring>

// Walks one pointer through the mode and refuses at the first mismatch; null is refused too.
bool platformIsUtf8ReadMode(const char* mode) {
    if (!mode || *mode != 'r') return false;
    const char* p = mode + 1;
    if (*p == 't') ++p;
    while (*p == ' ') ++p;
    if (*p == '\0') return true;
    if (*p++ != ',') return false;
    while (*p == ' ') ++p;
    if (std::strncmp(p, "ccs", 3) != 0) return false;
    p += 3;
    while (*p == ' ') ++p;
    if (*p++ != '=') return false;
    while (*p == ' ') ++p;
    const char* name = "utf-8";
    // A mode that ends early fails here, as its NUL matches no letter, so p never passes the
    // terminator.
    for (; *name; ++name, ++p)
        if ((*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p) != *name) return false;
    while (*p == ' ') ++p;
    return *p == '\0';
}
