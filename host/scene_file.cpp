// scene_file.cpp - writing and reading a scene's model file.
#include "scene_file.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "binary_files.h"
#include "file_magic.h"
#include "host_ids.h"
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"

namespace {

using PLXModelFeature::KorIDPar;
using PLXModelFeature::KorIDsPar;

// Saves boxes as a file of nested sections and reads such a file back with strict checks. Saving
// opens one outer model section, writes a section per box with its name, size, position and ID,
// then adds the list of all IDs in scene order. Loading hands the opened file to a SceneReader,
// which collects the boxes as they come and afterwards arranges them by that list. The first fault
// ends the reading and leaves an offset and a reason, from which hostLoadScene builds its message.
// The caller's vector is replaced only after every check has passed.
const char* const kNotAModelFile = "not a model file";

// Copies the bytes because reading a double through an integer pointer breaks the aliasing rules.
// doubleOf reverses it bit for bit; 1.0 travels as 0x3FF0000000000000.
uint64_t bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// readBox accepts only version 0 and one fixed length for these sections, so a change to the
// layout here needs a matching change there.
void writeVector(KorBinaryOutStream& stream, uint32_t tag, const double (&values)[3]) {
    stream.beginSection(tag, 0);
    for (double value : values) stream.file()->putU64(bitsOf(value));
    stream.endSection();
}

uint32_t be32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return __builtin_bswap32(v);
}

uint64_t be64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return __builtin_bswap64(v);
}

void putBe32(uint8_t* at, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(at, &v, 4);
}

void putBe64(uint8_t* at, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(at, &v, 8);
}

/// Bytes of a section header with 64-bit sizes (`wide`) or 32-bit ones.
uint64_t headerBytes(bool wide) { return wide ? 12 : 8; }

/// Places a section header at `at`; the size is the whole section's.
uint8_t* putHeader(uint8_t* at, uint32_t tag, uint64_t size, bool wide) {
    putBe32(at, tag << 8);
    if (wide)
        putBe64(at + 4, size);
    else
        putBe32(at + 4, static_cast<uint32_t>(size));
    return at + headerBytes(wide);
}

/// The most bytes of a box's opening sections placed in one piece.
constexpr uint64_t kStagedBytes = 256;

/// A box's header and the sections before its ID record, as the stream
/// writes them (a name string section, "SIZ" and "POS"), with the box's size
/// left 0 for the caller to patch, put into `file` in one piece; false,
/// putting nothing, when they would take more than kStagedBytes.
bool putBoxOpening(KorBinaryOutFile& file, const HostBox& box, bool wide) {
    const uint64_t header = headerBytes(wide);
    // The name up to its first NUL, as the stream writes a C string.
    const uint64_t name = std::strlen(box.name.c_str());
    const uint64_t total = header + header + name + 2 * (header + kHostVectorBytes);
    if (total > kStagedBytes) return false;
    uint8_t staged[kStagedBytes];
    uint8_t* at = putHeader(staged, kHostBoxTag, 0, wide);
    at = putHeader(at, kSectionString, header + name, wide);
    std::memcpy(at, box.name.data(), name);
    at += name;
    for (const double(*values)[3] : {&box.size, &box.position}) {
        at = putHeader(at, values == &box.size ? kHostSizeTag : kHostPositionTag, header + kHostVectorBytes, wide);
        for (double value : *values) {
            putBe64(at, bitsOf(value));
            at += 8;
        }
    }
    file.putBytes(staged, total);
    return true;
}

/// A flat table of hashed keys, each taken at most once, for the checks of
/// a loaded scene: names and IDs are looked up once or twice per box, and
/// nodes allocated per key would cost more than the rest of the check.
template <typename Key, typename Hash>
class KeyTable {
public:
    explicit KeyTable(size_t count) {
        size_t slots = 16;
        while (slots < count * 2) slots *= 2;
        slots_.resize(slots);
        mask_ = slots - 1;
    }

    /// Enters `key` with `value`; false when it is there already.
    bool insert(const Key& key, size_t value) {
        for (size_t i = Hash()(key) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = Slot{key, value, true, false};
                return true;
            }
            if (slot.key == key) return false;
        }
    }
    /// The value of `key` the first time it is asked for; false when it is
    /// not there or was taken before.
    bool take(const Key& key, size_t* value) {
        for (size_t i = Hash()(key) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) return false;
            if (slot.key == key) {
                if (slot.taken) return false;
                slot.taken = true;
                *value = slot.value;
                return true;
            }
        }
    }

