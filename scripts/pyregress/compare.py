# compare.py - runs modules of CPython's regression test suite in a bare
# python2.7 and inside korhost, and prints, per module, the tests that pass
# in python2.7, inside korhost (a plain run, and with the scripting console
# shown), and in both, with the total ratios.
#
#   python2.7 compare.py --python PY --korhost KORHOST --work DIR
#                        [--jobs N] [--timeout S] [--modules FILE]
#                        [--differences FILE] [--retries FILE] [--runner COMMAND]
#                        [MODULE...]
#
# --runner names a command (with its arguments, split as a shell splits
# them) that runs both programs: Wine, for the programs of the Windows build.
#
# Every test that passes in python2.7 but not inside korhost (in either
# mode) is listed; the differences file names those the host keeps on
# purpose, each with its reason (lines "TEST-ID<TAB>reason", "#" for
# comments). A module with a difference not in that file runs inside
# korhost once more (in the mode it failed in) only when the retries file
# lets it, with its reason (lines "MODULE<TAB>reason"), or when its run
# wrote nothing at all (the program did not start: Wine fails to start one
# now and then on a loaded machine), or when each of its failures is a child
# program whose start Wine lost the same way (CreateProcess failing with
# Error 1359); a test that passes then counts, and
# every module run again is printed with its reason. The exit status is 1
# when a difference is not in the differences file, 2 when a run could not
# be made.
import optparse
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))

# How korhost runs the driver: a plain run, and with the scripting console
# shown, where sys.stdout and sys.stderr are the console's classes.
HOST_MODES = [
    ('korhost', ['run']),
    ('console', ['--console', 'run']),
]


def read_lines(path):
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if line.strip() and not line.lstrip().startswith('#'):
                yield line


def read_outcomes(path):
    outcomes = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if '\t' in line:
                    # A Windows program writes its lines in text mode: CR LF.
                    outcome, test_id = line.rstrip('\r\n').split('\t', 1)
                    outcomes[test_id] = outcome
    return outcomes


def wrote_nothing(job):
    """Whether the job's program wrote no output and no outcome at all."""
    output = os.path.join(job.folder, 'output.txt')
    return not os.path.exists(job.results) and (not os.path.exists(output) or os.path.getsize(output) == 0)


# What Wine raises in a program that starts a child when it loses the
# start on a loaded machine: CreateProcess fails with ERROR_INTERNAL_ERROR.
LOST_START = 'WindowsError: [Error 1359] Internal error'


def lost_starts_only(job, tests):
    """Whether every one of `tests` failed in `job` because a child program's
    start was lost (its traceback ends in subprocess's _execute_child with
    LOST_START)."""
    log = job.results + '.log'
    if not tests or not os.path.exists(log):
        return False
    tracebacks = {}
    test_id = None
    with open(log) as f:
        for line in f:
            line = line.rstrip('\r\n')
            if line.startswith('=== '):
                test_id = line.split(' ', 2)[-1]
                tracebacks[test_id] = []
            elif test_id is not None:
                tracebacks[test_id].append(line)
    for test in tests:
        lines = [l for l in tracebacks.get(test, []) if l.strip()]
        if not lines or lines[-1].strip() != LOST_START or not any('_execute_child' in l for l in lines):
            return False
    return True


class Job(object):
    def __init__(self, module, mode, command, folder):
        self.module = module
        self.mode = mode
        self.command = command
        self.folder = folder
        self.results = os.path.join(folder, 'outcomes.txt')
        self.status = None
        self.seconds = 0.0


