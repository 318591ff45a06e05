// host_commands.cpp - the commands of korhost and their shared state.
#include "host_commands.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host_ids.h"
#include "kor/kit/korkitobject.h"
#include "kor/services/iscripttransaction.h"
#include "host_scene.h"
#include "scene_file.h"
#include "script_text.h"

namespace {

enum class ParamKind { kText, kNumber };

// The name is matched against named arguments and also appears in error messages; the place in the
// parameter list is the position in a positional call.
struct Param {
    const char* name;
    ParamKind kind;
};

// Falls back to a wording of its own when the kind has no name, so that an error message can
// always be put together.
const char* kindNameOf(IScriptValue* value) {
    const char* name = korKitKindName(korKitKindOf(value));
    return name ? name : "an unknown kind";
}

IScriptValueList* listOf(IScriptValue* value) { return korQuery<IScriptValueList>(value); }

std::string parameterNames(const std::vector<Param>& params) {
    std::string names;
    for (const Param& param : params) {
        if (!names.empty()) names += ", ";
        names += param.name;
    }
    return names;
}

/// "name(first: kind, ...)": the signature the command's function shows,
/// with each parameter's kind as the arguments' errors name it.
std::string prototypeOf(const char* command, const std::vector<Param>& params) {
    std::string text = std::string(command) + "(";
    for (size_t p = 0; p < params.size(); ++p) {
        if (p) text += ", ";
        text += std::string(params[p].name) + (params[p].kind == ParamKind::kText ? ": string" : ": number");
    }
    return text + ")";
}

/// The most parameters a command's table names.
constexpr size_t kMaxParams = 4;

/// A call's arguments in parameter order, with the text or number read
/// from each: a command reads them from here and asks no value twice. A
/// command names one text at most (its object or its file), so one is kept.
struct BoundArgs {
    IScriptValue* values[kMaxParams] = {};
    std::string text;                 // of the Text parameter
    double numbers[kMaxParams] = {};  // of Number parameters
    size_t count = 0;
};

/// Binds `args` to `params`: by position, or by name for a named list.
/// False with the reason in `*error` for a wrong number, an unknown or
/// missing name, or a value of the wrong kind.
bool bindArgs(const char* command, IScriptActualArgList* args, const std::vector<Param>& params, BoundArgs* bound,
              std::string* error) {
    // The texts of errors are made only when there is one.
    auto prefix = [command] { return std::string(command) + ": "; };
    size_t texts = 0;
    for (const Param& param : params) texts += param.kind == ParamKind::kText;
    if (params.size() > kMaxParams || texts > 1) {
        *error = prefix() + "has more parameters than a call can bind";
        return false;
    }
    bound->count = params.size();
    IScriptValue** values = bound->values;
    const uint32_t count = args->count();
    if (args->isNamed()) {
        for (uint32_t i = 0; i < count; ++i) {
            IScriptActualArg* arg = args->at(i);
            bool known = false;
            for (size_t p = 0; p < params.size(); ++p) {
                if (arg->name().equals(params[p].name)) {
                    values[p] = arg->value();
                    known = true;
                }
            }
            if (!known) {
                *error = prefix() + "unknown argument '" + arg->name().c_str() + "'";
                return false;
            }
        }
        for (size_t p = 0; p < params.size(); ++p) {
            if (!values[p]) {
                *error = prefix() + "missing argument '" + params[p].name + "'";
                return false;
            }
        }
    } else {
        if (count != params.size()) {
            *error =
                prefix() + "takes " + std::to_string(params.size()) + " argument" + (params.size() == 1 ? "" : "s");
            if (!params.empty()) *error += " (" + parameterNames(params) + ")";
            *error += ", got " + std::to_string(count);
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) values[i] = args->at(i)->value();
    }
    for (size_t p = 0; p < params.size(); ++p) {
        IScriptValue* value = values[p];
        const bool fits = params[p].kind == ParamKind::kText ? korKitTextOf(value, &bound->text)
                                                             : korKitNumberOf(value, &bound->numbers[p]);
        if (!fits) {
            *error = prefix() + "argument " + std::to_string(p + 1) + " (" + params[p].name + ") must be " +
                     (params[p].kind == ParamKind::kText ? "a string" : "a number") + ", not " + kindNameOf(value);
            return false;
        }
    }
    return true;
}

/// A path as the interpreter takes it: Unicode as given, bytes as UTF-8
/// when valid and widened otherwise.
KorWString pathOf(IScriptValue* value) {
    if (auto* unicode = korQuery<IScriptValueUnicodeString>(value)) return unicode->get();
    if (auto* bytes = korQuery<IScriptValueString>(value)) return hostWideFromBytes(bytes->get().c_str());
    return KorWString();
}

/// Why the path value cannot be run as it is named, or "".
std::string pathProblemOf(IScriptValue* value) {
    if (auto* unicode = korQuery<IScriptValueUnicodeString>(value)) return hostPathProblem(unicode->get());
    if (auto* bytes = korQuery<IScriptValueString>(value)) return hostPathProblem(std::string(bytes->get().c_str()));
    return "";
}

/// The boxes of `scene` in creation order.
std::vector<HostBox> sceneBoxes(const HostScene& scene) {
    std::vector<HostBox> boxes;
    boxes.reserve(scene.count());
    // Copies each box with its id, so the result does not follow later scene changes and a saved
    // scene can be loaded again under the same ids.
    scene.forEach([&](const std::string& name, const HostSceneBox& box) {
        boxes.push_back(HostBox{name,
                                {box.size[0], box.size[1], box.size[2]},
                                {box.position[0], box.position[1], box.position[2]},
                                box.id});
    });
    return boxes;
}

/// Copies the boxes of `from` into the empty scene `to`, ids and positions
/// included.
void copyScene(const HostScene& from, HostScene& to) {
    from.forEach([&](const std::string& name, const HostSceneBox& box) {
        HostSceneBox* copy = to.add(name, box.size, box.id);
        for (int axis = 0; axis < 3; ++axis) copy->position[axis] = box.position[axis];
    });
}

}  // namespace

