// koridspar.h - a parameter holding an ordered list of identifiers.
#pragma once

#include "kor/korid.h"
#include "kor/params/ikorequalcomparable.h"
#include "kor/params/ikoridsvalue.h"
#include "kor/params/ikorpersistable.h"
#include "kor/params/korparameter.h"

namespace PLXModelFeature {

class KorIDsPar : public virtual IKorIDsValue,
                  public virtual IKorEqualComparable,
                  public virtual IKorPersistable,
                  public Parameter {
public:
    /// 3C8E0311-593B-4162-85B5-91B98C7A7304, written into every record.
    static const KorID& typeIdentifier();
    /// "PLXModelFeature::KorIDsPar".
    static const KorCString& qualifiedNameString();

    /// An empty list of capacity 21.
    KorIDsPar() : ids_(20) {}
    /// A copy of `ids`: capacity 10 for fewer than 10 identifiers (when the
    /// source has that many slots), else count + 1.
    explicit KorIDsPar(const KorIDList& ids);

    KorIDList& ids() override { return ids_; }
    void setIDs(const KorIDList& ids) override { ids_.assign(ids); }

    bool isEqual(IKorUnknown* other) override;

    bool save(KorBinaryOutStream& stream) override;
    bool load(KorBinaryInStream& stream) override;
    const KorID& typeID() const override { return typeIdentifier(); }

    IKorParameter* clone() override;
    const KorCString& qualifiedName() const override { return qualifiedNameString(); }

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "KorIDsPar"; }

private:
    /// The list of a 0x101 section, whose count comes first.
    void readList(KorBinaryInStream& stream);

    KorIDList ids_;
};

}  // namespace PLXModelFeature
