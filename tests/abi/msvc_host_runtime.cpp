// msvc_host_runtime.cpp - what a host compiled for the Microsoft ABI
// implements itself of the SDK's out-of-line functions, since it cannot link
// the runtime archive (built by g++): the byte and wide strings, the name
// list, identifiers, reference counting through the provider, the pool it
// offers and the allocator whose address its blocks carry; and what a
// program without a C runtime needs (the heap operators, the memory and
// string functions the compiler and the headers call, _purecall, _fltused).
#include <cstring>
#include <new>

#include "kor/korid.h"
#include "kor/korobject.h"
#include "kor/korpool.h"
#include "kor/korserviceprovider.h"
#include "kor/korwstring.h"
#include "msvc_host_runtime.h"
#include "msvc_host_system.h"

// The C runtime's part: the compiler emits calls to these, and the SDK's
// inline functions call the string functions.
extern "C" {
int _fltused = 0;

void* memcpy(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    auto* s = static_cast<const unsigned char*>(from);
    while (n--) *d++ = *s++;
    return to;
}
void* memmove(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    auto* s = static_cast<const unsigned char*>(from);
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n) {
            --n;
            d[n] = s[n];
        }
    }
    return to;
}
void* memset(void* to, int c, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n--) *d++ = static_cast<unsigned char>(c);
    return to;
}
int memcmp(const void* a, const void* b, size_t n) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}
size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
int strncmp(const char* a, const char* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        if (!*a) return 0;
    }
    return 0;
}
// The SDK's list storage gives up on an exhausted heap.
void abort() {
    hostsys::write("not ok - the process heap is exhausted\n");
    hostsys::exitProcess(5);
}
// A pure virtual function called: the object's table is broken.
int _purecall() {
    hostsys::write("not ok - a pure virtual function of the host was called\n");
    hostsys::exitProcess(4);
}
}

// The process heap serves every allocation of the host, so that whatever
// another module frees on it (a list's storage, for one) meets the same heap.
void* operator new(size_t n) { return hostsys::heapAlloc(n); }
void* operator new[](size_t n) { return hostsys::heapAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return hostsys::heapAlloc(n); }
void operator delete(void* p) noexcept { hostsys::heapFree(p); }
void operator delete[](void* p) noexcept { hostsys::heapFree(p); }
void operator delete(void* p, size_t) noexcept { hostsys::heapFree(p); }
void operator delete[](void* p, size_t) noexcept { hostsys::heapFree(p); }

// ---------------------------------------------------------------- counting

namespace {
IKorServiceProvider* gProvider = nullptr;
constexpr int32_t kDestroyedCount = -42;
}  // namespace

IKorServiceProvider* korServiceProvider() { return gProvider; }
void korSetServiceProvider(IKorServiceProvider* provider) { gProvider = provider; }

void IKorUnknown::addRef() {
    if (gProvider) {
        gProvider->incRef(&refCount_);
        return;
    }
    ++refCount_;
}

void IKorUnknown::release() {
    if (gProvider) {
        if (gProvider->decRef(&refCount_)) delete this;
        return;
    }
    if (--refCount_ == 0) {
        refCount_ = kDestroyedCount;
        delete this;
    }
}

int32_t IKorUnknown::refCount() const { return refCount_; }

bool korAnswerQuery(const char* name, void** out, std::initializer_list<KorQueryEntry> table) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        for (const KorQueryEntry& entry : table)
            if (entry.listing != KorListing::kUnlisted) list->addName(entry.name, static_cast<int32_t>(entry.listing));
        return true;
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

// ---------------------------------------------------------------- the pool

namespace {

constexpr int32_t kHeaderBytes = 8;
constexpr int32_t kInitialBuckets = 64;
constexpr int32_t kInitialEntries = 16;

alignas(BucketMemoryAllocator) unsigned char gAllocatorStorage[sizeof(BucketMemoryAllocator)];
BucketMemoryAllocator* gAllocator = nullptr;
BucketMemoryPool* gCurrentPool = nullptr;
HostPoolCounts gPoolCounts;

BucketMemoryAllocator* headerOf(void* payload) {
    BucketMemoryAllocator* owner = nullptr;
    std::memcpy(&owner, static_cast<char*>(payload) - kHeaderBytes, sizeof owner);
    return owner;
}

void* newBlock(int32_t payloadBytes) {
    char* raw = static_cast<char*>(hostsys::heapAlloc(static_cast<size_t>(payloadBytes) + kHeaderBytes));
    std::memcpy(raw, &gAllocator, sizeof gAllocator);
    ++gPoolCounts.blocksMade;
    return raw + kHeaderBytes;
}

void freeThroughHeader(void* payload) {
    BucketMemoryAllocator* owner = headerOf(payload);
    if (owner != gAllocator) ++gPoolCounts.foreignBlocksFreed;
    owner->freeBlock(static_cast<char*>(payload) - kHeaderBytes);
}

}  // namespace

