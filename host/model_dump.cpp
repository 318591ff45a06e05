// model_dump.cpp - walking a model file's sections for `korhost dump`.
#include "model_dump.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "binary_files.h"
#include "file_magic.h"
#include "host_ids.h"
#include "kor/params/ikoridsvalue.h"
#include "kor/params/ikoridvalue.h"
#include "kor/params/ikorpersistable.h"
#include "kor/params/korparameterclasses.h"
#include "kor/params/korparameterrecord.h"
#include "kor/korptr.h"
#include "model_file.h"

namespace {

// Turns the nested sections of a model file into one indented text line each and records where and
// why reading stopped. hostDumpModel() first deals with empty and truncated files, then hands the
// file to a Dumper. There section() adds a line, describe() finds its note, and walk() calls
// section() again for each child. The file and the stream share one read position, while content()
// copies from the held bytes without moving it. The first failure ends the walk through false
// returns, and the lines gathered so far stay in the dump.
constexpr uint32_t kIDBytes = 16;

/// What a section is, told by its tag and its parent's kind.
enum class Kind {
    kFile,
    kModel,
    kBox,
    kVector,
    kRecord,
    kRecordName,
    kRecordType,
    kRecordValue,
    kList,
    kString,
    kID,
    // Gets a line without a note, and its content is not walked.
    kOther
};

std::string hex(uint64_t value, int digits) {
    char text[24];
    // The digits are a minimum, padded with zeros: offset 8 at eight digits gives 00000008, and a
    // larger value simply grows wider.
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string quoted(const std::vector<uint8_t>& bytes) {
    std::string out = "\"";
    // The bytes 41 22 0A come out as "A\"\x0A", so a control byte in a name cannot break the
    // one-line layout.
    for (uint8_t b : bytes) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            out += "\\x" + hex(b, 2);
        }
    }
    return out + "\"";
}

