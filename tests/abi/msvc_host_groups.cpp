// msvc_host_groups.cpp - the checks: the host loads korpython.dll from its
// own folder, offers its services and drives the plug-in through each of
// its interfaces, in both directions, as the product's host does.
//
// Before each call into the plug-in the step names the call and its slot,
// so that a fault names what crashed.
#include "msvc_host_groups.h"

#include <cstring>
#include <new>

#include "kor/ikorinitializer.h"
#include "kor/korclassids.h"
#include "kor/korcomponent.h"
#include "kor/script/iscriptinterpreter.h"
#include "kor/script/iscriptinterrupt.h"
#include "msvc_host_checks.h"
#include "msvc_host_objects.h"
#include "msvc_host_runtime.h"
#include "msvc_host_stream.h"
#include "msvc_host_system.h"
#include "msvc_host_text.h"
#include "msvc_host_values.h"

namespace {

using hostsys::setStep;

// ---------------------------------------------------------------- session

struct Session {
    // The program's folder. loadPlugin appends "korpython.dll" straight to it, so the path has to
    // end in a separator.
    hostsys::Path folder;
    // A folder of this process in the temp folder, holding the scripts the checks write. It ends
    // in a separator once makeSession is done, so file names are appended as they are.
    hostsys::Path work;
    void* module = nullptr;
    // Null until loadPlugin has found the export; groupEntry tests it to see whether it can go on.
    KorEntryPointFn entry = nullptr;
    IKorComponent* component = nullptr;

    // The session adds its own reference to the provider. The services below are also offered to
    // it, and after the unload groupUnload expects each offered service at count 1, the provider's
    // reference.
    HostProvider* provider = nullptr;
    HostFactory* factory = nullptr;
    HostEngine* engine = nullptr;
    HostDirService* dirs = nullptr;
    HostDataStore* store = nullptr;
    HostStrSupport* strings = nullptr;
    HostTranslator* translator = nullptr;
    HostTranslatorService* translators = nullptr;
    HostAssertHandler* asserts = nullptr;
    HostErrorService* errors = nullptr;
    BucketMemoryPool* pool = nullptr;
    // Not offered through the provider: initialize hands it to the interpreter directly, so
    // makeSession takes a reference for the session.
    HostCommandSet* commands = nullptr;

