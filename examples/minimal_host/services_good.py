# Run by services_host: reports its progress; the run succeeds, its names stay.
import korscript

with korscript.progress(2, u'adding') as task:
    kor.add('a')
    task.update(1)
    kor.add('b')
