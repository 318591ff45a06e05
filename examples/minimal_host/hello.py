# Run by minimal_host: calls the host's two commands and checks their results.
import sys

greeting = kor.greet(u'world')
total = kor.add(2, 40)
assert greeting == u'Hello, world', repr(greeting)
assert total == 42, repr(total)
assert kor.add(a=1, b=2) == 3
# A host Unicode value arrives in the host's multibyte form (UTF-8 here).
assert kor.greet(u'caf\xe9') == u'Hello, caf\xe9'.encode('utf-8'), repr(kor.greet(u'caf\xe9'))
print('%s (2 + 40 = %d)' % (greeting, total))
