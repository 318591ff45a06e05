# argv.py - shows the arguments the host handed to the script.
#
#   build/bin/korhost run examples/argv.py one "two words" 3
#
# As for python2.7, sys.argv[0] is the script's path and the arguments
# follow it.

import sys

print 'script: %s' % sys.argv[0]
args = sys.argv[1:]
print '%d argument%s' % (len(args), '' if len(args) == 1 else 's')
for index, arg in enumerate(args, 1):
    print '  [%d] %r' % (index, arg)