// The path is UTF-8. The regular-file test comes first because on some platforms a directory can
// be opened as a stream; with the error code, a missing path gives false instead of an exception.
// Nothing is read, and the answer holds only for this moment.
bool hostIsReadableFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) return false;
    std::ifstream probe(std::filesystem::u8path(path), std::ios::binary);
    return probe.is_open();
}

bool hostIsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), error);
}

struct HostCommandTable::State {
    IPtr<KorKitScriptFactory> factory;
    IPtr<HostScriptEngine> engine;
    IPtr<KorKitScript> recorded;
    ScriptRunner runner;
    bool recording = false;
    HostScene scene;
    // What a transaction puts back: the scene and the recording's length
    // at its begin; null while none is open.
    std::unique_ptr<HostScene> before;
    uint32_t recordedBefore = 0;
    // Held, so that the table's destructor can still reach them when the
    // model's command set is already gone.
    std::vector<std::pair<std::string, IPtr<KorKitCommand>>> commands;

    using Method = bool (State::*)(IScriptActualArgList*, IScriptValue**);

    bool args(IScriptActualArgList* list, IScriptValue** result);
    bool typeName(IScriptActualArgList* list, IScriptValue** result);
    bool echo(IScriptActualArgList* list, IScriptValue** result);
    bool fail(IScriptActualArgList* list, IScriptValue** result);
    bool noop(IScriptActualArgList* list, IScriptValue** result);
    bool createBox(IScriptActualArgList* list, IScriptValue** result);
    bool moveTo(IScriptActualArgList* list, IScriptValue** result);
    bool position(IScriptActualArgList* list, IScriptValue** result);
    bool objects(IScriptActualArgList* list, IScriptValue** result);
    bool deleteObject(IScriptActualArgList* list, IScriptValue** result);
    bool runScript(IScriptActualArgList* list, IScriptValue** result);
    /// The path a runScript call names, when it can be run; false after
    /// reporting why not.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    bool
    runnablePath(IScriptActualArgList* list, KorWString* runnable);
    bool saveScene(IScriptActualArgList* list, IScriptValue** result);
    bool loadScene(IScriptActualArgList* list, IScriptValue** result);

    // Returns false without exception, so a command can report and fail in one return statement.
    bool refuse(const std::string& message) {
        engine->report(message);
        return false;
    }

