# scripts/pyregress/compare.py's reading of a run's failures: a module runs
# again for a lost child start only when every failure it has is one.
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1), 'scripts', 'pyregress'))
import compare  # noqa: E402

LOST = '''=== error test.m.T.test_lost
Traceback (most recent call last):
  File "subprocess.py", line 644, in _execute_child
    startupinfo)
WindowsError: [Error 1359] Internal error

'''
OTHER = '''=== fail test.m.T.test_other
Traceback (most recent call last):
  File "test_m.py", line 3, in test_other
AssertionError: 1 != 2

'''
RAISED = '''=== error test.m.T.test_raised
Traceback (most recent call last):
  File "test_m.py", line 9, in test_raised
WindowsError: [Error 1359] Internal error

'''


class LostStarts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.job = compare.Job('test_m', 'korhost', [], self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, text):
        with open(self.job.results + '.log', 'w') as f:
            f.write(text)

    def test_cases(self):
        rows = [
            ('one lost start', LOST, ['test.m.T.test_lost'], True),
            ('a lost start beside another failure', LOST + OTHER, ['test.m.T.test_lost', 'test.m.T.test_other'], False),
            ('another failure alone', OTHER, ['test.m.T.test_other'], False),
            ('the error raised outside a child start', RAISED, ['test.m.T.test_raised'], False),
            ('a failure with no traceback', LOST, ['test.m.T.test_missing'], False),
            ('no failures', LOST, [], False),
        ]
        for what, log, tests, expected in rows:
            self.write(log)
            self.assertEqual(compare.lost_starts_only(self.job, tests), expected, what)

    def test_no_log(self):
        self.assertFalse(compare.lost_starts_only(self.job, ['test.m.T.test_lost']))


if __name__ == '__main__':
    unittest.main()
