// kit_values_test.cpp - the kit's value model on its own: classification and
// text forms of the six kinds, strings that copy what they are given and
// lend what they hold, ownership in lists, argument lists and recorded
// scripts, the storage and counting of short-lived objects, deep copies, and
// the command table.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitvalues.h"

namespace {

// A value of a kind the kit does not know, counting its destructions.
class CountedValue final : public virtual IScriptValue {
public:
    // The count is shared by all instances, so the tests compare it with running totals and reset
    // it where a new count begins.
    static int destroyed;
    ~CountedValue() override { ++destroyed; }
    const char* kindName() override { return "counted"; }
    void print(std::ostream& out) override { out << "counted"; }
    // The token is the object's own address, which cannot match a token of the kit's kinds;
    // isInt() must answer false for it.
    ScriptTypeToken type() override { return this; }
    // The output is cleared first, so a null or unknown name leaves null behind. Unlike the kit's
    // classes, this one gives no name list for a null name.
    void queryInterface(const char* name, void** out, bool) override {
        *out = nullptr;
        if (name && (korNameIs(name, "IScriptValue") || korNameIs(name, "IKorUnknown")))
            *out = static_cast<IScriptValue*>(this);
    }
    const char* className() const override { return "CountedValue"; }
};
int CountedValue::destroyed = 0;

class KitValues : public ::testing::Test {
protected:
    // The static count outlives a test, so without this reset the totals would depend on which
    // tests ran before.
    void SetUp() override { CountedValue::destroyed = 0; }

    // Takes a reference for the time of printing. A new value with count 0 is therefore destroyed
    // on return, while a value held elsewhere survives, as the copy in CloneIsDeep does.
    static std::string printed(IScriptValue* value) {
        IPtr<IScriptValue> hold(value);
        std::ostringstream out;
        value->print(out);
        return out.str();
    }

