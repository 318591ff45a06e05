// The parameter base: names answered and listed, the unqualified name, and
// the registry that makes parameters from their qualified names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_services.h"
#include "kor/korptr.h"
#include "kor/params/koridpar.h"
#include "kor/params/koridspar.h"
#include "params/parameterfactory.h"
#include "testing/fresh_process.h"

namespace {

using PLXModelFeature::KorIDPar;
using PLXModelFeature::KorIDsPar;
using PLXModelFeature::Parameter;

class ParameterNames : public ::testing::Test {
protected:
    void SetUp() override { kortest::TestServices::instance(); }
};

// Turns the answer to a nameless query into printable names. Entries flagged as classes get a "
// (class)" suffix, so Listed can check the kind of each entry together with its place in the
// order.
std::vector<std::string> listedNames(IKorUnknown* object) {
    KorInterfaceList list;
    // A null name asks for the whole list instead of one interface. The out pointer then has to
    // address a KorInterfaceList, which is why it is cast here.
    object->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    std::vector<std::string> names;
    // The entry list counts from 1, so the loop includes count() itself and never asks for entry
    // 0.
    for (int32_t i = 1; i <= list.entries->count(); ++i) {
        const KorInterfaceEntry& entry = list.entries->at(i);
        names.push_back(std::string(entry.name.c_str()) + (entry.isClass ? " (class)" : ""));
    }
    EXPECT_EQ(list.classStack->count(), 1) << "the concrete class stays, Parameter's is ended";
    return names;
}

// Each expected address is cast to the requested type before it becomes a void pointer, because a
// base subobject may lie at another address than the object. The null rows ask for names the
// object must not answer, including the other parameter class.
TEST_F(ParameterNames, AnsweredInOrder) {
    KorIDPar one;
    KorIDsPar many;
    struct Row {
        IKorUnknown* object;
        const char* name;
        void* expected;
    } rows[] = {
        {static_cast<IKorIDValue*>(&one), "KorIDPar", &one},
        {static_cast<IKorIDValue*>(&one), "IKorUnknown", static_cast<IKorUnknown*>(&one)},
        {static_cast<IKorIDValue*>(&one), "IKorIDValue", static_cast<IKorIDValue*>(&one)},
        {static_cast<IKorIDValue*>(&one), "IKorPersistable", static_cast<IKorPersistable*>(&one)},
        {static_cast<IKorIDValue*>(&one), "Parameter", static_cast<Parameter*>(&one)},
        {static_cast<IKorIDValue*>(&one), "IKorParameter", static_cast<IKorParameter*>(&one)},
        {static_cast<IKorIDValue*>(&one), "IKorEqualComparable", nullptr},
        {static_cast<IKorIDValue*>(&one), "KorIDsPar", nullptr},
        {static_cast<IKorIDsValue*>(&many), "KorIDsPar", &many},
        {static_cast<IKorIDsValue*>(&many), "IKorIDsValue", static_cast<IKorIDsValue*>(&many)},
        {static_cast<IKorIDsValue*>(&many), "IKorPersistable", static_cast<IKorPersistable*>(&many)},
        {static_cast<IKorIDsValue*>(&many), "Parameter", static_cast<Parameter*>(&many)},
        {static_cast<IKorIDsValue*>(&many), "IKorParameter", static_cast<IKorParameter*>(&many)},
        {static_cast<IKorIDsValue*>(&many), "IKorEqualComparable", nullptr},
        {static_cast<IKorIDsValue*>(&many), "IKorIDValue", nullptr},
    };
    for (const Row& row : rows) {
        // Starts from a non-null value so that the null rows prove queryInterface clears the
        // result for an unknown name; an untouched result would fail the comparison.
        void* out = reinterpret_cast<void*>(1);
        row.object->queryInterface(row.name, &out);
        EXPECT_EQ(out, row.expected) << row.object->className() << " asked for " << row.name;
    }
}

TEST_F(ParameterNames, Listed) {
    KorIDPar one;
    KorIDsPar many;
    EXPECT_EQ(listedNames(static_cast<IKorIDValue*>(&one)),
              std::vector<std::string>(
                  {"KorIDPar (class)", "IKorIDValue", "IKorPersistable", "Parameter (class)", "IKorParameter"}));
    EXPECT_EQ(listedNames(static_cast<IKorIDsValue*>(&many)),
              std::vector<std::string>(
                  {"KorIDsPar (class)", "IKorIDsValue", "IKorPersistable", "Parameter (class)", "IKorParameter"}));
}

/// A parameter whose qualified name has no namespace.
class PlainName : public KorIDPar {
public:
    // Returns a reference, so the name is a function-local static that outlives the call.
    const KorCString& qualifiedName() const override {
        static const KorCString name(KorCString::Borrow, "Outside::PlainPar");
        return name;
    }
};

// The prefix "Outside::" must survive, which shows that the method does not simply cut at the last
// "::". KorIDPar's "PLXModelFeature::" is dropped. The second call reuses the same string, so it
// must replace the earlier text.
TEST_F(ParameterNames, UnqualifiedNameDropsOnlyTheNamespace) {
    KorCString name;
    PlainName plain;
    plain.unqualifiedName(&name);
    EXPECT_STREQ(name.c_str(), "Outside::PlainPar");
    KorIDPar one;
    one.unqualifiedName(&name);
    EXPECT_STREQ(name.c_str(), "KorIDPar");
    EXPECT_STREQ(PLXModelFeature::parameterQualifiedName().c_str(), "PLXModelFeature::Parameter");
}

// Covers the registry's contents first and creation through it second. The repeated registration
// must leave the count at 2.
TEST_F(ParameterNames, RegistryHoldsTheTwoClasses) {
    korRegisterParameterClasses();
    korRegisterParameterClasses();  // once per process: no second pair
    KorParameterFactory::Registry* registry = KorParameterFactory::registry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->count(), 2u);
    EXPECT_EQ(registry->bucketCount(), 17u);
    std::vector<std::string> keys;
    for (auto* node = registry->first(); node; node = registry->next(node)) keys.push_back(node->key.c_str());
    // Sorted because the nodes come in the hash table's own order, which the test should not
    // depend on.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, std::vector<std::string>({"PLXModelFeature::KorIDPar", "PLXModelFeature::KorIDsPar"}));