void hostRuntimeStart() { gAllocator = new (gAllocatorStorage) BucketMemoryAllocator(); }

BucketMemoryAllocator* hostAllocator() { return gAllocator; }
BucketMemoryAllocator* blockAllocator(const void* payload) { return headerOf(const_cast<void*>(payload)); }
const HostPoolCounts& hostPoolCounts() { return gPoolCounts; }

void BucketMemoryAllocator::freeBlock(void* raw) {
    ++gPoolCounts.blocksFreed;
    hostsys::heapFree(raw);
}

BucketMemoryPool::BucketMemoryPool() {
    buckets_ = static_cast<FreeList**>(hostsys::heapAlloc(sizeof(FreeList*) * kInitialBuckets));
    std::memset(buckets_, 0, sizeof(FreeList*) * kInitialBuckets);
    bucketCapacity_ = kInitialBuckets;
    gCurrentPool = this;
}

BucketMemoryPool::~BucketMemoryPool() {
    purge();
    hostsys::heapFree(buckets_);
    buckets_ = nullptr;
    bucketCapacity_ = 0;
    if (gCurrentPool == this) gCurrentPool = nullptr;
}

void BucketMemoryPool::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"BucketMemoryPool", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IBucketMemoryPool", static_cast<IBucketMemoryPool*>(this), KorListing::kInterface},
                   });
}

bool BucketMemoryPool::sizeClass(int32_t size, int32_t* index, int32_t* classCapacity) const {
    if (size > largeLimit_) return false;
    if (size <= smallLimit_) {
        *index = size > 0 ? (size - 1) / granularity_ : 0;
        *classCapacity = (*index + 1) * granularity_;
        return true;
    }
    int32_t i = (smallLimit_ - 1) / granularity_;
    int32_t cap = smallLimit_;
    while (cap < size) {
        cap *= 2;
        ++i;
    }
    *index = i;
    *classCapacity = cap;
    return true;
}

BucketMemoryPool::FreeList*& BucketMemoryPool::bucketSlot(int32_t index) {
    if (index >= bucketCapacity_) {
        int32_t fresh = bucketCapacity_ < 1 ? 1 : bucketCapacity_;
        while (fresh <= index) fresh *= 2;
        auto** grown = static_cast<FreeList**>(hostsys::heapAlloc(sizeof(FreeList*) * static_cast<size_t>(fresh)));
        std::memset(grown, 0, sizeof(FreeList*) * static_cast<size_t>(fresh));
        std::memcpy(grown, buckets_, sizeof(FreeList*) * static_cast<size_t>(bucketCapacity_));
        hostsys::heapFree(buckets_);
        buckets_ = grown;
        bucketCapacity_ = fresh;
    }
    return buckets_[index];
}

void* BucketMemoryPool::allocate(int32_t size, int32_t* capacity) {
    ++gPoolCounts.allocateCalls;
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!sizeClass(size, &index, &classCapacity)) {
        *capacity = size;
        return newBlock(size);
    }
    if (FreeList* list = bucketSlot(index)) {
        while (list->count > 0) {
            FreeEntry entry = list->entries[list->count--];
            if (entry.block) {
                *capacity = entry.capacity;
                return entry.block;
            }
        }
    }
    *capacity = classCapacity;
    return newBlock(classCapacity);
}

bool BucketMemoryPool::deallocate(int32_t capacity, void** block) {
    ++gPoolCounts.deallocateCalls;
    if (!block || !*block || capacity == 0) return false;
    if (headerOf(*block) != gAllocator) ++gPoolCounts.foreignBlocksFiled;
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (capacity < 0 || !sizeClass(capacity, &index, &classCapacity)) {
        freeThroughHeader(*block);
        *block = nullptr;
        return true;
    }
    FreeList*& list = bucketSlot(index);
    if (!list) {
        list = static_cast<FreeList*>(hostsys::heapAlloc(sizeof(FreeList)));
        list->capacity = kInitialEntries;
        list->entries = static_cast<FreeEntry*>(hostsys::heapAlloc(sizeof(FreeEntry) * kInitialEntries));
        list->count = 0;
    }
    if (list->count + 1 >= list->capacity) {
        int32_t fresh = list->capacity * 2;
        auto* grown = static_cast<FreeEntry*>(hostsys::heapAlloc(sizeof(FreeEntry) * static_cast<size_t>(fresh)));
        std::memcpy(grown, list->entries, sizeof(FreeEntry) * static_cast<size_t>(list->capacity));
        hostsys::heapFree(list->entries);
        list->entries = grown;
        list->capacity = fresh;
    }
    list->entries[++list->count] = FreeEntry{classCapacity, *block};
    *block = nullptr;
    return true;
}

