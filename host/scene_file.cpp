// scene_file.cpp - writing and reading a scene's model file.
#include "scene_file.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "binary_files.h"
#include "file_magic.h"
#include "host_ids.h"
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"

namespace {

using PLXModelFeature::KorIDPar;
using PLXModelFeature::KorIDsPar;

const char* const kNotAModelFile = "not a model file";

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

void writeVector(KorBinaryOutStream& stream, uint32_t tag, const double (&values)[3]) {
    stream.beginSection(tag, 0);
    for (double value : values) stream.file()->putU64(bitsOf(value));
    stream.endSection();
}

/// Reads a scene from a model file, stopping at the first fault with its
/// offset and reason.
class SceneReader {
public:
    explicit SceneReader(HostBinaryInFile& file) : file_(file), stream_(&file) {}

    bool read(std::vector<HostBox>* boxes) {
        const bool begun = stream_.beginSection();
        if (stream_.tag() != kSectionFileHeader) return fail(0, kNotAModelFile);
        if (!begun) return refused(0);
        if (stream_.sectionEnd() != file_.length)
            return fail(stream_.sectionEnd(), "the model section does not span the file");
        std::vector<HostBox> found;
        KorIDsPar order;
        bool haveOrder = false;
        while (!stream_.atSectionEnd()) {
            const uint64_t start = file_.tell();
            if (stream_.peekSection(kHostParameterTag)) {
                if (haveOrder) return fail(start, "a second list of box IDs");
                if (!order.load(stream_) || file_.tell() > stream_.sectionEnd())
                    return fail(start, "the list of box IDs does not load");
                haveOrder = true;
                continue;
            }
            if (!stream_.beginSection()) return refused(start);
            if (stream_.tag() == kHostBoxTag) {
                if (stream_.version() != 0) return fail(start, "a box section of an unknown version");
                HostBox box{};
                if (!readBox(&box)) return false;
                found.push_back(std::move(box));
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
    /// The section at `at` was refused by the stream.
    bool refused(uint64_t at) {
        return fail(at, hostSectionRefusal(file_.bytes(), file_.length, at, stream_.sectionEnd(), file_.sizeWidth));
    }

    bool fail(uint64_t at, const std::string& reason) {
        failedAt_ = at;
        reason_ = reason;
        return false;
    }

    bool readBox(HostBox* box) {
        const uint64_t boxStart = file_.tell() - (file_.sizeWidth == 64 ? 12 : 8);
        const uint64_t boxEnd = stream_.sectionEnd();
        bool haveName = false, haveSize = false, havePosition = false, haveID = false;
        while (!stream_.atSectionEnd()) {
            const uint64_t start = file_.tell();
            if (stream_.peekSection(kHostParameterTag)) {
                KorIDPar id;
                if (!id.load(stream_) || file_.tell() > boxEnd)
                    return fail(start, "the box's ID does not load");
                box->id = id.id();
                haveID = true;
                continue;
            }
            if (stream_.peekSection(kSectionString)) {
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
        // Hashed, with the names as views of the boxes' own: a scene costs
        // its boxes no copies and no tree walks here.
        std::unordered_set<std::string_view> names(found.size() * 2);
        std::unordered_map<IdKey, size_t, IdKeyHash> byID(found.size() * 2);  // the ID -> its box
        for (size_t b = 0; b < found.size(); ++b) {
            if (!names.insert(found[b].name).second)
                return fail(end, "two boxes called '" + found[b].name + "'");
            if (!byID.emplace(idKey(found[b].id), b).second)
                return fail(end, "two boxes with the ID " + hostFormatID(found[b].id));
        }
        if (order.count() < 0 || static_cast<size_t>(order.count()) != found.size())
            return fail(end, "the list of box IDs does not match the boxes");
        // Which boxes the list took, by their place in `found`.
        std::vector<size_t> places;
        places.reserve(found.size());
        for (int32_t i = 1; i <= order.count(); ++i) {
            auto match = byID.find(idKey(order.slots()[i]));
            if (match == byID.end()) return fail(end, "the list of box IDs does not match the boxes");
            places.push_back(match->second);
            byID.erase(match);  // each box once
        }
        std::vector<HostBox> arranged;
        arranged.reserve(found.size());
        for (size_t place : places) arranged.push_back(std::move(found[place]));
        boxes->swap(arranged);
        return true;
    }

    /// An ID's 16 bytes, as two numbers.
    struct IdKey {
        uint64_t high, low;
        bool operator==(const IdKey& other) const { return high == other.high && low == other.low; }
    };
    struct IdKeyHash {
        size_t operator()(const IdKey& key) const {
            return std::hash<uint64_t>()(key.high * 0x9E3779B97F4A7C15ull ^ key.low);
        }
    };
    static IdKey idKey(const KorID& id) {
        uint8_t bytes[16];
        id.toBytes(bytes);
        IdKey key;
        std::memcpy(&key.high, bytes, 8);
        std::memcpy(&key.low, bytes + 8, 8);
        return key;
    }

    HostBinaryInFile& file_;
    KorBinaryInStream stream_;
    uint64_t failedAt_ = 0;
    std::string reason_;
};

}  // namespace

bool hostSaveScene(const std::vector<HostBox>& boxes, const std::string& path, std::string* error,
                   uint32_t formatVersion) {
    // The file object keeps the bytes in memory alone when it has no path.
    if (path.empty()) {
        *error = "cannot write '': the path is empty";
        return false;
    }
    HostBinaryOutFile file(path, formatVersion);
    bool saved = true;
    {
        KorBinaryOutStream stream(&file, true);
        stream.beginSection(kSectionFileHeader, hostFileHeaderVersion(formatVersion));
        KorIDsPar order;
        for (const HostBox& box : boxes) {
            stream.beginSection(kHostBoxTag, 0);
            stream.writeString(box.name.c_str());
            writeVector(stream, kHostSizeTag, box.size);
            writeVector(stream, kHostPositionTag, box.position);
            KorIDPar id(box.id);
            saved = id.save(stream) && saved;
            stream.endSection();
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

bool hostLoadScene(const std::string& path, std::vector<HostBox>* boxes, std::string* error) {
    std::string why;
    std::unique_ptr<HostBinaryInFile> file(HostBinaryInFile::open(path, &why));
    if (!file) {
        *error = "cannot read '" + path + "': " + why;
        return false;
    }
    SceneReader reader(*file);
    if (reader.read(boxes)) return true;
    *error = "'" + path + "' is damaged at offset " + std::to_string(reader.failedAt()) + ": " +
             reader.reason();
    if (reader.reason() == kNotAModelFile) *error = "'" + path + "' is " + kNotAModelFile;
    return false;
}
