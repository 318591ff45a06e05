# driver.py - runs the tests of one module of CPython's regression test suite
# and records the outcome of every test, whatever the tests do (exit, fail,
# break the streams), in python2.7 itself or inside korhost alike.
#
#   PYREGRESS_MODULE=test_json PYREGRESS_OUT=FILE python2.7 driver.py
#   PYREGRESS_MODULE=test_json PYREGRESS_OUT=FILE korhost run driver.py
#
# The parameters come from the environment, so that the script gets no
# arguments in either place. FILE gets one line per test, "OUTCOME\tID",
# written as each test ends (a run that dies keeps what it had); FILE.log
# gets the tracebacks of the tests that did not pass.
#
# The module's own test_main runs, with its set-up, as the suite's runner
# would run it; only the last step, running the collected suite, records
# instead of raising on the first failure.
import os
import sys
import traceback
import unittest

module_name = os.environ['PYREGRESS_MODULE']
out_path = os.environ['PYREGRESS_OUT']
out = open(out_path, 'w', 0)
log = open(out_path + '.log', 'w', 0)


def record(outcome, test_id, detail=None):
    out.write('%s\t%s\n' % (outcome, test_id))
    if detail:
        log.write('=== %s %s\n%s\n' % (outcome, test_id, detail))


class RecordingResult(unittest.TestResult):
    def addSuccess(self, test):
        unittest.TestResult.addSuccess(self, test)
        record('pass', test.id())

    def addFailure(self, test, err):
        unittest.TestResult.addFailure(self, test, err)
        record('fail', test.id(), self.failures[-1][1])

    def addError(self, test, err):
        unittest.TestResult.addError(self, test, err)
        record('error', test.id(), self.errors[-1][1])

    def addSkip(self, test, reason):
        unittest.TestResult.addSkip(self, test, reason)
        record('skip', test.id(), reason)

    def addExpectedFailure(self, test, err):
        unittest.TestResult.addExpectedFailure(self, test, err)
        record('xfail', test.id())

    def addUnexpectedSuccess(self, test):
        unittest.TestResult.addUnexpectedSuccess(self, test)
        record('xpass', test.id())


def run_suite(suite):
    suite(RecordingResult())


from test import support  # noqa: E402  (test.test_support is an alias of it)

support.verbose = False
support._run_suite = run_suite
original_run_doctest = support.run_doctest


def run_doctest(module, verbosity=None):
    name = 'doctest %s' % getattr(module, '__name__', module)
    try:
        result = original_run_doctest(module, verbosity)
    except BaseException:
        record('fail', name, traceback.format_exc())
        return (1, 1)
    record('pass', name)
    return result


support.run_doctest = run_doctest

# Test classes left out of a module on Windows, with the reason. Under Wine
# the console control events of test_os's Win32KillTests never reach the
# child they start, which then spins on a core until the prefix's server is
# stopped at the end of the whole run, slowing every module after it.
LEFT_OUT_ON_WINDOWS = {'test_os': ['Win32KillTests']}


class LeftOut(unittest.TestCase):
    pass


try:
    module = __import__('test.' + module_name, fromlist=['*'])
    if sys.platform == 'win32':
        for name in LEFT_OUT_ON_WINDOWS.get(module_name, []):
            if hasattr(module, name):
                setattr(module, name, LeftOut)
    if hasattr(module, 'test_main'):
        module.test_main()
    else:
        run_suite(unittest.defaultTestLoader.loadTestsFromModule(module))
except BaseException:
    # An import that fails or a test_main that raises: the module's tests
    # that did not record stay uncounted.
    record('abort', module_name, traceback.format_exc())
out.close()
log.close()
