// The host's Python package: korapp.appdata over the native _korapp module,
// in a runtime this test starts itself (no plug-in involved).
#include <Python.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/fresh_process.h"
#include "korhost.h"
#include "script_model.h"
#include "script_text.h"

namespace {

// Runs Python 2 scripts in an interpreter embedded in the test process and watches from C++ what
// they do to the host's data store. A script calls _korapp, directly or through korapp.appdata;
// the text lands in the model's store, whose hook appends "key=value" to changes. SetUp has to
// register the services and set the Python home before it starts the interpreter. Checks made
// inside a script are Python asserts, which reach the test as a non-zero result of run().
class KorappModule : public ::testing::Test {
protected:
    void SetUp() override {
        model.registerServices(host.provider());  // before the runtime starts
        model.dataStore().setStringHook([this](const std::string& key, const KorWString& value) {
            changes.push_back(key + "=" + hostUtf8(value));
        });
        // Python keeps this pointer without copying the text, so it must stay valid while the
        // interpreter runs, and it has to be set before Py_Initialize. A PYTHONHOME in the
        // environment takes precedence.
        if (!std::getenv("PYTHONHOME")) Py_SetPythonHome(const_cast<char*>(KOR_DEFAULT_PYTHONHOME));
        Py_Initialize();
        // The package as it is in the source tree, which no byte code is
        // written into.
        ASSERT_EQ(run("import sys\nsys.dont_write_bytecode = True\n"
                      "sys.path.insert(0, '" KOR_SOURCE_DIR "/host/pyscripts')\n"),
                  0);
    }

    // Gives 0 on success and -1 when the script raises. The code runs in __main__, so names one
    // call defines are still there in the next.
    static int run(const std::string& code) { return PyRun_SimpleString(code.c_str()); }

    std::string stored(const char* key) { return hostUtf8(model.dataStore().getString(KorCString(key), 0)); }

    HostApplication& host = HostApplication::instance();
    HostScriptModel model;
    std::vector<std::string> changes;
};

TEST_F(KorappModule, TextReachesTheStateAsTheHostReadsIt) {
    // The literals are Python source: the doubled backslash leaves the escape for Python to read.
    // A lone byte E9 is not valid UTF-8 and is taken as U+00E9, so it is stored as C3 A9, just
    // like the valid byte string.
    struct Row {
        const char* literal;
        const char* utf8;
    } rows[] = {
        {"u'caf\\xe9'", "caf\xC3\xA9"},         {"'caf\\xc3\\xa9'", "caf\xC3\xA9"},  // a UTF-8 byte string
        {"'caf\\xe9'", "caf\xC3\xA9"},                                               // not UTF-8: byte by byte
        {"u'\\U0001F600'", "\xF0\x9F\x98\x80"},                                      // beyond the 16-bit range
        {"u'tab\\tline\\n'", "tab\tline\n"},    {"''", ""},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(run(std::string("import _korapp\n_korapp.setStringState('k', ") + row.literal + ")\n"), 0)
            << row.literal;
        EXPECT_EQ(stored("k"), row.utf8) << row.literal;
    }
}

KOR_FRESH_TEST_F(KorappModule, StringAppStateWritesThroughToTheHost) {
    // The dir() check needs a __main__ where no earlier script has imported _korapp, as the
    // scripts of the other tests do.
    ASSERT_EQ(run("from korapp.appdata import *\n"
                  "out = StringAppState('Python/Output String')\n"
                  "out.setValue('one')\n"
                  "out.setValue(u'two')\n"
                  "assert out.value() == u'two', repr(out.value())\n"
                  "assert isinstance(out.value(), unicode)\n"
                  "assert '_korapp' not in dir(), 'the star import brings only the public names'\n"),
              0);
    EXPECT_EQ(changes, (std::vector<std::string>{"Python/Output String=one", "Python/Output String=two"}));
}

TEST_F(KorappModule, WrongUseRaisesInPython) {
    ASSERT_EQ(run("import _korapp\n"
                  "for bad in (5, None, [u'a']):\n"
                  "    try:\n"
                  "        _korapp.setStringState('k', bad)\n"
                  "    except TypeError:\n"
                  "        pass\n"
                  "    else:\n"
                  "        raise AssertionError('accepted %r' % (bad,))\n"
                  "try:\n"
                  "    _korapp.setStringState('k')\n"
                  "except TypeError:\n"
                  "    pass\n"
                  "else:\n"
                  "    raise AssertionError('accepted a missing text')\n"
                  "assert _korapp.getStringState('never set') == u''\n"),
              0);
    // The refused calls must fail before anything is written, and reading a key that was never set
    // must not store it.
    EXPECT_TRUE(changes.empty());

    // The module is already imported by now, so the error shows that a missing store is noticed at
    // the call, not just at import.
    host.provider().withdraw("IDataStore");
    EXPECT_EQ(run("import _korapp\n"
                  "try:\n"
                  "    _korapp.setStringState('k', 'x')\n"
                  "except RuntimeError as e:\n"
                  "    assert 'data store' in str(e)\n"
                  "else:\n"
                  "    raise AssertionError('no error without a data store')\n"),
              0);
}

}  // namespace
