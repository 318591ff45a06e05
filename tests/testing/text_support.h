// text_support.h - helpers shared by the text layer's tests: unit strings,
// readable dumps for failure messages, a temporary folder and services
// offered for the length of one scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/file_support.h"
#include "testing/hex_support.h"
#include "testing/scratch_folder.h"
#include "testing/service_offer.h"
#include "kor/korpath.h"
#include "kor/korpool.h"
#include "kor/korwstring.h"

namespace kortest {

/// An owned copy of `units`.
inline KorWString wstr(const std::u16string& units) {
    KorWString s;
    s = units.c_str();
    return s;
}

inline std::u16string unitsOf(const KorWString& s) { return std::u16string(s.wide()); }

/// The granted capacity for a request of `bytes`, from the current pool.
inline int32_t grantFor(int32_t bytes) {
    int32_t granted = 0;
    void* block = plxPoolAlloc(bytes, &granted);
    plxPoolFree(granted, &block);
    return granted;
}

/// A fresh folder under the system's temp folder, removed with its contents.
class TempFolder {
public:
    TempFolder() { native_ = kortest::makeScratchFolder("kortest"); }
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

}  // namespace kortest
