// python_reload.h - edited modules take effect on the next run.
//
// The modules a script imported from the user's folders (anything outside
// the runtime's own library and the host's package folder) are watched by their source file's size and
// modification time. Before each top-level run, those whose source changed
// since they were imported are dropped from sys.modules, with the modules
// of a dropped package, so that the next import loads the new code. The
// watch starts at the first top-level run that asks for it; from then on
// __builtin__.__import__ is the runtime's own behind a look that notes the
// modules an import added, right after it, so that an edit later in the
// same run counts too. Code
// that holds the old module (a name bound by `import`, a module that
// imported it) keeps it until it imports it again.
//
// Include after "script/python_support.h".
#pragma once

namespace korpy {

/// Before a top-level run: drops the changed modules, and notes the ones
/// not seen yet. The first call starts the watch.
void dropChangedModules();

/// After a top-level run: notes the modules that came into sys.modules
/// without an import (nothing, once the watch has started).
void noteImportedModules();

/// The host's package folder (its `pyscripts`, as sys.path names it): its
/// modules are the host's, never watched.
void skipHostFolder(const char* folder);

/// Forgets every watched module; the runtime is about to end.
void forgetWatchedModules();

}  // namespace korpy
