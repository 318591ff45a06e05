// koridpar.h - a parameter holding one identifier.
#pragma once

#include "kor/korid.h"
#include "kor/params/ikorequalcomparable.h"
#include "kor/params/ikoridvalue.h"
#include "kor/params/ikorpersistable.h"
#include "kor/params/korparameter.h"

namespace PLXModelFeature {

struct IDRecordShape;

class KorIDPar : public virtual IKorIDValue,
                 public virtual IKorEqualComparable,
                 public virtual IKorPersistable,
                 public virtual Parameter {
public:
    /// F79633B9-A026-451C-B89F-2FF917DCD0A0, written into every record.
    static const KorID& typeIdentifier();
    /// "PLXModelFeature::KorIDPar".
    static const KorCString& qualifiedNameString();

    /// The all-zero identifier.
    KorIDPar() = default;
    explicit KorIDPar(const KorID& value) : value_(value) {}

    KorID& id() override { return value_; }
    void setID(const KorID& id) override { value_ = id; }

    bool isEqual(IKorUnknown* other) override;

    bool save(KorBinaryOutStream& stream) override;
    bool load(KorBinaryInStream& stream) override;
    const KorID& typeID() const override { return typeIdentifier(); }

    IKorParameter* clone() override;
    const KorCString& qualifiedName() const override { return qualifiedNameString(); }

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "KorIDPar"; }

private:
    /// The one-piece record shape of this class's own name, its type left
    /// for the writer to set; false when qualifiedName() gives another.
    bool ownShape(IDRecordShape* shape) const;

    KorID value_;
};

}  // namespace PLXModelFeature
