// Values crossing between Python and the host in calls of kor functions:
// what each Python value becomes in the host, what each host value becomes
// in Python, and what happens to values and calls that do not fit.
#include "testing/platform_traits.h"
#include "testing/script_fixture.h"

namespace kortest {
namespace {

// Catches a TypeError of `call` and gives its text.
const char* const kCaught =
    "def caught(call):\n"
    "    try:\n"
    "        call()\n"
    "    except TypeError as error:\n"
    "        return str(error)\n";

class ConversionTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_TRUE(start());
        ASSERT_EQ(run(kCaught), 0);
    }

    int executions(const char* command) {
        IScriptCommand* found = scripting->model().commands().findCommand(key(command));
        KorKitCommand* host = found ? korQuery<KorKitCommand>(found) : nullptr;
        return host ? host->executions() : -1;
    }
};

TEST_F(ConversionTest, PythonValuesTakeTheHostKindOfTheirType) {
    const struct {
        const char* python;
        const char* kind;
    } rows[] = {
        {"True", "bool"},
        {"False", "bool"},
        {"0", "int"},
        {"2147483647", "int"},
        {"-2147483648", "int"},
        {"2.5", "double"},
        {"type('F', (float,), {})(1.5)", "double"},  // float subclasses count as float
        {"type('I', (int,), {})(3)", "int"},         // and int and str subclasses as theirs
        {"type('I', (int,), {})(-2 ** 31)", "int"},
        {"type('S', (str,), {})('s')", "string"},
        {"'x'", "string"},
        {"''", "string"},
        {"u'x'", "unicode"},
        {"u'caf\\xe9'", "unicode"},
        {"[]", "list"},
        {"[1, [2.5, 'a']]", "list"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(eval(std::string("kor.typeName(") + row.python + ")"), std::string("'") + row.kind + "'")
            << row.python;
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ConversionTest, HostValuesComeBackAsPythonObjects) {
    // echo hands the host value straight back: the pairs show both directions.
    const struct {
        const char* python;
        const char* back;
    } rows[] = {
        {"True", "1"},  // a host boolean becomes an int, not True
        {"False", "0"},
        {"7", "7"},
        {"-2147483648", "-2147483648"},
        {"2.5", "2.5"},
        {"'a\\\\b'", "'a\\\\b'"},
        {"'caf\\xc3\\xa9'", "'caf\\xc3\\xa9'"},
        {"u'abc'", "'abc'"},                 // a host Unicode string comes back as a byte string
        {"u'caf\\xe9'", "'caf\\xc3\\xa9'"},  // in the host's narrow form, UTF-8 here
        {"[]", "[]"},
        {"[True, u'b', [2.5, 'a']]", "[1, 'b', [2.5, 'a']]"},
    };
    for (const auto& row : rows) EXPECT_EQ(eval(std::string("kor.echo(") + row.python + ")"), row.back) << row.python;
    // A command that succeeds without a result gives None.
    EXPECT_EQ(eval("kor.echo()"), "None");
    EXPECT_EQ(eval("type(kor.position(kor.createBox('b', 1, 2, 3) or 'b')[0])"), "<type 'float'>");
    EXPECT_EQ(eval("kor.typeName(kor.echo(True))"), "'int'");
    EXPECT_EQ(eval("kor.typeName(kor.echo(u'x'))"), "'string'");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ConversionTest, ValuesWithoutAHostKindAreRefusedBeforeTheCall) {
    struct Row {
        const char* call;
        const char* error;
    };
    std::vector<Row> rows = {
        {"kor.echo(None)", "wrong type of argument 1 for echo()"},
        {"kor.echo(10L)", "wrong type of argument 1 for echo()"},
        {"kor.echo(5L)", "wrong type of argument 1 for echo()"},  // small longs too
        {"kor.echo((1, 2))", "wrong type of argument 1 for echo()"},
        {"kor.echo({})", "wrong type of argument 1 for echo()"},
        {"kor.echo(object())", "wrong type of argument 1 for echo()"},
        {"kor.echo(2 ** 31)", "wrong type of argument 1 for echo()"},  // no 32-bit host int holds it
        {"kor.echo(-2 ** 31 - 1)", "wrong type of argument 1 for echo()"},
        {"kor.echo([1, None])", "wrong type of argument 1 for echo()"},  // one element spoils the list
        {"kor.echo([[()]])", "wrong type of argument 1 for echo()"},
        {"kor.args(1, 2, None)", "wrong type of argument 3 for args()"},
        {"kor.args(size=None)", "wrong type of argument for size for args"},
        {"kor.args(1, size=(1,))", "wrong type of argument for size for args"},
        // A host string cannot hold a NUL: refused, never cut short.
        {"kor.echo('a\\0b')", "wrong type of argument 1 for echo()"},
        {"kor.echo(u'a\\0b')", "wrong type of argument 1 for echo()"},
        {"kor.echo('\\0')", "wrong type of argument 1 for echo()"},
        {"kor.echo(type('S', (str,), {})('a\\0'))", "wrong type of argument 1 for echo()"},
        {"kor.args('x', ['y', u'z\\0'])", "wrong type of argument 2 for args()"},
        {"kor.args(k='\\0')", "wrong type of argument for k for args"},
        // Nor a keyword's name: the host would see another name.
        {"kor.args(**{'k\\0x': 1})", "wrong type of argument for k for args"},
    };
    // An int beyond 32 bits exists only where a Python int has 64 (elsewhere
    // 2 ** 31 is a long, refused above): refused like the long it would be.
    if (kortest::platformTraits().pythonIntHolds64Bits)
        rows.push_back({"kor.echo(type('I', (int,), {})(2 ** 31))", "wrong type of argument 1 for echo()"});
    for (const auto& row : rows) {
        clearMessages();
        const int echoes = executions("echo");
        const int argsCalls = executions("args");
        EXPECT_EQ(eval(std::string("caught(lambda: ") + row.call + ")"), std::string("'") + row.error + "'")
            << row.call;
        EXPECT_EQ(executions("echo"), echoes) << row.call;
        EXPECT_EQ(executions("args"), argsCalls) << row.call;
        // The script sees the TypeError; the user sees the same text.
        ASSERT_EQ(messages().size(), 1u) << row.call << joinedMessages();
        EXPECT_EQ(messages()[0], std::string("Python interpreter error:\n") + row.error);
    }
}

TEST_F(ConversionTest, AnUncaughtWrongArgumentGivesTwoMessages) {
    EXPECT_EQ(run("kor.echo(None)"), -1);
    ASSERT_EQ(messages().size(), 2u) << joinedMessages();
    EXPECT_EQ(messages()[0], "Python interpreter error:\nwrong type of argument 1 for echo()");
    EXPECT_TRUE(startsWith(messages()[1], "Python interpreter error:\nTraceback (most recent call last):\n"))
        << messages()[1];
    EXPECT_TRUE(contains(messages()[1], "TypeError: wrong type of argument 1 for echo()\n")) << messages()[1];
}

TEST_F(ConversionTest, ArgumentListsArePositionalOrNamed) {
    const struct {
        const char* call;
        const char* received;
    } rows[] = {
        {"kor.args()", "[]"},
        {"kor.args(True, 2, 3.5, 'a', u'b', [1, 2])", "[1, 2, 3.5, 'a', 'b', [1, 2]]"},
        {"kor.args(1, x=2)", "[['x', 2]]"},  // the positional 1 is dropped
        {"kor.args(**{})", "[]"},
        {"kor.args(**{u'k': 1, 'j': 2})", "[['j', 2]]"},  // unicode keys are passed over
        {"sorted(kor.args(y=[u'z'], x=True))", "[['x', 1], ['y', ['z']]]"},
    };
    for (const auto& row : rows) EXPECT_EQ(eval(row.call), row.received) << row.call;
    // Unpacked positional arguments are dropped like written ones.
    EXPECT_EQ(eval("kor.args(*[1], **{'a': 'b'})"), "[['a', 'b']]");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ConversionTest, AFailedCommandGivesNoneAndTheScriptGoesOn) {
    const std::string script = "r = kor.fail()\n" + storeLine("(r, 'after')");
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(stringState("Test/Result"), "(None, 'after')");
    ASSERT_EQ(messages().size(), 1u) << joinedMessages();
    EXPECT_EQ(messages()[0], "Python interpreter error:\nError executing command fail");

    // A command with a complaint of its own: its message, then ours.
    clearMessages();
    EXPECT_EQ(eval("kor.position('nothing')"), "None");
    ASSERT_EQ(messages().size(), 2u) << joinedMessages();
    EXPECT_EQ(messages()[1], "Python interpreter error:\nError executing command position");
}

// Lists nested n deep, innermost empty, and their depth, without recursion.
const char* const kNesting =
    "def nested(n):\n"
    "    x = []\n"
    "    for i in range(n - 1):\n"
    "        x = [x]\n"
    "    return x\n"
    "def depth(x):\n"
    "    n = 0\n"
    "    while isinstance(x, list):\n"
    "        n, x = n + 1, (x[0] if x else None)\n"
    "    return n\n";

TEST_F(ConversionTest, ListsThatHoldThemselvesOrNestTooDeepAreWrongArguments) {
    ASSERT_EQ(run(kNesting), 0);
    const struct {
        const char* build;
        const char* call;
        const char* error;
    } rows[] = {
        {"a = [1]; a.append(a)", "kor.args(a)", "wrong type of argument 1 for args()"},
        {"a = []; b = [a]; a.append(b)", "kor.echo(b)", "wrong type of argument 1 for echo()"},
        // Two ways into itself on every level: found at once, not 2 ** 1000 times.
        {"a = []; a.extend([a, a])", "kor.echo(a)", "wrong type of argument 1 for echo()"},
        {"a = nested(100000)", "kor.echo(a)", "wrong type of argument 1 for echo()"},
        {"a = nested(1001)", "kor.args(x=a)", "wrong type of argument for x for args"},
    };
    for (const auto& row : rows) {
        clearMessages();
        ASSERT_EQ(run(row.build), 0) << row.build;
        EXPECT_EQ(eval(std::string("caught(lambda: ") + row.call + ")"), std::string("'") + row.error + "'")
            << row.build;
        ASSERT_EQ(messages().size(), 1u) << row.build << joinedMessages();
    }
    // The deepest nesting taken goes both ways; the host carries on.
    clearMessages();
    EXPECT_EQ(eval("depth(kor.echo(nested(1000)))"), "1000");
    EXPECT_EQ(eval("kor.echo([[1], [1]])"), "[[1], [1]]");  // shared, not cyclic
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

class HostResultTest : public ConversionTest {
protected:
    void SetUp() override {
        // Results the host makes itself: a list nested n deep.
        beforeStart = [](HostScripting& host) {
            KorKitScriptFactory* factory = &host.model().factory();
            host.model().commands().add(
                "nestedList",
                [factory](IScriptActualArgList* args, IScriptValue** result) {
                    void* found = nullptr;
                    args->at(0)->value()->queryInterface("IScriptValueInt", &found);
                    if (!found) return false;
                    IScriptValue* list = factory->createList();
                    for (int32_t i = 1; i < static_cast<IScriptValueInt*>(found)->get(); ++i)
                        list = factory->createListOf({list});
                    *result = list;
                    return true;
                },
                "nestedList(n)", "a host list nested n deep");
        };
        ConversionTest::SetUp();
        ASSERT_EQ(run(kNesting), 0);
    }
};

KOR_FRESH_TEST_F(HostResultTest, AResultWithoutAPythonFormIsTheScriptsTypeError) {
    EXPECT_EQ(eval("depth(kor.nestedList(1000))"), "1000");
    EXPECT_EQ(eval("caught(lambda: kor.nestedList(1001))"), "'wrong type of result for nestedList()'");
    EXPECT_TRUE(messages().empty()) << joinedMessages();
}

TEST_F(ConversionTest, TheWrongArgumentIsReportedBeforeItsErrorIsRaised) {
    // A host whose engine runs a script of its own when shown a message: that
    // script raises and catches an error, which would take the place of a
    // TypeError already pending and leave the call failing without one.
    int nestedStatus = 1;
    bool nested = false;
    scripting->model().engine().setListener([this, &nestedStatus, &nested](const std::string&) {
        if (nested) return;
        nested = true;
        nestedStatus = run("try:\n    {}['k']\nexcept KeyError:\n    pass\n");
    });
    EXPECT_EQ(eval("caught(lambda: kor.echo(None))"), "'wrong type of argument 1 for echo()'");
    scripting->model().engine().setListener(nullptr);
    EXPECT_EQ(nestedStatus, 0);
}

}  // namespace
}  // namespace kortest