    IPtr<KorKitScriptFactory> factory{new KorKitScriptFactory()};
    // This must stay below the factory member: members are initialised in the order of
    // declaration, and the reference is bound to the object that member holds.
    KorKitScriptFactory& f = *factory.get();
};

TEST_F(KitValues, EachKindIsClassifiedByExactlyOneTest) {
    struct Row {
        IScriptValue* value;
        const char* kind;
        const char* kindInterface;
    } rows[] = {
        {f.createBool(true), "bool", "IScriptValueBool"},
        {f.createInt(-7), "int", "IScriptValueInt"},
        {f.createDouble(2.5), "double", "IScriptValueDouble"},
        {f.createString(KorCString("a")), "string", "IScriptValueString"},
        {f.createUnicodeString(KorWString("u")), "unicode", "IScriptValueUnicodeString"},
        {f.createList(), "list", "IScriptValueList"},
    };
    const char* kindInterfaces[] = {"IScriptValueBool",   "IScriptValueInt",           "IScriptValueDouble",
                                    "IScriptValueString", "IScriptValueUnicodeString", "IScriptValueList"};
    for (const Row& row : rows) {
        // Values come from the factory with no reference, so this one is the first, and its end
        // frees the value.
        IPtr<IScriptValue> hold(row.value);
        ScriptTypeToken token = row.value->type();
        const bool tests[] = {f.isBool(token),   f.isInt(token),           f.isDouble(token),
                              f.isString(token), f.isUnicodeString(token), f.isList(token)};
        // Counting the tests that hold catches both errors: a token claimed by two kinds gives 2,
        // a token claimed by none gives 0.
        int holding = 0;
        for (bool t : tests) holding += t ? 1 : 0;
        EXPECT_EQ(holding, 1) << row.kind;
        EXPECT_STREQ(f.typeName(token), row.kind);
        EXPECT_EQ(f.typeNamed(row.kind), token);
        EXPECT_STREQ(row.value->kindName(), row.kind);
        EXPECT_STREQ(korKitKindName(korKitKindOf(row.value)), row.kind);
        EXPECT_EQ(korQuery<IScriptValue>(row.value), row.value);
        // The row's value is asked for all six kind interfaces and must answer for its own alone,
        // so a query cannot be used to turn an int into a double, for example.
        for (const char* name : kindInterfaces) {
            void* out = nullptr;
            row.value->queryInterface(name, &out);
            EXPECT_EQ(out != nullptr, std::string(name) == row.kindInterface) << row.kind << " answering " << name;
        }
    }
    // Unknown names and null tokens are answered with null or false, so callers can pass on a
    // failed lookup without a check of their own.
    EXPECT_EQ(f.typeNamed("long"), nullptr);
    EXPECT_EQ(f.typeNamed(nullptr), nullptr);
    EXPECT_EQ(f.typeName(nullptr), nullptr);
    EXPECT_FALSE(f.isBool(nullptr));
    IPtr<IScriptValue> foreign(new CountedValue());
    // A value from outside the kit and a null pointer both come out as kUnknown. That kind has no
    // name, so code that prints a kind's name has to expect null.
    EXPECT_EQ(korKitKindOf(foreign.get()), KorKitKind::kUnknown);
    EXPECT_EQ(korKitKindOf(nullptr), KorKitKind::kUnknown);
    EXPECT_EQ(korKitKindName(KorKitKind::kUnknown), nullptr);
    EXPECT_FALSE(f.isInt(foreign->type()));
}

TEST_F(KitValues, PrintedTextForms) {
    // The nested list is made ahead of the table because it needs an element. The last row puts it
    // into another list, which then owns it and frees it after printing.
    IScriptValue* nested = f.createList();
    korQuery<IScriptValueList>(nested)->append(f.createBool(false));
    // The two surrogates make one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
    // the four bytes F0 9F 98 80 in UTF-8.
    const KorWChar smile[] = {u'x', 0xD83D, 0xDE00, 0};
    // The high surrogate is followed by a plain letter. It is replaced on its own, and the letter
    // after it must not be swallowed.
    const KorWChar lone[] = {u'a', 0xD83D, u'b', 0};
    // The doubles sit on both sides of the change to exponent form: 1e15 is still written out and
    // 1e16 is not, 0.0001 is written out and 0.00001 is not. Exponents have at least two digits.
    // The last row shows that strings are quoted and escaped inside a list, with a u before
    // Unicode ones, though they print bare when alone.
    struct Row {
        IScriptValue* value;
        const char* text;
    } rows[] = {
        {f.createBool(true), "True"},
        {f.createBool(false), "False"},
        {f.createInt(-7), "-7"},
        {f.createInt(-2147483647 - 1), "-2147483648"},
        {f.createDouble(2.5), "2.5"},
        {f.createDouble(0.1), "0.1"},  // shortest text, not 0.10000000000000001
        {f.createDouble(1.0 / 3), "0.3333333333333333"},
        {f.createDouble(2.0), "2.0"},  // still reads as a double
        {f.createDouble(-0.0), "-0.0"},
        {f.createDouble(1000), "1000.0"},
        {f.createDouble(123456.789), "123456.789"},
        {f.createDouble(0.0001), "0.0001"},
        {f.createDouble(0.00001), "1e-05"},  // laid out as Python writes floats
        {f.createDouble(1.5e-7), "1.5e-07"},
        {f.createDouble(1e15), "1000000000000000.0"},
        {f.createDouble(1e16), "1e+16"},
        {f.createDouble(1e22), "1e+22"},
        {f.createDouble(1.7976931348623157e308), "1.7976931348623157e+308"},
        {f.createString(KorCString("a\\b \"q\"")), "a\\b \"q\""},  // unquoted, unescaped
        {f.createString(KorCString()), ""},
        {f.createUnicodeString(KorWString::fromUtf8("\xc3\xa9t\xc3\xa9")), "\xc3\xa9t\xc3\xa9"},
        {f.createUnicodeString(KorWString(KorWString::Borrow, smile)), "x\xF0\x9F\x98\x80"},  // a pair is one
        {f.createUnicodeString(KorWString(KorWString::Borrow, lone)),
         "a\xEF\xBF\xBD"
         "b"},  // lone: U+FFFD
        {f.createList(), "[]"},
        {f.createListOf({f.createInt(1), f.createString(KorCString("a\"\\")),
                         f.createUnicodeString(KorWString::fromUtf8("\xC3\xA9")), nested}),
         "[1, \"a\\\"\\\\\", u\"\xC3\xA9\", [False]]"},
    };
    // The whole table is made before the first row is printed, and printing frees the row's value,
    // so a row can be printed once.
    for (const Row& row : rows) EXPECT_EQ(printed(row.value), row.text);
}

TEST_F(KitValues, StringsCopyWhatTheyAreGivenAndLendWhatTheyHold) {
    // Both sides of the inline limit of a byte string, and a Unicode string.
    std::string shortText = "borrowed";
    std::string longText(100, 'l');
    std::u16string wide = u"wide";
    // Borrow wraps the caller's buffer without copying it, so the value itself has to make the
    // copy.
    IPtr<IScriptValue> shortValue(f.createString(KorCString(KorCString::Borrow, shortText.c_str())));
    IPtr<IScriptValue> longValue(f.createString(KorCString(KorCString::Borrow, longText.c_str())));
    IPtr<IScriptValue> unicode(f.createUnicodeString(KorWString(KorWString::Borrow, wide.c_str())));
    // The new texts are as long as the old ones (8, 100 and 4 characters), so they fit the same
    // buffers. A value that had kept the pointer would now show X's.
    shortText.assign("XXXXXXXX");
    longText.assign(100, 'X');
    wide.assign(u"XXXX");
    // These pointers are borrowed from the holders above and are valid for as long as those are.
    auto* shortString = korQuery<IScriptValueString>(shortValue.get());
    auto* longString = korQuery<IScriptValueString>(longValue.get());
    EXPECT_STREQ(shortString->get().c_str(), "borrowed");
    EXPECT_EQ(std::string(longString->get().c_str()), std::string(100, 'l'));
    EXPECT_EQ(korKitUtf8(korQuery<IScriptValueUnicodeString>(unicode.get())->get()), "wide");

    // get() lends: the same text each time, nothing for the caller to free.
    const KorCString lent = shortString->get();
    EXPECT_FALSE(lent.isOwned());
    // The addresses are compared, not the texts: two calls must lend the same stored text.
    EXPECT_EQ(lent.text(), shortString->get().text());
    EXPECT_EQ(korQuery<IScriptValueUnicodeString>(unicode.get())->get().wideCapacity(), 0);

    // set() from the value's own text, across the inline limit both ways.
    shortString->set(shortString->get());
    // The text given to set() lies in the storage that set() replaces, so it has to be copied
    // before that storage is overwritten or freed.
    EXPECT_STREQ(shortString->get().c_str(), "borrowed");
    // The short value grows from 8 to 100 characters here, and the long one then shrinks from 100
    // to 11. Each has to change its way of storing text and still read back whole.
    shortString->set(longString->get());
    EXPECT_EQ(std::string(shortString->get().c_str()), std::string(100, 'l'));
    longString->set(KorCString("short again"));
    EXPECT_STREQ(longString->get().c_str(), "short again");
    // A null text stays null (the plug-in gives None for it).
    longString->set(KorCString());
    // Null and empty are different states of a string value, so set() must not turn the one into
    // the other.
    EXPECT_EQ(longString->get().text(), nullptr);
}

TEST_F(KitValues, NumbersAndTextsOfValues) {
    struct Row {
        IScriptValue* value;
        bool isNumber;
        double number;
        bool isText;
        const char* text;
    } rows[] = {
        {f.createInt(-3), true, -3, false, ""},
        {f.createDouble(0.5), true, 0.5, false, ""},
        {f.createBool(true), false, 0, false, ""},                       // a boolean is not a number here
        {f.createString(KorCString("b\xE9")), false, 0, true, "b\xE9"},  // bytes as they are
        {f.createUnicodeString(KorWString::fromUtf8("\xC3\xA9")), false, 0, true, "\xC3\xA9"},
        {f.createList(), false, 0, false, ""},
        {new CountedValue(), false, 0, false, ""},
    };
    for (const Row& row : rows) {
        IPtr<IScriptValue> hold(row.value);
        // No row has -1 or "untouched" as its answer, so these start values show whether a refused
        // conversion wrote to its output. It must leave the output alone.
        double number = -1;
        std::string text = "untouched";
        EXPECT_EQ(korKitNumberOf(row.value, &number), row.isNumber) << row.value->kindName();
        EXPECT_EQ(number, row.isNumber ? row.number : -1) << row.value->kindName();
        EXPECT_EQ(korKitTextOf(row.value, &text), row.isText) << row.value->kindName();
        EXPECT_EQ(text, row.isText ? row.text : "untouched") << row.value->kindName();
    }
}

TEST_F(KitValues, ContainersHoldAndReleaseTheirValues) {
    {
        IPtr<IScriptActualArgList> positional(f.createArgList(false));
        IScriptValue* value = new CountedValue();
        // A new value starts with no reference. The list's reference is the first and only one,
        // which is why the end of the list destroys the value without any call from the test.
        EXPECT_EQ(value->refCount(), 0);
        positional->add(value);
        EXPECT_EQ(value->refCount(), 1);
        EXPECT_EQ(positional->at(0)->value(), value);
    }
    EXPECT_EQ(CountedValue::destroyed, 1);
    {
        // This value has two owners, the test and the list, hence the count of 2 below. The
        // CountedValue has the list alone and goes with it.
        IPtr<IScriptValue> one(f.createInt(1));
        IPtr<IScriptValue> list(f.createList());
        IScriptValueList* items = korQuery<IScriptValueList>(list.get());
        items->append(one.get());
        items->append(new CountedValue());
        items->append(nullptr);  // refused
        EXPECT_EQ(one->refCount(), 2);
        EXPECT_EQ(items->count(), 2u);
        // Positions start at 0, so with two elements position 2 is the first one past the end, and
        // the answer is null.
        EXPECT_EQ(items->at(2), nullptr);
    }
    // The total runs on across the blocks: one value from the argument list and one from this
    // list.
    EXPECT_EQ(CountedValue::destroyed, 2);
    {
        IPtr<IScript> script(f.createScript());
        // The command and its arguments are handed over without a reference of the test's own. The
        // script becomes their owner, and both raw pointers are dead once clear() has run.
        KorKitCommand* command = new KorKitCommand("c", nullptr, "c()");
        IScriptActualArgList* args = f.createArgList(false);
        args->add(new CountedValue());
        script->append(command, args);
        script->append(nullptr, f.createArgList(false));  // refused, the list disposed of
        EXPECT_EQ(script->count(), 1u);
        EXPECT_EQ(script->command(0), command);
        EXPECT_EQ(script->argList(0), args);
        EXPECT_EQ(script->argList(1), nullptr);
        EXPECT_EQ(script->command(1), nullptr);
        // Clearing lets go of the argument list, and with it the value, while the script itself is
        // still held. That makes the third destruction.
        script->clear();
        EXPECT_EQ(CountedValue::destroyed, 3);
    }
}

TEST_F(KitValues, ArgumentListsTakeOnlyTheirOwnKind) {
    IPtr<IScriptActualArgList> named(f.createArgList(true));
    IPtr<IScriptActualArgList> positional(f.createArgList(false));
    EXPECT_TRUE(named->isNamed());
    EXPECT_FALSE(positional->isNamed());

    named->addNamed(KorCString("width"), f.createInt(2));
    named->add(new CountedValue());                             // wrong kind: disposed
    named->addNamed(KorCString(), new CountedValue());          // no name: disposed
    named->addNamed(KorCString("x"), nullptr);                  // no value: nothing
    positional->addNamed(KorCString("x"), new CountedValue());  // wrong kind: disposed
    positional->add(nullptr);
    // Three values were turned away: an unnamed one and a nameless one by the named list, and a
    // named one by the positional list. A refused value is destroyed by the list, so the caller
    // gives it up in either case and must not use it afterwards.
    EXPECT_EQ(CountedValue::destroyed, 3);
    EXPECT_EQ(named->count(), 1u);
    EXPECT_EQ(positional->count(), 0u);

    // The name is looked up through another buffer than the one it was added with, so the search
    // has to compare texts and not addresses.
    std::string width = "width";
    IScriptActualArg* found = named->find(KorCString(KorCString::Borrow, width.c_str()));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name().c_str(), "width");
    EXPECT_EQ(korQuery<IScriptValueInt>(found->value())->get(), 2);
    // A name not in the list, a null name and a position past the end all give null, so a missing
    // argument is no error for the list.
    EXPECT_EQ(named->find(KorCString("height")), nullptr);
    EXPECT_EQ(named->find(KorCString()), nullptr);
    EXPECT_EQ(named->at(1), nullptr);
}

