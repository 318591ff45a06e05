# scene_file.py - saves the host's scene to a model file, clears the scene,
# loads the file back and prints what came back.
#
#   build/bin/korhost run examples/scene_file.py [FILE]
#   build/bin/korhost dump FILE
#
# Without FILE the scene goes to korhost-scene.kor in the temporary folder.

import os
import sys
import tempfile

# sys.argv[0] is the script's own path, as python2.7 gives it.
if len(sys.argv) > 1:
    path = sys.argv[1]
else:
    path = os.path.join(tempfile.gettempdir(), 'korhost-scene.kor')

for name, width, height, depth in [('base', 4.0, 0.5, 4.0),
                                   ('tower', 1, 6, 1),
                                   ('roof', 2.5, 0.25, 2.5)]:
    kor.createBox(name, width, height, depth)
kor.moveTo('tower', 0, 0.5, 0)
kor.moveTo('roof', 0.5, 6.5, 0.5)

def show(title):
    print '%s: %s' % (title, ', '.join(kor.objects()) or '(empty)')
    for name in kor.objects():
        x, y, z = kor.position(name)
        print '  %-6s at (%g, %g, %g)' % (name, x, y, z)

show('built')
kor.saveScene(path)
print 'saved to', path

for name in kor.objects():
    kor.deleteObject(name)
show('cleared')

kor.loadScene(path)
show('loaded')