    /// The box named by `value`, or null after reporting that there is none.
    HostSceneBox* existing(const char* command, const std::string& name) {
        HostSceneBox* box = scene.find(name);
        if (!box) refuse(std::string(command) + ": no object called '" + name + "'");
        return box;
    }

    /// Records a scene change as a positional call in parameter order, with
    /// copies of the values, whatever form the call took.
    void record(const char* command, const BoundArgs& args) {
        if (!recording) return;
        IScriptCommand* self = nullptr;
        for (const auto& entry : commands)
            if (entry.first == command) self = entry.second.get();
        if (!self) return;
        IScriptActualArgList* list = factory->createArgList(false);
        for (size_t i = 0; i < args.count; ++i) list->add(factory->clone(args.values[i]));
        recorded->append(self, list);
    }
};

namespace {

using State = HostCommandTable::State;

const std::vector<Param> kBoxParams = {{"name", ParamKind::kText},
                                       {"width", ParamKind::kNumber},
                                       {"height", ParamKind::kNumber},
                                       {"depth", ParamKind::kNumber}};
const std::vector<Param> kMoveParams = {
    {"name", ParamKind::kText}, {"x", ParamKind::kNumber}, {"y", ParamKind::kNumber}, {"z", ParamKind::kNumber}};
const std::vector<Param> kNameParam = {{"name", ParamKind::kText}};
const std::vector<Param> kPathParam = {{"path", ParamKind::kText}};
// An empty list still goes through bindArgs, so that objects refuses surplus arguments with the
// usual message.
const std::vector<Param> kNoParams = {};

}  // namespace

// Takes any number of arguments, so bindArgs is not used. Positional values come back flat and
// named ones as pairs: args(1, 2) gives [1, 2], and args(x=1) gives [["x", 1]].
bool State::args(IScriptActualArgList* list, IScriptValue** result) {
    IScriptValue* out = factory->createList();
    IScriptValueList* items = listOf(out);
    for (uint32_t i = 0; i < list->count(); ++i) {
        IScriptActualArg* arg = list->at(i);
        IScriptValue* value = factory->clone(arg->value());
        // The list built so far has not been handed to the caller yet, so it must be disposed of
        // here before the call is refused. The number in the message counts from 1.
        if (!value) {
            korDispose(out);
            return refuse("args: argument " + std::to_string(i + 1) + " is of an unknown kind");
        }
        if (list->isNamed())
            items->append(factory->createListOf({factory->createString(arg->name()), value}));
        else
            items->append(value);
    }
    *result = out;
    return true;
}

bool State::typeName(IScriptActualArgList* list, IScriptValue** result) {
    if (list->count() != 1) return refuse("typeName: takes 1 argument (value), got " + std::to_string(list->count()));
    const char* kind = korKitKindName(korKitKindOf(list->at(0)->value()));
    if (!kind) return refuse("typeName: the value is of an unknown kind");
    *result = factory->createString(KorCString(KorCString::Borrow, kind));
    return true;
}

bool State::echo(IScriptActualArgList* list, IScriptValue** result) {
    if (list->count() == 0) return true;
    if (list->count() > 1)
        return refuse("echo: takes at most 1 argument (value), got " + std::to_string(list->count()));
    *result = factory->clone(list->at(0)->value());
    return *result != nullptr || refuse("echo: the value is of an unknown kind");
}

// Fails without going through refuse, so no message reaches the engine from here.
bool State::fail(IScriptActualArgList*, IScriptValue**) { return false; }

bool State::noop(IScriptActualArgList*, IScriptValue**) { return true; }

bool State::createBox(IScriptActualArgList* list, IScriptValue**) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("createBox", list, kBoxParams, &values, &error)) return refuse(error);
    const std::string& name = values.text;
    if (name.empty()) return refuse("createBox: the name is empty");
    double size[3];
    for (int i = 0; i < 3; ++i) {
        size[i] = values.numbers[i + 1];
        if (!(size[i] > 0) || !std::isfinite(size[i]))
            return refuse(std::string("createBox: ") + kBoxParams[i + 1].name + " must be a positive finite number");
    }
    if (!scene.add(name, size, hostNewID())) return refuse("createBox: an object called '" + name + "' exists already");
    record("createBox", values);
    return true;
}