// Lists of every length around the number of arguments kept inside the list:
// each argument answers, holds its value, and the list's end frees them all.
TEST_F(KitValues, ArgumentListsAcrossTheirInlineEntries) {
    // The lengths cover an empty list, a list one below, exactly at and one above the inline
    // count, and one far enough beyond it that several entries are kept elsewhere.
    for (uint32_t length : {0u, 1u, KorKitArgList::kInlineCount - 1, KorKitArgList::kInlineCount,
                            KorKitArgList::kInlineCount + 1, 3 * KorKitArgList::kInlineCount}) {
        CountedValue::destroyed = 0;
        {
            IPtr<IScriptActualArgList> list(f.createArgList(true));
            // Plain pointers without references, used to recognise the values; they are good only
            // while the list lives.
            std::vector<IScriptValue*> values;
            for (uint32_t i = 0; i < length; ++i) {
                values.push_back(new CountedValue());
                // The name is built from a temporary string that is gone after this statement, so
                // the list must keep a copy of its own for find() to work later.
                list->addNamed(KorCString(("a" + std::to_string(i)).c_str()), values.back());
            }
            ASSERT_EQ(list->count(), length);
            for (uint32_t i = 0; i < length; ++i) {
                IScriptActualArg* arg = list->at(i);
                ASSERT_NE(arg, nullptr) << length << " at " << i;
                EXPECT_EQ(arg->value(), values[i]);
                // The count of 1 is the list's. Moving entries out of the inline storage must
                // neither add a reference nor lose one.
                EXPECT_EQ(values[i]->refCount(), 1);
                // Access by position and by name must lead to the same argument object, not to two
                // views of one value.
                EXPECT_EQ(list->find(KorCString(("a" + std::to_string(i)).c_str())), arg);
                // A reference on an argument keeps its list alive.
                IPtr<IScriptActualArg> held(arg);
                EXPECT_STREQ(held->name().c_str(), ("a" + std::to_string(i)).c_str());
            }
            EXPECT_EQ(list->at(length), nullptr);
            EXPECT_EQ(CountedValue::destroyed, 0);
        }
        EXPECT_EQ(CountedValue::destroyed, static_cast<int>(length)) << length;
    }
}

