// korobject.cpp - reference counting, the service provider, name listing and
// the assertion reporter.
#include "kor/korobject.h"

#include <cstdio>
#include <cstdlib>

#include "kor/korptr.h"
#include "kor/plxalloc.h"
#include "kor/korserviceprovider.h"
#include "kor/services/ikorasserthandlercb.h"

namespace {
// Provides what every object here leans on: reference counts, name queries, name listings and the
// report of a failed check. The installed provider does the counting when there is one; otherwise
// the object counts for itself. A query with a null name switches from answering to listing:
// korAnswerQuery feeds its table to a KorInterfaceList, whose class stack supplies each entry's
// owner until endClass pops it.
IKorServiceProvider* gServiceProvider = nullptr;

// Keeps an addRef and release pair made during destruction away from zero: -42 goes to -41 and
// back, so the object is not deleted twice.
constexpr int32_t kDestroyedCount = -42;
}  // namespace

IKorServiceProvider* korServiceProvider() { return gServiceProvider; }
void korSetServiceProvider(IKorServiceProvider* provider) {
    gServiceProvider = provider;
    // Guarded allocation, below this layer, reports through korAssert from
    // now on; without a provider both end the process alike.
    plxSetAssertReporter(provider ? korAssert : nullptr);
}

void IKorUnknown::addRef() {
    if (gServiceProvider) {
        gServiceProvider->incRef(&refCount_);
        return;
    }
    ++refCount_;
}

void IKorUnknown::release() {
    if (gServiceProvider) {
        // The provider only counts; a true result from decRef leaves the deletion to this method.
        // No member may be touched after it.
        if (gServiceProvider->decRef(&refCount_)) delete this;
        return;
    }
    if (--refCount_ == 0) {
        refCount_ = kDestroyedCount;
        delete this;
    }
}

int32_t IKorUnknown::refCount() const { return refCount_; }

#if defined(KOR_ABI_BRIDGED)
namespace {
void (*gFaceRelease)(uintptr_t link) = nullptr;
}  // namespace

void korAbiSetFaceRelease(void (*release)(uintptr_t link)) { gFaceRelease = release; }

IKorUnknown::~IKorUnknown() {
    if (abiLink_ && gFaceRelease) gFaceRelease(abiLink_);
}
#endif

KorInterfaceList::KorInterfaceList()
    : classStack(new KorList<KorCString>()), entries(new KorList<KorInterfaceEntry>()), stopSet(nextPrime(16)) {}

KorInterfaceList::~KorInterfaceList() {
    delete classStack;
    delete entries;
}

void KorInterfaceList::addName(const char* name, int32_t isClass) {
    if (!stopFlag) {
        KorCString probe(name);
        // One name found in stopSet discards the whole listing, including entries already
        // gathered, and stopFlag makes later calls discard theirs too.
        const bool stopped = stopSet.find(probe) != nullptr;
        probe.clear();
        if (!stopped) {
            KorInterfaceEntry entry;
            entry.name = name;
            entry.isClass = isClass;
            // Read before this name is pushed below, so a class gets the enclosing class as its
            // owner and not itself.
            if (classStack->count() > 0) entry.owner = classStack->last();
            entries->append(entry);
            if (isClass) classStack->append(KorCString(name));
            return;
        }
    }
    stopFlag = 1;
    entries->setCount(0);
    classStack->setCount(0);
}

void KorInterfaceList::endClass() {
    if (stopFlag) {
        entries->setCount(0);
        classStack->setCount(0);
        return;
    }
    classStack->pop();
}

bool korAnswerQuery(const char* name, void** out, std::initializer_list<KorQueryEntry> table) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        for (const KorQueryEntry& entry : table)
            if (entry.listing != KorListing::kUnlisted) list->addName(entry.name, static_cast<int32_t>(entry.listing));
        return true;
    }
    // Names are static texts, so a caller of this module passes the table's
    // own pointer: one pass over the pointers spares comparing texts.
    for (const KorQueryEntry& entry : table) {
        if (name == entry.name) {
            *out = entry.answer;
            return true;
        }
    }
    for (const KorQueryEntry& entry : table) {
        if (korNameIs(name, entry.name)) {
            *out = entry.answer;
            return true;
        }
    }
    *out = nullptr;
    return false;
}

void korDispose(IKorUnknown* object) {
    if (!object) return;
    // An object nobody has referenced goes from 0 to 1 and back to 0, which deletes it; one held
    // twice goes to 3 and back to 2 and lives on.
    object->addRef();
    object->release();
}

void korAssert(const char* expression, const char* file, int32_t line) {
    SPtr<IKorAssertHandlerCB> handler;
    handler.acquire();
    if (!handler) {
        // The process ends here, so this is said once, on standard error: a
        // host without an assertion handler sees what stopped it.
        std::fprintf(stderr,
                     "failed check \"%s\" (%s, line %d) and no \"IKorAssertHandlerCB\" service: "
                     "the process ends with exit code 255\n",
                     expression ? expression : "", file ? file : "", static_cast<int>(line));
        std::fflush(stderr);
        std::exit(255);
    }
    // If the handler returns, so does this function, and the code after the failed check runs.
    handler->onAssert(expression, file, line);
}