private:
    struct Slot {
        Key key{};
        size_t value = 0;
        bool used = false;
        bool taken = false;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

/// An ID's 16 bytes, as two numbers.
struct IdKey {
    uint64_t high, low;
    bool operator==(const IdKey& other) const { return high == other.high && low == other.low; }
};

struct IdKeyHash {
    size_t operator()(const IdKey& key) const {
        const uint64_t mixed = (key.high * 0x9E3779B97F4A7C15ull) ^ key.low;
        return static_cast<size_t>((mixed ^ (mixed >> 29)) * 0xBF58476D1CE4E5B9ull >> 17);
    }
};

IdKey idKey(const KorID& id) {
    IdKey key;
    key.high = uint64_t(id.data1) << 32 | uint64_t(id.data2) << 16 | id.data3;
    std::memcpy(&key.low, id.data4, 8);
    return key;
}

/// FNV-1a over a name's bytes.
struct NameHash {
    size_t operator()(std::string_view name) const {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
        return static_cast<size_t>(hash ^ (hash >> 32));
    }
};

/// Reads a scene from a model file, stopping at the first fault with its
/// offset and reason.
///
/// A section whose header lies in the bytes the file holds is looked at
/// there, and a box's name, size and position sections of the usual shape
/// are taken from those bytes, the file moved past them: what the stream
/// would read the same way, for a fraction of its calls. Anything else (a
/// header cut short, an unusual size or version, a section the stream would
/// refuse) is read section by section, so that refusals keep their offsets
/// and reasons.
class SceneReader {
public:
    SceneReader(HostBinaryInFile& file, HostSceneAccess access)
        : file_(file), stream_(&file), inPlace_(access == HostSceneAccess::kInPlace) {}

    bool read(std::vector<HostBox>* boxes) {
        const bool begun = stream_.beginSection();
        if (stream_.tag() != kSectionFileHeader) return fail(0, kNotAModelFile);
        if (!begun) return refused(0);
        if (stream_.sectionEnd() != file_.length)
            return fail(stream_.sectionEnd(), "the model section does not span the file");
        wide_ = file_.sizeWidth == 64;
        std::vector<HostBox> found;
        KorIDsPar order;
        bool haveOrder = false;
        while (!stream_.atSectionEnd()) {
            const uint64_t start = file_.tell();
            Header header;
            if (isSection(start, kHostParameterTag, &header)) {
                if (haveOrder) return fail(start, "a second list of box IDs");
                if (!order.load(stream_) || file_.tell() > stream_.sectionEnd())
                    return fail(start, "the list of box IDs does not load");
                haveOrder = true;
                continue;
            }
            if (!stream_.beginSection()) return refused(start);
            if (stream_.tag() == kHostBoxTag) {
                if (stream_.version() != 0) return fail(start, "a box section of an unknown version");
                found.emplace_back();
                if (!readBox(&found.back())) return false;
            }
            stream_.endSection();
        }
        if (!stream_.good()) return fail(file_.tell(), "a damaged section");
        if (!haveOrder) return fail(file_.tell(), "no list of box IDs");
        return arrange(found, order.ids(), boxes);
    }

    uint64_t failedAt() const { return failedAt_; }
    const std::string& reason() const { return reason_; }

private:
    /// A section header as it lies in the bytes held.
    struct Header {
        bool held = false;
        uint32_t tag = 0;
        uint32_t version = 0;
        uint64_t size = 0;
    };

    /// The header at `at` when the file holds all of it and is good; `held`
    /// stays false otherwise, and when the bytes are not to be looked at.
    Header heldHeader(uint64_t at) {
        Header header;
        const std::vector<uint8_t>& bytes = file_.bytes();
        const uint64_t width = headerBytes(wide_);
        if (!inPlace_ || at > bytes.size() || bytes.size() - at < width || !file_.good()) return header;
        const uint8_t* p = bytes.data() + at;
        const uint32_t word = be32(p);
        header.held = true;
        header.tag = word >> 8;
        header.version = word & 0xFF;
        header.size = wide_ ? be64(p + 4) : be32(p + 4);
        return header;
    }

    /// Whether the section at `at` has tag `tag`, as peekSection answers,
    /// from the bytes held when they are there; `*header` is what was held.
    /// The stream is good here (its section has not ended), so that a held
    /// header gives the answer the peek would.
    bool isSection(uint64_t at, uint32_t tag, Header* header) {
        *header = heldHeader(at);
        return header->held ? header->tag == tag : stream_.peekSection(tag);
    }

    /// Takes the name, size or position section at `at` from the bytes held
    /// when it has the shape a read section by section would accept without
    /// a fault, moving the file past it; false, changing nothing, otherwise.
    bool takeHeld(uint64_t at, const Header& header, uint64_t boxEnd, HostBox* box, bool* haveName, bool* haveSize,
                  bool* havePosition) {
        if (!header.held) return false;
        const uint64_t width = headerBytes(wide_);
        const uint64_t held = file_.bytes().size();
        const uint8_t* p = file_.bytes().data() + at;
        if (header.size < width || header.size > held - at || header.size > boxEnd - at) return false;
        if (header.tag == kSectionString) {
            // The text ends at its first NUL, as the name taken from the
            // string read does.
            const char* text = reinterpret_cast<const char*>(p + width);
            const size_t bytes = static_cast<size_t>(header.size - width);
            const void* nul = std::memchr(text, 0, bytes);
            box->name.assign(text, nul ? static_cast<const char*>(nul) - text : bytes);
            *haveName = true;
        } else if (header.tag == kHostSizeTag || header.tag == kHostPositionTag) {
            if (header.version != 0 || header.size != width + kHostVectorBytes) return false;
            double* values = header.tag == kHostSizeTag ? box->size : box->position;
            for (int i = 0; i < 3; ++i) values[i] = doubleOf(be64(p + width + 8 * i));
            *(header.tag == kHostSizeTag ? haveSize : havePosition) = true;
        } else {
            return false;
        }
        file_.seek(at + header.size, true);
        return true;
    }

    /// The section at `at` was refused by the stream.
    bool refused(uint64_t at) {
        return fail(at, hostSectionRefusal(file_.bytes(), file_.length, at, stream_.sectionEnd(), file_.sizeWidth));
    }

    // Gives false every time, so a caller can record the fault and leave in one statement.
    bool fail(uint64_t at, const std::string& reason) {
        failedAt_ = at;
        reason_ = reason;
        return false;
    }

    bool readBox(HostBox* box) {
        const uint64_t boxStart = file_.tell() - headerBytes(wide_);
        const uint64_t boxEnd = stream_.sectionEnd();
        bool haveName = false, haveSize = false, havePosition = false, haveID = false;
        while (!stream_.atSectionEnd()) {
            const uint64_t start = file_.tell();
            Header header;
            if (isSection(start, kHostParameterTag, &header)) {
                KorIDPar id;
                if (!id.load(stream_) || file_.tell() > boxEnd) return fail(start, "the box's ID does not load");
                box->id = id.id();
                haveID = true;
                continue;
            }
            if (takeHeld(start, header, boxEnd, box, &haveName, &haveSize, &havePosition)) continue;
            if (header.held ? header.tag == kSectionString : stream_.peekSection(kSectionString)) {
                KorCString name;
                if (!readString(&file_, &name) || !name.text() || file_.tell() > boxEnd)
                    return fail(start, "the box's name does not read");
                box->name = name.c_str();
                haveName = true;
                continue;
            }
            if (!stream_.beginSection()) return refused(start);
            const uint32_t tag = stream_.tag();
            if (tag == kHostSizeTag || tag == kHostPositionTag) {
                if (stream_.version() != 0) return fail(start, "a size or position section of an unknown version");
                if (stream_.remaining() != static_cast<int64_t>(kHostVectorBytes))
                    return fail(start, "a size or position section of the wrong length");
                double* values = tag == kHostSizeTag ? box->size : box->position;
                for (int i = 0; i < 3; ++i) {
                    uint64_t bits = 0;
                    if (!file_.getU64(&bits)) return fail(start, "a damaged section");
                    values[i] = doubleOf(bits);
                }
                (tag == kHostSizeTag ? haveSize : havePosition) = true;
            }
            stream_.endSection();
        }
        if (!stream_.good()) return fail(file_.tell(), "a damaged section");
        if (!haveName || !haveSize || !havePosition || !haveID)
            return fail(boxStart, "a box without its name, size, position or ID");
        if (box->name.empty()) return fail(boxStart, "a box without a name");
        for (int i = 0; i < 3; ++i) {
            if (!(box->size[i] > 0) || !std::isfinite(box->size[i]) || !std::isfinite(box->position[i]))
                return fail(boxStart, "box '" + box->name + "' has a size or position out of range");
        }
        return true;
    }

    /// The boxes in the order of the ID list, which must name each box once;
    /// names and IDs must be unique.
    bool arrange(std::vector<HostBox>& found, const KorIDList& order, std::vector<HostBox>* boxes) {
        const uint64_t end = file_.length;
        // The names as views of the boxes' own: a scene costs its boxes no
        // copies here.
        KeyTable<std::string_view, NameHash> names(found.size());
        KeyTable<IdKey, IdKeyHash> byID(found.size());  // the ID -> its box
        for (size_t b = 0; b < found.size(); ++b) {
            if (!names.insert(found[b].name, b)) return fail(end, "two boxes called '" + found[b].name + "'");
            if (!byID.insert(idKey(found[b].id), b))
                return fail(end, "two boxes with the ID " + hostFormatID(found[b].id));
        }
        if (order.count() < 0 || static_cast<size_t>(order.count()) != found.size())
            return fail(end, "the list of box IDs does not match the boxes");
        // Which boxes the list took, by their place in `found`; each box once.
        std::vector<size_t> places(found.size());
        for (int32_t i = 1; i <= order.count(); ++i) {
            if (!byID.take(idKey(order.slots()[i]), &places[static_cast<size_t>(i - 1)]))
                return fail(end, "the list of box IDs does not match the boxes");
        }
        std::vector<HostBox> arranged;
        arranged.reserve(found.size());
        for (size_t place : places) arranged.push_back(std::move(found[place]));
        boxes->swap(arranged);
        return true;
    }

    HostBinaryInFile& file_;
    KorBinaryInStream stream_;
    const bool inPlace_;
    bool wide_ = false;
    uint64_t failedAt_ = 0;
    std::string reason_;
};

}  // namespace