// A list whose last reference goes is emptied at once and handed out again,
// empty and of the kind asked for; one still held never is.
TEST_F(KitValues, ArgumentListsComeBackEmptyForTheNextCall) {
    for (uint32_t length : {0u, 1u, KorKitArgList::kInlineCount, KorKitArgList::kInlineCount + 2}) {
        for (bool namedBefore : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (namedBefore ? " named" : " positional"));
            CountedValue::destroyed = 0;
            // Held by a plain addRef() so that the moment of the last release is chosen here.
            // After that release the pointer serves for comparing addresses and must not be
            // followed.
            IScriptActualArgList* before = f.createArgList(namedBefore);
            before->addRef();
            for (uint32_t i = 0; i < length; ++i) {
                if (namedBefore)
                    before->addNamed(KorCString(("a" + std::to_string(i)).c_str()), new CountedValue());
                else
                    before->add(new CountedValue());
            }
            ASSERT_EQ(before->count(), length);
            before->release();
            // The values must not wait for the list's next use: they are destroyed on the last
            // release even when the list object itself is kept as a spare.
            EXPECT_EQ(CountedValue::destroyed, static_cast<int>(length)) << "the values go with the call";

            for (bool named : {false, true}) {
                IPtr<IScriptActualArgList> next(f.createArgList(named));
#if !defined(KOR_ABI_BRIDGED)
                // The address is compared for a list of the same kind; for the other kind the test
                // asks just that it comes back empty. A bridged build skips the comparison
                // altogether.
                if (named == namedBefore) {
                    EXPECT_EQ(static_cast<void*>(next.get()), static_cast<void*>(before));
                }
#endif
                EXPECT_EQ(next->isNamed(), named);
                EXPECT_EQ(next->count(), 0u);
                EXPECT_EQ(next->at(0), nullptr);
                // "a0" is the first name a named list was filled with above, so a name left over
                // from the earlier call would be found here.
                EXPECT_EQ(next->find(KorCString("a0")), nullptr);
                EXPECT_EQ(next->refCount(), 1);
                // It takes entries of its own kind only, as a new list does.
                next->add(f.createInt(7));
                next->addNamed(KorCString("k"), f.createInt(8));
                ASSERT_EQ(next->count(), 1u);
                EXPECT_EQ(next->at(0)->name().isEmpty(), !named);
                EXPECT_EQ(korQuery<IScriptValueInt>(next->at(0)->value())->get(), named ? 8 : 7);
                // Held, it is not handed out a second time.
                IPtr<IScriptActualArgList> other(f.createArgList(named));
                // The first list still has a reference, so handing it out again would let two
                // calls share their arguments.
                EXPECT_NE(static_cast<void*>(other.get()), static_cast<void*>(next.get()));
                EXPECT_EQ(other->count(), 0u);
            }
        }
    }
    // At most kSpareCount wait; the rest are destroyed.
    std::vector<IPtr<IScriptActualArgList>> many;
    // The lists must all be alive together. Made and released one at a time, they could reuse a
    // single spare, and the limit would not be reached.
    for (size_t i = 0; i < 2 * KorKitArgList::kSpareCount; ++i) many.emplace_back(f.createArgList(false));
    many.clear();
