// text_support.h - helpers shared by the text layer's tests: unit strings,
// readable dumps for failure messages, a temporary folder and services
// offered by the reference host for the length of one scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "korhost.h"
#include "system/process.h"
#include "testing/file_support.h"
#include "testing/scratch_folder.h"
#include "kor/korpath.h"
#include "kor/korpool.h"
#include "kor/korwstring.h"

namespace kortext {

/// An owned copy of `units`.
inline KorWString wstr(const std::u16string& units) {
    KorWString s;
    s = units.c_str();
    return s;
}

inline std::u16string unitsOf(const KorWString& s) { return std::u16string(s.wide()); }

/// "0041 00E9" - readable in failure messages.
inline std::string hexUnits(const std::u16string& units) {
    std::string out;
    char cell[8];
    for (char16_t u : units) {
        std::snprintf(cell, sizeof cell, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
        out += cell;
    }
    return out;
}

inline std::string hexBytes(const std::string& bytes) {
    std::string out;
    char cell[8];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned>(b));
        out += cell;
    }
    return out;
}

/// The granted capacity for a request of `bytes`, from the current pool.
inline int32_t grantFor(int32_t bytes) {
    int32_t granted = 0;
    void* block = plxPoolAlloc(bytes, &granted);
    plxPoolFree(granted, &block);
    return granted;
}

/// Offers `service` under `name` in the reference host while in scope.
class ScopedService {
public:
    ScopedService(const char* name, IKorUnknown* service) : name_(name) {
        KorHost::instance().provider().setService(name_, service);
    }
    ~ScopedService() { KorHost::instance().provider().removeService(name_); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    std::string name_;
};

/// A fresh folder under the system's temp folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        native_ = kortest::makeScratchFolder("kortext");
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!native_.empty()) std::filesystem::remove_all(native_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !native_.empty(); }
    /// The native path of `name` (UTF-8) inside the folder.
    std::string native(const std::string& name) const { return native_ + "/" + name; }
    /// The same path in the system's own Windows form.
    KorWString path(const std::string& name) const {
        KorWString p = normalizedPath(KorWString::fromUtf8(native_.c_str()));
        joinPath(p, KorWString::fromUtf8(name.c_str()));
        return p;
    }

private:
    std::string native_;
};

using kortest::readFile;
using kortest::writeFile;

}  // namespace kortext
