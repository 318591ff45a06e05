// korparameter.h - the abstract base of every model-feature parameter.
//
// A parameter holds one typed value; the concrete classes add the value, its
// interfaces and its record. The base answers the two fixed flags, knows the
// class's qualified name ("PLXModelFeature::KorIDPar") and writes the two
// sections that open every saved record: the unqualified class name and the
// type identifier.
#pragma once

#include "kor/korcstring.h"
#include "kor/korfile.h"
#include "kor/params/ikorparameter.h"

namespace PLXModelFeature {

class Parameter : public virtual IKorParameter {
public:
    /// The class name with its namespace; the base's own is
    /// "PLXModelFeature::Parameter".
    virtual const KorCString& qualifiedName() const;

    bool flag0() override { return true; }
    bool flag1() override { return false; }

    /// Answers "Parameter", "IKorUnknown" and "IKorParameter"; concrete
    /// classes answer their own names first and then hand over here.
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "Parameter"; }

    /// qualifiedName() with every "PLXModelFeature::" removed.
    void unqualifiedName(KorCString* out) const;
    /// Whether `name` equals unqualifiedName() (a missing name never does).
    bool hasUnqualifiedName(const KorCString& name) const;
    /// Section 0 holding a string section with the unqualified name.
    void writeName(KorBinaryOutStream& stream) const;
    /// Section 0x80 holding the type identifier's 16 bytes directly.
    void writeTypeID(KorBinaryOutStream& stream) const;
};

/// The base's qualified name, "PLXModelFeature::Parameter": the name the
/// record tag is asked for, whatever the concrete class.
const KorCString& parameterQualifiedName();

}  // namespace PLXModelFeature