#if defined(KOR_ABI_BRIDGED)
    EXPECT_EQ(KorKitArgList::sparesKept(), 0u);
#else
    EXPECT_EQ(KorKitArgList::sparesKept(), KorKitArgList::kSpareCount);
#endif
}

TEST_F(KitValues, AnArgumentInsideItsListCountsOnTheList) {
    IScriptActualArgList* list = f.createArgList(false);
    list->add(new CountedValue());
    // The test takes no reference on the list itself. This one on the argument is passed on to the
    // list, so both report 1, and the raw list pointer is dead after the reset.
    IPtr<IScriptActualArg> arg(list->at(0));
    EXPECT_EQ(list->refCount(), 1) << "the argument's reference is the list's";
    EXPECT_EQ(arg->refCount(), 1);
    EXPECT_EQ(CountedValue::destroyed, 0);
    arg.reset();  // the last reference: the list goes, with its argument and value
    EXPECT_EQ(CountedValue::destroyed, 1);
}

TEST_F(KitValues, ShortLivedObjectsCountInThemselvesAndReuseTheirStorage) {
    // The first object's block comes back for the next one of its class.
    IScriptValue* first = f.createInt(1);
    const void* block = first;
    // Earlier tests may have left blocks on this class's list, so the checks below go by the
    // change from this number and not by a fixed count.
    const size_t kept = KorKitRecycled<KorKitInt>::blocksKept();
    // The value was never referenced, so there is no release to free it; korDispose() ends an
    // object that nobody has taken.
    korDispose(first);
    EXPECT_EQ(KorKitRecycled<KorKitInt>::blocksKept(), kept + 1);
    IScriptValue* second = f.createInt(2);
    // The block freed last is the one handed out next, which brings the number of waiting blocks
    // back to where it was.
    EXPECT_EQ(static_cast<const void*>(second), block);
    EXPECT_EQ(KorKitRecycled<KorKitInt>::blocksKept(), kept);

    // Counting in the object: no provider is asked.
    second->addRef();
    second->addRef();
    EXPECT_EQ(second->refCount(), 2);
    second->release();
    EXPECT_EQ(second->refCount(), 1);
    second->release();

    // The free list keeps at most kKeptPerClass blocks.
    std::vector<IScriptValue*> many;
    // Ten more objects than the limit are alive at once and then all freed. However many blocks
    // waited before, the list ends exactly full, and the surplus is not kept.
    for (size_t i = 0; i < KorKitRecycled<KorKitDouble>::kKeptPerClass + 10; ++i) many.push_back(f.createDouble(1));
    for (IScriptValue* value : many) korDispose(value);
    EXPECT_EQ(KorKitRecycled<KorKitDouble>::blocksKept(), KorKitRecycled<KorKitDouble>::kKeptPerClass);
}

