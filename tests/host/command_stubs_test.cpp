// The stub module of the host's commands: the parameters read from
// prototypes, and the module korhost stubs writes, compiled and compared
// with the module kor by the runtime itself.
#include "command_stubs.h"
#include "korhost_fixture.h"

namespace {

using namespace kortest;

const std::vector<std::string> kKeywords = {"print", "def", "lambda", "from", "class", "exec"};

TEST(CommandStubs, ParametersComeFromThePrototype) {
    const struct {
        const char* prototype;
        const char* parameters;
    } rows[] = {
        {"createBox(name: string, width: number)", "name, width"},
        {"objects()", ""},
        {"echo(value=None)", "value=None"},
        {"scale(factor=2.5, label='x', mode=fast)", "factor=2.5, label='x', mode=None"},
        {"args(*values)", "*values"},
        {"noop(*values, **named)", "*values, **named"},
        {"call(a, b: number = 1, *rest, **named)", "a, b=1, *rest, **named"},
        {"args(...)", "*args, **kwargs"},    // no names to read
        {"bare", "*args, **kwargs"},         // no parentheses
        {"f(from, to)", "*args, **kwargs"},  // a keyword as a name
        {"f(None)", "*args, **kwargs"},      // no name in Python 2
        {"f(a, a)", "*args, **kwargs"},      // a name twice
        {"f(a=1, b)", "*args, **kwargs"},    // a plain name after a default
        {"f(*a, b)", "*args, **kwargs"},     // Python 2 has no keyword-only names
        {"f(**a, *b)", "*args, **kwargs"},   // nothing after **
        {"f(*a=1)", "*args, **kwargs"},      // a starred name takes no default
        {"f(1st)", "*args, **kwargs"},       // no identifier
        {"f(a b)", "*args, **kwargs"},
    };
    for (const auto& row : rows) EXPECT_EQ(stubParameters(row.prototype, kKeywords), row.parameters) << row.prototype;
}

class StubModule : public KorhostRun {
protected:
    /// Runs `check` in korhost after loading the module at `path` as `stubs`;
    /// its standard output.
    std::string checked(const std::string& path, const std::string& check) {
        const Result result = korhost(
            {"exec", "import imp, inspect\nstubs = imp.load_source('stubs', " + pythonText(path) + ")\n" + check});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    static std::string pythonText(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\\' || c == '\'') quoted += '\\';
            quoted += c;
        }
        return quoted + "'";
    }
};

// Every command of kor has its stub, with the same documentation and the
// parameters its prototype names.
TEST_F(StubModule, KorhostStubsDefinesEveryCommand) {
    const std::string out = dir + "/kor_stubs.py";
    const Result written = korhost({"stubs", out});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(checked(out,
                      "names = sorted(n for n in dir(kor) if not n.startswith('_'))\n"
                      "assert names == sorted(n for n in dir(stubs) if not n.startswith('_')), names\n"
                      "for n in names:\n"
                      "    assert inspect.cleandoc(getattr(stubs, n).__doc__) == getattr(kor, n).__doc__, n\n"
                      "print len(names), inspect.getargspec(stubs.createBox).args, "
                      "inspect.getargspec(stubs.noop)[1:3]\n"),
              "13 ['name', 'width', 'height', 'depth'] ('values', 'named')\n");
    // Without OUT the module goes to standard output.
    const Result printed = korhost({"stubs"});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, readFile(out));
    // OUT that cannot be written is refused before anything runs.
    const Result refused = korhost({"stubs", dir + "/no/such/folder/stubs.py"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot write"), std::string::npos) << refused.err;
}

// Names Python cannot define with def, and documentation Python must read
// back byte for byte.
TEST_F(StubModule, AnyNameAndTextCompile) {
    const std::vector<HostCommandStub> commands = {
        {"print", "print(text)", "a keyword as a command's name"},
        {"a-b", "a-b()", ""},
        {"quoted", "quoted(s=\"x\")", "says \"\"\"hi\"\"\" \\ and caf\xC3\xA9\ttab"},
        {"plain", "", ""},
    };
    std::ostringstream text;
    writeCommandStubs(commands, kKeywords, text);
    const std::string path = dir + "/odd.py";
    writeFile(path, text.str());
    EXPECT_EQ(checked(path,
                      "print getattr(stubs, 'print').__name__, inspect.getargspec(getattr(stubs, 'print')).args\n"
                      "print getattr(stubs, 'a-b').__doc__\n"
                      "print repr(stubs.quoted.__doc__)\n"
                      "print inspect.getargspec(stubs.quoted).defaults, stubs.plain.__doc__ == '', "
                      "hasattr(stubs, '_kor_stub')\n"),
              "print ['text']\n"
              "a-b()\n"
              "'quoted(s=\"x\")\\n\\n    says \"\"\"hi\"\"\" \\\\ and caf\\xc3\\xa9\\ttab'\n"
              "('x',) True False\n");
}

}  // namespace
