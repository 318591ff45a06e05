// The host's transaction around runs: which runs begin one, and how each
// ends, by what the script does.
#include "script/script_control_fixture.h"
#include "testing/text_support.h"

#include "kor/kit/korkitobject.h"
#include "kor/services/iscripttransaction.h"

namespace kortest {
namespace {

// Writes each call it gets into `calls`: "b" (or "B" when it refuses to
// begin), "c", "r".
class RecordingTransaction final : public KorKitObject<RecordingTransaction, IScriptTransaction> {
public:
    static constexpr const char* kClassName = "RecordingTransaction";
    bool begin() override {
        calls += refuse ? "B" : "b";
        return !refuse;
    }
    void commit() override { calls += "c"; }
    void rollback() override { calls += "r"; }

    std::string calls;
    bool refuse = false;
};

// kor.interruptMe() (script_control_fixture.h) must be in the first command
// table the runtime sees: the cases run in processes of their own.
class TransactionTest : public ScriptControlTest {
protected:
    void SetUp() override {
        ScriptControlTest::SetUp();
        ASSERT_TRUE(start());
        transaction = new RecordingTransaction();
        offered.reset(new kortest::ScopedService("IScriptTransaction", transaction));
        store().setIntState(key("Scripting/RollBackFailedRuns"), 1);
    }
    void TearDown() override {
        offered.reset();
        ScriptControlTest::TearDown();
    }

    RecordingTransaction* transaction = nullptr;
    std::unique_ptr<kortest::ScopedService> offered;
};

KOR_FRESH_TEST_F(TransactionTest, ASucceededRunCommitsAndAFailedOneRollsBack) {
    const std::string inner = writeFile("inner_fails.py", "raise KeyError('inner')\n");
    const struct {
        const char* source;
        const char* calls;
    } rows[] = {
        {"pass\n", "bc"},
        {"1 / 0\n", "br"},
        {"sys.exit(0)\n", "bc"},
        {"sys.exit()\n", "bc"},
        {"sys.exit(2)\n", "br"},
        {"sys.exit('bye')\n", "br"},
        {"raise KeyboardInterrupt\n", "br"},
        {"kor.interruptMe()\nnot_reached = 1\n", "br"},
        // Caught, the interrupt ends nothing: the run succeeds.
        {"try:\n    kor.interruptMe()\nexcept KeyboardInterrupt:\n    pass\n", "bc"},
        // A failed host command fails only the command.
        {"kor.fail()\n", "bc"},
    };
    for (const auto& row : rows) {
        transaction->calls.clear();
        clearMessages();
        run(row.source);
        EXPECT_EQ(transaction->calls, row.calls) << row.source;
        // Each failure is the script's own, not a missing command's.
        EXPECT_FALSE(contains(joinedMessages(), "AttributeError")) << joinedMessages();
    }
    // A nested run belongs to the run around it, whatever its own end.
    transaction->calls.clear();
    const std::string outer = writeFile("outer.py", "status = kor.runScript('" + inner + "')\n");
    EXPECT_EQ(runFile(outer), 0);
    EXPECT_EQ(transaction->calls, "bc");
    EXPECT_EQ(eval("status"), "-1");
    // A file run and a run with arguments are bracketed too.
    transaction->calls.clear();
    EXPECT_EQ(runFile(writeFile("fails.py", "raise ValueError\n")), -1);
    const std::vector<std::string> args = {"a"};
    EXPECT_EQ(scripting->runFileWithArguments(writeFile("argv.py", "assert sys.argv == ['a']\n"), args), 0);
    EXPECT_EQ(transaction->calls, "brbc");
}

KOR_FRESH_TEST_F(TransactionTest, WithoutTheSettingOrABeginNothingFollows) {
    store().setIntState(key("Scripting/RollBackFailedRuns"), 0);
    run("1 / 0\n");
    run("pass\n");
    EXPECT_EQ(transaction->calls, "");

    store().setIntState(key("Scripting/RollBackFailedRuns"), 1);
    transaction->refuse = true;
    run("1 / 0\n");
    run("pass\n");
    EXPECT_EQ(transaction->calls, "BB");
}

}  // namespace
}  // namespace kortest
