// wide_folder.h - a fresh folder under the system's temp folder whose paths
// are also given as UTF-16 in the Windows form, as the platform's wide file
// calls take them; removed with its contents.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "kor/korutf8.h"
#include "testing/scratch_folder.h"

namespace kortest {

class WideScratchFolder {
public:
    explicit WideScratchFolder(const std::string& stem = "korwide") : native_(makeScratchFolder(stem)) {}
    ~WideScratchFolder() {
        std::error_code ignored;
        if (!native_.empty()) std::filesystem::remove_all(std::filesystem::u8path(native_), ignored);
    }
    WideScratchFolder(const WideScratchFolder&) = delete;
    WideScratchFolder& operator=(const WideScratchFolder&) = delete;

    bool ok() const { return !native_.empty(); }
    /// The native path of `name` (UTF-8) inside the folder.
    std::string native(const std::string& name) const { return native_ + "/" + name; }
    /// The same path in UTF-16, with '\\' between the names.
    std::u16string path(const std::string& name) const {
        const std::string utf8 = native(name);
        std::u16string units = korUtf16Of(utf8.data(), utf8.size(), KorUtfPolicy::kLenient);
        for (char16_t& unit : units)
            if (unit == u'/') unit = u'\\';
        while (units.size() > 1 && units.back() == u'\\') units.pop_back();
        return units;
    }

private:
    std::string native_;
};

}  // namespace kortest
