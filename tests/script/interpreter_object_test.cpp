// The interpreter as an object of the host: its names, its file types, its
// keyword list and sys.argv.
#include "platform/native_path.h"
#include "testing/script_fixture.h"

namespace kortest {
namespace {

// How sys.argv shows an argument given as UTF-8: the bytes of the narrow
// command line (as given where names are bytes, the ANSI code page's exact
// form on Windows), else the unicode text.
std::string argumentRepr(const std::string& utf8, const char* unicodeRepr) {
    std::string narrow;
    if (!narrowNativeText(utf8, &narrow)) return unicodeRepr;
    std::string text = "'";
    for (unsigned char c : narrow) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        text += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return text + "'";
}

TEST_F(ScriptTest, ListsItsNamesClassByClass) {
    ASSERT_TRUE(start());
    KorInterfaceList list;
    static_cast<IKorUnknown*>(interpreter())->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    struct Entry {
        const char* name;
        int32_t isClass;
        const char* owner;
    } expected[] = {
        {"ScriptInterpreterPython", 1, ""},
        {"IScriptInterpreterV2", 0, "ScriptInterpreterPython"},
        {"IPythonScriptInterpreter", 0, "ScriptInterpreterPython"},
        {"ScriptInterpreter", 1, "ScriptInterpreterPython"},
        {"IScriptInterpreter", 0, "ScriptInterpreter"},
    };
    ASSERT_EQ(list.entries->count(), 5);
    for (int32_t i = 1; i <= 5; ++i) {
        const KorInterfaceEntry& entry = list.entries->at(i);
        EXPECT_STREQ(entry.name.c_str(), expected[i - 1].name) << i;
        EXPECT_EQ(entry.isClass, expected[i - 1].isClass) << i;
        EXPECT_STREQ(entry.owner.c_str(), expected[i - 1].owner) << i;
    }
    // The base's own name was popped again; the most-derived one stays.
    ASSERT_EQ(list.classStack->count(), 1);
    EXPECT_STREQ(list.classStack->at(1).c_str(), "ScriptInterpreterPython");
}

TEST_F(ScriptTest, AnswersQueriesByName) {
    ASSERT_TRUE(start());
    // The object's root as the object model gives it (a host that meets the
    // plug-in through a boundary layer has one stand-in per interface).
    IKorUnknown* object = korQuery<IKorUnknown>(interpreter(), "IKorUnknown");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), "ScriptInterpreterPython");
    void* whole = korQuery<void>(object, "ScriptInterpreterPython");
    ASSERT_NE(whole, nullptr);

    IScriptInterpreterV2* v2 = korQuery<IScriptInterpreterV2>(object);
    IPythonScriptInterpreter* python = korQuery<IPythonScriptInterpreter>(object);
    ASSERT_NE(v2, nullptr);
    ASSERT_NE(python, nullptr);
    EXPECT_EQ(korQuery<IScriptInterpreter>(object), interpreter());
    // Asked through any interface, the root is the same object.
    for (IKorUnknown* from : {object, static_cast<IKorUnknown*>(v2), static_cast<IKorUnknown*>(python)})
        EXPECT_EQ(korQuery<IKorUnknown>(from, "IKorUnknown"), object);
    EXPECT_NE(korQuery<void>(object, "ScriptInterpreter"), nullptr);
    for (const char* stranger : {"scriptinterpreterpython", "IScript", "IScriptInterpreterV", "PythonInitializer"})
        EXPECT_EQ(korQuery<void>(object, stranger), nullptr) << stranger;

    EXPECT_EQ(hostUtf8(interpreter()->name()), "Python");
}

TEST_F(ScriptTest, HandlesPythonFilesByTheirNormalisedExtension) {
    ASSERT_TRUE(start());
    EXPECT_EQ(hostUtf8(interpreter()->defaultExtension()), "py");
    const struct {
        const char* path;
        bool handled;
    } rows[] = {
        {"D:\\scripts\\run.py", true},
        {"/home/user/scene.py", true},
        {"RUN.PY", true},  // lowered before the comparison
        {".py", true},
        {"x.d/run", false},              // the dot belongs to a folder once '/' is a separator
        {"/home/user/scene.py/", true},  // normalising drops the trailing separator
        {"/home/user/x.py/run", false},
        {"D:\\dir.py\\file", false},
        {"script.", false},
        {"script.pyc", false},
        {"script", false},
        {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(interpreter()->handlesFile(KorWString(row.path)), row.handled) << row.path;
}

TEST_F(ScriptTest, KeywordsAreTheRuntimesFromIndexOne) {
    ASSERT_TRUE(start());
    IScriptInterpreterV2* v2 = scripting->interpreterV2();
    KorCStringList first;
    first.append(KorCString("stale"));
    ASSERT_TRUE(v2->keywords(first));

    std::string listed = "[";
    for (int32_t i = 1; i <= first.count(); ++i)
        listed += std::string(i > 1 ? ", " : "") + "'" + first.at(i).c_str() + "'";
    listed += "]";
    EXPECT_EQ(listed, eval("__import__('keyword').kwlist"));
    EXPECT_EQ(first.capacity(), first.count() + 1);
    EXPECT_EQ(first.at(0).text(), nullptr);

    // The second answer comes from the cache and is the same list.
    KorCStringList second;
    ASSERT_TRUE(v2->keywords(second));
    ASSERT_EQ(second.count(), first.count());
    for (int32_t i = 1; i <= first.count(); ++i) EXPECT_STREQ(second.at(i).c_str(), first.at(i).c_str());
}

TEST_F(ScriptTest, ArgumentsBecomeSysArgvAndStay) {
    ASSERT_TRUE(start());
    const std::string script = writeFile("argv.py", storeLine("sys.argv"));
    const struct {
        std::vector<std::string> args;
        std::string argv;
    } rows[] = {
        {{}, "['']"},  // the runtime's rule for no arguments
        {{"one"}, "['one']"},
        {{"a b", "", "caf\xC3\xA9"}, "['a b', '', " + argumentRepr("caf\xC3\xA9", "u'caf\\xe9'") + "]"},
    };
    // Where names are bytes, the bytes as given.
    if (!platformFileNamesAreWide()) {
        EXPECT_EQ(rows[2].argv, "['a b', '', 'caf\\xc3\\xa9']");
    }
    const std::string nested = writeFile("nested.py", storeLine("sys.argv") +
                                                          "kor.runScript(sys.argv[0])\n"
                                                          "after = sys.argv\n");
    for (const auto& row : rows) {
        EXPECT_EQ(scripting->runFileWithArguments(script, row.args), 0);
        EXPECT_EQ(stringState("Test/Result"), row.argv);
        // Plain runs get python2.7's sys.argv for the run: source text that
        // of -c, a file its own path.
        EXPECT_EQ(eval("sys.argv"), "['-c']");
        EXPECT_EQ(runFile(script), 0);
        EXPECT_EQ(stringState("Test/Result"), "['" + script + "']");
    }
    // A nested plain run gives the outer one its sys.argv back.
    EXPECT_EQ(scripting->runFileWithArguments(nested, {script, "x"}), 0);
    EXPECT_EQ(stringState("Test/Result"), "['" + script + "']");
    EXPECT_EQ(eval("after"), "['" + script + "', 'x']");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

}  // namespace
}  // namespace kortest