std::string number(double value) {
    char text[40];
    // 17 significant digits tell any two different doubles apart, at the price of 0.1 showing as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class Dumper {
public:
    /// Walks `file` from its start: its bytes held, and its length.
    explicit Dumper(HostBinaryInFile& file) : bytes_(file.bytes()), file_(file), stream_(&file_) {}

    HostModelDump run() {
        const uint64_t size = file_.length;
        // A file under four bytes has no tag to test, so it goes on to section(), which reports
        // the cut header.
        if (bytes_.size() >= 4 && (read32(0) >> 8) != kSectionFileHeader) {
            stop(0, "not a model file: it starts with tag " + hex(read32(0) >> 8, 6) +
                        ", not a file header section (504C58)");
        } else if (section(Kind::kFile, 0, size)) {
            // Bytes after the outermost section make the dump incomplete: a 120-byte file whose
            // section ends at 117 stops there with "3 bytes after the file header section".
            const uint64_t end = file_.tell();
            if (end < size)
                stop(end, std::to_string(size - end) + (size - end == 1 ? " byte" : " bytes") +
                              " after the file header section");
        }
        // Moves the result out, so a Dumper is good for one run.
        return std::move(dump_);
    }

private:
    uint32_t read32(uint64_t at) const {
        return static_cast<uint32_t>(bytes_[at]) << 24 | static_cast<uint32_t>(bytes_[at + 1]) << 16 |
               static_cast<uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
    }

    uint32_t headerLength() const { return file_.sizeWidth == 64 ? 12 : 8; }

    // Keeps the first reason only, since callers further out may report again while the walk
    // unwinds. Returning false lets a caller report and fail in one expression.
    bool stop(uint64_t at, const std::string& reason) {
        if (dump_.whole) {
            dump_.whole = false;
            dump_.stoppedAt = at;
            dump_.reason = reason;
        }
        return false;
    }

    static Kind kindOf(Kind parent, uint32_t tag) {
        // Strings and IDs are recognised under every parent. The other tags count only where the
        // layout puts them, so a box tag inside a record is kOther.
        if (tag == kSectionString) return Kind::kString;
        if (tag == kSectionID) return Kind::kID;
        switch (parent) {
            case Kind::kFile:
                return tag == kSectionFileHeader ? Kind::kModel : Kind::kOther;
            case Kind::kModel:
                if (tag == kHostBoxTag) return Kind::kBox;
                return isRecord(tag) ? Kind::kRecord : Kind::kOther;
            case Kind::kBox:
                if (tag == kHostSizeTag || tag == kHostPositionTag) return Kind::kVector;
                return isRecord(tag) ? Kind::kRecord : Kind::kOther;
            case Kind::kRecord:
                switch (tag) {
                    case PLXModelFeature::kParameterNameSection:
                        return Kind::kRecordName;
                    case PLXModelFeature::kParameterTypeSection:
                        return Kind::kRecordType;
                    case PLXModelFeature::kParameterValueSection:
                        return Kind::kRecordValue;
                    case PLXModelFeature::kParameterListSection:
                        return Kind::kList;
                    default:
                        return Kind::kOther;
                }
            default:
                return Kind::kOther;
        }
    }

    static bool isRecord(uint32_t tag) { return tag == kHostParameterTag || tag == PLXModelFeature::kOldRecordTag; }

    /// The content of the innermost section from here to its end, or false
    /// when it holds fewer than `atLeast` bytes.
    bool content(std::vector<uint8_t>* out, uint64_t atLeast) {
        const int64_t left = stream_.remaining();
        // The comparison is signed, so a negative remainder counts as too short instead of turning
        // into a huge length.
        if (left < static_cast<int64_t>(atLeast)) return false;
        const uint64_t at = file_.tell();
        // Offsets as the iterator's own type: a long has 32 bits on Windows.
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
        out->assign(from, from + static_cast<std::ptrdiff_t>(left));
        return true;
    }

    /// The sections inside the innermost open section; false when reading
    /// stopped.
    bool walk(Kind parent, int depth) {
        // Each child gets the end of the section open at this moment as its limit, which is its
        // parent's end.
        while (!stream_.atSectionEnd())
            if (!section(parent, depth, stream_.sectionEnd())) return false;
        return stream_.good() || stop(file_.tell(), "the file cannot be read on");
    }

    /// One section with its line; `limit` is where its parent ends.
    bool section(Kind parent, int depth, uint64_t limit) {
        // Taken before beginSection() moves the position: the printed offset and size both count
        // from the header, and a refusal is explained from there.
        const uint64_t start = file_.tell();
        if (!stream_.beginSection())
            return stop(start, hostSectionRefusal(bytes_, file_.length, start, limit, file_.sizeWidth));
        const uint64_t end = stream_.sectionEnd();
        // An index and not a reference, because the children's lines are pushed before this line
        // gets its note and may reallocate the vector.
        const size_t line = dump_.lines.size();
        dump_.lines.push_back(std::string(2 * static_cast<size_t>(depth), ' ') + hex(start, 8) + " " +
                              hex(stream_.tag(), 6) + " " + hex(stream_.version(), 2) + " " +
                              std::to_string(end - start));
        std::string note;
        const bool read = describe(kindOf(parent, stream_.tag()), parent, depth, start, end, &note);
        // The note is added before the result is tested, so a section in which reading stopped
        // still shows what it is.
        if (!note.empty()) dump_.lines[line] += " " + note;
        if (!read) return false;
        stream_.endSection();
        return stream_.good() || stop(end, "the file cannot be read on");
    }

    /// Reads the content of the section just begun as far as its kind is
    /// known, and gives the note for its line.
    bool describe(Kind kind, Kind parent, int depth, uint64_t start, uint64_t end, std::string* note) {
        std::vector<uint8_t> raw;
        switch (kind) {
            case Kind::kString:
                content(&raw, 0);
                // Only a string directly inside a record's name section names the class; strings
                // elsewhere are just printed.
                if (parent == Kind::kRecordName && recordName_) recordName_->assign(raw.begin(), raw.end());
                *note = "string " + quoted(raw);
                return true;
            case Kind::kID:
            case Kind::kRecordType:
                // Longer content is accepted, but only its first 16 bytes form the ID shown.
                if (!content(&raw, kIDBytes)) return stop(start, "a section too short for its ID");
                *note = (kind == Kind::kID ? "ID " : "type ") + hostFormatID(KorID::fromBytes(raw.data()));
                return true;
            case Kind::kVector: {
                if (!content(&raw, kHostVectorBytes)) return stop(start, "a size or position section cut short");
                std::string text = stream_.tag() == kHostSizeTag ? "size" : "position";
                for (int i = 0; i < 3; ++i) {
                    uint64_t bits = 0;
                    // Puts the big-endian bytes together, highest first, whatever the machine's
                    // own order: 3F F0 and six zero bytes become 3FF0000000000000, which is 1.0.
                    for (int b = 0; b < 8; ++b) bits = bits << 8 | raw[static_cast<size_t>(8 * i + b)];
                    double value = 0;
                    std::memcpy(&value, &bits, sizeof value);
                    text += (i == 0 ? " " : ", ") + number(value);
                }
                *note = text;
                return true;
            }
            case Kind::kModel:
                *note = "file";
                return walk(Kind::kModel, depth + 1);
            case Kind::kBox:
                *note = "box";
                return walk(Kind::kBox, depth + 1);
            case Kind::kRecord:
                return describeRecord(depth, start, end, note);
            case Kind::kRecordName:
                *note = "name";
                return walk(Kind::kRecordName, depth + 1);
            case Kind::kRecordValue:
                *note = "value";
                return walk(Kind::kRecordValue, depth + 1);
            case Kind::kList: {
                uint32_t count = 0;
                // The count is read from the file itself, which moves the shared position past it,
                // so walk() starts at the first ID section. Testing the remainder first keeps the
                // read inside this section.
                if (stream_.remaining() < 4 || !file_.getU32(&count))
                    return stop(start, "an ID list section too short for its count");
                *note = "list of " + std::to_string(count);
                return walk(Kind::kList, depth + 1);
            }
            default:
                // Nothing has been read here; section() closes the section and goes on with the
                // next one.
                return true;
        }
    }

    /// A parameter record: its sections, then the record loaded by the
    /// class its name section names, on a copy of its bytes.
    bool describeRecord(int depth, uint64_t start, uint64_t end, std::string* note) {
        std::string name;
        std::string* outer = recordName_;
        // While the record's children are walked, describe() stores the class name through this
        // pointer. It aims at a local variable, so it is put back before any return, also after a
        // failed walk.
        recordName_ = &name;
        const bool walked = walk(Kind::kRecord, depth + 1);
        recordName_ = outer;
        if (!walked) return false;
        *note = "parameter";
        // The name in the file lacks the namespace that the class lookup is given: KorIDsPar is
        // looked up as PLXModelFeature::KorIDsPar. A name that is not found is only noted on the
        // line, and the dump goes on.
        const std::string qualified = "PLXModelFeature::" + name;
        PLXModelFeature::Parameter* made = korCreateParameter(qualified.c_str());
        if (!made) {
            *note += " of unknown class " + quoted(std::vector<uint8_t>(name.begin(), name.end()));
            return true;
        }
        IPtr<IKorParameter> parameter(made);
        // Loading from separate bytes leaves the main stream at the record's end, where section()
        // expects it.
        HostBinaryInFile copy(bytes_.data() + start, end - start);
        // The slice has no file header section to choose the width from, so it must be told how
        // wide its section sizes are.
        copy.sizeWidth = file_.sizeWidth;
        KorBinaryInStream local(&copy);
        IKorPersistable* persistable = korQuery<IKorPersistable>(parameter.get());
        // Bytes left over after loading count as a failure too: the class has to consume the
        // record exactly.
        if (!persistable || !persistable->load(local) || copy.tell() != copy.length)
            return stop(start, "the parameter record does not load as " + name);
        *note += " " + name;
        if (IKorIDValue* value = korQuery<IKorIDValue>(parameter.get())) *note += " " + hostFormatID(value->id());
        if (IKorIDsValue* values = korQuery<IKorIDsValue>(parameter.get())) {
            const KorIDList& ids = values->ids();
            // The list's slots are read from 1 up to and including count(), not from 0.
            for (int32_t i = 1; i <= ids.count(); ++i) *note += " " + hostFormatID(ids.slots()[i]);
        }
        return true;
    }

    // Both references belong to the caller and must outlive the Dumper. file_ has to stay declared
    // before stream_, which is built from its address.
    const std::vector<uint8_t>& bytes_;
    HostBinaryInFile& file_;
    KorBinaryInStream stream_;
    HostModelDump dump_;
    // Null except while a record's sections are being walked.
    std::string* recordName_ = nullptr;
};

}  // namespace