#ifdef KOR_HAS_ASAN
// Reads a byte of memory the test has given back.
char readFreed(const void* block, size_t offset) { return static_cast<const volatile char*>(block)[offset]; }
#endif

// The storage of a freed object waits on its class's free list poisoned, so
// that AddressSanitizer reports a use after free; taken again, it is usable.
TEST_F(KitValues, UseOfAFreedObjectIsReportedUnderAddressSanitizer) {
#ifndef KOR_HAS_ASAN
    GTEST_SKIP() << "only a build with AddressSanitizer sees it (make sanitize)";
#else
    // A row holds a function instead of a value because its object is made twice, once to be freed
    // and once to take the block again. The offsets check the link at the start, the first byte
    // after it and the last byte of the object, so poisoning just a part would show.
    struct Row {
        const char* what;
        IScriptValue* (*make)(KorKitScriptFactory&);
        size_t offset;
    } rows[] = {
        {"an int, its link", [](KorKitScriptFactory& f) { return f.createInt(7); }, 0},
        {"an int, past its link", [](KorKitScriptFactory& f) { return f.createInt(7); }, sizeof(void*)},
        {"a double, its last byte", [](KorKitScriptFactory& f) { return f.createDouble(1.5); },
         sizeof(KorKitDouble) - 1},
    };
    for (const Row& row : rows) {
        IScriptValue* value = row.make(f);
        const void* block = value;
        korDispose(value);  // its block waits on the free list
        // The death test reads in a child process, so the report ends the child and this process
        // goes on to use the block again.
        EXPECT_DEATH(readFreed(block, row.offset), "use-after-poison") << row.what;
        IScriptValue* again = row.make(f);
        EXPECT_EQ(static_cast<const void*>(again), block) << row.what;
        // The comparison cannot fail; what counts is the volatile read, which would end the test
        // if the block were still poisoned.
        EXPECT_EQ(readFreed(again, row.offset), readFreed(again, row.offset)) << row.what;  // no report
        korDispose(again);
    }
#endif
}

