// korhost's command table, driven the way the interpreter drives it: by
// name through the command table, with argument lists from the factory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_commands.h"
#include "kor/platform/capabilities.h"
#include "testing/scratch_folder.h"

namespace {

// Drives a HostCommandTable through the command set of its model and checks what comes back. call
// and callNamed build an argument list with the factory, and execute finds the command by name,
// runs it and turns its result into text. The tests compare that text, the engine's messages, the
// recorded script and the table's boxes. gtest builds a new fixture for each test, so scene,
// messages and recording start afresh, but within one test they accumulate.
class HostCommands : public ::testing::Test {
protected:
    HostScriptModel model;
    // Has to stay below model: members are built in declaration order and destroyed in reverse, so
    // the table is given a finished model and is gone before the model is.
    HostCommandTable table{model};
    KorKitScriptFactory& f = model.factory();

    // Passes the bytes on as they are, which lets a test hand over text that is not valid UTF-8.
    IScriptValue* s(const char* text) { return f.createString(KorCString(text)); }
    // Makes the other string kind, which typeName reports as "unicode" where s gives "string".
    IScriptValue* u(const char* utf8) { return f.createUnicodeString(KorWString::fromUtf8(utf8)); }
    IScriptValue* i(int32_t v) { return f.createInt(v); }
    IScriptValue* d(double v) { return f.createDouble(v); }

    /// Executes `name` with positional values; the result's text in `*text`.
    bool call(const char* name, std::vector<IScriptValue*> values, std::string* text = nullptr) {
        // The flag false asks for a positional list, which is filled with add; callNamed passes
        // true and fills with addNamed.
        IPtr<IScriptActualArgList> args(f.createArgList(false));
        for (IScriptValue* value : values) args->add(value);
        return execute(name, args.get(), text);
    }

    bool callNamed(const char* name, std::vector<std::pair<const char*, IScriptValue*>> values,
                   std::string* text = nullptr) {
        // The pairs go in as the test wrote them, so a test can present names out of parameter
        // order.
        IPtr<IScriptActualArgList> args(f.createArgList(true));
        for (const auto& value : values) args->addNamed(KorCString(value.first), value.second);
        return execute(name, args.get(), text);
    }

    // Returns the command's own success flag, apart from whether it produced a result. A name the
    // table lacks is reported as a test failure here, so a misspelt command cannot pass for an
    // expected failure under EXPECT_FALSE.
    bool execute(const char* name, IScriptActualArgList* args, std::string* text) {
        IScriptCommand* command = model.commands().findCommand(KorCString(name));
        EXPECT_NE(command, nullptr) << name;
        // EXPECT_NE reports but does not leave the function, so the null pointer has to be stopped
        // here before it is used.
        if (!command) return false;
        IScriptValue* result = nullptr;
        const bool ok = command->execute(args, &result);
        // Cleared before the result is looked at, so that a call without a result yields "" and
        // not the text of the call before.
        if (text) text->clear();
        if (result) {
            // Holds the result while it is printed and lets go of it at the end of the block,
            // whether or not the command succeeded or the caller wanted text.
            IPtr<IScriptValue> hold(result);
            if (text) {
                std::ostringstream out;
                result->print(out);
                *text = out.str();
            }
        }
        return ok;
    }

    std::vector<std::string> messages() { return model.engine().messages(); }

