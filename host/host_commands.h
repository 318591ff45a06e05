// host_commands.h - korhost's command table: argument probes, a small scene
// of named boxes, nested script runs and the recording of scene changes.
//
//   args(...)          the arguments as a list: positional values, or one
//                      [name, value] pair per named argument
//   typeName(value)    "bool", "int", "double", "string", "unicode", "list"
//   echo([value])      the value back; no result without one
//   fail()             fails, with no message of its own
//   noop(...)          accepts anything, does nothing
//   createBox(name, width, height, depth)   sizes > 0
//   moveTo(name, x, y, z)
//   position(name)     [x, y, z] as doubles
//   objects()          the box names in creation order
//   deleteObject(name)
//   runScript(path)    runs the file through the interpreter, nested in the
//                      current run; the result is the run's status
//   saveScene(path)    writes the boxes to a model file
//   loadScene(path)    replaces the boxes by those of a model file; a file
//                      that cannot be read or is damaged fails the command
//                      and leaves the scene as it was
//
// Scene commands take their arguments by position or by name, numbers as
// int or double, names as byte or Unicode strings. A wrong call fails with
// a message of its own to the script engine. While recording is on, every
// successful createBox, moveTo, deleteObject and loadScene is recorded with
// its arguments in parameter order, so writing the recording as a script
// and running it rebuilds the scene. The table's transaction service
// (transaction()) puts the scene and the recording back as they were when
// a failed run began.
//
// The scene is indexed by name and keeps its creation order: every scene
// command costs the same, on average, whatever the number of boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kor/korid.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "script_model.h"

class HostTransaction;
class IScriptTransaction;

/// Whether `path` names a regular file this process may read.
bool hostIsReadableFile(const std::string& path);
/// Whether both paths name one existing file, by whatever names (links,
/// relative and absolute forms).
bool hostIsSameFile(const std::string& a, const std::string& b);

struct HostBox {
    std::string name;  // bytes of a byte-string name, UTF-8 of a Unicode one
    double size[3];
    double position[3];
    KorID id;  // given when the box is created, kept in saved scenes
};

class HostCommandTable {
public:
    /// Runs a script file for runScript; returns its status.
    using ScriptRunner = std::function<int32_t(const KorWString& path)>;

    /// Adds the commands to `model`'s command table.
    explicit HostCommandTable(HostScriptModel& model);
    /// The commands stay in the model's table and fail from now on.
    ~HostCommandTable();
    HostCommandTable(const HostCommandTable&) = delete;
    HostCommandTable& operator=(const HostCommandTable&) = delete;

    void setScriptRunner(ScriptRunner runner);
    /// Off by default: a run that is not recorded keeps nothing per command.
    void setRecording(bool on);
    /// A copy of the boxes, in creation order.
    std::vector<HostBox> boxes() const;
    /// The recorded scene changes.
    IScript* recorded() const;
    /// The table's "IScriptTransaction": a failed run's scene changes and
    /// recorded commands undone. Made on first use; after the table has gone
    /// it does nothing (begin() refuses).
    IScriptTransaction* transaction();

    /// The state the commands share; defined with them.
    struct State;

private:
    std::unique_ptr<State> state_;
    IPtr<HostTransaction> transaction_;
};
