# argv.py - shows the arguments the host handed to the script.
#
#   build/bin/korhost run examples/argv.py one "two words" 3
#
# sys.argv holds exactly the arguments after the script's name. A run
# without arguments leaves sys.argv as the embedded runtime has it, which
# is not at all until some run has set it.

import sys

argv = getattr(sys, 'argv', None)
if argv is None:
    print 'sys.argv is not set: run this script with arguments'
else:
    print 'sys.argv has %d entr%s' % (len(argv), 'y' if len(argv) == 1 else 'ies')
    for index, arg in enumerate(argv):
        print '  [%d] %r' % (index, arg)