    // Writes the recorded script as one line per command, with the values printed directly. A
    // string at this level prints without quotes, as in createBox(a, 1, 2.5, 3), while one inside
    // a list prints with them.
    std::string recordedText() {
        std::ostringstream out;
        IScript* script = table.recorded();
        for (uint32_t n = 0; n < script->count(); ++n) {
            out << script->command(n)->name().c_str() << '(';
            IScriptActualArgList* args = script->argList(n);
            // Recorded lists are positional even when the call was named, which is why the values
            // alone are enough to print.
            EXPECT_FALSE(args->isNamed());
            for (uint32_t a = 0; a < args->count(); ++a) {
                if (a) out << ", ";
                args->at(a)->value()->print(out);
            }
            out << ")\n";
        }
        return out.str();
    }
};

TEST_F(HostCommands, EveryCommandHasAPrototype) {
    const char* names[] = {"args",     "typeName", "echo",         "fail",      "noop",      "createBox", "moveTo",
                           "position", "objects",  "deleteObject", "runScript", "saveScene", "loadScene"};
    // An equal count together with the lookup of each name below makes the list exact: a command
    // added to the table fails here until it is listed.
    EXPECT_EQ(model.commands().count(), static_cast<int32_t>(sizeof names / sizeof names[0]));
    for (const char* name : names) {
        IScriptCommand* command = model.commands().findCommand(KorCString(name));
        ASSERT_NE(command, nullptr) << name;
        const std::string prototype = command->prototype();
        // rfind from position 0 can only match at the very start, so this is a prefix test. The
        // parenthesis keeps a longer name from matching.
        EXPECT_EQ(prototype.rfind(std::string(name) + "(", 0), 0u) << prototype;
    }
}

TEST_F(HostCommands, ProbesReportWhatArrived) {
    std::string text;
    ASSERT_TRUE(
        call("args", {f.createBool(true), i(2), d(3.5), s("a"), u("\xC3\xA9"), f.createListOf({i(1), i(2)})}, &text));
    EXPECT_EQ(text, "[True, 2, 3.5, \"a\", u\"\xC3\xA9\", [1, 2]]");
    // Named arguments come back as one [name, value] pair each, in the order of the list.
    ASSERT_TRUE(callNamed("args", {{"x", i(2)}, {"name", s("n")}}, &text));
    EXPECT_EQ(text, "[[\"x\", 2], [\"name\", \"n\"]]");
    ASSERT_TRUE(call("args", {}, &text));
    EXPECT_EQ(text, "[]");

    // The bool must not be taken for an int, and d(1) stays a double although its value is whole.
    const struct {
        IScriptValue* value;
        const char* kind;
    } kinds[] = {{f.createBool(false), "bool"}, {i(1), "int"},           {d(1), "double"}, {s("x"), "string"},
                 {u("x"), "unicode"},           {f.createList(), "list"}};
    for (const auto& row : kinds) {
        ASSERT_TRUE(call("typeName", {row.value}, &text));
        EXPECT_EQ(text, row.kind);
    }
    ASSERT_TRUE(callNamed("typeName", {{"value", d(2)}}, &text));
    EXPECT_EQ(text, "double");

    ASSERT_TRUE(call("echo", {f.createListOf({s("a"), d(0.5)})}, &text));
    EXPECT_EQ(text, "[\"a\", 0.5]");
    // A text that differs from the expected one shows that the call really emptied it.
    text = "unchanged";
    ASSERT_TRUE(call("echo", {}, &text));
    EXPECT_EQ(text, "");  // success without a result
    EXPECT_TRUE(call("noop", {i(1), s("x"), f.createList()}));
    // noop accepts a name it does not know, whereas moveTo refuses one.
    EXPECT_TRUE(callNamed("noop", {{"any", i(1)}}));
    EXPECT_TRUE(messages().empty());

    // A false return does not imply a message, so the two are checked separately.
    EXPECT_FALSE(call("fail", {}));
    EXPECT_TRUE(messages().empty()) << "fail() has nothing to say of its own";
}

TEST_F(HostCommands, SceneLifecycleAndRecording) {
    // Recording is off by default, so it is switched on before the first call that should appear
    // in the script.
    table.setRecording(true);
    std::string text;
    EXPECT_TRUE(call("createBox", {s("a"), i(1), d(2.5), i(3)}));
    // Depth comes first here, yet the recorded line reads name, width, height, depth. The width
    // d(4) is recorded as 4.0 and the integers stay integers.
    EXPECT_TRUE(callNamed("createBox", {{"depth", i(1)}, {"name", u("b\xC3\xA9")}, {"height", i(1)}, {"width", d(4)}}));
    EXPECT_TRUE(call("createBox", {s("c"), i(1), i(1), i(1)}));
    EXPECT_TRUE(call("moveTo", {s("a"), d(-1.5), i(0), d(1e3)}));
    ASSERT_TRUE(call("position", {s("a")}, &text));
    // moveTo was given the integer 0 for y, but position answers in doubles, hence 0.0.
    EXPECT_EQ(text, "[-1.5, 0.0, 1000.0]");
    ASSERT_TRUE(call("position", {s("c")}, &text));
    EXPECT_EQ(text, "[0.0, 0.0, 0.0]");
    EXPECT_TRUE(call("deleteObject", {s("c")}));
    ASSERT_TRUE(call("objects", {}, &text));
    // The second name was given as a unicode string and comes back without the u prefix, as a
    // plain string of UTF-8 bytes.
    EXPECT_EQ(text, "[\"a\", \"b\xC3\xA9\"]");
    ASSERT_EQ(table.boxes().size(), 2u);
    EXPECT_EQ(table.boxes()[1].size[0], 4.0);

    // Queries are not recorded; the named call is recorded in parameter order.
    EXPECT_EQ(recordedText(),
              "createBox(a, 1, 2.5, 3)\n"
              "createBox(b\xC3\xA9, 4.0, 1, 1)\n"
              "createBox(c, 1, 1, 1)\n"
              "moveTo(a, -1.5, 0, 1000.0)\n"
              "deleteObject(c)\n");
    EXPECT_TRUE(messages().empty());
}

TEST_F(HostCommands, TheSceneKeepsCreationOrderAcrossDeletions) {
    std::string text;
    // The order goes from a, b, c, d to a, c after the two deletions, and to a, c, b once b is
    // made again at the end.
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(call("createBox", {s(name), i(1), i(1), i(1)})) << name;
    ASSERT_TRUE(call("deleteObject", {s("b")}));
    ASSERT_TRUE(call("deleteObject", {s("d")}));
    EXPECT_FALSE(call("deleteObject", {s("b")})) << "deleted once only";
    EXPECT_FALSE(call("moveTo", {s("b"), i(1), i(1), i(1)}));
    ASSERT_TRUE(call("createBox", {s("b"), i(2), i(2), i(2)}));  // the name is free again
    // The box was created with a plain string and is found here by a unicode one: both kinds name
    // the same object.
    ASSERT_TRUE(call("moveTo", {u("c"), i(7), i(8), i(9)}));
    ASSERT_TRUE(call("objects", {}, &text));
    EXPECT_EQ(text, "[\"a\", \"c\", \"b\"]");
    ASSERT_TRUE(call("position", {s("c")}, &text));
    EXPECT_EQ(text, "[7.0, 8.0, 9.0]");
    ASSERT_TRUE(call("position", {s("b")}, &text));
    EXPECT_EQ(text, "[0.0, 0.0, 0.0]") << "a new box, not the deleted one";
    const std::vector<HostBox> boxes = table.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].size[0], 2.0);
    EXPECT_EQ(table.recorded()->count(), 0u) << "nothing is recorded unless asked for";
}

