// python_site.h - the embedded runtime kept apart from other Pythons of the
// machine: the environment it reads, and the user's own site folder.
//
// Include after "script/python_support.h".
#pragma once

namespace korpy {

/// Whether the host lets the runtime read the PYTHON* environment variables
/// (the data store's "Scripting/UsePythonEnvironment" is 1). Without a data
/// store it does not.
bool usesPythonEnvironment();

/// Before Py_Initialize: the runtime reads the PYTHON* variables (PYTHONHOME,
/// PYTHONPATH, PYTHONUSERBASE, ...) only when `useEnvironment`, and never
/// adds the user site folder that every Python of the user shares
/// (~/.local/lib/python2.7): addUserSite gives it one of the host's own.
/// The environment itself is left as it is, for child processes.
void isolateRuntime(bool useEnvironment);

/// After Py_Initialize: the user's site folder is the one under the host's
/// folder "pythonuser" (its directory service's answer): site.USER_BASE is
/// that folder, site.USER_SITE its site-packages, which, when it exists, is
/// on sys.path (with its .pth files) before the runtime's own site folders,
/// where python2.7 puts its user site. pip's and distutils' --user installs
/// go there. With `useEnvironment`, PYTHONUSERBASE names the folder instead
/// and PYTHONNOUSERSITE turns it off. Without a folder there is no user
/// site.
void addUserSite(bool useEnvironment);

}  // namespace korpy
