// Recorded host commands written as Python source, and read back.
#include "testing/script_fixture.h"

#include <functional>

namespace kortest {
namespace {

// Builds scripts of command calls in memory, has the interpreter write them as Python source and
// compares that text exactly with the expected one. Set-up creates an empty script, record()
// appends calls to it and written() returns the source for everything appended so far. The last
// test instead records commands while a scene runs, then runs the written source to see whether
// the same scene comes back.
class WriteScriptTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // A failed start ends the set-up here with script still null; gtest then skips the test
        // body, so no test uses it.
        ASSERT_TRUE(start());
        script.reset(factory().createScript());
    }

    KorKitScriptFactory& factory() { return scripting->model().factory(); }

    /// Appends a call of `command` with positional `values` (count 0 each).
    void record(const char* command, std::initializer_list<IScriptValue*> values) {
        IScriptActualArgList* args = factory().createArgList(false);
        for (IScriptValue* value : values) args->add(value);
        script->append(scripting->model().commands().findCommand(key(command)), args);
    }

    IScriptValue* text(const char* bytes) { return factory().createString(KorCString(bytes)); }
    IScriptValue* unicode(const char* utf8) { return factory().createUnicodeString(KorWString::fromUtf8(utf8)); }

    std::string written(bool* ok = nullptr) {
        std::ostringstream out;
        // The text is returned even when writing fails; a caller that cares about the result
        // passes ok.
        const bool result = interpreter()->writeScript(out, script.get());
        if (ok) *ok = result;
        return out.str();
    }

    IPtr<IScript> script;
};

TEST_F(WriteScriptTest, WritesEachValueAsAPythonLiteral) {
    const struct {
        // A function instead of a value, so that each object is created only when its row runs and
        // the table holds no pointers to script values.
        std::function<IScriptValue*()> value;
        const char* literal;
    } rows[] = {
        {[this] { return factory().createInt(-7); }, "-7"},
        {[this] { return factory().createDouble(2.5); }, "2.5"},
        {[this] { return factory().createBool(true); }, "True"},
        {[this] { return factory().createBool(false); }, "False"},
        {[this] { return text("a\\b"); }, "\"a\\\\b\""},
        // Everything that would end or change the literal is escaped.
        {[this] { return text("say \"hi\""); }, "\"say \\\"hi\\\"\""},
        {[this] { return text("it's"); }, "\"it's\""},
        {[this] { return text("a\nb\rc\td"); }, "\"a\\nb\\rc\\td\""},
        {[this] { return text("\x01\x1f\x7f"); }, "\"\\x01\\x1f\\x7f\""},
        {[this] { return text("caf\xC3\xA9"); }, "\"caf\\xc3\\xa9\""},  // bytes, whatever the coding line
        {[this] { return text(""); }, "\"\""},
        {[this] { return unicode("it's \"x\"\\"); }, "u'it\\'s \"x\"\\\\'"},
        {[this] { return unicode("a\nb\rc\td\x01\xC2\x85"); }, "u'a\\nb\\rc\\td\\x01\\x85'"},
        {[this] { return unicode("caf\xC3\xA9 \xE2\x82\xAC"); }, "u'caf\xC3\xA9 \xE2\x82\xAC'"},
        {[this] { return unicode("\xF0\x9F\x98\x80!"); }, "u'\\U0001f600!'"},
        {[this] {
             // Static because the string made below borrows these units instead of copying them.
             // The literal is split after D800 because a hex escape takes every hex digit that
             // follows, and the 'b' would be read as one more.
             static const KorWChar lone[] =
                 u"a\xD800"
                 u"b\xDC01";
             return factory().createUnicodeString(KorWString(KorWString::Borrow, lone));
         },
         "u'a\\ud800b\\udc01'"},
        {[this] {
             return factory().createListOf({factory().createInt(1), text("x")});
         },
         "[1, \"x\"]"},  // a list prints itself
    };
    for (const auto& row : rows) {
        // The whole script is written each time, so the calls of earlier rows must go first.
        script->clear();
        record("echo", {row.value()});
        bool ok = false;
        std::string expected = std::string("kor.echo(") + row.literal + ")\n";
        // Only a unicode value puts u' right after the parenthesis: byte strings open with a
        // double quote and the list with a bracket. Those rows alone expect the coding line.
        if (expected.find("(u'") != std::string::npos) expected = "# -*- coding: utf-8 -*-\n" + expected;
        EXPECT_EQ(written(&ok), expected) << row.literal;
        EXPECT_TRUE(ok);
    }
}