TEST_F(HostCommands, WrongCallsFailWithAMessageOfTheirOwn) {
    table.setRecording(true);
    ASSERT_TRUE(call("createBox", {s("a"), i(1), i(1), i(1)}));
    // Holds the single createBox line; the failing calls below must leave the recording equal to
    // it.
    const std::string before = recordedText();
    struct Row {
        const char* command;
        std::vector<IScriptValue*> args;
        const char* message;
    };
    // Each row breaks one rule, so one message is expected. The last row names a file that does
    // not exist but expects the complaint about the interpreter: with no runner set, that is what
    // gets reported.
    std::vector<Row> rows = {
        {"createBox", {s("b"), i(1)}, "createBox: takes 4 arguments (name, width, height, depth), got 2"},
        {"createBox", {i(1), i(1), i(1), i(1)}, "createBox: argument 1 (name) must be a string, not int"},
        {"createBox", {s("b"), s("1"), i(1), i(1)}, "createBox: argument 2 (width) must be a number, not string"},
        // A boolean is not a size, though Python would count it as one.
        {"createBox",
         {s("b"), i(1), f.createBool(true), i(1)},
         "createBox: argument 3 (height) must be a number, not bool"},
        {"createBox", {s("a"), i(1), i(1), i(1)}, "createBox: an object called 'a' exists already"},
        {"createBox", {s("b"), i(1), i(0), i(1)}, "createBox: height must be a positive finite number"},
        {"createBox", {s(""), i(1), i(1), i(1)}, "createBox: the name is empty"},
        {"moveTo", {s("zz"), i(1), i(2), i(3)}, "moveTo: no object called 'zz'"},
        {"moveTo",
         {s("a"), i(1), i(2), d(std::numeric_limits<double>::infinity())},
         "moveTo: z must be a finite number"},
        {"moveTo", {s("a"), i(1), i(2), f.createList()}, "moveTo: argument 4 (z) must be a number, not list"},
        {"position", {u("zz")}, "position: no object called 'zz'"},
        {"position", {}, "position: takes 1 argument (name), got 0"},
        {"objects", {i(1)}, "objects: takes 0 arguments, got 1"},
        {"deleteObject", {s("zz")}, "deleteObject: no object called 'zz'"},
        {"typeName", {}, "typeName: takes 1 argument (value), got 0"},
        {"echo", {i(1), i(2)}, "echo: takes at most 1 argument (value), got 2"},
        {"runScript", {i(1)}, "runScript: argument 1 (path) must be a string, not int"},
        {"runScript", {s("/no/such/file.py")}, "runScript: there is no interpreter to run scripts"},
    };
    for (Row& row : rows) {
        // Messages pile up in the engine, so without this the comparison with a one-element list
        // would fail from the second row on.
        model.engine().clearMessages();
        EXPECT_FALSE(call(row.command, row.args)) << row.message;
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
    }
    struct NamedRow {
        std::vector<std::pair<const char*, IScriptValue*>> args;
        const char* message;
    };
    // moveTo takes name, x, y and z. The first row leaves out z, the second has all four and one
    // too many.
    std::vector<NamedRow> named = {
        {{{"name", s("a")}, {"x", i(1)}, {"y", i(1)}}, "moveTo: missing argument 'z'"},
        {{{"name", s("a")}, {"x", i(1)}, {"y", i(1)}, {"z", i(1)}, {"w", i(1)}}, "moveTo: unknown argument 'w'"},
    };
    for (NamedRow& row : named) {
        model.engine().clearMessages();
        EXPECT_FALSE(callNamed("moveTo", row.args)) << row.message;
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
    }
    EXPECT_EQ(recordedText(), before) << "failed calls are not recorded";
    EXPECT_EQ(table.boxes().size(), 1u);
    // The infinite z was refused before it was stored; otherwise it would show here in place of
    // 0.0.
    EXPECT_EQ(table.boxes()[0].position[2], 0.0);
}