TEST_F(KitValues, CloneIsDeep) {
    // Kept as a plain pointer so that it can be changed after the copy is made; the original list
    // owns it.
    IScriptValue* inner = f.createListOf({f.createDouble(2.5)});
    IPtr<IScriptValue> original(
        f.createListOf({f.createInt(1), inner, f.createBool(true), f.createString(KorCString("s")),
                        f.createUnicodeString(KorWString("u"))}));
    IPtr<IScriptValue> copy(f.clone(original.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    IScriptValue* copiedInner = korQuery<IScriptValueList>(copy.get())->at(1);
    EXPECT_NE(copiedInner, inner);
    // Changing 2.5 to 9 inside the original must not reach the copy. A copy that shared the inner
    // list would print [9.0] in the line below.
    korQuery<IScriptValueDouble>(korQuery<IScriptValueList>(inner)->at(0))->set(9);
    EXPECT_EQ(printed(copy.get()), "[1, [2.5], True, \"s\", u\"u\"]");
    // One unknown element makes the whole list uncopyable, and nothing leaks.
    IPtr<IScriptValue> foreign(f.createListOf({f.createInt(1), new CountedValue()}));
    // The int could be copied and the foreign value could not. The answer is then null for the
    // whole list, not a shorter copy.
    EXPECT_EQ(f.clone(foreign.get()), nullptr);
    EXPECT_EQ(f.clone(nullptr), nullptr);
}

TEST(KitCommands, CommandTable) {
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    int calls = 0;
    KorKitCommand* first = commands->add(
        "first",
        [&](IScriptActualArgList*, IScriptValue**) {
            ++calls;
            return true;
        },
        "first()");
    // A command without a name is still stored and counted. It can be reached by its position, but
    // not by a search.
    commands->add(nullptr, nullptr, "unnamed()");
    KorKitCommand* throwing = commands->add(
        "throws", [](IScriptActualArgList*, IScriptValue**) -> bool { throw std::runtime_error("escapes"); },
        "throws()");
    commands->add("first", nullptr, "the second of that name");
    commands->add(nullptr);
    // Four are counted: the two named "first", the unnamed one and the throwing one. A second
    // command of a name is added without replacing the first, and the null one is refused.
    EXPECT_EQ(commands->count(), 4);
    EXPECT_EQ(commands->item(1)->name().text(), nullptr);
    EXPECT_STREQ(commands->item(1)->prototype(), "unnamed()");
    // The description was not given when this command was added, and it reads as an empty text, so
    // callers can print it without a null check. The name, in contrast, stays null.
    EXPECT_STREQ(commands->item(1)->description(), "");
    // Positions run from 0 to 3 here; one past the end and a negative one both give null.
    EXPECT_EQ(commands->item(4), nullptr);
    EXPECT_EQ(commands->item(-1), nullptr);
    // A null name finds nothing, although the table holds a command whose name is null too.
    EXPECT_EQ(commands->findCommand(KorCString()), nullptr);
    EXPECT_EQ(commands->findCommand(KorCString("missing")), nullptr);

    // The first command of a name is found, the same again through the last
    // text asked for, and another name after it.
    const KorCString name("first");
    EXPECT_EQ(commands->findCommand(name), first);
    EXPECT_EQ(commands->findCommand(name), first);
    EXPECT_EQ(commands->findCommand(KorCString("throws")), throwing);
    EXPECT_EQ(commands->findCommand(name), first);
    // The same text pointer holding another name finds the other command.
    char reused[16] = "first";
    EXPECT_EQ(commands->findCommand(KorCString(KorCString::Borrow, reused)), first);
    // The buffer is overwritten in place, so the address stays the same while the name changes. A
    // lookup that remembers the last pointer must also compare the text, or it would answer
    // "throws" with the first command. "firs" and "firsts" catch a comparison that stops too early
    // or accepts a prefix.
    for (const char* other : {"throws", "firs", "firsts", "missing", "first"}) {
        std::snprintf(reused, sizeof reused, "%s", other);
        IScriptCommand* expected = std::string(other) == "first"    ? first
                                   : std::string(other) == "throws" ? throwing
                                                                    : nullptr;
        EXPECT_EQ(commands->findCommand(KorCString(KorCString::Borrow, reused)), expected) << other;
    }

    IPtr<IScriptActualArgList> args(factory->createArgList(false));
    IScriptValue* result = nullptr;
    EXPECT_TRUE(first->execute(args.get(), &result));
    // A null argument list or a null place for the result is refused before the body runs, so both
    // the body's own counter and executions() stay at 1.
    EXPECT_FALSE(first->execute(nullptr, &result));
    EXPECT_FALSE(first->execute(args.get(), nullptr));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first->executions(), 1);
    // The exception must end inside execute() and come out as an ordinary failure, with no result
    // left behind.
    EXPECT_FALSE(throwing->execute(args.get(), &result));
    EXPECT_EQ(result, nullptr);
    first->setBody(nullptr);  // from now on the command fails
    // A command without a body can still be called; it reports failure, and the old body is not
    // run again, as the unchanged count shows.
    EXPECT_FALSE(first->execute(args.get(), &result));
    EXPECT_EQ(calls, 1);
}

TEST(KitText, Utf8OfWideText) {
    // Each wrong surrogate costs exactly one U+FFFD, which is three bytes. The pair in the wrong
    // order is two separate errors and so gives six bytes, not one replacement for both.
    struct Row {
        std::u16string wide;
        const char* utf8;
    } rows[] = {
        {u"plain", "plain"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // a pair is one character
        {std::u16string{u'a', 0xD83D, u'b'},
         "a\xEF\xBF\xBD"
         "b"},  // lone high surrogate
        {std::u16string{0xDE00, u'b'},
         "\xEF\xBF\xBD"
         "b"},                                                         // lone low surrogate
        {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},               // high surrogate at the end
        {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
    };
    // The length is passed along, so the end of the text comes from the count. For a high
    // surrogate in the last place the conversion must check that count before it looks at the next
    // unit.
    for (const Row& row : rows) EXPECT_EQ(korKitUtf8(row.wide.data(), row.wide.size()), row.utf8);
}

}  // namespace
