// model_dump.h - the section tree of a model file, as `korhost dump` prints it.
//
// One line per section, indented two spaces per level: offset (8 hex
// digits), tag (6 hex digits), version (2 hex digits), size in bytes, then
// what the section holds when its kind is known: a string's text (bytes
// outside printable ASCII as \xNN), an ID, three numbers, or a parameter
// record's class name and ID or IDs. Only sections of the kinds a model
// file holds are followed into (file, box, record and the record's own),
// so the walk goes no deeper than the layout. For example:
//
//   00000000 504C58 00 117 file
//     00000008 504152 02 109 parameter KorIDsPar 01234567-89AB-CDEF-0123-456789ABCDEF
//       00000010 000000 00 25 name
//         00000018 010003 00 17 string "KorIDsPar"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What a dump found: the lines, and where and why reading stopped early.
struct HostModelDump {
    std::vector<std::string> lines;
    bool whole = true;
    uint64_t stoppedAt = 0;
    std::string reason;
};

class HostBinaryInFile;

/// Dumps a model file held in memory.
HostModelDump hostDumpModel(const std::vector<uint8_t>& bytes);
/// Dumps a file as HostBinaryInFile::open gives it (its bytes held and its
/// length), walking it from its start without a copy.
HostModelDump hostDumpModel(HostBinaryInFile& file);
