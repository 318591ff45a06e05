// idrecord.h - the record of a parameter whose value is one ID, written and
// read whole.
//
// The usual record of a KorIDPar has one shape: the record section, its name
// section with one string section, its type section and its value section
// with one ID section, nothing else. That shape is written into the output
// buffer in one go, and read with one read and checked in place, instead of
// section by section through the streams; the bytes are the same either way.
// Any other shape (another name, unknown or missing sections, sizes that do
// not match) is left to the section-by-section reader.
#pragma once

#include <cstdint>

#include "kor/korfile.h"
#include "kor/korid.h"

namespace PLXModelFeature {

/// The record's own name and type, as the record writes them.
struct IDRecordShape {
    const char* name;  // the unqualified class name, its bytes in the string section
    uint32_t nameBytes;
    const KorID* type;  // written by placeIDRecord; a reader does not look at it
};

/// Bytes of the whole record with section headers of `header` bytes (8 or 12).
uint64_t idRecordBytes(const IDRecordShape& shape, uint32_t header);

/// Places the whole record of `value` under `tag` in the file's buffer;
/// false, placing nothing, when it cannot go there in one piece (a long
/// name). A buffer too full for it is written first, as the early write
/// before a scalar would, and the buffer is written after it, as the end of
/// a record's section does. The result otherwise is the file's good().
bool placeIDRecord(KorBinaryOutFile& file, const IDRecordShape& shape, uint32_t tag, const KorID& value, bool* placed);

/// Reads the record at the file's position when it has exactly the shape
/// written above under `tag` (any version a loader accepts), filling
/// `*value`; true then, with the file at the record's end. False, with the
/// file back where it was and `*value` unchanged, for any other bytes.
bool readWholeIDRecord(KorBinaryInFile& file, const IDRecordShape& shape, uint32_t tag, KorID* value);

}  // namespace PLXModelFeature
