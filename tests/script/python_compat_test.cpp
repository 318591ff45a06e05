// Scripts inside the host behave as they do in a bare python2.7: the
// interpreter a child process gets, the environment it inherits.
#include "testing/script_fixture.h"

namespace korproof {
namespace {

TEST_F(ScriptTest, SysExecutableRunsTheSamePython) {
    ASSERT_TRUE(start());
    EXPECT_EQ(eval("os.path.isabs(sys.executable) and os.access(sys.executable, os.X_OK)"), "True");
    // The child reports its own version and prefix: the same build, found
    // without help from the environment.
    EXPECT_EQ(eval("__import__('subprocess').check_output([sys.executable, '-c', "
                   "'import sys; print repr((sys.version, sys.prefix))']).strip() == "
                   "repr((sys.version, sys.prefix))"),
              "True");
}

TEST_F(ScriptTest, TheRuntimesHomeStaysOutOfTheEnvironment) {
    const char* before = std::getenv("PYTHONHOME");
    ASSERT_TRUE(start());
    const std::string expected = before ? "'" + std::string(before) + "'" : "None";
    EXPECT_EQ(eval("os.environ.get('PYTHONHOME')"), expected);
    const char* after = std::getenv("PYTHONHOME");
    EXPECT_EQ(after ? std::string(after) : "<unset>", before ? std::string(before) : "<unset>");
    // What the runtime uses all the same.
    EXPECT_EQ(eval("os.path.isfile(os.path.join(sys.prefix, 'lib', 'python2.7', 'os.py'))"), "True");
}

}  // namespace
}  // namespace korproof
