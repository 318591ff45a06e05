// fuzz_records.cpp - libFuzzer target for loading model files: the ID
// parameters' records, the section reader and the host's dump, on any bytes
// held in an in-memory raw file.
//
// Every input is read in both size widths. Besides surviving, the readers
// must keep these promises: no read outside the file, a loaded list no
// longer than its bytes could hold, a record that loads saves and loads
// back to the same value, and a section reader that never reports a
// section ending outside the file or outside its parent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binary_files.h"
#include "file_magic.h"
#include "model_dump.h"
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"
#include "kor/korhoststart.h"
#include "service_provider.h"
#include "kor/services/ikorasserthandlercb.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

/// No input may lead the readers to an assertion: they are reported for
/// caller errors only.
class TrapOnAssert : public virtual IKorAssertHandlerCB {
public:
    void onAssert(const char*, const char*, int32_t) override { __builtin_trap(); }
    void queryInterface(const char* name, void** out, bool) override {
        *out = nullptr;
        if (name && korNameIs(name, "IKorAssertHandlerCB")) *out = static_cast<IKorAssertHandlerCB*>(this);
    }
    const char* className() const override { return "TrapOnAssert"; }
};

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    auto* provider = new HostServiceProvider();
    provider->addRef();
    provider->offer("IPlxFileMagic", new HostFileMagic());
    provider->offer("IKorAssertHandlerCB", new TrapOnAssert());
    korStartHostRuntime(provider);
}

HostBinaryInFile fileOf(const uint8_t* data, size_t size, uint32_t width) {
    HostBinaryInFile file(data, size);
    file.sizeWidth = width;
    return file;
}

/// Saves `par` into a fresh file of the same width and loads it into `into`.
template <typename Par>
bool saveAndLoad(Par& par, Par& into, uint32_t width) {
    HostBinaryOutFile out(width == 64 ? 0 : 2);
    {
        KorBinaryOutStream stream(&out, false);
        check(par.save(stream));
    }
    check(out.flush());
    HostBinaryInFile in(out.bytes());
    in.sizeWidth = width;
    KorBinaryInStream stream(&in);
    return into.load(stream);
}

void loadIDPar(const uint8_t* data, size_t size, uint32_t width) {
    HostBinaryInFile file = fileOf(data, size, width);
    KorBinaryInStream stream(&file);
    PLXModelFeature::KorIDPar par;
    const bool loaded = par.load(stream);
    check(file.tell() <= size || !loaded);
    if (!loaded) return;
    PLXModelFeature::KorIDPar again;
    check(saveAndLoad(par, again, width));
    check(again.id() == par.id());
}

void loadIDsPar(const uint8_t* data, size_t size, uint32_t width) {
    HostBinaryInFile file = fileOf(data, size, width);
    KorBinaryInStream stream(&file);
    PLXModelFeature::KorIDsPar par;
    const bool loaded = par.load(stream);
    // Every ID takes a 24-byte section at least; one failed read more is
    // allowed for, as the reader learns of a count too large from it.
    check(static_cast<size_t>(par.ids().count()) <= size / 24 + 1);
    if (!loaded) return;
    check(file.tell() <= size);
    PLXModelFeature::KorIDsPar again;
    check(saveAndLoad(par, again, width));
    check(again.isEqual(static_cast<IKorIDsValue*>(&par)));
}

/// Walks every section as if each held further sections, as deep as the
/// bytes go, with the invariants a reader relies on.
void walkSections(KorBinaryInStream& stream, HostBinaryInFile& file, int depth) {
    check(depth <= static_cast<int>(file.length / 8) + 1);
    const uint64_t parentEnd = depth > 0 ? stream.sectionEnd() : file.length;
    while (!stream.atSectionEnd() || (depth == 0 && stream.good() && file.tell() < file.length)) {
        if (!stream.beginSection()) return;
        const uint64_t end = stream.sectionEnd();
        check(end <= file.length && end <= parentEnd);
        check(stream.remaining() >= 0);
        walkSections(stream, file, depth + 1);
        stream.endSection();
        check(!stream.good() || file.tell() == end);
    }
}

void readSections(const uint8_t* data, size_t size, uint32_t width) {
    HostBinaryInFile file = fileOf(data, size, width);
    KorBinaryInStream stream(&file);
    walkSections(stream, file, 0);
    check(stream.depth() == 0);

    HostBinaryInFile strings = fileOf(data, size, width);
    KorCString text;
    while (strings.good() && strings.tell() < size) {
        const uint64_t before = strings.tell();
        readString(&strings, &text);
        if (strings.tell() <= before) break;
        check(strings.tell() <= size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    for (uint32_t width : {32u, 64u}) {
        loadIDPar(data, size, width);
        loadIDsPar(data, size, width);
        readSections(data, size, width);
    }
    const HostModelDump dump = hostDumpModel(std::vector<uint8_t>(data, data + size));
    check(dump.whole || dump.stoppedAt <= size);
    return 0;
}