    struct Row {
        const char* name;
        const char* className;
    } rows[] = {{"PLXModelFeature::KorIDPar", "KorIDPar"},
                {"PLXModelFeature::KorIDsPar", "KorIDsPar"},
                {"KorIDPar", nullptr},
                {"PLXModelFeature::Parameter", nullptr},
                {"", nullptr}};
    // Lookup needs the complete qualified name: "KorIDPar" alone finds nothing, and neither does
    // the base class Parameter, which has no factory.
    for (const Row& row : rows) {
        Parameter* made = korCreateParameter(row.name);
        if (!row.className) {
            EXPECT_EQ(made, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(made, nullptr) << row.name;
        // A new parameter arrives without a reference, so the caller has to take the first one;
        // the IPtr below does that.
        EXPECT_EQ(made->refCount(), 0);
        EXPECT_STREQ(made->className(), row.className);
        IPtr<IKorParameter> held(made);  // the first reference, released here
    }
    EXPECT_EQ(korCreateParameter(nullptr), nullptr);
}

// In a process of its own: the replacement stays for the life of the process.
KOR_FRESH_TEST_F(ParameterNames, ASecondRegistrationReplacesTheFirst) {
    korRegisterParameterClasses();
    using Plain = KorClassItemFactoryImpl<Parameter, PlainName, KorCString, KorCString::HashFunc>;
    new Plain(
        KorCString(KorCString::Borrow, "PLXModelFeature::KorIDPar"));  // never freed, as registered factories are not
    EXPECT_EQ(KorParameterFactory::registry()->count(), 2u);
    Parameter* made = korCreateParameter("PLXModelFeature::KorIDPar");
    ASSERT_NE(made, nullptr);
    IPtr<IKorParameter> held(made);
    EXPECT_STREQ(made->qualifiedName().c_str(), "Outside::PlainPar");
}

}  // namespace