TEST_F(HostCommands, RunScriptHandsReadableFilesToTheRunner) {
    std::vector<std::string> ran;
    // Stands in for the interpreter: it notes each path it is handed and returns a status that is
    // not zero. The command still succeeds, since a failed nested run is a result and not a
    // failure of runScript.
    table.setScriptRunner([&](const KorWString& path) {
        ran.push_back(path.utf8());
        return -1;
    });
    const std::string folder = kortest::makeScratchFolder("korhost-commands");
    ASSERT_FALSE(folder.empty());
    const std::string script = std::string(folder) + "/nested.py";
    FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("pass\n", file);
    // Closing writes out the buffered text, so the file is complete before runScript looks at it.
    std::fclose(file);

    std::string text;
    ASSERT_TRUE(call("runScript", {s(script.c_str())}, &text));
    EXPECT_EQ(text, "-1") << "the result is the nested run's status";
    // A folder exists but cannot be read as a script, and the check of ran below shows that it
    // never reached the runner.
    EXPECT_FALSE(call("runScript", {s(folder.c_str())}));
    EXPECT_EQ(messages(), std::vector<std::string>{"runScript: cannot read '" + folder + "'"});
    EXPECT_EQ(ran, std::vector<std::string>{script});

    // Paths the interpreter would read as another file are refused, even
    // when a file of exactly that name exists: bytes that are not UTF-8 are
    // widened, and where the plug-in turns its Windows paths into native
    // ones (POSIX) the backslash of a name becomes a folder separator. Where
    // the Windows form is the native one, a backslash is the separator.
    const std::string dir(folder);
    const bool backslashSeparates = platformCapabilities().nativePathIsIdentity;
    if (backslashSeparates) {
        // Where the backslash separates, "a\b.py" means b.py inside a, so the folder must exist
        // before the loop below can create the file.
        ASSERT_TRUE(std::filesystem::create_directory(dir + "/a"));
    }
    // The byte E9 opens a three-byte UTF-8 sequence, but a full stop follows it, so the second
    // name is not valid UTF-8.
    for (const std::string& name : {std::string("a\\b.py"), std::string("caf\xE9.py")}) {
        FILE* odd = std::fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(odd, nullptr);
        std::fclose(odd);
    }
    const std::string backslash = "holds a backslash, which would be read as a folder separator";
    struct Row {
        IScriptValue* path;
        std::string message;
    };
    // Assigned from UTF-16 because valid UTF-8 cannot express a lone surrogate. The message shows
    // it as EF BF BD, the replacement character U+FFFD.
    KorWString lone;
    lone = u"/tmp/x\xD800.py";
    std::vector<Row> rows;
    if (!backslashSeparates) {
        rows.push_back(
            {s((dir + "/a\\b.py").c_str()), "runScript: cannot run '" + dir + "/a\\b.py': the path " + backslash});
        rows.push_back(
            {u((dir + "/a\\b.py").c_str()), "runScript: cannot run '" + dir + "/a\\b.py': the path " + backslash});
    }
    // Built with s, since u would decode the bytes as UTF-8 and the command would not receive the
    // stray byte itself.
    rows.push_back({s((dir + "/caf\xE9.py").c_str()),
                    "runScript: cannot run '" + dir + "/caf\xE9.py': the path is not valid UTF-8"});
    rows.push_back({f.createUnicodeString(lone),
                    "runScript: cannot run '/tmp/x\xEF\xBF\xBD.py': the path holds a lone "
                    "surrogate, which names no file"});
    for (Row& row : rows) {
        model.engine().clearMessages();
        EXPECT_FALSE(call("runScript", {row.path})) << row.message;
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
    }
    // ran covers the whole test, so the script from the first call stays at the head of the
    // expected list.
    std::vector<std::string> handedOn = {script};
    if (backslashSeparates) {
        // There it is the separator, as a user of the platform writes it:
        // b.py in the folder a, handed on as it was written.
        for (const std::string& path : {dir + "\\a\\b.py", dir + "/a\\b.py"}) {
            model.engine().clearMessages();
            EXPECT_TRUE(call("runScript", {u(path.c_str())})) << path;
            EXPECT_EQ(messages(), std::vector<std::string>{}) << path;
            handedOn.push_back(path);
        }
    }
    EXPECT_EQ(ran, handedOn) << "nothing else ran";
    std::filesystem::remove_all(folder);
}

TEST_F(HostCommands, CommandsOutlivingTheirTableFail) {
    // A model of its own is needed because the fixture's table lives until the test ends, while
    // this one has to lose its table midway.
    HostScriptModel other;
    IPtr<IScriptCommand> kept;
    {
        HostCommandTable shortLived(other);
        // Keeps the command object alive beyond the block. noop succeeds with any arguments while
        // its table exists, so the failure below comes from the table being gone.
        kept.reset(other.commands().findCommand(KorCString("noop")));
    }
    IPtr<IScriptActualArgList> args(other.factory().createArgList(false));
    IScriptValue* result = nullptr;
    EXPECT_FALSE(kept->execute(args.get(), &result));
}

}  // namespace