    // The pointer as createInstance gave it, used for further queries. It stands for no reference
    // of its own: makeInterpreter takes one reference, through `interpreter`, and both pointers
    // belong to the same object.
    IKorUnknown* interpreterObject = nullptr;
    IScriptInterpreter* interpreter = nullptr;
};

// Lives to the end of the process: the plug-in keeps the provider until it
// is unloaded, and its services until then.
Session* gSession = nullptr;

// Where the host's compiler keeps the count inside the IKorUnknown part,
// measured on an object of the host: the provider's incRef receives it.
ptrdiff_t gCountOffset = -1;

// Passes the service as two pointers, its IKorUnknown part and its `I` part, which need not be the
// same address. `I` therefore has to be the very interface that `name` stands for; the casts in
// makeSession pick it, since a service's own class would be deduced without them.
template <typename I>
void offer(Session& s, const char* name, I* service) {
    s.provider->offer(name, static_cast<IKorUnknown*>(service), static_cast<I*>(service));
}

// ---------------------------------------------------------------- commands

int gPythonChecks = 0;
int gPythonFailures = 0;
// Set by kor.started on the thread that runs the script and polled by interruptWhenStarted on
// another; volatile makes the poll read it anew each round.
volatile bool gScriptStarted = false;

// Gives null when there is no list, no argument at `i` or an argument of another kind, so callers
// can treat a missing text and a wrong one alike. The kind is tested before the query, which is
// why the interface found is used without a further test.
const char* argText(IScriptActualArgList* args, uint32_t i) {
    IScriptActualArg* arg = args ? args->at(i) : nullptr;
    if (!arg || hostKindOf(arg->value()) != static_cast<int32_t>(HostKind::kString)) return nullptr;
    // Kept until the next call; never destroyed (a static with a destructor
    // would need the C runtime's atexit).
    static KorCString* text = nullptr;
    if (!text) text = new KorCString();
    void* found = nullptr;
    arg->value()->queryInterface("IScriptValueString", &found);
    *text = static_cast<IScriptValueString*>(found)->get();
    return text->c_str();
}

// kor.check(condition, what): a check made by a script.
bool commandCheck(HostCommand&, IScriptActualArgList* args, IScriptValue**) {
    IScriptActualArg* first = args->at(0);
    bool ok = false;
    // Only a value of the bool kind can pass. kor.check(1, 'x') would leave `ok` false and print a
    // failing line, which is why the conversion script's expect wraps its condition in bool().
    if (first && hostKindOf(first->value()) == static_cast<int32_t>(HostKind::kBool)) {
        void* found = nullptr;
        first->value()->queryInterface("IScriptValueBool", &found);
        ok = static_cast<IScriptValueBool*>(found)->get();
    }
    const char* what = argText(args, 1);
    HostText line;
    line.add("script: ").add(what ? what : "(a check without its text)");
    ++gPythonChecks;
    // A check without its text fails even when its condition holds, because the printed line could
    // not say what was proved.
    if (!check(ok && what, line.text())) ++gPythonFailures;
    // True although the check may have failed: false would mean that the command itself failed,
    // which the plug-in reports to the engine as an error of its own.
    return true;
}

// kor.args(...): the arguments as the host received them, as text.
bool commandArgs(HostCommand& self, IScriptActualArgList*, IScriptValue** result) {
    *result = hostMakeString(self.lastArgs);
    return true;
}

// kor.result(kind): a value of each kind, or none.
bool commandResult(HostCommand&, IScriptActualArgList* args, IScriptValue** result) {
    const char* kind = argText(args, 0);
    // A missing or non-string kind counts as a failed command, unlike an unknown word, which
    // succeeds without a result.
    if (!kind) return false;
    // The comparisons exclude each other, so at most one value is made. A word that matches none,
    // such as "none", leaves *result untouched and the script receives None.
    if (std::strcmp(kind, "bool") == 0) *result = hostMakeBool(true);
    if (std::strcmp(kind, "false") == 0) *result = hostMakeBool(false);
    if (std::strcmp(kind, "int") == 0) *result = hostMakeInt(-7);
    if (std::strcmp(kind, "double") == 0) *result = hostMakeDouble(2.5);
    if (std::strcmp(kind, "string") == 0) *result = hostMakeString("host text");
    // Three characters in five UTF-8 bytes. The host keeps them as a wide text, and the conversion
    // script expects the same five bytes back in a Python str after the plug-in has had them
    // narrowed.
    if (std::strcmp(kind, "unicode") == 0) *result = hostMakeUnicode(KorWString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    if (std::strcmp(kind, "list") == 0) {
        // Builds [1, [2.5, 'x']]. The inner list is filled first and then appended as an ordinary
        // value; nothing is released here, the new values being left to the lists and the outer
        // list to the caller.
        IScriptValue* inner = hostMakeList();
        hostListAppend(inner, hostMakeDouble(2.5));
        hostListAppend(inner, hostMakeString("x"));
        IScriptValue* list = hostMakeList();
        hostListAppend(list, hostMakeInt(1));
        hostListAppend(list, inner);
        *result = list;
    }
    return true;
}

// The plug-in turns this false into the message "Error executing command fail" for the engine,
// while the script gets None and goes on.
bool commandFail(HostCommand&, IScriptActualArgList*, IScriptValue**) { return false; }
bool commandNoop(HostCommand&, IScriptActualArgList*, IScriptValue**) { return true; }
// Tells the interrupting thread that the interpreter is now inside a script, so that its requests
// are aimed at a running one.
bool commandStarted(HostCommand&, IScriptActualArgList*, IScriptValue**) {
    gScriptStarted = true;
    return true;
}

// Returns the set without taking a reference for the caller; makeSession adds it. Apart from
// "unprototyped", the commands keep the prototype they were constructed with.
HostCommandSet* makeCommands() {
    auto* set = new HostCommandSet();
    const struct {
        const char* name;
        HostCommandBody body;
    } table[] = {
        {"check", commandCheck}, {"args", commandArgs},   {"result", commandResult}, {"fail", commandFail},
        {"noop", commandNoop},   {"moveTo", commandNoop}, {"label", commandNoop},    {"started", commandStarted},
    };
    for (const auto& row : table) set->add(new HostCommand(row.name, row.body));
    // The one command with its prototype taken away. Calling it has to end in a RuntimeError
    // before the body runs, and groupScripts checks that its `executed` count stays 0.
    auto* unprototyped = new HostCommand("unprototyped", commandNoop);
    unprototyped->setPrototype(nullptr);
    set->add(unprototyped);
    return set;
}

// ---------------------------------------------------------------- setup

void measureCountOffset(HostProvider* provider) {
    // A throwaway object of the host. Its addRef goes through the provider, whose incRef notes the
    // address of the count it was given; the distance from the IKorUnknown part to that address is
    // the offset. With the part at 0x1000 and the count at 0x1008 the result is 8.
    auto* probe = new HostAssertHandler();
    IKorUnknown* unknown = probe;
    unknown->addRef();
    gCountOffset = reinterpret_cast<const char*>(provider->lastIncRef) - reinterpret_cast<const char*>(unknown);
    // Gives back the probe's one reference. This has to follow the subtraction, which needs the
    // probe's address and count as they were noted.
    unknown->release();
}

// Makes a new session on each call and keeps it allocated. The order matters: the provider is set
// as the host's own service provider before the offset is measured and before any service is made,
// since measuring relies on counts that go through it.
Session& makeSession() {
    auto* s = new Session();
    hostsys::programFolder(s->folder);
    hostsys::tempFolder(s->work);
    s->work.append("kor_msvc_host_");
    HostText pid;
    pid.addUnsigned(hostsys::processId());
    s->work.append(pid.text());
    // The folder is made while the path still has no separator at its end. For process 1234 the
    // name is "kor_msvc_host_1234", and the separator added next lets file names follow directly.
    hostsys::createDirectory(s->work.units);
    s->work.appendSeparator();

    s->provider = new HostProvider();
    // The host's own reference, so that the provider outlives whatever the plug-in gives back;
    // groupUnload still reads the services through it after the library is gone.
    s->provider->addRef();
    korSetServiceProvider(s->provider);
    measureCountOffset(s->provider);

    s->factory = new HostFactory();
    s->engine = new HostEngine();
    hostsys::Path exe = s->folder;
    // The macros folder is the work folder, so what the plug-in puts into "macros", such as the
    // error file of a run, lands beside the scripts of the checks.
    hostsys::Path macros = s->work;
    s->dirs = new HostDirService(exe.units, macros.units, s->work.units);
    s->store = new HostDataStore();
    s->strings = new HostStrSupport();
    s->translator = new HostTranslator();
    s->translators = new HostTranslatorService(s->translator);
    s->asserts = new HostAssertHandler();
    s->errors = new HostErrorService();
    s->pool = hostMakePool();
    s->commands = makeCommands();
    s->commands->addRef();

    // Each name is the text the plug-in asks getService for, paired with the interface it will
    // take the pointer to be. A name paired with another interface would make the plug-in call
    // through the wrong table of slots.
    offer(*s, "IScriptFactory", static_cast<IScriptFactory*>(s->factory));
    offer(*s, "IScriptEngine", static_cast<IScriptEngine*>(s->engine));
    offer(*s, "IKorDirService", static_cast<IKorDirService*>(s->dirs));
    offer(*s, "IDataStore", static_cast<IDataStore*>(s->store));
    offer(*s, "IKorStrSupport", static_cast<IKorStrSupport*>(s->strings));
    offer(*s, "IKorTranslatorService", static_cast<IKorTranslatorService*>(s->translators));
    offer(*s, "IKorAssertHandlerCB", static_cast<IKorAssertHandlerCB*>(s->asserts));
    offer(*s, "IKorErrorService", static_cast<IKorErrorService*>(s->errors));
    offer(*s, "IBucketMemoryPool", static_cast<IBucketMemoryPool*>(s->pool));
    // This service and the three after it have no field in the session, as no check looks at them
    // singly. They are reached through the provider's list, where groupUnload examines their
    // counts with the others.
    offer(*s, "IGfxRenderer", static_cast<IGfxRenderer*>(new HostRenderer()));
    offer(*s, "IMemChecker", static_cast<IMemChecker*>(new HostMemChecker()));
    offer(*s, "IKorMManager", static_cast<KorMM::IKorMManager*>(new HostMemoryManager()));
    offer(*s, "IPlxFileMagic", static_cast<IPlxFileMagic*>(new HostFileMagic()));
    gSession = s;
    return *s;
}

// False when either the library or its export is missing. In both cases `entry` stays null, so a
// caller that goes on after the failure can test that field.
bool loadPlugin(Session& s) {
    hostsys::Path dll = s.folder;
    dll.append("korpython.dll");
    setStep("LoadLibraryW(korpython.dll)");
    s.module = hostsys::loadLibrary(dll.units);
    if (!s.module) return false;
    s.entry = reinterpret_cast<KorEntryPointFn>(hostsys::moduleSymbol(s.module, KOR_ENTRY_POINT_NAME));
    return s.entry != nullptr;
}

// The session every group but the first starts from: the plug-in loaded, a
// component held and the provider handed over.
bool startSession(Session& s) {
    // Each step needs the one before it, so the first failed check ends the setup and the caller
    // has to leave its group.
    if (!check(loadPlugin(s), "setup: korpython.dll loads from the program's folder and exports EntryPoint"))
        return false;
    int32_t version = 0;
    setStep("EntryPoint");
    if (!check(s.entry(&version, &s.component) == 1 && s.component, "setup: EntryPoint gives a component"))
        return false;
    setStep("IKorUnknown slot 1 (addRef) of the component");
    // Taken before the provider is set, so the component counts this one in itself, 0 to 1,
    // without the host's incRef. From setServiceProvider on, counting goes through the host;
    // groupObjects relies on that order when it expects its own addRef to be one incRef call that
    // ends at 2.
    s.component->addRef();
    setStep("IKorComponent slot 0 (setServiceProvider)");
    s.component->setServiceProvider(s.provider);
    return true;
}

// Asks for the interpreter by class ID, then for its IScriptInterpreter part, and takes one
// reference. The interpreter is usable for its name and its interfaces after this, but runs no
// scripts until initializeInterpreter has given it the commands.
bool makeInterpreter(Session& s) {
    setStep("IKorComponent slot 2 (createInstance) of ScriptInterpreterPython");
    IKorUnknown* object = nullptr;
    int32_t kind = s.component->createInstance(korScriptInterpreterPythonClassID(), &object);
    // Kind 2 marks the object the plug-in shares between requests, kind 1 a new object for each;
    // groupObjects checks both by asking twice.
    if (!check(kind == 2 && object, "setup: createInstance makes the interpreter (kind 2)")) return false;
    s.interpreterObject = object;
    void* found = nullptr;
    setStep("IKorUnknown slot 4 (queryInterface \"IScriptInterpreter\") of the interpreter");
    object->queryInterface("IScriptInterpreter", &found);
    s.interpreter = static_cast<IScriptInterpreter*>(found);
    if (!check(s.interpreter != nullptr, "setup: the interpreter answers IScriptInterpreter")) return false;
    setStep("IKorUnknown slot 1 (addRef) of the interpreter");
    // The query added no reference, so the host takes its own here. The count then reads 2: one
    // held by the plug-in's factory and this one, which groupUnload releases.
    static_cast<IKorUnknown*>(s.interpreter)->addRef();
    return true;
}

// On top of makeInterpreter, hands over the command set, from which the scripts get the functions
// of their kor module.
bool initializeInterpreter(Session& s) {
    if (!makeInterpreter(s)) return false;
    setStep("IScriptInterpreter slot 1 (initialize) with the host's command set");
    s.interpreter->initialize(s.commands);
    return true;
}

// Null when the object does not know the name, because `found` starts as null. The result carries
// no reference, so it is good only as long as somebody else holds the object. The cast from void*
// adjusts nothing: `I` must be exactly the interface that `name` stands for. query<void> gives the
// bare address, for comparisons.
template <typename I>
I* query(IKorUnknown* object, const char* name) {
    void* found = nullptr;
    object->queryInterface(name, &found);
    return static_cast<I*>(found);
}

// The interface `name` of `object`, and through it the IKorUnknown part:
// true when that is `object` itself.
template <typename I>
bool sameUnknown(IKorUnknown* object, const char* name) {
    I* part = query<I>(object, name);
    if (!part) return false;
    // The host's compiler finds the IKorUnknown part here from the interface's own layout, while
    // the plug-in answers the query below by name. Equal addresses show that both sides agree on
    // the layout and that the object has one such part.
    IKorUnknown* viaPart = part;
    return query<void>(viaPart, "IKorUnknown") == static_cast<void*>(object);
}

bool isCountOf(const int32_t* count, const void* unknownPart) {
    // Compares in bytes, hence the char pointers. It needs the offset that makeSession measured:
    // for a part at 0x2000 and an offset of 8, just 0x2008 is accepted.
    return reinterpret_cast<const char*>(count) == static_cast<const char*>(unknownPart) + gCountOffset;
}

// The names of a listing, as "Name(class, owner)" joined by spaces.
void describeListing(const KorInterfaceList& list, HostText& out) {
    // The plug-in's lists count from 1, so the last index is count() itself and the separator is
    // due from the second entry on.
    for (int32_t i = 1; i <= list.entries->count(); ++i) {
        const KorInterfaceEntry& e = list.entries->at(i);
        if (i > 1) out.add(" ");
        out.add(e.name.c_str()).add(e.isClass ? "(class" : "(interface");
        // A name without an owner is the outermost class. The record, for one, comes out as
        // "KorClcBinary(class) IKorClcBinary(interface, KorClcBinary)".
        if (!e.owner.isEmpty()) out.add(", ").add(e.owner.c_str());
        out.add(")");
    }
}

// ---------------------------------------------------------------- groups

// EntryPoint and the component's own slots, before the provider is set:
// counting in the object.
void groupEntry() {
    // Goes without startSession, which would add a reference and set the provider; the counts
    // checked below start at 0 and have to stay in the object.
    Session& s = makeSession();
    check(loadPlugin(s),
          "LoadLibraryW loads korpython.dll (and python27.dll) from the program's folder, and "
          "GetProcAddress finds EntryPoint");
    if (!s.entry) return;

    // A value EntryPoint does not give, since its version is 100. If the call with the null
    // pointer wrote to it all the same, the 7 would be gone.
    int32_t version = 7;
    IKorComponent* component = nullptr;
    setStep("EntryPoint(&version, nullptr)");
    int32_t r = s.entry(&version, nullptr);
    check(r == 0 && version == 7, "EntryPoint with a null component pointer returns 0 and leaves *version alone");
    setStep("EntryPoint(&version, &component)");
    r = s.entry(&version, &component);
    if (!check(r == 1 && version == 100 && component, "EntryPoint returns 1, version 100 and a component")) return;
    s.component = component;

    setStep("IKorComponent slot 3 (buildStamp)");
    checkText(component->buildStamp(), "2011-10-27 13:41", "IKorComponent slot 3 (buildStamp) gives the build stamp");
    setStep("IKorComponent slot 4 (clcBinary)");
    IKorClcBinary* record = component->clcBinary();
    check(record && record == component->clcBinary(), "IKorComponent slot 4 (clcBinary) gives one record object");
    if (record) {
        setStep("IKorClcBinary slots 0 to 2");
        check(record->recordVersion() == 1 && record->recordSize() == 16 && record->recordData() != nullptr,
              "IKorClcBinary slots 0-2: record format 1, 16 bytes of data held by the record");
    }
    KorID unknownID(0x12345678, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    // An address that stands for no object and is not called through, just compared. Starting from
    // null instead would not tell an `out` left alone from one set to null.
    IKorUnknown* sentinel = reinterpret_cast<IKorUnknown*>(&version);
    IKorUnknown* out = sentinel;
    setStep("IKorComponent slot 2 (createInstance) with an unregistered class ID");
    r = component->createInstance(unknownID, &out);
    check(r == 0 && out == sentinel,
          "IKorComponent slot 2 (createInstance): an unregistered class ID gives 0 and "
          "leaves *out alone");

    // The conversion goes through the virtual base, so this pointer may differ from `component`.
    // The later comparisons use it as the object's one IKorUnknown address.
    IKorUnknown* unknown = component;
    setStep("IKorUnknown slot 3 (refCount) of the component, reached through its vbptr");
    // EntryPoint hands the component over without a reference. A caller that wants to keep it adds
    // one first, as startSession does.
    checkInt(unknown->refCount(), 0, "the new component's count is 0 (IKorUnknown slot 3 through the virtual base)");
    // The host's own objects have already counted through the provider, so the check compares with
    // the number before the call and not with 0.
    int64_t incBefore = s.provider->incRefCalls;
    setStep("IKorUnknown slot 1 (addRef) of the component, without a provider");
    unknown->addRef();
    setStep("IKorUnknown slot 3 (refCount) of the component");
    check(unknown->refCount() == 1 && s.provider->incRefCalls == incBefore,
          "IKorUnknown slot 1 (addRef) without a provider counts in the object (0 -> 1), the host's incRef unused");

    setStep("IKorUnknown slot 4 (queryInterface) of the component");
    void* asClass = query<void>(unknown, "KorBaseComponent");
    void* asComponent = query<void>(unknown, "IKorComponent");
    // Cast to its interface, unlike the two before it, because the slots of this part are called
    // further down.
    auto* internal = query<IKorCompInternal>(unknown, "IKorCompInternal");
    check(asClass == static_cast<void*>(component) && asComponent == asClass,
          "queryInterface \"KorBaseComponent\" and \"IKorComponent\" give the IKorComponent part");
    check(internal && static_cast<void*>(internal) != asClass,
          "queryInterface \"IKorCompInternal\" gives the other part of the same object");
    if (internal)
        check(query<void>(internal, "IKorUnknown") == query<void>(unknown, "IKorUnknown") &&
                  query<void>(unknown, "IKorUnknown") == static_cast<void*>(unknown),
              "queryInterface \"IKorUnknown\" gives the one IKorUnknown part from both interfaces");
    check(!query<void>(unknown, "ikorcomponent") && !query<void>(unknown, "IKorComp") &&
              !query<void>(unknown, "IKorComponentX"),
          "queryInterface is exact: another case, a prefix or a longer name give null");
    {
        // A null name turns queryInterface into a listing: the out pointer is then taken as a
        // KorInterfaceList to fill, not as a place for an interface. The host makes and destroys
        // the list; the plug-in adds its names to it.
        KorInterfaceList list;
        setStep("IKorUnknown slot 4 (queryInterface with a null name) of the component");
        unknown->queryInterface(nullptr, reinterpret_cast<void**>(&list));
        check(list.entries->count() == 0 && list.classStack->count() == 0 && list.stopFlag == 0,
              "the component lists no names (queryInterface with a null name)");
    }
    setStep("IKorUnknown slot 5 (className) of the component");
    checkText(unknown->className(), "KorBaseComponent", "IKorUnknown slot 5 (className) gives \"KorBaseComponent\"");

    if (internal) {
        setStep("IKorCompInternal slots 2 to 4");
        const KorID* id = internal->componentID();
        check(id && *id == korPythonComponentID(), "IKorCompInternal slot 2 (componentID) gives the component ID");
        checkText(internal->componentName(), "PythonComponent", "IKorCompInternal slot 3 (componentName)");
        checkText(internal->buildStamp(), "2011-10-27 13:41", "IKorCompInternal slot 4 (buildStamp)");
        setStep("IKorCompInternal slots 5 to 8 (the class factory)");
        checkInt(internal->classCount(), 2, "IKorCompInternal slot 5 (classCount): two classes");
        // Three IDs for two classes: the third call has to answer false, which shows that the walk
        // ends by itself.
        KorID a;
        KorID b;
        KorID c;
        bool first = internal->firstClass(a);
        bool second = internal->nextClass(b);
        bool third = internal->nextClass(c);
        const KorID interp = korScriptInterpreterPythonClassID();
        const KorID init = korPythonInitializerClassID();
        // Either class may come first, so both orders pass. Since `a` and `b` must differ and each
        // must be one of the two IDs, together they cover both classes.
        check(first && second && !third && a != b && (a == interp || a == init) && (b == interp || b == init),
              "IKorCompInternal slots 6 and 7 (firstClass, nextClass) give both class IDs once, then false");
        checkText(internal->classNameOf(interp), "ScriptInterpreterPython",
                  "IKorCompInternal slot 8 (classNameOf) names the interpreter class");
        checkText(internal->classNameOf(init), "PythonInitializer",
                  "IKorCompInternal slot 8 (classNameOf) names the initializer class");
        check(internal->classNameOf(unknownID) == nullptr, "IKorCompInternal slot 8: an unregistered ID gives null");
        setStep("IKorCompInternal slot 9");
        check(internal->isLoaded(), "IKorCompInternal slot 9 answers true");
    }

    if (record) {
        IKorUnknown* recordUnknown = record;
        setStep("IKorUnknown slots 4 and 5 of the record");
        checkText(recordUnknown->className(), "KorClcBinary", "the record's className is \"KorClcBinary\"");
        // The interface name must give the very pointer clcBinary returned. For the class name it
        // is enough that there is an answer.
        check(query<void>(recordUnknown, "IKorClcBinary") == static_cast<void*>(record) &&
                  query<void>(recordUnknown, "KorClcBinary") != nullptr,
              "the record answers \"IKorClcBinary\" (itself) and \"KorClcBinary\"");
        KorInterfaceList list;
        recordUnknown->queryInterface(nullptr, reinterpret_cast<void**>(&list));
        HostText names;
        describeListing(list, names);
        checkText(names.text(), "KorClcBinary(class) IKorClcBinary(interface, KorClcBinary)",
                  "the record lists its class and interface into the host's KorInterfaceList");
    }

    // A second component, released at once: its last release destroys it.
    IKorComponent* second = nullptr;
    setStep("EntryPoint for a second component");
    check(s.entry(&version, &second) == 1 && second && second != component,
          "each EntryPoint call makes a new component");
    if (second) {
        IKorUnknown* u = second;
        setStep("IKorUnknown slots 1 and 2 (addRef, release) of a second component, without a provider");
        // Takes the count from 0 to 1, and the release takes it back to 0. Releasing straight away
        // would start from a count of 0, with no reference to give up.
        u->addRef();
        u->release();
        // The condition is constant because coming back is the proof. A wrong destructor call
        // would fault inside release, and the step set above would name it.
        check(true, "the last local release of a component returns (it destroyed itself: deleting destructor)");
    }
    setStep("IKorUnknown slot 2 (release) of the component, without a provider");
    // Gives back the single reference added earlier in this group. The component is gone after
    // this, and with it the use of `s.component`, `unknown` and `internal`; the library stays
    // loaded.
    unknown->release();
    check(true, "the component's last local release returns");
}

// Counting through the provider, the test hook, the initializer and the
// interpreter's creation, names and listing.
void groupObjects() {
    Session& s = makeSession();
    if (!startSession(s)) return;
    IKorUnknown* unknown = s.component;

    // Counted from here because the session's own objects have used incRef as well; the
    // component's addRef must add exactly one call.
    int64_t inc = s.provider->incRefCalls;
    setStep("IKorUnknown slot 1 (addRef) of the component, with the provider set");
    unknown->addRef();
    // Noted right after the addRef, before another object can count. It is the address inside the
    // component that the checks below compare and read.
    const int32_t* count = s.provider->lastIncRef;
    setStep("IKorUnknown slot 3 (refCount) of the component");
    int32_t seen = unknown->refCount();
    HostText where;
    where.add("incRef calls ").addInt(s.provider->incRefCalls - inc).add(", refCount ").addInt(seen);
    check(s.provider->incRefCalls == inc + 1 && count && *count == 2 && seen == 2,
          "with the provider set, addRef hands the host's incRef (slot 10) the address of the count refCount "
          "reads (0 -> 1 locally before, 2 after)",
          where);
    HostText place;
    place.add("incRef received ").addPointer(count).add(", the IKorUnknown part is at ").addPointer(unknown);
    check(count && isCountOf(count, unknown),
          "the count incRef receives is the one the host's compiler lays out in the IKorUnknown part (+8), "
          "so a host may find the object from it",
          place);
    int64_t dec = s.provider->decRefCalls;
    setStep("IKorUnknown slot 2 (release) of the component, with the provider set");
    unknown->release();
    // Reading *count after the release is fine because startSession's reference still holds the
    // component. A release that reached zero would have left the address pointing into freed
    // memory, which is why that flag is tested first.
    check(s.provider->decRefCalls == dec + 1 && s.provider->lastDecRef == count && !s.provider->lastDecRefReachedZero &&
              *count == 1 && unknown->refCount() == 1,
          "release hands the host's decRef (slot 11) the same address; not zero, the component stays");

    auto* internal = query<IKorCompInternal>(unknown, "IKorCompInternal");
    if (internal) {
        setStep("IKorCompInternal slot 10 (runTests) without a runner");
        // Without a runner the plug-in is expected to report twice and to call testQuery once. The
        // numbers are absolute: this is the first thing in the group that makes it report an
        // error.
        internal->runTests(nullptr);
        check(s.errors->reports.count() == 2 &&
                  std::strcmp(s.errors->reports.at(0), "Unable to get test service [level 1, detail '']") == 0 &&
                  std::strcmp(s.errors->reports.at(1), "k [level 1, detail '']") == 0 &&
                  s.provider->testQueryCalls == 1,
              "runTests without a runner reports through IKorErrorService slot 2, then the provider's testQuery "
              "(slot 9) character");
    }

    // The initializer: a new object per request.
    IKorUnknown* init = nullptr;
    IKorUnknown* init2 = nullptr;
    setStep("IKorComponent slot 2 (createInstance) of PythonInitializer");
    int32_t kind = s.component->createInstance(korPythonInitializerClassID(), &init);
    // A second request while the first object is still there, so two equal pointers could not come
    // from reused memory.
    int32_t kind2 = s.component->createInstance(korPythonInitializerClassID(), &init2);
    if (check(kind == 1 && kind2 == 1 && init && init2 && init != init2,
              "createInstance of PythonInitializer gives kind 1 and a new object each time")) {
        setStep("IKorUnknown slots 3 to 5 of the initializer");
        checkInt(init->refCount(), 0, "a new initializer's count is 0");
        checkText(init->className(), "PythonInitializer", "the initializer's className");
        auto* hook = query<IKorInitializer>(init, "IKorInitializer");
        check(hook && query<void>(init, "PythonInitializer") != nullptr,
              "the initializer answers \"IKorInitializer\" and \"PythonInitializer\"");
        KorInterfaceList list;
        init->queryInterface(nullptr, reinterpret_cast<void**>(&list));
        HostText names;
        describeListing(list, names);
        checkText(names.text(), "PythonInitializer(class) IKorInitializer(interface, PythonInitializer)",
                  "the initializer lists its names into the host's KorInterfaceList");
        setStep("IKorUnknown slot 1 (addRef) of the initializer");
        // A new initializer has count 0. This reference keeps it alive through initialize and
        // makes the release further down the last one.
        init->addRef();
        if (hook) {
            // Leaves just the calls of initialize in the record, so the joined text below checks
            // their order and arguments and also that there are no others.
            s.store->calls.clear();
            setStep("IKorInitializer slot 0 (initialize)");
            hook->initialize();
            HostText calls;
            for (int i = 0; i < s.store->calls.count(); ++i) calls.add(i ? "; " : "").add(s.store->calls.at(i));
            checkText(calls.text(),
                      "slot 0 Python; slot 6 Python/Output String 1024 '' 0; slot 6 Python/Error String 1024 '' 0; "
                      "slot 3 Python/Redirect Output 1 0 1 0",
                      "initialize registers the console's states through IDataStore slots 0, 6, 6 and 3");
        }
        dec = s.provider->decRefCalls;
        setStep("IKorUnknown slot 2 (release) of the initializer: its last reference");
        init->release();
        // Uses what the provider noted, not the object: `init` and `hook` point at a destroyed
        // initializer from here on.
        check(s.provider->decRefCalls == dec + 1 && s.provider->lastDecRefReachedZero,
              "the initializer's last release: decRef reached zero and the object destroyed itself (deleting "
              "destructor)");
        setStep("IKorUnknown slots 1 and 2 of the second initializer");
        init2->addRef();
        init2->release();
        check(s.provider->lastDecRefReachedZero, "the second initializer goes the same way");
    }

    // The interpreter: one shared object.
    if (!makeInterpreter(s)) return;
    IKorUnknown* interp = s.interpreterObject;
    IKorUnknown* again = nullptr;
    setStep("IKorComponent slot 2 (createInstance) of ScriptInterpreterPython, again");
    // Compared with the first pointer while that object is held. No reference is added for
    // `again`, so the count checked next is still 2.
    check(s.component->createInstance(korScriptInterpreterPythonClassID(), &again) == 2 && again == interp,
          "createInstance of the interpreter gives kind 2 and the same object each time");
    setStep("IKorUnknown slot 3 (refCount) of the interpreter");
    checkInt(interp->refCount(), 2, "the interpreter's count: the factory's reference and the host's");
    // The factory's 2 is the provider's reference and the interpreter's. find gives an index, so 0
    // or more means that the name was asked for.
    check(s.provider->asked.find("IScriptFactory") >= 0 && s.factory->refCount() == 2,
          "the new interpreter took the host's IScriptFactory (getService, slot 6) and holds a reference on it");
    setStep("IKorUnknown slots 4 and 5 of the interpreter");
    checkText(interp->className(), "ScriptInterpreterPython", "the interpreter's className");
    check(query<void>(interp, "ScriptInterpreterPython") && query<void>(interp, "ScriptInterpreter"),
          "the interpreter answers its class name and its base class's name");
    check(sameUnknown<IScriptInterpreter>(interp, "IScriptInterpreter") &&
              sameUnknown<IScriptInterpreterV2>(interp, "IScriptInterpreterV2") &&
              sameUnknown<IPythonScriptInterpreter>(interp, "IPythonScriptInterpreter") &&
              sameUnknown<IScriptInterrupt>(interp, "IScriptInterrupt"),
          "the interpreter answers IScriptInterpreter, IScriptInterpreterV2, IPythonScriptInterpreter and "
          "IScriptInterrupt, and each gives the same IKorUnknown part");
    // One name differs in case alone; the other, "IScript", is the beginning of names the
    // interpreter does answer.
    check(!query<void>(interp, "scriptinterpreterpython") && !query<void>(interp, "IScript"),
          "the interpreter's queryInterface is exact");
    KorInterfaceList list;
    interp->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    HostText listing;
    describeListing(list, listing);
    checkText(listing.text(),
              "ScriptInterpreterPython(class) IScriptInterpreterV2(interface, ScriptInterpreterPython) "
              "IPythonScriptInterpreter(interface, ScriptInterpreterPython) ScriptInterpreter(class, "
              "ScriptInterpreterPython) IScriptInterpreter(interface, ScriptInterpreter)",
              "the interpreter lists its names, its base's names owned by the base, into the host's list");
    // The host can stop a listing by putting a name into this set beforehand. In the full listing
    // above two names come before IPythonScriptInterpreter, so an empty result shows that entries
    // already made are taken out again, not merely that no more are added.
    KorInterfaceList stopped;
    stopped.stopSet.findOrInsert(KorCString("IPythonScriptInterpreter"));
    interp->queryInterface(nullptr, reinterpret_cast<void**>(&stopped));
    check(stopped.stopFlag == 1 && stopped.entries->count() == 0 && stopped.classStack->count() == 0,
          "a name in the host's stop set empties the listing and sets the stop flag");
}

// Initialize and the runs, the commands in both directions, the services.
void groupScripts() {
    Session& s = makeSession();
    if (!startSession(s) || !initializeInterpreter(s)) return;
    check(s.dirs->keys.find("exe") >= 0, "initialize asks the directory service (IKorDirService slot 0) for \"exe\"");

    setStep("IScriptInterpreter slot 0 (name)");
    char utf8[256];
    hostUtf8(s.interpreter->name(), utf8, sizeof utf8);
    // The host's translator puts the number of arguments and a bar in front of the text. "0|" thus
    // shows the call without arguments, and the "1|" in the engine's messages below the call with
    // one.
    checkText(utf8, "0|Python",
              "the display name (slot 0) is \"Python\" translated by the host's translator, "
              "through translateN without arguments (IKorTranslator slot 7)");
    check(s.translators->asked.find("0x2a761cd5") >= 0,
          "the plug-in asks IKorTranslatorService slot 1 for the translator of its component ID");
    setStep("IScriptInterpreter slot 3 (defaultExtension)");
    hostUtf8(s.interpreter->defaultExtension(), utf8, sizeof utf8);
    checkText(utf8, "py", "defaultExtension (slot 3) is \"py\"");
    int64_t lowered = s.strings->toLowerCalls;
    setStep("IScriptInterpreter slot 2 (handlesFile)");
    bool handles = s.interpreter->handlesFile(KorWString("C:\\Scripts\\RUN.PY"));
    check(handles && s.strings->toLowerCalls > lowered,
          "handlesFile (slot 2) takes RUN.PY, lowered by the host's IKorStrSupport slot 8");
    // The folder has "py" in its name and the file does not, so an answer taken from anywhere but
    // the file's own extension would be wrong.
    check(!s.interpreter->handlesFile(KorWString("C:\\py.d\\notes.txt")), "handlesFile refuses notes.txt");

    // A raw string, so the backslashes reach Python as written. kor.args gives back what the host
    // received as text, which checks the way in; kor.result makes host values, which checks the
    // way out. The two TypeErrors are caught in the script, so the run as a whole still has to
    // succeed.
    static const char kConversions[] = R"PY(import kor
def expect(ok, what):
    kor.check(bool(ok), what)
d = kor.args(True, 2, 3.5, 'a', u'\xe9', [1, [2.5, 'x']])
expect(d == "positional: bool True, int 2, double 3.5, string 'a', unicode u'\\u00e9', list [int 1, list [double 2.5, string 'x']]",
       'positional arguments of each kind reach the host as its values: ' + d)
expect(kor.args() == 'positional:', 'a call without arguments gives an empty positional list')
rows = [(dict(flag=False), 'named: flag=bool False'), (dict(n=-3), 'named: n=int -3'),
        (dict(x=0.25), 'named: x=double 0.25'), (dict(s='b\\c'), "named: s=string 'b\\c'"),
        (dict(u=u'\u4e2d'), "named: u=unicode u'\\u4e2d'"), (dict(l=[]), 'named: l=list []')]
for kw, want in rows:
    got = kor.args(**kw)
    expect(got == want, 'a keyword argument reaches the host: ' + got)
expect(kor.args(1, x=2) == 'named: x=int 2', 'with keywords the positional arguments are dropped')
r = kor.result('bool')
expect(r == 1 and type(r) is int, 'a host bool result reaches Python as the integer 1')
expect(kor.result('false') == 0, 'a host false result is 0')
r = kor.result('int')
expect(r == -7 and type(r) is int, 'a host int result is a Python int')
r = kor.result('double')
expect(r == 2.5 and type(r) is float, 'a host double result is a Python float')
r = kor.result('string')
expect(r == 'host text' and type(r) is str, 'a host string result (by-value get) is a Python str')
r = kor.result('unicode')
expect(r == '\xc3\xa9t\xc3\xa9' and type(r) is str,
       "a host unicode result is narrowed by the host's toMultiByte (UTF-8): " + repr(r))
expect(kor.result('list') == [1, [2.5, 'x']], 'a host list result is a nested Python list')
expect(kor.result('none') is None, 'a command without a result gives None')
try:
    kor.args(1, None)
    expect(False, 'an argument of no kind raises TypeError')
except TypeError as e:
    expect(str(e) == 'wrong type of argument 2 for args()', 'an argument of no kind raises: ' + str(e))
try:
    kor.args(size=(1, 2))
    expect(False, 'a keyword of no kind raises TypeError')
except TypeError as e:
    expect(str(e) == 'wrong type of argument for size for args', 'a keyword of no kind raises: ' + str(e))
expect(kor.fail() is None, 'a failing command gives None and the script goes on')
kor.check(True, 'the conversion script ran to its end')
)PY";
    // Drops messages from the setup, so the ones looked for below come from this run.
    s.engine->messages.clear();
    int64_t toMultiByte = s.strings->toMultiByteCalls;
    setStep("IScriptInterpreter slot 5 (runString) of the conversion script");
    int32_t status = s.interpreter->runString(KorWString(kConversions));
    checkInt(status, 0, "runString (slot 5) of the conversion script succeeds");
    // The 21 are the positional and the empty call, 6 keyword rows, the mixed call, 8 results, 2
    // TypeErrors, the failing command and the closing line. A script that stopped early would
    // leave fewer, even if each check it made had passed. A check added to the script changes this
    // number.
    checkInt(gPythonChecks, 21, "every check of the conversion script reached the host through kor.check");
    check(s.strings->toMultiByteCalls > toMultiByte, "the plug-in called the host's toMultiByte (by value, slot 1)");
    check(s.engine->messages.find("1|Python interpreter error:\nwrong type of argument 2 for args() [flags 0]") >= 0,
          "a wrong argument is reported through IScriptEngine slot 15, translated with one argument (slot 6)");
    check(s.engine->messages.find("1|Python interpreter error:\nError executing command fail [flags 0]") >= 0,
          "a failed command is reported through the engine, translated with one argument");
    HostCommand* args = s.commands->named("args");
    // Nine is one positional call, one without arguments, six keyword rows and the mixed call. The
    // two calls that raise TypeError are refused before the command is executed and must not
    // count.
    check(args && args->executed == 9, "the host executed kor.args for each call that had arguments of a kind");
    // The index is the number of the factory's slot, so a zero names the kind of argument that was
    // not made through the host.
    check(s.factory->calls[2] > 0 && s.factory->calls[4] > 0 && s.factory->calls[5] > 0 && s.factory->calls[6] > 0 &&
              s.factory->calls[7] > 0 && s.factory->calls[8] > 0 && s.factory->calls[9] > 0,
          "the plug-in made the arguments with the host's factory: createArgList and all six create slots");
    check(s.factory->calls[10] > 0 && s.factory->calls[15] > 0, "and classified results with its is-slots");
    check(s.store->calls.find("slot 9 Scripting/ShowScriptingConsole 0") >= 0,
          "a run reads the console setting through IDataStore slot 9");

    s.engine->messages.clear();
    setStep("IScriptInterpreter slot 5 (runString) of a failing script");
    status = s.interpreter->runString(KorWString("raise ValueError('boom')\n"));
    check(status < 0, "runString of a raising script gives a negative status");
    // find gives the index of the message containing the text, not a position within it. Both
    // texts at index 0 with a count of 1 therefore mean one message that has the heading and the
    // traceback together.
    check(s.engine->messages.count() == 1 && s.engine->messages.find("1|Python interpreter error:\n") == 0 &&
              s.engine->messages.find("ValueError: boom") == 0,
          "its traceback reaches the engine once, translated with one argument");

    hostsys::Path file = s.work;
    file.append("run_me.py");
    static const char kFile[] =
        "import kor, sys\n"
        "kor.check(__file__.endswith('run_me.py'), 'runFile runs the file as itself')\n";
    // The size leaves out the terminating zero, which would otherwise become the last byte of the
    // script.
    hostsys::writeFile(file.units, kFile, sizeof kFile - 1);
    int before = gPythonChecks;
    setStep("IScriptInterpreter slot 4 (runFile)");
    status = s.interpreter->runFile(KorWString(KorWString::Borrow, file.units));
    // The status alone would not show that the file was run; the one check inside it, arriving at
    // the host, does.
    check(status == 0 && gPythonChecks == before + 1, "runFile (slot 4) runs a file of the host's");
    check(s.store->calls.find("slot 9 Advanced/python debug 0") >= 0, "runFile reads the debug setting (slot 9)");
    check(s.dirs->keys.find("macros") >= 0, "a run asks the directory service for \"macros\" (its error file)");

    hostsys::Path argvFile = s.work;
    argvFile.append("argv.py");
    // sys.argv has to equal the host's list exactly, with no script path in front as Python's own
    // command line would put there.
    static const char kArgv[] =
        "import kor, sys\n"
        "kor.check(sys.argv == ['one', 'two words'], "
        "'runFileWithArguments sets sys.argv: ' + repr(sys.argv))\n";
    hostsys::writeFile(argvFile.units, kArgv, sizeof kArgv - 1);
    auto* withArgs = query<IPythonScriptInterpreter>(s.interpreterObject, "IPythonScriptInterpreter");
    if (check(withArgs != nullptr, "the interpreter answers IPythonScriptInterpreter")) {
        KorCStringList argv(4);
        argv.append(KorCString("one"));
        argv.append(KorCString("two words"));
        before = gPythonChecks;
        setStep("IPythonScriptInterpreter slot 0 (runFileWithArguments)");
        status = withArgs->runFileWithArguments(KorWString(KorWString::Borrow, argvFile.units), argv);
        // The counter was read again before this run, so the one new check must come from argv.py.
        check(status == 0 && gPythonChecks == before + 1, "runFileWithArguments runs the file with the host's list");
    }

    auto* v2 = query<IScriptInterpreterV2>(s.interpreterObject, "IScriptInterpreterV2");
    if (check(v2 != nullptr, "the interpreter answers IScriptInterpreterV2")) {
        KorCStringList words;
        setStep("IScriptInterpreterV2 slot 0 (keywords)");
        bool ok = v2->keywords(words);
        bool hasYield = false;
        // Starts false for an empty list, which could otherwise pass because the loop finds
        // nothing to object to.
        bool fromHostPool = words.count() > 0;
        for (int32_t i = 1; i <= words.count(); ++i) {
            if (words.at(i).equals("yield")) hasYield = true;
            // Just texts that own a block are asked. blockAllocator reads the header in front of
            // the text, and a text that is not owned need not have one.
            if (words.at(i).isOwned() && blockAllocator(words.at(i).text()) != hostAllocator()) fromHostPool = false;
        }
        // The count is tested before at(1), so the first entry is read when the list is known to
        // have it.
        check(ok && words.count() == 31 && words.at(1).equals("and") && hasYield,
              "keywords fills the host's list from index 1: Python 2.7's 31 keywords, \"and\" first");
        check(fromHostPool, "the keyword texts are blocks of the host's pool (their headers name its allocator)");
    }
    before = gPythonChecks;
    setStep("IScriptInterpreter slot 5 (runString) calling a command without a prototype");
    // Both outcomes make one kor.check: without an error the first one prints a failing line, with
    // a RuntimeError the second one passes. The exception is caught in the script, so the status
    // is expected to be 0.
    status = s.interpreter->runString(
        KorWString("import kor\ntry:\n    kor.unprototyped()\n    kor.check(False, 'no error')\n"
                   "except RuntimeError as e:\n"
                   "    kor.check(True, 'a command without a prototype raises RuntimeError: ' + str(e))\n"));
    HostCommand* unprototyped = s.commands->named("unprototyped");
    // `executed` at 0 tells a command refused for its missing prototype from one that ran and
    // failed later. The single assertion report must be the first entry, as none is expected from
    // the runs before.
    check(status == 0 && gPythonChecks == before + 1 && unprototyped && unprototyped->executed == 0 &&
              s.asserts->reports.count() == 1 && s.asserts->reports.find("proto (.\\scriptinterpreterpython:") == 0,
          "a command without a prototype is a failed check \"proto\" reported to IKorAssertHandlerCB slot 0, and "
          "not executed");
    const HostPoolCounts& pool = hostPoolCounts();
    check(pool.allocateCalls > 0 && pool.deallocateCalls > 0,
          "the plug-in took the host's pool (queryInterface \"BucketMemoryPool\") and allocates and files blocks "
          "through its slots");
    // Still the one about "proto", looked at again at the end of the group.
    check(s.asserts->reports.count() == 1, "the plug-in reported no other failed check to the assertion handler");
    HostText unexpectedCalls;
    // Gathers the names for the failing line; with no unexpected call the text stays empty.
    for (int i = 0; i < hostUnexpectedCalls().count(); ++i)
        unexpectedCalls.add(i ? ", " : "").add(hostUnexpectedCalls().at(i));
    check(hostUnexpectedCalls().count() == 0, "the plug-in called no slot of the host's services that it must not",
          unexpectedCalls);
}

// writeScript into an std::ostringstream of the process's C++ runtime, and
// the host's values printing themselves on it.
void groupRecord() {
    Session& s = makeSession();
    HostText why;
    // The stream classes come first: without them the recorded script has nowhere to go, and the
    // group ends before the plug-in is loaded.
    if (!check(HostOStringStream::loadRuntime(why), "msvcp140.dll gives the stream classes' exports", why)) return;
    if (!startSession(s) || !initializeInterpreter(s)) return;

    IScript* script = s.factory->createScript();
    // The host's own reference, given back at the end of the group. It keeps the script alive
    // through both writeScript calls and the clear between them.
    script->addRef();
    IScriptActualArgList* move = hostMakeArgList(false);
    move->add(hostMakeInt(1));
    move->add(hostMakeDouble(2.5));
    // Three characters: a, a backslash and b. The recorded script must double the backslash, so
    // that Python reads the same three again.
    move->add(hostMakeString("a\\b"));
    IScriptActualArgList* label = hostMakeArgList(false);
    // Four characters, the second a backslash and the third the letter n, not a line break. It has
    // to come out as u'a\\nb'.
    label->add(hostMakeUnicode(KorWString("a\\nb")));
    // The accented letters are expected as plain UTF-8 in the script, not as escapes, and that is
    // what the coding line in the expected text is for.
    label->add(hostMakeUnicode(KorWString::fromUtf8("\xC3\xA9t\xC3\xA9")));
    label->add(hostMakeBool(true));
    IScriptValue* list = hostMakeList();
    hostListAppend(list, hostMakeInt(1));
    hostListAppend(list, hostMakeInt(2));
    label->add(list);
    // Pairs a command of the set with its arguments. Nothing is executed: writeScript only turns
    // the pairs into lines of Python, in the order they were appended.
    script->append(s.commands->named("moveTo"), move);
    script->append(s.commands->named("label"), label);
    {
        HostOStringStream out;
        setStep("IScriptInterpreter slot 6 (writeScript) into the host's ostringstream");
        bool ok = s.interpreter->writeScript(out.stream(), script);
        check(ok, "writeScript (slot 6) succeeds");
        // Plain strings come in double quotes, Unicode ones in single quotes after a u. The list
        // is printed by the host's own values, so its right place in the line shows that both
        // sides write to one stream without overtaking each other.
        checkText(out.text(),
                  "# -*- coding: utf-8 -*-\n"
                  "kor.moveTo(1, 2.5, \"a\\\\b\")\n"
                  "kor.label(u'a\\\\nb', u'\xC3\xA9t\xC3\xA9', True, [1, 2])\n",
                  "the recorded script reaches the host's ostringstream: the coding line, the plug-in's literals "
                  "and the host values' own print (IScriptValue slot 1) on the same stream");
        checkInt(out.state(), 0, "the stream is still good after the plug-in wrote to it");
    }
    // Empties the same script for a second recording, which has no Unicode argument in it.
    script->clear();
    IScriptActualArgList* none = hostMakeArgList(false);
    IScriptActualArgList* small = hostMakeArgList(false);
    small->add(hostMakeInt(-3));
    small->add(hostMakeDouble(0.125));
    script->append(s.commands->named("noop"), none);
    script->append(s.commands->named("moveTo"), small);
    {
        HostOStringStream out;
        setStep("IScriptInterpreter slot 6 (writeScript) of a script without Unicode");
        bool ok = s.interpreter->writeScript(out.stream(), script);
        // A failed write is turned into a text that cannot match, so one check covers both the
        // answer and the output.
        checkText(ok ? out.text() : "(writeScript failed)", "kor.noop()\nkor.moveTo(-3, 0.125)\n",
                  "a script without a Unicode argument gets no coding line");
    }
    script->release();
}

// Shared by the two threads: the interrupting one sets `answered`, and groupInterrupt reads it
// after joining that thread.
struct Interrupter {
    IScriptInterrupt* target;
    bool answered;
};

void interruptWhenStarted(void* raw) {
    auto* job = static_cast<Interrupter*>(raw);
    // Waits for kor.started, at most 6000 rounds of 10 ms, about a minute, so the thread ends even
    // if the script does not start.
    for (int i = 0; i < 6000 && !gScriptStarted; ++i) hostsys::sleepMs(10);
    // Asks again every 10 ms until the first true, 500 times at most, about five seconds of
    // waiting. Stopping at the first true means that the script is interrupted once.
    for (int i = 0; i < 500 && !job->answered; ++i) {
        job->answered = job->target->interruptScript();
        if (!job->answered) hostsys::sleepMs(10);
    }
}

// IScriptInterrupt from another thread of the host.
void groupInterrupt() {
    Session& s = makeSession();
    if (!startSession(s) || !initializeInterpreter(s)) return;
    auto* interrupt = query<IScriptInterrupt>(s.interpreterObject, "IScriptInterrupt");
    if (!check(interrupt != nullptr, "the interpreter answers IScriptInterrupt")) return;
    setStep("IScriptInterrupt slot 0 (interruptScript) while nothing runs");
    // The case of an idle interpreter, checked before the thread exists, while no script can be
    // running.
    check(!interrupt->interruptScript(), "interruptScript while no script runs answers false");
    Interrupter job = {interrupt, false};
    // Has to start before runString, which does not return until the script has ended. `job` lives
    // on this stack, so the function must join the thread before leaving.
    void* thread = hostsys::startThread(interruptWhenStarted, &job);
    s.engine->messages.clear();
    setStep("IScriptInterpreter slot 5 (runString) of a script the host interrupts");
    // The loop ends by itself after 60 seconds, so a lost interrupt does not hang the group: it
    // leads to the failing kor.check on the last line and a run that ends normally.
    int32_t status = s.interpreter->runString(
        KorWString("import time, kor\nkor.started()\nt0 = time.time()\nwhile time.time() - t0 < 60:\n    pass\n"
                   "kor.check(False, 'the loop was not interrupted')\n"));
    // Comes before `job.answered` is read, so the thread has finished writing it.
    hostsys::joinThread(thread);
    check(job.answered, "interruptScript from another thread answers true while the script runs");
    check(status < 0 && s.engine->messages.find("KeyboardInterrupt") >= 0,
          "the interrupted run ends with a negative status and KeyboardInterrupt reported to the engine");
}

// Everything given back: the references, the services, the library.
void groupUnload() {
    Session& s = makeSession();
    if (!startSession(s) || !initializeInterpreter(s)) return;
    setStep("IScriptInterpreter slot 5 (runString) before the unload");
    // Sends numbers, texts and lists to the host and has a list and a Unicode text made by it, so
    // the counts below cover values made on both sides of a call.
    check(s.interpreter->runString(KorWString("import kor\nkor.noop()\nkor.args(1, 'x', [2.5, u'y'])\n"
                                              "kor.result('list')\nkor.result('unicode')\n")) == 0,
          "a run with values both ways before the unload");
    setStep("IKorUnknown slot 2 (release) of the interpreter and the component");
    // The interpreter goes first, then the component, each with the one reference the setup added.
    // Neither the pointers nor the interfaces queried from them may be used after this.
    static_cast<IKorUnknown*>(s.interpreter)->release();
    static_cast<IKorUnknown*>(s.component)->release();
    setStep("FreeLibrary(korpython.dll)");
    bool freed = hostsys::freeLibrary(s.module);
    // A successful FreeLibrary says no more than that one load was given back; the library stays
    // while another is open. Looking for the module by name shows whether it has really left the
    // process.
    bool loaded = hostsys::isModuleLoaded(u"korpython.dll");
    HostText state;
    state.add(freed ? "FreeLibrary succeeded" : "FreeLibrary failed").add(loaded ? ", still loaded" : "");
    check(freed && !loaded, "FreeLibrary unloads korpython.dll", state);
    HostText held;
    bool allBack = true;
    for (int i = 0; i < s.provider->serviceCount(); ++i) {
        // One is the provider's own reference. A higher count means that the plug-in left without
        // giving the service back, and the name and count go into the failing line, as in
        // "IScriptFactory 2".
        if (s.provider->serviceAt(i)->refCount() != 1) {
            allBack = false;
            held.add(s.provider->nameAt(i)).add(" ").addInt(s.provider->serviceAt(i)->refCount()).add(" ");
        }
    }
    check(allBack, "after the unload every service the plug-in held is given back (the provider's reference alone)",
          held);
    HostText counts;
    counts.add("values ").addInt(hostValueCounts().made).add("/").addInt(hostValueCounts().destroyed);
    counts.add(", argument lists ").addInt(hostArgListCounts().made).add("/").addInt(hostArgListCounts().destroyed);
    // The test for more than 0 keeps 0 made and 0 destroyed from passing as balanced.
    check(hostValueCounts().made > 0 && hostValueCounts().made == hostValueCounts().destroyed &&
              hostArgListCounts().made == hostArgListCounts().destroyed,
          "every value and argument list the plug-in had the host make was destroyed by its last release", counts);
}

// What runGroup can run. The names are listed again in kGroupNames for callers that walk them, so
// a new group has to be added to both.
const struct {
    const char* name;
    void (*run)();
} kGroups[] = {
    {"entry", groupEntry},   {"objects", groupObjects},     {"scripts", groupScripts},
    {"record", groupRecord}, {"interrupt", groupInterrupt}, {"unload", groupUnload},
};
// Ends with null, since groupNames hands out the bare pointer without a count.
const char* const kGroupNames[] = {"entry", "objects", "scripts", "record", "interrupt", "unload", nullptr};

// The host's own layout of the translator: slot k of IKorTranslator takes
// 7 - k arguments (slot 0 the array form), as the plug-in calls it.
void checkTranslatorSlots() {
    auto* translator = new HostTranslator();
    IKorTranslator* iface = translator;
    // The first word of an object with virtual functions points to its table. Reading it gives the
    // slots in the order the host's compiler chose, without going through the compiler's own
    // choice of overload.
    void* const* table = *reinterpret_cast<void* const* const*>(iface);
    KorWString a("a");
    using Slot = KorWString* (*)(IKorTranslator*, KorWString*, const char*, const void*, const void*, const void*,
                                 const void*, const void*, const void*);
    using Slot0 = KorWString* (*)(IKorTranslator*, KorWString*, const char*, int32_t, const KorWString*);
    HostText seen;
    bool ok = true;
    // Calls each slot as a plain function with the object first and the address for the returned
    // string second, as the Microsoft x64 convention passes them. The same six arguments go to
    // slots 1 to 7; an overload with fewer parameters does not look at the rest, and the caller
    // clears the stack.
    for (int slot = 0; slot <= 7; ++slot) {
        // Raw memory, because the called function constructs the string in it. A ready-made
        // KorWString here would be overwritten without being destroyed; for the same reason the
        // destructor is called by hand below.
        alignas(KorWString) unsigned char storage[sizeof(KorWString)];
        auto* result = reinterpret_cast<KorWString*>(storage);
        if (slot == 0)
            reinterpret_cast<Slot0>(table[0])(iface, result, "m", 1, &a);
        else
            reinterpret_cast<Slot>(table[slot])(iface, result, "m", &a, &a, &a, &a, &a, &a);
        char utf8[64];
        hostUtf8(*result, utf8, sizeof utf8);
        result->~KorWString();
        // The translator's text begins with the number of arguments, or with A for the array form.
        // Slot 1 must give '0' + 7 - 1, which is '6', and slot 7 must give '0'.
        const char expected = slot == 0 ? 'A' : static_cast<char>('0' + 7 - slot);
        if (utf8[0] != expected) ok = false;
        seen.add(slot ? " " : "").addInt(slot).add(":").add(utf8);
    }
    check(ok,
          "the host's compiler puts IKorTranslator's overloads where the plug-in calls them: slot 0 "
          "translateArgs, slots 1 to 7 translateN with 6 down to 0 arguments",
          seen);
    // A reference taken and given back at once, so that the translator is let go by its count like
    // the other objects of the host.
    iface->addRef();
    iface->release();
}

}  // namespace

// False means just that no group has this name. Whether the group's checks passed is told by
// failedChecks, so a caller has to look at both.
bool runGroup(const char* name) {
    for (const auto& group : kGroups) {
        if (std::strcmp(group.name, name) == 0) {
            group.run();
            return true;
        }
    }
    return false;
}

const char* const* groupNames() { return kGroupNames; }

// Checks the host's own side and loads no plug-in: the stream and the table of slots must have the
// layout that the groups later rely on.
void runHostChecks() {
    HostText why;
    // Without the runtime's exports the stream part is left out, but the translator's slots are
    // still checked, as they do not need it.
    if (check(HostOStringStream::loadRuntime(why), "msvcp140.dll gives the stream classes' exports", why)) {
        HostOStringStream out;
        hostStreamWrite(out.stream(), "abc", 3);
        // A second write to the same stream: "abc" and "-12" must join to "abc-12", which shows
        // that the position moves on and nothing is overwritten.
        hostStreamWrite(out.stream(), "-12", 3);
        checkText(out.text(), "abc-12",
                  "an ostringstream laid out as the host's compiler lays it out collects what msvcp140's "
                  "basic_ostream::write writes");
        checkInt(out.state(), 0, "and its state stays good");
    }
    checkTranslatorSlots();
}