bool BucketMemoryPool::purge() {
    for (int32_t i = 0; i < bucketCapacity_; ++i) {
        FreeList* list = buckets_[i];
        if (!list) continue;
        for (int32_t k = 1; k <= list->count; ++k)
            if (list->entries[k].block) freeThroughHeader(list->entries[k].block);
        hostsys::heapFree(list->entries);
        hostsys::heapFree(list);
        buckets_[i] = nullptr;
    }
    return true;
}

bool BucketMemoryPool::setEnabled(bool on) {
    if (on != (largeLimit_ >= 1)) largeLimit_ = -largeLimit_;
    return true;
}

void* plxPoolAlloc(int32_t size, int32_t* capacity) {
    if (!gCurrentPool) new BucketMemoryPool();
    return gCurrentPool->allocate(size, capacity);
}

void plxPoolFree(int32_t capacity, void** block) {
    if (!block || !*block || capacity <= 0) return;
    if (gCurrentPool) {
        gCurrentPool->deallocate(capacity, block);
        return;
    }
    freeThroughHeader(*block);
    *block = nullptr;
}

// ---------------------------------------------------------------- strings

uint32_t KorCString::HashFunc::hash(const char* text) {
    if (!text) return 0;
    uint32_t h = 5381;
    for (; *text; ++text) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
    return h;
}

KorCString::KorCString(const char* text) { copyFrom(text); }
KorCString::KorCString(const KorCString& other) {
    if (other.capacity_ == 0)
        text_ = other.text_;
    else
        copyFrom(other.text_);
}
KorCString::KorCString(KorCString&& other) noexcept : text_(other.text_), capacity_(other.capacity_) {
    other.text_ = nullptr;
    other.capacity_ = 0;
}

KorCString& KorCString::operator=(const char* text) {
    if (text == text_) return *this;
    KorCString copy(text);
    return *this = static_cast<KorCString&&>(copy);
}
KorCString& KorCString::operator=(const KorCString& other) {
    if (this == &other) return *this;
    KorCString copy(other);
    return *this = static_cast<KorCString&&>(copy);
}
KorCString& KorCString::operator=(KorCString&& other) noexcept {
    if (this == &other) return *this;
    clear();
    text_ = other.text_;
    capacity_ = other.capacity_;
    other.text_ = nullptr;
    other.capacity_ = 0;
    return *this;
}

void KorCString::clear() {
    if (capacity_ > 0) {
        void* block = text_;
        plxPoolFree(capacity_, &block);
    }
    text_ = nullptr;
    capacity_ = 0;
}

char* KorCString::replaceWithBlock(int32_t bytes) {
    clear();
    int32_t capacity = 0;
    char* block = static_cast<char*>(plxPoolAlloc(bytes, &capacity));
    adopt(block, capacity);
    return block;
}

void KorCString::adopt(char* block, int32_t capacity) {
    text_ = block;
    capacity_ = capacity;
}

void KorCString::copyFrom(const char* text) {
    text_ = nullptr;
    capacity_ = 0;
    if (!text) return;
    int32_t n = static_cast<int32_t>(std::strlen(text));
    char* block = replaceWithBlock(n + 1);
    std::memcpy(block, text, static_cast<size_t>(n) + 1);
}

int32_t KorCString::length() const { return text_ ? static_cast<int32_t>(std::strlen(text_)) : 0; }

bool KorCString::equals(const char* other) const {
    if (!text_ || !other) return !text_ && !other;
    return std::strcmp(text_, other) == 0;
}

void KorCString::append(const char* text) {
    if (!text || !*text) return;
    int32_t a = length();
    int32_t b = static_cast<int32_t>(std::strlen(text));
    KorCString joined;
    char* block = joined.replaceWithBlock(a + b + 1);
    if (a) std::memcpy(block, text_, static_cast<size_t>(a));
    std::memcpy(block + a, text, static_cast<size_t>(b) + 1);
    *this = static_cast<KorCString&&>(joined);
}

