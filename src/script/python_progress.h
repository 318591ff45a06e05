// python_progress.h - the interpreter's own module for scripts, korscript:
//
//   task = korscript.progress(total, text=u'')
//   task.update(done, text=None)   KeyboardInterrupt when the user cancelled
//   task.end()                     (a with block ends the task itself)
//
// The calls go to the host's "IScriptProgress" when it offers one (looked up
// when a task begins); without it they do nothing. The module's name is the
// interpreter's, so it never meets a name of the host's commands in kor.
//
// Include after "script/python_support.h".
#pragma once

namespace korpy {

/// Makes the module korscript; once per runtime, after the runtime started.
void createScriptModule();

/// Ends, innermost first, the tasks the host was told of and not yet told
/// the end of: a top-level run is over.
void endOpenProgress();

/// Forgets the open tasks; the runtime is about to end.
void forgetProgress();

}  // namespace korpy
