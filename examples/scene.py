# scene.py - builds a few boxes in the host's scene, moves them and prints
# where they ended up.
#
#   build/bin/korhost run examples/scene.py

boxes = [
    # name,     width, height, depth
    ('base',    4.0,   0.5,    4.0),
    ('tower',   1,     6,      1),
    ('roof',    2.5,   0.25,   2.5),
]

for name, width, height, depth in boxes:
    kor.createBox(name, width, height, depth)

# Stack them: each box sits on top of the one before.
level = 0.0
for name, width, height, depth in boxes:
    kor.moveTo(name, 0, level, 0)
    level += height

# A keyword call works as well as a positional one.
kor.moveTo(name='roof', x=0.5, y=level - 0.25, z=0.5)

print 'scene:', ', '.join(kor.objects())
for name in kor.objects():
    x, y, z = kor.position(name)
    print '%-6s at (%g, %g, %g)' % (name, x, y, z)
