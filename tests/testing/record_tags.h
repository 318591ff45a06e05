// record_tags.h - the record tag service of the parameter tests, offered as
// a host offers it before it reads or writes a model.
#pragma once

#include <cstdint>
#include <cstring>

#include "kor/kit/korkitobject.h"
#include "kor/services/iplxfilemagic.h"
#include "testing/persist_support.h"
#include "testing/service_offer.h"

namespace kortest {

/// The tag of every parameter record here, "PAR".
constexpr uint32_t kParameterTag = 0x504152;

/// A record tag service: parameter records are tagged kParameterTag, other
/// names have no tag (0).
class ParameterTags : public KorKitObject<ParameterTags, IPlxFileMagic> {
public:
    static constexpr const char* kClassName = "kortest::ParameterTags";
    uint32_t magicFor(const char* qualifiedName) override {
        if (qualifiedName && std::strcmp(qualifiedName, "PLXModelFeature::Parameter") == 0) return kParameterTag;
        return 0;
    }
};

/// PersistTest with the tag service offered, as a host offers it before it
/// reads or writes a model.
class TaggedRecordTest : public PersistTest {
protected:
    void SetUp() override {
        PersistTest::SetUp();
        kortest::offerService("IPlxFileMagic", new ParameterTags());
    }
};

}  // namespace kortest
