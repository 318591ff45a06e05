// file_magic.h - the reference host's record tags for its model files.
#pragma once

#include <cstdint>

#include "kor/services/iplxfilemagic.h"

/// The tag of every parameter record, "PAR".
constexpr uint32_t kHostParameterTag = 0x504152;

/// Offered as "IPlxFileMagic": parameter records are tagged "PAR"; other
/// names have no tag (0).
class HostFileMagic : public virtual IPlxFileMagic {
public:
    uint32_t magicFor(const char* qualifiedName) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostFileMagic"; }
};