bool State::moveTo(IScriptActualArgList* list, IScriptValue**) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("moveTo", list, kMoveParams, &values, &error)) return refuse(error);
    HostSceneBox* box = existing("moveTo", values.text);
    if (!box) return false;
    double position[3];
    for (int i = 0; i < 3; ++i) {
        position[i] = values.numbers[i + 1];
        if (!std::isfinite(position[i]))
            return refuse(std::string("moveTo: ") + kMoveParams[i + 1].name + " must be a finite number");
    }
    for (int i = 0; i < 3; ++i) box->position[i] = position[i];
    record("moveTo", values);
    return true;
}

bool State::position(IScriptActualArgList* list, IScriptValue** result) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("position", list, kNameParam, &values, &error)) return refuse(error);
    HostSceneBox* box = existing("position", values.text);
    if (!box) return false;
    *result = factory->createListOf({factory->createDouble(box->position[0]), factory->createDouble(box->position[1]),
                                     factory->createDouble(box->position[2])});
    return true;
}

bool State::objects(IScriptActualArgList* list, IScriptValue** result) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("objects", list, kNoParams, &values, &error)) return refuse(error);
    IScriptValue* out = factory->createList();
    IScriptValueList* items = listOf(out);
    scene.forEach([&](const std::string& name, const HostSceneBox&) {
        items->append(factory->createString(KorCString(KorCString::Borrow, name.c_str())));
    });
    *result = out;
    return true;
}

bool State::deleteObject(IScriptActualArgList* list, IScriptValue**) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("deleteObject", list, kNameParam, &values, &error)) return refuse(error);
    const std::string& name = values.text;
    if (!scene.remove(name)) return refuse("deleteObject: no object called '" + name + "'");
    record("deleteObject", values);
    return true;
}

bool State::runnablePath(IScriptActualArgList* list, KorWString* runnable) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("runScript", list, kPathParam, &values, &error)) return refuse(error);
    if (!runner) return refuse("runScript: there is no interpreter to run scripts");
    const std::string& path = values.text;
    const std::string problem = pathProblemOf(values.values[0]);
    if (!problem.empty()) return refuse("runScript: cannot run '" + path + "': the path " + problem);
    // The interpreter runs an unreadable file as an empty one, silently; the
    // caller is told instead.
    if (!hostIsReadableFile(path)) return refuse("runScript: cannot read '" + path + "'");
    *runnable = pathOf(values.values[0]);
    return true;
}

bool State::runScript(IScriptActualArgList* list, IScriptValue** result) {
    // Runs nest as deep as their bound allows: what this frame holds during
    // the nested run is the path alone.
    KorWString path;
    if (!runnablePath(list, &path)) return false;
    // The nested run may change the scene.
    *result = factory->createInt(runner(path));
    return true;
}

bool State::saveScene(IScriptActualArgList* list, IScriptValue**) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("saveScene", list, kPathParam, &values, &error)) return refuse(error);
    if (!hostSaveScene(sceneBoxes(scene), values.text, &error)) return refuse("saveScene: " + error);
    return true;
}

bool State::loadScene(IScriptActualArgList* list, IScriptValue**) {
    BoundArgs values;
    std::string error;
    if (!bindArgs("loadScene", list, kPathParam, &values, &error)) return refuse(error);
    std::vector<HostBox> loaded;
    if (!hostLoadScene(values.text, &loaded, &error)) return refuse("loadScene: " + error);
    HostScene replacement;
    for (const HostBox& box : loaded) {
        HostSceneBox* made = replacement.add(box.name, box.size, box.id);
        if (!made) return refuse("loadScene: the file names two boxes '" + box.name + "'");
        for (int i = 0; i < 3; ++i) made->position[i] = box.position[i];
    }
    scene.swap(replacement);
    record("loadScene", values);
    return true;
}

namespace {

// One body type per method, so that a command's call reaches its method
// directly rather than through a pointer to a member.
template <State::Method M>
KorKitCommand::Body bodyOf(State* state) {
    return [state](IScriptActualArgList* args, IScriptValue** result) { return (state->*M)(args, result); };
}

}  // namespace

