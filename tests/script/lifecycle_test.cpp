// The module `kor` and the start-up texts: made once, from the table the
// host hands over first, and never again.
#include "testing/platform_traits.h"
#include "testing/script_fixture.h"

#include <stdexcept>

#include "kor/korcomponent.h"

namespace kortest {
namespace {

// Answers with the integer 42.
bool answer(HostScriptModel& model, IScriptValue** result) {
    *result = model.factory().createInt(42);
    return true;
}

KOR_FRESH_TEST_F(ScriptTest, TheModuleHasAFunctionForEveryNamedCommand) {
    beforeStart = [](HostScripting& host) {
        HostScriptModel& model = host.model();
        model.commands().add(
            nullptr, [](IScriptActualArgList*, IScriptValue**) { return true; }, "()", "has no name");
        model.commands().add(
            "late", [&model](IScriptActualArgList*, IScriptValue** result) { return answer(model, result); }, "late()",
            "after the nameless one");
        model.commands().add(
            "bare", [](IScriptActualArgList*, IScriptValue**) { return true; }, "", "");
    };
    ASSERT_TRUE(start());
    KorKitCommandSet& commands = scripting->model().commands();
    std::string names;
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < commands.count(); ++i)
        if (const char* name = commands.item(i)->name().text()) sorted.push_back(name);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) names += (names.empty() ? "'" : ", '") + name + "'";
    EXPECT_EQ(eval("sorted(n for n in dir(kor) if not n.startswith('__'))"), "[" + names + "]");
    EXPECT_EQ(eval("kor.late()"), "42");
    EXPECT_EQ(eval("kor.late.__self__"), "'late'");
    // help() shows each command's prototype and description, in module kor;
    // a command that gives neither has no documentation.
    EXPECT_EQ(eval("(kor.late.__doc__, kor.late.__module__, kor.bare.__doc__)"),
              "('late()\\n\\nafter the nameless one', 'kor', None)");
    EXPECT_EQ(eval("__import__('pydoc').plain(__import__('pydoc').render_doc(kor.late))"),
              "'Python Library Documentation: built-in function late in module kor\\n\\nlate(...)\\n"
              "    late()\\n    \\n    after the nameless one\\n'");
}

// A command of a host that lets an exception out of execute.
class ThrowingCommand final : public virtual IScriptCommand {
public:
    const KorCString& name() override { return name_; }
    const char* prototype() override { return "throws()"; }
    const char* description() override { return "throws"; }
    bool execute(IScriptActualArgList*, IScriptValue**) override { throw std::runtime_error("host"); }
    // Answers to the one interface name; any other name, or null, gives a null pointer.
    void queryInterface(const char* name, void** out, bool) override {
        *out = name && korNameIs(name, "IScriptCommand") ? static_cast<IScriptCommand*>(this) : nullptr;
    }
    const char* className() const override { return "ThrowingCommand"; }

private:
    KorCString name_{KorCString::Borrow, "throws"};
};

KOR_FRESH_TEST_F(ScriptTest, AHostExceptionEndsTheScriptNotTheHost) {
    beforeStart = [](HostScripting& host) { host.model().commands().add(new ThrowingCommand()); };
    ASSERT_TRUE(start());
    if (!kortest::platformTraits().exceptionsCrossModules) {
        // Stopped at the host's side of the boundary: a failed command, and
        // the script goes on.
        EXPECT_EQ(run("kor.throws()\nnot_reached = 1\n"), 0);
        ASSERT_EQ(messages().size(), 1u) << joinedMessages();
        EXPECT_TRUE(contains(messages()[0], "Error executing command throws")) << messages()[0];
        EXPECT_EQ(eval("'not_reached' in globals()"), "True");
        return;
    }
    EXPECT_EQ(run("kor.throws()\nnot_reached = 1\n"), -1);
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_TRUE(contains(messages()[0], "RuntimeError: the host command throws failed with an exception\n"))
        << messages()[0];
    EXPECT_EQ(eval("'not_reached' in globals()"), "False");
}

TEST_F(ScriptTest, InitializingAgainChangesNothing) {
    ASSERT_TRUE(start());
    // Leaves three marks that a second start-up would disturb: the identity of a function of the
    // module, a value put over `true`, and an extra entry on the search path.
    ASSERT_EQ(run("first = id(kor.echo)\ntrue = 'kept'\nsys.path.append('marker')\n"), 0);
    // Goes into the very table that is handed over again below, so a module made anew would have
    // this command.
    scripting->model().commands().add(
        "added", [](IScriptActualArgList*, IScriptValue**) { return true; }, "added()", "after the module was made");
    interpreter()->initialize(&scripting->model().commands());
    ASSERT_EQ(runFile(writeFile("run.py", "pass\n")), 0);  // a file run initialises too
    // A count of 1 means that the search path was neither rebuilt, which would lose the marker,
    // nor added twice.
    EXPECT_EQ(eval("(first == id(kor.echo), true, sys.path.count('marker'), hasattr(kor, 'added'))"),
              "(True, 'kept', 1, False)");
}

KOR_FRESH_TEST_F(ScriptTest, StartsWithoutATableAndMakesTheModuleFromTheFirstOne) {
    // korhost's start-up, with no command table at first.
    HostApplication& host = HostApplication::instance();
    std::string error;
    ASSERT_TRUE(host.load(KOR_PLUGIN_PATH, &error)) << error;
    auto* model = new HostScriptModel();
    model->registerServices(host.provider());
    HostCommandTable table(*model);
    auto* dirs = new HostDirService(KOR_BIN_DIR);
    dirs->setMacrosFolder(options.macrosFolder);
    host.provider().offer("IKorDirService", dirs);
    IKorUnknown* made = nullptr;
    ASSERT_EQ(host.component()->createInstance(kInterpreterClassID(), &made), 2);
    IScriptInterpreter* python = korQuery<IScriptInterpreter>(made);
    ASSERT_NE(python, nullptr);

    StderrCapture capture;
    python->initialize(nullptr);
    // The start-up's import finds no module; the runtime says so and goes on.
    EXPECT_TRUE(contains(capture.text(), "ImportError: No module named kor")) << capture.text();
    const std::string store = "__import__('korapp.appdata').appdata.StringAppState('Test/Result').setValue";
    EXPECT_EQ(python->runString(KorWString::fromUtf8((store + "(repr((AppPath, 'kor' in globals())))").c_str())), 0);
    EXPECT_EQ(hostUtf8(model->dataStore().getString(key("Test/Result"), 0)),
              std::string("('") + KOR_BIN_DIR + "', False)");

    ASSERT_EQ(python->runString(KorWString("true = 'kept'")), 0);
    python->initialize(&model->commands());
    EXPECT_EQ(python->runString(KorWString::fromUtf8((store + "(repr((kor.echo(7), true)))").c_str())), 0);
    EXPECT_EQ(hostUtf8(model->dataStore().getString(key("Test/Result"), 0)), "(7, 'kept')");
    EXPECT_TRUE(model->engine().messages().empty());
    delete model;
}

}  // namespace
}  // namespace kortest
