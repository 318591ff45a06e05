// korparameterrecord.h - how a parameter's record is laid out in the host's
// binary files, for a host that reads model files: a section with the tag
// the host's IPlxFileMagic gives for parameters, version 2, holding a name
// section (a string section with the unqualified class name), a type
// section (the type identifier's 16 bytes) and the value sections of the
// concrete class.
#pragma once

#include <cstdint>

namespace PLXModelFeature {

/// Inner sections of a record.
enum ParameterSectionTag : uint32_t {
    kParameterNameSection = 0,
    kParameterTypeSection = 0x80,
    kParameterValueSection = 0x100,
    kParameterListSection = 0x101,
};

/// The tag older files carry instead of the host's, with versions 0 and 1.
constexpr uint32_t kOldRecordTag = 0xB0000;
/// The version written, and the newest read.
constexpr uint32_t kRecordVersion = 2;
constexpr uint32_t kNewestRecordVersion = 4;

}  // namespace PLXModelFeature
