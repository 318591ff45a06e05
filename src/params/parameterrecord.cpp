// parameterrecord.cpp - saving and loading the record of a parameter.
#include "params/parameterrecord.h"

#include "kor/korptr.h"
#include "kor/services/iplxfilemagic.h"
#include "persist/binary_sizes.h"

namespace PLXModelFeature {

namespace {

using korbinary::kIDBytes;

/// Asks the host's tag service, held only while the tag is asked; apart
/// from the kept tag's check, so that the records after the first pay for
/// no service holder.
template <typename Stream>
[[gnu::noinline]] bool askRecordTag(Stream& stream, uint32_t* tag) {
    SPtr<IPlxFileMagic> magic;
    magic.acquire();
    if (!magic) return false;
    *tag = magic->magicFor(parameterQualifiedName().text());
    if (*tag > 0xFFFFFF) return false;
    stream.keepRecordTag(*tag);
    return true;
}

template <typename Stream>
bool recordTag(Stream& stream, uint32_t* tag) {
    return stream.keptRecordTag(tag) || askRecordTag(stream, tag);
}

}  // namespace

bool parameterRecordTag(KorBinaryOutStream& stream, uint32_t* tag) { return recordTag(stream, tag); }
bool parameterRecordTag(KorBinaryInStream& stream, uint32_t* tag) { return recordTag(stream, tag); }

bool saveParameterRecord(const Parameter& parameter, KorBinaryOutStream& stream,
                         RecordCallback<void(KorBinaryOutStream&)> writeValue) {
    KorBinaryOutFile* file = stream.file();
    if (!file) return false;
    uint32_t tag = 0;
    if (!recordTag(stream, &tag)) return false;
    KorBinaryOutStream local(file, false);
    local.beginSection(tag, kRecordVersion);
    parameter.writeName(local);
    parameter.writeTypeID(local);
    writeValue(local);
    // The record is ended here rather than by the stream's destruction, so
    // that a failure while patching its size is part of the result.
    local.endSection();
    return local.good();
}

bool loadParameterRecord(const Parameter& parameter, KorBinaryInStream& stream,
                         RecordCallback<void(KorBinaryInStream&, uint32_t tag)> readValue) {
    KorBinaryInFile* file = stream.file();
    if (!file) return false;
    uint32_t tag = 0;
    if (!recordTag(stream, &tag)) return false;
    KorBinaryInStream local(file);
    const uint32_t expected = local.peekSection(tag) ? tag : kOldRecordTag;
    if (!local.expectSection(expected)) return false;
    if (local.version() > 1 && expected == kOldRecordTag) return false;
    if (local.version() > kNewestRecordVersion) return false;

    KorCString name;
    KorID scratch;
    while (!local.atSectionEnd()) {
        // A rejected section leaves the stream not good, which ends the loop.
        if (!local.beginSection()) break;
        switch (local.tag()) {
            case kParameterNameSection:
                if (!readString(file, &name)) return false;
                break;
            case kParameterTypeSection:
                // The type is not compared with the class's own; a section too
                // short to hold it cannot be read.
                if (local.remaining() < static_cast<int64_t>(kIDBytes) || !file->readID(&scratch)) return false;
                break;
            default:
                readValue(local, local.tag());
                break;
        }
        local.endSection();
    }
    if (!parameter.hasUnqualifiedName(name)) return false;
    return local.good();
}

}  // namespace PLXModelFeature