HostModelDump hostDumpModel(const std::vector<uint8_t>& bytes) {
    HostBinaryInFile file(bytes);
    return hostDumpModel(file);
}

HostModelDump hostDumpModel(HostBinaryInFile& file) {
    const std::vector<uint8_t>& bytes = file.bytes();
    // With no bytes there is no line to show, only the reason, at offset 0.
    if (file.length == 0) {
        HostModelDump dump;
        dump.whole = false;
        dump.reason = "the file is empty, not a model file";
        return dump;
    }
    // A file cut short: what is there is shown as if the file header
    // section ended with the file, and reading stops where the cut is. A
    // file cut short is held whole, so its bytes are its length.
    const uint64_t size = file.length;
    // The fourth byte is the header's version; any value but 0 means an eight-byte size and so a
    // 12-byte header.
    const bool wide = bytes.size() >= 4 && (bytes[3] != 0);
    const uint64_t header = wide ? 12 : 8;
    if (bytes.size() >= header && (bytes[0] << 16 | bytes[1] << 8 | bytes[2]) == static_cast<int>(kSectionFileHeader)) {
        uint64_t declared = 0;
        for (uint64_t i = 4; i < header; ++i) declared = declared << 8 | bytes[i];
        // Only a size running past the end of the file needs the patch; a smaller one leaves
        // trailing bytes, which run() reports.
        if (declared > size) {
            std::vector<uint8_t> patched(bytes);
            for (uint64_t i = header; i > 4; --i) {
                // Writes the real length big-endian from the last size byte backwards: 100 in a
                // short header becomes 00 00 00 64.
                patched[i - 1] = static_cast<uint8_t>(size >> (8 * (header - i)));
            }
            HostBinaryInFile patchedFile(std::move(patched));
            HostModelDump dump = Dumper(patchedFile).run();
            // The first line was made from the patched size, so the declared one is put back: a
            // file of 100 bytes that declares 117 shows "117 file".
            if (!dump.lines.empty()) {
                const std::string shown = " " + std::to_string(size) + " file";
                const size_t at = dump.lines[0].rfind(shown);
                if (at != std::string::npos)
                    dump.lines[0].replace(at, shown.size(), " " + std::to_string(declared) + " file");
            }
            // A cut exactly between two sections lets the walk finish without an error, for
            // example when only the 8-byte header is left. The dump is still marked incomplete; a
            // reason found by the walk itself is kept.
            if (dump.whole) {
                dump.whole = false;
                dump.stoppedAt = size;
                dump.reason = "the file ends at offset " + std::to_string(size) +
                              ", before the end of its file header section (" + std::to_string(declared) + ")";
            }
            return dump;
        }
    }
    return Dumper(file).run();
}
