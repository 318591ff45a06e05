// parameterrecord.h - the record every parameter saves and loads: a section
// tagged by the host's IPlxFileMagic, version 2, holding the name section,
// the type section and the value sections of the concrete class.
#pragma once

#include <cstdint>
#include <functional>

#include "kor/korfile.h"
#include "params/parameter.h"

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

/// Writes `parameter`'s record into the stream's current section:
/// `writeValue` adds the value sections after the name and type. True when
/// the whole record, its size included, was written.
bool saveParameterRecord(const Parameter& parameter, KorBinaryOutStream& stream,
                         const std::function<void(KorBinaryOutStream&)>& writeValue);

/// Reads one record at the stream's position. `readValue` is called for
/// every inner section that is neither name nor type, with the section
/// begun; it reads what it knows and leaves the rest, which is skipped.
/// True when the record's tag and version are accepted, its name is
/// `parameter`'s and everything was read.
bool loadParameterRecord(const Parameter& parameter, KorBinaryInFile* file,
                         const std::function<void(KorBinaryInStream&, uint32_t tag)>& readValue);

}  // namespace PLXModelFeature
