// file_magic.h - the reference host's record tags for its model files.
#pragma once

#include <cstdint>

#include "kor/kit/korkitobject.h"
#include "kor/services/iplxfilemagic.h"

/// The tag of every parameter record, "PAR".
constexpr uint32_t kHostParameterTag = 0x504152;

/// Offered as "IPlxFileMagic": parameter records are tagged "PAR"; other
/// names have no tag (0).
class HostFileMagic : public KorKitObject<HostFileMagic, IPlxFileMagic> {
public:
    static constexpr const char* kClassName = "HostFileMagic";
    uint32_t magicFor(const char* qualifiedName) override;
};
