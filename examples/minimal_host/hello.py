# Run by minimal_host: calls the host's two commands and checks their results.
import sys

greeting = kor.greet(u'world')
total = kor.add(2, 40)
assert greeting == u'Hello, world', repr(greeting)
assert total == 42, repr(total)
assert kor.add(a=1, b=2) == 3
print('%s (2 + 40 = %d)' % (greeting, total))
