// kordatakeys.h - the data store's keys that the plug-in and its host share,
// and the fixed names of the files the plug-in makes: written once here, for
// both sides of the store.
#pragma once

namespace korkey {

/// Text states: the folders the host keeps its logs (memory.log among them)
/// and its temporary files in (the swap file when memory runs short).
inline constexpr char kLogsDirectory[] = "Directories/Logs Directory";
inline constexpr char kTempDirectory[] = "Directories/Temp Directory";
/// Int state: 1 sends a run's output through the host's application states
/// (the scripting console), as "Python/Output String" and "Python/Error String".
inline constexpr char kShowScriptingConsole[] = "Scripting/ShowScriptingConsole";
/// Int state: 1 undoes the scene's changes of a run that failed.
inline constexpr char kRollBackFailedRuns[] = "Scripting/RollBackFailedRuns";
/// Int state: 0 keeps changed modules as first imported (default 1).
inline constexpr char kReloadChangedModules[] = "Scripting/ReloadChangedModules";
/// Int state: 1 lets the runtime read the PYTHON* environment variables.
inline constexpr char kUsePythonEnvironment[] = "Scripting/UsePythonEnvironment";
/// Int state: 1 runs a script file as a debug run.
inline constexpr char kPythonDebug[] = "Advanced/python debug";
/// The states the plug-in registers when it starts: an int state (0 or 1,
/// 0 at first) and two text states, where the scripting console's standard
/// output and standard error go.
inline constexpr char kRedirectOutput[] = "Python/Redirect Output";
inline constexpr char kOutputString[] = "Python/Output String";
inline constexpr char kErrorString[] = "Python/Error String";

}  // namespace korkey

namespace korfile {

/// The file a run's standard error goes to, in the folder the directory
/// service names for macros.
inline constexpr char kScriptErrors[] = "python_script_errors.log";
/// The memory report written when memory runs out.
inline constexpr char kMemoryLog[] = "memory.log";

}  // namespace korfile