namespace {
int32_t unitCount(const KorWChar* units) {
    int32_t n = 0;
    if (units)
        while (units[n]) ++n;
    return n;
}
}  // namespace

KorWString::KorWString(BorrowTag, const KorWChar* wide, const char* narrow)
    : wide_(const_cast<KorWChar*>(wide)), narrow_(const_cast<char*>(narrow)) {}

KorWString::KorWString(const char* text) {
    if (!text) return;
    int32_t n = static_cast<int32_t>(std::strlen(text));
    KorWChar* units = replaceWithBlock(n);
    for (int32_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(text[i]);
    units[n] = 0;
}

KorWString::KorWString(const KorWString& other) { copyWideFrom(other); }
KorWString::KorWString(KorWString&& other) noexcept
    : wide_(other.wide_),
      wideCapacity_(other.wideCapacity_),
      narrow_(other.narrow_),
      narrowCapacity_(other.narrowCapacity_),
      utf8_(other.utf8_),
      utf8Capacity_(other.utf8Capacity_) {
    other.wide_ = nullptr;
    other.wideCapacity_ = 0;
    other.narrow_ = nullptr;
    other.narrowCapacity_ = 0;
    other.utf8_ = nullptr;
    other.utf8Capacity_ = 0;
}

KorWString& KorWString::operator=(const KorWString& other) {
    if (this == &other) return *this;
    KorWString copy(other);
    return *this = static_cast<KorWString&&>(copy);
}

KorWString& KorWString::operator=(KorWString&& other) noexcept {
    if (this == &other) return *this;
    clear();
    wide_ = other.wide_;
    wideCapacity_ = other.wideCapacity_;
    narrow_ = other.narrow_;
    narrowCapacity_ = other.narrowCapacity_;
    utf8_ = other.utf8_;
    utf8Capacity_ = other.utf8Capacity_;
    other.wide_ = nullptr;
    other.wideCapacity_ = 0;
    other.narrow_ = nullptr;
    other.narrowCapacity_ = 0;
    other.utf8_ = nullptr;
    other.utf8Capacity_ = 0;
    return *this;
}

KorWString& KorWString::operator=(const KorWChar* units) {
    KorWString copy;
    if (units) {
        int32_t n = unitCount(units);
        KorWChar* block = copy.replaceWithBlock(n);
        std::memcpy(block, units, sizeof(KorWChar) * (static_cast<size_t>(n) + 1));
    }
    return *this = static_cast<KorWString&&>(copy);
}

void KorWString::forgetNarrow() {
    if (narrowCapacity_ > 0) {
        void* block = narrow_;
        plxPoolFree(narrowCapacity_, &block);
    }
    narrow_ = nullptr;
    narrowCapacity_ = 0;
    if (utf8Capacity_ > 0) {
        void* block = utf8_;
        plxPoolFree(utf8Capacity_, &block);
    }
    utf8_ = nullptr;
    utf8Capacity_ = 0;
}

void KorWString::releaseWide() {
    if (wideCapacity_ > 0) {
        void* block = wide_;
        plxPoolFree(wideCapacity_, &block);
    }
    wide_ = nullptr;
    wideCapacity_ = 0;
}

void KorWString::clear() {
    forgetNarrow();
    releaseWide();
}

void KorWString::copyWideFrom(const KorWString& other) {
    if (other.wideCapacity_ == 0) {
        wide_ = other.wide_;
        return;
    }
    int32_t n = other.length();
    KorWChar* block = replaceWithBlock(n);
    std::memcpy(block, other.wide_, sizeof(KorWChar) * (static_cast<size_t>(n) + 1));
}

void KorWString::adoptWide(KorWChar* block, int32_t capacity) {
    wide_ = block;
    wideCapacity_ = capacity;
}

KorWChar* KorWString::replaceWithBlock(int32_t units) {
    clear();
    int32_t capacity = 0;
    auto* block = static_cast<KorWChar*>(plxPoolAlloc((units + 1) * 2, &capacity));
    block[0] = 0;
    adoptWide(block, capacity);
    return block;
}

int32_t KorWString::length() const { return unitCount(wide_); }

const KorWChar* KorWString::wide() const { return wide_ ? wide_ : u""; }

bool KorWString::equals(const KorWString& other) const {
    const KorWChar* a = wide();
    const KorWChar* b = other.wide();
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void KorWString::append(const KorWString& other) {
    int32_t a = length();
    int32_t b = other.length();
    if (b == 0) return;
    KorWString joined;
    KorWChar* block = joined.replaceWithBlock(a + b);
    if (a) std::memcpy(block, wide_, sizeof(KorWChar) * static_cast<size_t>(a));
    std::memcpy(block + a, other.wide(), sizeof(KorWChar) * (static_cast<size_t>(b) + 1));
    *this = static_cast<KorWString&&>(joined);
}

void KorWString::append(KorWChar unit) {
    const KorWChar units[2] = {unit, 0};
    append(KorWString(Borrow, units));
}

KorWString KorWString::fromUtf8(const char* utf8) {
    KorWString out;
    if (!utf8) return out;
    int32_t n = static_cast<int32_t>(std::strlen(utf8));
    KorWChar* units = out.replaceWithBlock(n);
    int32_t k = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    for (int32_t i = 0; i < n;) {
        uint32_t c = s[i];
        int extra = c < 0x80 ? 0 : c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= n)) return KorWString();
        if (extra) c &= 0x3fu >> extra;
        for (int e = 1; e <= extra; ++e) {
            if ((s[i + e] & 0xc0) != 0x80) return KorWString();
            c = (c << 6) | (s[i + e] & 0x3fu);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            units[k++] = static_cast<KorWChar>(0xd800 + (c >> 10));
            units[k++] = static_cast<KorWChar>(0xdc00 + (c & 0x3ff));
        } else {
            units[k++] = static_cast<KorWChar>(c);
        }
    }
    units[k] = 0;
    return out;
}