HostCommandTable::HostCommandTable(HostScriptModel& model) : state_(new State()) {
    state_->factory.reset(&model.factory());
    state_->engine.reset(&model.engine());
    state_->recorded.reset(new KorKitScript());

    // A command whose arguments are bound by a parameter table has its
    // prototype made from that table; the others give theirs as written.
    struct Entry {
        const char* name;
        const std::vector<Param>* params;
        const char* prototype;
        const char* description;
        KorKitCommand::Body (*body)(State*);
    };
    const Entry entries[] = {
        {"args", nullptr, "args(*values)", "returns the arguments it received as a list", &bodyOf<&State::args>},
        {"typeName", nullptr, "typeName(value)", "returns the host kind of its argument", &bodyOf<&State::typeName>},
        {"echo", nullptr, "echo(value=None)", "returns its argument", &bodyOf<&State::echo>},
        {"fail", &kNoParams, nullptr, "always fails", &bodyOf<&State::fail>},
        {"noop", nullptr, "noop(*values, **named)", "accepts anything and does nothing", &bodyOf<&State::noop>},
        {"createBox", &kBoxParams, nullptr, "creates a box at the origin", &bodyOf<&State::createBox>},
        {"moveTo", &kMoveParams, nullptr, "moves a box", &bodyOf<&State::moveTo>},
        {"position", &kNameParam, nullptr, "returns a box's position as [x, y, z]", &bodyOf<&State::position>},
        {"objects", &kNoParams, nullptr, "returns the box names in creation order", &bodyOf<&State::objects>},
        {"deleteObject", &kNameParam, nullptr, "deletes a box", &bodyOf<&State::deleteObject>},
        {"runScript", &kPathParam, nullptr, "runs a script file, nested in the current run",
         &bodyOf<&State::runScript>},
        {"saveScene", &kPathParam, nullptr, "writes the scene to a model file", &bodyOf<&State::saveScene>},
        {"loadScene", &kPathParam, nullptr, "replaces the scene by the one in a model file",
         &bodyOf<&State::loadScene>},
    };
    // The commands reach the state through a plain pointer, which every call
    // follows without the cost of locking a weak one; the table's destructor
    // takes the handlers away, so that commands outliving it fail.
    State* state = state_.get();
    for (const Entry& entry : entries) {
        KorKitCommand* command = model.commands().add(
            entry.name, entry.body(state),
            entry.params ? prototypeOf(entry.name, *entry.params).c_str() : entry.prototype, entry.description);
        state_->commands.emplace_back(entry.name, IPtr<KorKitCommand>(command));
    }
}

/// korhost's transactions: the scene as it was at begin() comes back at
/// rollback(), and the recording loses the commands made since.
class HostTransaction final : public KorKitObject<HostTransaction, IScriptTransaction> {
public:
    static constexpr const char* kClassName = "HostTransaction";
    explicit HostTransaction(HostCommandTable::State* state) : state_(state) {}
    void detach() { state_ = nullptr; }

    bool begin() override {
        if (!state_ || state_->before) return false;
        state_->before.reset(new HostScene());
        copyScene(state_->scene, *state_->before);
        state_->recordedBefore = state_->recorded->count();
        return true;
    }
    void commit() override {
        if (state_) state_->before.reset();
    }
    void rollback() override {
        if (!state_ || !state_->before) return;
        state_->scene.swap(*state_->before);
        state_->before.reset();
        state_->recorded->keepFirst(state_->recordedBefore);
    }

private:
    HostCommandTable::State* state_;
};

HostCommandTable::~HostCommandTable() {
    // The command set and the recording may keep the commands alive, and
    // the service provider the transactions.
    for (const auto& entry : state_->commands) entry.second->setBody(nullptr);
    if (transaction_) transaction_->detach();
}

IScriptTransaction* HostCommandTable::transaction() {
    if (!transaction_) transaction_.reset(new HostTransaction(state_.get()));
    return transaction_.get();
}

// An empty runner is allowed and makes runScript refuse again.
void HostCommandTable::setScriptRunner(ScriptRunner runner) { state_->runner = std::move(runner); }

// Turning recording off keeps what was recorded; turning it on again appends after it.
void HostCommandTable::setRecording(bool on) { state_->recording = on; }

std::vector<HostBox> HostCommandTable::boxes() const { return sceneBoxes(state_->scene); }

// The table keeps its hold on the script. It is the live recording and not a copy, so it grows
// with later recorded commands, and it is there, though empty, before any recording.
IScript* HostCommandTable::recorded() const { return state_->recorded.get(); }
