// abi_registry.cpp - faces of this module's objects, proxies of other
// modules' objects, and the conversions between the two layouts.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "abi/abi_support.h"
#include "abi/abi_unload.h"
#include "platform/critical_section.h"

namespace korabi {

// The Microsoft layout of an object's IKorUnknown part, as the host's
// compiler lays out KorShared: the table pointer, then the count. The count
// of a face is never used: every count is the GNU object's, reached through
// the slots.
struct Face {
    const void* const* unknownVftable;
    int32_t countShadow;
    IKorUnknown* target;
    // Faces that this one replaced when the object first crossed as an
    // interface its first face had no part for; the host may still hold
    // their parts, so they live as long as the object.
    Face* older;
    int32_t partCount;
    FacePart parts[1];
};

namespace {

constexpr uintptr_t kProxyTag = 1;

struct ProxyKey {
    void* ms;
    const Interface* iface;
    bool operator==(const ProxyKey& other) const { return ms == other.ms && iface == other.iface; }
};
struct ProxyKeyHash {
    size_t operator()(const ProxyKey& key) const {
        return std::hash<void*>()(key.ms) ^ (std::hash<const void*>()(key.iface) << 1);
    }
};

// Which interfaces the objects of one class answer, found once per class
// (its table pointer) by asking an object for every interface of the table:
// the parts a face is made with. A class that answers more later, or only
// some of its objects, gets the missing part when it is asked for.
struct Probe {
    const Interface* iface;
    ptrdiff_t offset;  // of the GNU part from the GNU IKorUnknown part
};

// What this module holds of another module's object: the references its
// code took through any proxy of it, and how many proxies it has.
struct Held {
    int32_t references = 0;
    int32_t proxies = 0;
};

struct IdleEntry {
    Proxy* proxy;
    uint64_t serial;
};

// Idle proxies kept for taking up again, at most this many.
constexpr size_t kIdleLimit = 256;

struct Registry {
    PlatformCriticalSection lock;
    std::deque<IdleEntry> idle;  // oldest first; entries of proxies taken up since are skipped
    size_t idleCount = 0;
    uint64_t idleSerial = 0;
    std::unordered_map<ProxyKey, Proxy*, ProxyKeyHash> proxies;
    std::unordered_map<void*, Held> held;  // by the object's IKorUnknown part
    std::unordered_map<const void*, std::vector<Probe>> probes;
};

// The proxies made inside the open scopes of this thread, innermost last,
// and those whose last reference went while a scope was open.
struct ThreadScopes {
    int32_t depth = 0;
    std::vector<Proxy*> made;
    std::vector<Proxy*> released;
};
// Plain pointers: a thread_local with a destructor would keep a GNU-built
// DLL from ever being unloaded (its runtime pins the module that registers
// one). A thread's lists are made at its first scope and kept (empty
// between calls) for the next one.
thread_local ThreadScopes* tScopes = nullptr;
thread_local char tThreadMark = 0;

const void* threadMark() { return &tThreadMark; }

Registry& registry() {
    // Made on first use and kept: objects of other modules may be released
    // through their proxies until the process ends. A plug-in deletes its
    // proxies when it is unloaded (releaseProxiesAtUnload).
    static Registry* made = new Registry();
    return *made;
}

class Hold {
public:
    Hold() { registry().lock.enter(); }
    ~Hold() { registry().lock.leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

void* msPointer(FacePart* part) {
    return part->iface->hasVftable ? static_cast<void*>(&part->vftable) : static_cast<void*>(&part->vbptr);
}

FacePart* partOf(Face* face, const Interface* iface) {
    for (int32_t i = 0; i < face->partCount; ++i)
        if (face->parts[i].iface == iface) return &face->parts[i];
    return nullptr;
}

void releaseLink(uintptr_t link) {
    if (link & kProxyTag) return;  // proxies are kept until unload
    Face* face = reinterpret_cast<Face*>(link);
    while (face) {
        Face* older = face->older;
        std::free(face);
        face = older;
    }
}

const void* classKey(IKorUnknown* unknown) { return *reinterpret_cast<const void* const*>(unknown); }

const std::vector<Probe>& probeClass(IKorUnknown* unknown) {
    auto found = registry().probes.find(classKey(unknown));
    if (found != registry().probes.end()) return found->second;
    std::vector<Probe> answered;
    for (int i = 0; i < kInterfaceCount; ++i) {
        void* part = nullptr;
        unknown->queryInterface(kInterfaces[i]->name, &part, false);
        if (part) answered.push_back({kInterfaces[i], static_cast<char*>(part) - reinterpret_cast<char*>(unknown)});
    }
    return registry().probes.emplace(classKey(unknown), std::move(answered)).first->second;
}

struct Wanted {
    const Interface* iface;
    void* gnu;
};

void addWanted(std::vector<Wanted>* wanted, const Interface* iface, void* gnu) {
    for (const Wanted& w : *wanted)
        if (w.iface == iface) return;
    wanted->push_back({iface, gnu});
    // A second virtual base is reached through this part's vbtable, so its
    // part must be in the same face.
    if (iface->secondBase) addWanted(wanted, iface->secondBase, iface->gnuSecondBase(gnu));
}

void* faceUnknownTable();

Face* makeFace(IKorUnknown* unknown, const std::vector<Wanted>& wanted, Face* older) {
    const size_t bytes = sizeof(Face) + sizeof(FacePart) * (wanted.size() > 0 ? wanted.size() - 1 : 0);
    Face* face = static_cast<Face*>(std::calloc(1, bytes));
    if (!face) std::abort();
    korAbiSetFaceRelease(&releaseLink);
    face->unknownVftable = static_cast<const void* const*>(faceUnknownTable());
    face->target = unknown;
    face->older = older;
    face->partCount = static_cast<int32_t>(wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        FacePart& part = face->parts[i];
        part.iface = wanted[i].iface;
        part.gnu = wanted[i].gnu;
        part.face = face;
        part.vftable = part.iface->hasVftable ? part.iface->msVftable : nullptr;
        part.vbptr = part.vbtable;
    }
    // The vbtable: entry 0 leads from the vbptr back to the part's start,
    // entry 1 to the IKorUnknown part, entry 2 to the second virtual base.
    for (int32_t i = 0; i < face->partCount; ++i) {
        FacePart& part = face->parts[i];
        char* vbptr = reinterpret_cast<char*>(&part.vbptr);
        part.vbtable[0] = static_cast<int32_t>(static_cast<char*>(msPointer(&part)) - vbptr);
        part.vbtable[1] = static_cast<int32_t>(reinterpret_cast<char*>(face) - vbptr);
        if (part.iface->secondBase)
            part.vbtable[2] =
                static_cast<int32_t>(static_cast<char*>(msPointer(partOf(face, part.iface->secondBase))) - vbptr);
    }
    unknown->abiLink_ = reinterpret_cast<uintptr_t>(face);
    return face;
}

// The face of `unknown`, made or extended so that it has a part for
// `iface` (whose GNU part is `gnu`); the lock is held.
Face* faceWithPart(IKorUnknown* unknown, const Interface* iface, void* gnu) {
    Face* face = reinterpret_cast<Face*>(unknown->abiLink_);
    if (face && (iface == &kIKorUnknown || partOf(face, iface))) return face;
    std::vector<Wanted> wanted;
    if (face) {
        for (int32_t i = 0; i < face->partCount; ++i) wanted.push_back({face->parts[i].iface, face->parts[i].gnu});
    } else {
        for (const Probe& probe : probeClass(unknown))
            addWanted(&wanted, probe.iface, reinterpret_cast<char*>(unknown) + probe.offset);
    }
    if (iface != &kIKorUnknown) addWanted(&wanted, iface, gnu);
    return makeFace(unknown, wanted, face);
}

// --- the slots of a face's IKorUnknown part -------------------------------

Face* faceOf(void* self) { return static_cast<Face*>(self); }

void* faceDestroy(void* self, unsigned flags) {
    Scope scope;
    // The scalar deleting destructor: the host deletes the object itself.
    if (flags & 1) delete faceOf(self)->target;
    return self;
}
void faceAddRef(void* self) {
    Scope scope;
    faceOf(self)->target->addRef();
}
void faceRelease(void* self) {
    // Releasing may destroy the object, and with it what it held of others.
    Scope scope;
    faceOf(self)->target->release();
}
int32_t faceRefCount(void* self) { return faceOf(self)->target->refCount(); }
const char* faceClassName(void* self) { return faceOf(self)->target->className(); }

void faceQuery(void* self, const char* name, void** out, bool flag) {
    Scope scope;
    IKorUnknown* unknown = faceOf(self)->target;
    try {
        // The name list has one layout in both compilers: it is filled as it is.
        if (!name) {
            unknown->queryInterface(nullptr, out, flag);
            return;
        }
        void* gnu = nullptr;
        unknown->queryInterface(name, &gnu, flag);
        *out = nullptr;
        if (!gnu) return;
        const Interface* iface = interfaceNamed(name);
        if (!iface) return;  // answered, but by nothing the host's layout has
        if (iface != &kIKorUnknown && std::strcmp(name, iface->name) != 0) {
            // A class name: the object, as the part of the interface it stands for.
            gnu = nullptr;
            unknown->queryInterface(iface->name, &gnu, false);
            if (!gnu) return;
        }
        *out = exportPart(unknown, gnu, iface);
    } catch (...) {
        *out = nullptr;
    }
}

const void* const kFaceUnknownTable[] = {
    nullptr,  // where the host's compiler keeps its type information
    reinterpret_cast<const void*>(&faceDestroy),
    reinterpret_cast<const void*>(&faceAddRef),
    reinterpret_cast<const void*>(&faceRelease),
    reinterpret_cast<const void*>(&faceRefCount),
    reinterpret_cast<const void*>(&faceQuery),
    reinterpret_cast<const void*>(&faceClassName),
};

void* faceUnknownTable() { return const_cast<const void**>(kFaceUnknownTable + 1); }

bool isOwnFace(void* ms, const Interface* iface, FacePart** part) {
    const void* table = *static_cast<const void* const*>(ms);
    if (iface->hasVftable) {
        if (table != iface->msVftable) return false;
        *part = static_cast<FacePart*>(ms);
        return true;
    }
    // Without own slots the part starts at its vbptr, which points just past itself.
    if (table != static_cast<char*>(ms) + sizeof(void*)) return false;
    *part = reinterpret_cast<FacePart*>(static_cast<char*>(ms) - sizeof(void*));
    return true;
}

class UnknownProxy final : public IKorUnknown, public Proxy {
public:
    explicit UnknownProxy(void* ms) : Proxy(this, ms, &kIKorUnknown) {}
    void addRef() override { proxyAddRef(); }
    void release() override { proxyRelease(); }
    int32_t refCount() const override { return proxyRefCount(); }
    void queryInterface(const char* name, void** out, bool flag) override { proxyQuery(name, out, flag); }
    const char* className() const override { return proxyClassName(); }
};

const char* const kNoAliases[] = {nullptr};

}  // namespace

const Interface kIKorUnknown = {
    "IKorUnknown",
    kNoAliases,
    true,
    kFaceUnknownTable + 1,
    nullptr,
    nullptr,
    [](void* gnu) -> IKorUnknown* { return static_cast<IKorUnknown*>(gnu); },
    [](void* ms) -> Proxy* { return new UnknownProxy(ms); },
    [](Proxy* proxy) -> void* { return static_cast<IKorUnknown*>(static_cast<UnknownProxy*>(proxy)); },
};

const Interface* interfaceNamed(const char* name) {
    // Every query crosses with a name: looked up in a table made once.
    static const std::unordered_map<std::string_view, const Interface*> byName = [] {
        std::unordered_map<std::string_view, const Interface*> names;
        names.emplace("IKorUnknown", &kIKorUnknown);
        for (int i = 0; i < kInterfaceCount; ++i) {
            const Interface* iface = kInterfaces[i];
            names.emplace(iface->name, iface);
            for (const char* const* alias = iface->aliases; *alias; ++alias) names.emplace(*alias, iface);
        }
        return names;
    }();
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

void* exportPart(IKorUnknown* unknown, void* gnuPart, const Interface* iface) {
    Hold hold;
    if (unknown->abiLink_ & kProxyTag) {
        // Another module's object goes back as its own part.
        auto* proxy = reinterpret_cast<Proxy*>(unknown->abiLink_ & ~kProxyTag);
        if (iface == &kIKorUnknown) return proxy->msUnknown();
        if (iface == proxy->iface()) return proxy->msPart();
        void* answer = nullptr;
        reinterpret_cast<void (*)(void*, const char*, void**, bool)>(slot(proxy->msUnknown(), 4))(
            proxy->msUnknown(), iface->name, &answer, false);
        return answer;
    }
    Face* face = faceWithPart(unknown, iface, gnuPart);
    if (iface == &kIKorUnknown) return face;
    return msPointer(partOf(face, iface));
}

void* toGnu(void* ms, const Interface* iface) {
    if (!ms) return nullptr;
    FacePart* part = nullptr;
    if (iface == &kIKorUnknown) {
        if (*static_cast<const void* const*>(ms) == faceUnknownTable()) return faceOf(ms)->target;
    } else if (isOwnFace(ms, iface, &part)) {
        return part->gnu;
    }
    Hold hold;
    Proxy*& proxy = registry().proxies[ProxyKey{ms, iface}];
    if (proxy) {
        if (proxy->idle) {
            // Taken up again, maybe for another object at the same address:
            // its root is found anew.
            Registry& r = registry();
            proxy->idle = false;
            --r.idleCount;
            proxy->owner = threadMark();
            void* key = proxy->msUnknown();
            if (key != proxy->objectKey) {
                auto old = r.held.find(proxy->objectKey);
                if (old != r.held.end() && --old->second.proxies <= 0) r.held.erase(old);
                proxy->objectKey = key;
                ++r.held[key].proxies;
            }
            if (tScopes && tScopes->depth > 0) {
                tScopes->made.push_back(proxy);
                proxy->awaitingScope = true;
            }
        } else if (proxy->owner != threadMark()) {
            proxy->shared = true;
        }
        return iface->proxyPart(proxy);
    }
    proxy = iface->makeProxy(ms);
    proxy->objectKey = proxy->msUnknown();
    proxy->owner = threadMark();
    Held& held = registry().held[proxy->objectKey];
    ++held.proxies;
    // Until a reference is taken it is the calls of this scope's.
    if (tScopes && tScopes->depth > 0) {
        tScopes->made.push_back(proxy);
        proxy->awaitingScope = true;
    }
    return iface->proxyPart(proxy);
}

void pin(void* gnuPart, const Interface* iface) {
    if (!gnuPart) return;
    IKorUnknown* unknown = iface->gnuUnknown(gnuPart);
    if (!(unknown->abiLink_ & kProxyTag)) return;  // this module's own object
    Hold hold;
    reinterpret_cast<Proxy*>(unknown->abiLink_ & ~kProxyTag)->pinned = true;
}

void* untouched() {
    static const char mark = 0;
    return const_cast<char*>(&mark);
}

int32_t* countForHost(int32_t* count) {
    // Only IKorUnknown's own counting hands a count to the provider: the
    // object is the IKorUnknown part that holds it.
    auto* unknown = reinterpret_cast<IKorUnknown*>(reinterpret_cast<char*>(count) - sizeof(void*));
    const uintptr_t link = unknown->abiLink_;
    if (!link || (link & kProxyTag)) return count;
    Face* face = reinterpret_cast<Face*>(link);
    face->countShadow = *count;
    return &face->countShadow;
}

void countFromHost(int32_t* count, int32_t* hostCount) {
    if (hostCount != count) *count = *hostCount;
}

void* toMsNamed(const char* name, void* gnuPart) {
    if (!gnuPart || !name) return nullptr;
    const Interface* iface = interfaceNamed(name);
    if (!iface) return nullptr;
    return exportPart(iface->gnuUnknown(gnuPart), gnuPart, iface);
}

void* toGnuNamed(const char* name, void* ms) {
    if (!ms || !name) return nullptr;
    const Interface* iface = interfaceNamed(name);
    return iface ? toGnu(ms, iface) : nullptr;
}

// --- proxies ----------------------------------------------------------------

namespace {

void* msUnknownOf(void* ms, const Interface* iface) {
    if (iface == &kIKorUnknown) return ms;
    char* vbptrAt = static_cast<char*>(ms) + (iface->hasVftable ? sizeof(void*) : 0);
    const int32_t* vbtable = *reinterpret_cast<const int32_t* const*>(vbptrAt);
    return vbptrAt + vbtable[1];
}

}  // namespace

Proxy::Proxy(IKorUnknown* self, void* ms, const Interface* iface) : ms_(ms), iface_(iface) {
    self->abiLink_ = reinterpret_cast<uintptr_t>(this) | kProxyTag;
}

void* Proxy::msUnknown() const { return msUnknownOf(ms_, iface_); }

void Proxy::proxyAddRef() {
    {
        Hold hold;
        ++registry().held[objectKey].references;
    }
    void* unknown = msUnknown();
    reinterpret_cast<void (*)(void*)>(slot(unknown, 1))(unknown);
}

void Proxy::proxyRelease() {
    {
        Hold hold;
        Held& held = registry().held[objectKey];
        // This module's last reference: the proxy goes when the outermost
        // scope of this thread ends (the object itself may live on in the
        // other module, which is no reason to keep the proxy).
        // (One still awaiting the end of the scope it was made in is looked
        // at then.)
        if (--held.references <= 0 && tScopes && tScopes->depth > 0 && !awaitingScope && !awaitingRelease) {
            tScopes->released.push_back(this);
            awaitingRelease = true;
        }
    }
    void* unknown = msUnknown();
    reinterpret_cast<void (*)(void*)>(slot(unknown, 2))(unknown);
}

int32_t Proxy::proxyRefCount() const {
    void* unknown = msUnknown();
    return reinterpret_cast<int32_t (*)(void*)>(slot(unknown, 3))(unknown);
}
const char* Proxy::proxyClassName() const {
    void* unknown = msUnknown();
    return reinterpret_cast<const char* (*)(void*)>(slot(unknown, 5))(unknown);
}

void Proxy::proxyQuery(const char* name, void** out, bool flag) {
    void* unknown = msUnknown();
    auto query = reinterpret_cast<void (*)(void*, const char*, void**, bool)>(slot(unknown, 4));
    if (!name) {
        query(unknown, nullptr, out, flag);
        return;
    }
    void* answer = nullptr;
    query(unknown, name, &answer, flag);
    *out = toGnuNamed(name, answer);
}

namespace {

// Deletes those of `candidates` that nothing keeps: no reference of this
// module to their object, not pinned, never reached from another thread.
void sweep(std::vector<Proxy*>& candidates, size_t from) {
    if (from >= candidates.size()) return;
    std::vector<Proxy*> doomed;
    {
        Hold hold;
        Registry& r = registry();
        for (size_t i = from; i < candidates.size(); ++i) {
            Proxy* proxy = candidates[i];
            proxy->awaitingScope = false;
            proxy->awaitingRelease = false;
            auto held = r.held.find(proxy->objectKey);
            if (proxy->idle || proxy->pinned || proxy->shared || (held != r.held.end() && held->second.references > 0))
                continue;
            // Kept idle for a while: the next object at the same address,
            // often the same one (a command, a list made anew for each
            // call), takes it up again instead of a new one.
            proxy->idle = true;
            r.idle.push_back({proxy, ++r.idleSerial});
            proxy->idleSerial = r.idleSerial;
            ++r.idleCount;
        }
        if (r.idle.size() > 4 * kIdleLimit) {
            // Mostly entries of proxies taken up again since: dropped, so
            // that the list stays within a few times the idle ones.
            std::deque<IdleEntry> live;
            for (const IdleEntry& entry : r.idle)
                if (entry.proxy->idle && entry.proxy->idleSerial == entry.serial) live.push_back(entry);
            r.idle.swap(live);
        }
        while (r.idleCount > kIdleLimit && !r.idle.empty()) {
            const IdleEntry entry = r.idle.front();
            r.idle.pop_front();
            Proxy* proxy = entry.proxy;
            // An older entry of a proxy taken up again since, and idle again.
            if (!proxy->idle || proxy->idleSerial != entry.serial) continue;
            --r.idleCount;
            auto found = r.proxies.find(ProxyKey{proxy->msPart(), proxy->iface()});
            if (found != r.proxies.end() && found->second == proxy) r.proxies.erase(found);
            auto held = r.held.find(proxy->objectKey);
            if (held != r.held.end() && --held->second.proxies <= 0) r.held.erase(held);
            doomed.push_back(proxy);
        }
    }
    candidates.resize(from);
    for (Proxy* proxy : doomed) delete proxy->iface()->gnuUnknown(proxy->iface()->proxyPart(proxy));
}

}  // namespace

Scope::Scope() {
    if (!tScopes) tScopes = new ThreadScopes();
    mark_ = tScopes->made.size();
    ++tScopes->depth;
}

Scope::~Scope() {
    // The proxies made inside this scope, then, at the outermost one, those
    // released inside it.
    --tScopes->depth;
    sweep(tScopes->made, mark_);
    if (tScopes->depth > 0) return;
    sweep(tScopes->released, 0);
}

void* Proxy::secondBase() const {
    char* vbptrAt = static_cast<char*>(ms_) + (iface_->hasVftable ? sizeof(void*) : 0);
    const int32_t* vbtable = *reinterpret_cast<const int32_t* const*>(vbptrAt);
    return vbptrAt + vbtable[2];
}

void releaseProxiesAtUnload() {
    std::vector<Proxy*> all;
    {
        Hold hold;
        for (auto& entry : registry().proxies) all.push_back(entry.second);
        registry().proxies.clear();
        registry().held.clear();
        registry().idle.clear();
        registry().idleCount = 0;
        if (tScopes) {
            tScopes->made.clear();
            tScopes->released.clear();
        }
        registry().probes.clear();
    }
    for (Proxy* proxy : all) delete proxy->iface()->gnuUnknown(proxy->iface()->proxyPart(proxy));
}

}  // namespace korabi