def run_job(job, timeout):
    if os.path.exists(job.folder):
        shutil.rmtree(job.folder)
    os.makedirs(os.path.join(job.folder, 'tmp'))
    env = dict(os.environ)
    env['PYREGRESS_MODULE'] = job.module
    env['PYREGRESS_OUT'] = job.results
    env['TMPDIR'] = os.path.join(job.folder, 'tmp')
    for name in ('PYTHONHOME', 'PYTHONPATH', 'PYTHONSTARTUP', 'PYTHONDONTWRITEBYTECODE'):
        env.pop(name, None)
    command = ['timeout', '-k', '10', str(timeout)] + job.command
    start = time.time()
    with open(os.path.join(job.folder, 'output.txt'), 'w') as output:
        job.status = subprocess.call(command, cwd=job.folder, env=env, stdin=open(os.devnull),
                                     stdout=output, stderr=subprocess.STDOUT, close_fds=True)
    job.seconds = time.time() - start


def run_all(jobs, count, timeout):
    pending = list(jobs)
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                job = pending.pop(0)
            run_job(job, timeout)

    threads = [threading.Thread(target=worker) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def main():
    parser = optparse.OptionParser(usage='%prog --python PY --korhost KORHOST --work DIR [MODULE...]')
    parser.add_option('--python')
    parser.add_option('--korhost')
    parser.add_option('--work')
    parser.add_option('--jobs', type='int', default=4)
    parser.add_option('--timeout', type='int', default=240)
    parser.add_option('--modules', default=os.path.join(here, 'modules.txt'))
    parser.add_option('--differences', default=os.path.join(here, 'differences.txt'))
    parser.add_option('--retries', default=os.path.join(here, 'retries.txt'))
    parser.add_option('--runner', default='')
    options, modules = parser.parse_args()
    if not (options.python and options.korhost and options.work):
        parser.error('--python, --korhost and --work are needed')
    if not modules:
        modules = list(read_lines(options.modules))
    known = {}
    if os.path.exists(options.differences):
        for line in read_lines(options.differences):
            test_id, _, reason = line.partition('\t')
            known[test_id.strip()] = reason.strip()
    may_retry = {}
    if os.path.exists(options.retries):
        for line in read_lines(options.retries):
            module, _, reason = line.partition('\t')
            may_retry[module.strip()] = reason.strip()

    driver = os.path.join(here, 'driver.py')
    work = os.path.abspath(options.work)
    runner = shlex.split(options.runner)
    jobs = {}
    for module in modules:
        jobs[module, 'python2.7'] = Job(module, 'python2.7', runner + [options.python, driver],
                                        os.path.join(work, 'python2.7', module))
        for mode, arguments in HOST_MODES:
            jobs[module, mode] = Job(module, mode, runner + [options.korhost] + arguments + [driver],
                                     os.path.join(work, mode, module))
    # In the order of the list (the slowest first), so that no slow module
    # ends the run alone.
    order = sorted(jobs.values(), key=lambda job: modules.index(job.module))
    run_all(order, max(1, options.jobs), options.timeout)

    # A module with an unexplained difference runs inside korhost once more
    # (in the mode it failed in) only for a reason: it is listed, or its run
    # wrote nothing (the program never started). A test that passes in that
    # run counts as passing, and is listed.
    retried = {}
    again = []
    why_again = {}
    for module in modules:
        bare = read_outcomes(jobs[module, 'python2.7'].results)
        for mode, _ in HOST_MODES:
            kor = read_outcomes(jobs[module, mode].results)
            missing = [t for t, o in bare.items() if o == 'pass' and kor.get(t) != 'pass']
            if not [t for t in missing if t not in known]:
                continue
            if module in may_retry:
                why = may_retry[module]
            elif not kor and wrote_nothing(jobs[module, mode]):
                why = 'its run wrote nothing: the program did not start'
            elif lost_starts_only(jobs[module, mode], [t for t in missing if t not in known]):
                why = 'each of its failures is a child program whose start Wine lost (Error 1359)'
            else:
                continue
            job = Job(module, mode, jobs[module, mode].command,
                      os.path.join(work, mode + '-again', module))
            retried[module, mode] = job
            why_again[module, mode] = why
            again.append(job)
    run_all(again, max(1, options.jobs), options.timeout)
    if again:
        print 'Run again inside korhost:'
        for job in again:
            print '  %s: %s: %s' % (job.mode, job.module, why_again[job.module, job.mode])
        print

    broken = []
    flaky = []
    unexplained = []
    explained = []
    total_bare = 0
    total_kor = dict((mode, 0) for mode, _ in HOST_MODES)
    total_both = dict((mode, 0) for mode, _ in HOST_MODES)
    header = '%-22s %10s' % ('module', 'python2.7')
    for mode, _ in HOST_MODES:
        header += ' %8s %8s' % (mode, 'both')
    print header + ' %8s' % 'seconds'
    for module in modules:
        bare_job = jobs[module, 'python2.7']
        bare = read_outcomes(bare_job.results)
        if not bare:
            broken.append('%s: python2.7 recorded no test (exit %s; see %s)'
                          % (module, bare_job.status, bare_job.folder))
        bare_pass = set(t for t, o in bare.items() if o == 'pass')
        total_bare += len(bare_pass)
        line = '%-22s %10d' % (module, len(bare_pass))
        seconds = bare_job.seconds
        for mode, _ in HOST_MODES:
            kor_job = jobs[module, mode]
            for job in (bare_job, kor_job):
                if job.status == 124:
                    broken.append('%s: %s ran out of time (%d s; see %s)'
                                  % (module, job.mode, options.timeout, job.folder))
            kor = read_outcomes(kor_job.results)
            kor_pass = set(t for t, o in kor.items() if o == 'pass')
            if (module, mode) in retried:
                second = read_outcomes(retried[module, mode].results)
                for test_id in sorted(bare_pass - kor_pass):
                    if second.get(test_id) == 'pass':
                        kor_pass.add(test_id)
                        flaky.append((mode, test_id))
            both = bare_pass & kor_pass
            total_kor[mode] += len(kor_pass)
            total_both[mode] += len(both)
            line += ' %8d %8d' % (len(kor_pass), len(both))
            seconds = max(seconds, kor_job.seconds)
            for test_id in sorted(bare_pass - kor_pass):
                outcome = kor.get(test_id, 'missing')
                if test_id in known:
                    explained.append((mode, test_id, outcome, known[test_id]))
                else:
                    unexplained.append((mode, test_id, outcome, kor_job.folder))
        print line + ' %8.1f' % seconds

    line = '%-22s %10d' % ('total', total_bare)
    for mode, _ in HOST_MODES:
        line += ' %8d %8d' % (total_kor[mode], total_both[mode])
    print line
    print
    if explained:
        print 'Differences the host keeps:'
        for mode, test_id, outcome, reason in explained:
            print '  %s: %s (%s): %s' % (mode, test_id, outcome, reason)
    if flaky:
        print 'Failed inside korhost once, passed when run again:'
        for mode, test_id in flaky:
            print '  %s: %s' % (mode, test_id)
    if unexplained:
        print 'Differences not explained:'
        for mode, test_id, outcome, folder in unexplained:
            print '  %s: %s (%s; see %s)' % (mode, test_id, outcome, folder)
    for line in broken:
        print 'pyregress: %s' % line
    # The time each mode took, summed over its modules (retries included):
    # what the mode costs a run on one core.
    spent = {}
    for job in list(jobs.values()) + again:
        spent[job.mode] = spent.get(job.mode, 0.0) + job.seconds
    print 'pyregress: seconds per mode, summed over the modules: %s' % ', '.join(
        '%s %.0f' % (mode, spent.get(mode, 0.0))
        for mode in ['python2.7'] + [m for m, _ in HOST_MODES])
    for mode, _ in HOST_MODES:
        ratio = 100.0 * total_both[mode] / total_bare if total_bare else 0.0
        print ('pyregress: %d of the %d tests that pass in python2.7 pass in korhost %s (%.2f%%)'
               % (total_both[mode], total_bare, ' '.join(dict(HOST_MODES)[mode]), ratio))
    if broken:
        return 2
    return 1 if unexplained else 0


if __name__ == '__main__':
    sys.exit(main())