const char* KorWString::utf8() const {
    int32_t n = length();
    int32_t capacity = 0;
    auto* block = static_cast<char*>(plxPoolAlloc(n * 3 + 1, &capacity));
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = wide_[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && wide_[i + 1] >= 0xdc00 && wide_[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (wide_[++i] - 0xdc00u);
            block[k++] = static_cast<char>(0xf0 | (c >> 18));
            block[k++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            block[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            block[k++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c >= 0x800) {
            block[k++] = static_cast<char>(0xe0 | (c >> 12));
            block[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            block[k++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c >= 0x80) {
            block[k++] = static_cast<char>(0xc0 | (c >> 6));
            block[k++] = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            block[k++] = static_cast<char>(c);
        }
    }
    block[k] = 0;
    if (utf8Capacity_ > 0) {
        void* old = utf8_;
        plxPoolFree(utf8Capacity_, &old);
    }
    utf8_ = block;
    utf8Capacity_ = capacity;
    return utf8_;
}

namespace {
alignas(KorWString) unsigned char gEmptyStorage[sizeof(KorWString)];
KorWString* gEmpty = nullptr;
}  // namespace

const KorWString& emptyWString() {
    if (!gEmpty) gEmpty = new (gEmptyStorage) KorWString();
    return *gEmpty;
}

// ---------------------------------------------------------------- names

uint32_t nextPrime(uint32_t n) {
    static const uint32_t kPrimes[] = {
        2,       3,       5,        11,       17,       37,        67,        131,       257,       521,     1031,
        2053,    4099,    8209,     16411,    32771,    65537,     131101,    262147,    524309,    1048583, 2097169,
        4194319, 8388617, 16777259, 33554467, 67108879, 134217757, 268435459, 536870923, 1073741827};
    for (uint32_t p : kPrimes)
        if (p > n) return p;
    return 2147483659u;
}

// Room for every name an object of the plug-in lists, so that the plug-in's
// code fills the lists without growing them.
KorInterfaceList::KorInterfaceList()
    : classStack(new KorList<KorCString>(16)), entries(new KorList<KorInterfaceEntry>(16)), stopSet(nextPrime(16)) {}

KorInterfaceList::~KorInterfaceList() {
    delete classStack;
    delete entries;
}

void KorInterfaceList::addName(const char* name, int32_t isClass) {
    if (!stopFlag) {
        KorCString probe(name);
        const bool stopped = stopSet.find(probe) != nullptr;
        probe.clear();
        if (!stopped) {
            KorInterfaceEntry entry;
            entry.name = name;
            entry.isClass = isClass;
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

// ---------------------------------------------------------------- identifiers

KorID::KorID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
             uint8_t b5, uint8_t b6, uint8_t b7)
    : data1(d1), data2(d2), data3(d3), data4{b0, b1, b2, b3, b4, b5, b6, b7} {}

bool KorID::operator==(const KorID& other) const {
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}