bool hostSaveScene(const std::vector<HostBox>& boxes, const std::string& path, std::string* error,
                   uint32_t formatVersion, HostSceneAccess access) {
    // The file object keeps the bytes in memory alone when it has no path.
    if (path.empty()) {
        *error = "cannot write '': the path is empty";
        return false;
    }
    HostBinaryOutFile file(path, formatVersion);
    bool saved = true;
    {
        KorBinaryOutStream stream(&file, true);
        const uint32_t headerVersion = hostFileHeaderVersion(formatVersion);
        const bool wide = headerVersion != 0;
        stream.beginSection(kSectionFileHeader, headerVersion);
        KorIDsPar order;
        // The list grows once, not as it is filled.
        if (order.ids().capacity() <= static_cast<int32_t>(boxes.size()))
            order.ids().resize(static_cast<int32_t>(boxes.size()) + 1, -1);
        for (const HostBox& box : boxes) {
            KorIDPar id(box.id);
            // A box opened in one piece has its size patched in the file's
            // bytes once its ID record is written, as the stream's end of
            // the section would patch it through a seek.
            const uint64_t boxAt = file.tell() + file.pending;
            if (access == HostSceneAccess::kInPlace && putBoxOpening(file, box, wide)) {
                saved = id.save(stream) && saved;
                saved = file.patchSectionSize(boxAt, wide) && saved;
            } else {
                stream.beginSection(kHostBoxTag, 0);
                stream.writeString(box.name.c_str());
                writeVector(stream, kHostSizeTag, box.size);
                writeVector(stream, kHostPositionTag, box.position);
                saved = id.save(stream) && saved;
                stream.endSection();
            }
            order.ids().append(box.id);
        }
        saved = order.save(stream) && saved;
        saved = stream.good() && saved;
    }
    // The stream's end closed the file, which wrote it to disk.
    if (!file.good()) {
        *error = "cannot write '" + path + "': " + file.error();
        return false;
    }
    if (!saved) {
        *error = "cannot write '" + path + "': the scene could not be encoded";
        return false;
    }
    return true;
}

bool hostLoadScene(const std::string& path, std::vector<HostBox>* boxes, std::string* error, HostSceneAccess access) {
    std::string why;
    std::unique_ptr<HostBinaryInFile> file(HostBinaryInFile::open(path, &why));
    if (!file) {
        *error = "cannot read '" + path + "': " + why;
        return false;
    }
    SceneReader reader(*file, access);
    if (reader.read(boxes)) return true;
    *error = "'" + path + "' is damaged at offset " + std::to_string(reader.failedAt()) + ": " + reader.reason();
    if (reader.reason() == kNotAModelFile) *error = "'" + path + "' is " + kNotAModelFile;
    return false;
}