TEST_F(WriteScriptTest, WritesCommandsOneALine) {
    record("moveTo", {factory().createInt(1), factory().createDouble(2.5), text("a\\b")});
    record("objects", {});
    record("createBox", {text("b"), factory().createInt(1), factory().createInt(2), factory().createDouble(0.5)});
    EXPECT_EQ(written(),
              "kor.moveTo(1, 2.5, \"a\\\\b\")\n"
              "kor.objects()\n"
              "kor.createBox(\"b\", 1, 2, 0.5)\n");
}

TEST_F(WriteScriptTest, AUnicodeArgumentAnywherePutsTheCodingLineFirst) {
    record("objects", {});
    // In "x\\ny" the value holds a backslash and an n, not a line feed. It must come out with the
    // backslash doubled, or Python would read a line feed back.
    record("moveTo", {factory().createInt(1), unicode("a\\b"), unicode("x\\ny"), unicode("caf\xC3\xA9")});
    EXPECT_EQ(written(),
              "# -*- coding: utf-8 -*-\n"
              "kor.objects()\n"
              "kor.moveTo(1, u'a\\\\b', u'x\\\\ny', u'caf\xC3\xA9')\n");

    script->clear();
    record("echo", {text("caf\xC3\xA9")});  // byte strings need no coding line
    EXPECT_EQ(written(), "kor.echo(\"caf\\xc3\\xa9\")\n");
}

TEST_F(WriteScriptTest, ANullScriptIsReportedAndWritesNothing) {
    // Reports left by earlier tests would spoil the count of exactly one below.
    HostApplication::instance().asserts().clear();
    std::ostringstream out;
    EXPECT_FALSE(interpreter()->writeScript(out, nullptr));
    EXPECT_EQ(out.str(), "");
    const auto& reports = HostApplication::instance().asserts().reports();
    // Fatal, since the checks that follow index the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, "script");
    EXPECT_EQ(reports[0].file, ".\\scriptinterpreter");
}

TEST_F(WriteScriptTest, AWrittenRecordingRebuildsTheScene) {
    const std::string scene =
        "# -*- coding: utf-8 -*-\n"
        "kor.createBox('a', 1, 2, 3)\n"
        "kor.createBox(name=u'caf\xC3\xA9', width=2.5, height=1, depth=0.25)\n"
        "kor.moveTo('a', -1.5, 2, 1e-3)\n"
        "kor.createBox('gone', 1, 1, 1)\n"
        "kor.deleteObject('gone')\n"
        "kor.moveTo(u'caf\xC3\xA9', 3, 4, 5)\n";
    // The name is spelled with an escape here, so this expression stays ASCII; \xe9 in a unicode
    // literal is the same character as the UTF-8 bytes C3 A9 in the scene.
    const std::string state = "(kor.objects(), kor.position('a'), kor.position(u'caf\\xe9'))";
    scripting->commands().setRecording(true);
    ASSERT_EQ(run(scene), 0) << joinedMessages();
    const std::string before = eval(state);

    std::ostringstream out;
    // Written out while recording is still on, before the clean-up calls below run.
    ASSERT_TRUE(scripting->writeRecorded(out));
    // Empties the scene, so that a matching state afterwards can only come from the written source
    // and not from objects left over.
    ASSERT_EQ(run("for name in kor.objects():\n    kor.deleteObject(name)\n"), 0);
    ASSERT_EQ(eval("kor.objects()"), "[]");
    EXPECT_EQ(run(out.str()), 0) << out.str() << joinedMessages();
    EXPECT_EQ(eval(state), before) << out.str();
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

}  // namespace
}  // namespace kortest
