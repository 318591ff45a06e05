// msvc_host_objects.cpp - the host's provider and services.
#include "msvc_host_objects.h"

#include <cstring>

#include "msvc_host_system.h"
#include "msvc_host_text.h"

namespace {

char* copyLine(const char* line) {
    size_t n = std::strlen(line);
    auto* copy = static_cast<char*>(hostsys::heapAlloc(n + 1));
    std::memcpy(copy, line, n + 1);
    return copy;
}

void unexpected(const char* what) { hostUnexpectedCalls().add(what); }

HostText& addWide(HostText& text, const KorWString& value) {
    char utf8[1024];
    hostUtf8(value, utf8, sizeof utf8);
    return text.add(utf8);
}

}  // namespace

void HostLog::add(const char* line) {
    if (count_ < kMax) lines_[count_++] = copyLine(line);
}

int HostLog::find(const char* part) const {
    size_t n = std::strlen(part);
    for (int i = 0; i < count_; ++i)
        for (const char* p = lines_[i]; *p; ++p)
            if (std::strncmp(p, part, n) == 0) return i;
    return -1;
}

void HostLog::clear() {
    for (int i = 0; i < count_; ++i) hostsys::heapFree(lines_[i]);
    count_ = 0;
}

HostLog& hostUnexpectedCalls() {
    static HostLog log;
    return log;
}

void hostUtf8(const KorWString& text, char* out, int capacity) {
    int k = 0;
    for (const KorWChar* u = text.wide(); *u && k + 4 < capacity; ++u) {
        uint32_t c = *u;
        if (c < 0x80) {
            out[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[k++] = static_cast<char>(0xc0 | (c >> 6));
            out[k++] = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out[k++] = static_cast<char>(0xe0 | (c >> 12));
            out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out[k++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    out[k] = 0;
}

// ---------------------------------------------------------------- provider

void HostProvider::offer(const char* name, IKorUnknown* service, void* iface) {
    if (count_ >= kMaxServices) return;
    service->addRef();
    services_[count_++] = Entry{name, service, iface};
}

void HostProvider::withdrawAll() {
    while (count_ > 0) {
        IKorUnknown* service = services_[--count_].object;
        service->release();
    }
}

IKorUnknown* HostProvider::offered(const char* name) const {
    for (int i = 0; i < count_; ++i)
        if (std::strcmp(services_[i].name, name) == 0) return services_[i].object;
    return nullptr;
}

int32_t HostProvider::reservedSlot0() { return unexpected("IKorServiceProvider slot 0"), 0; }
int32_t HostProvider::reservedSlot1() { return unexpected("IKorServiceProvider slot 1"), 0; }
int32_t HostProvider::reservedSlot2() { return unexpected("IKorServiceProvider slot 2"), 0; }
int32_t HostProvider::reservedSlot3() { return unexpected("IKorServiceProvider slot 3"), 0; }
int32_t HostProvider::reservedSlot4() { return unexpected("IKorServiceProvider slot 4"), 0; }
int32_t HostProvider::reservedSlot5() { return unexpected("IKorServiceProvider slot 5"), 0; }
int32_t HostProvider::reservedSlot7() { return unexpected("IKorServiceProvider slot 7"), 0; }
int32_t HostProvider::reservedSlot8() { return unexpected("IKorServiceProvider slot 8"), 0; }

int32_t HostProvider::getService(const KorCString& name, void** out) {
    *out = nullptr;
    const char* text = name.c_str();
    if (asked.find(text) < 0) asked.add(text);
    for (int i = 0; i < count_; ++i) {
        if (std::strcmp(services_[i].name, text) == 0) {
            *out = services_[i].iface;
            return 1;
        }
    }
    return 0;
}

char HostProvider::testQuery() {
    ++testQueryCalls;
    return 'k';
}

void HostProvider::incRef(int32_t* count) {
    ++incRefCalls;
    lastIncRef = count;
    ++*count;
}

bool HostProvider::decRef(int32_t* count) {
    ++decRefCalls;
    lastDecRef = count;
    lastDecRefReachedZero = --*count == 0;
    return lastDecRefReachedZero;
}

void HostProvider::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostProvider", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorServiceProvider", static_cast<IKorServiceProvider*>(this), KorListing::kInterface},
                   });
}

// ---------------------------------------------------------------- services

void HostAssertHandler::onAssert(const char* expression, const char* file, int32_t line) {
    HostText text;
    text.add(expression).add(" (").add(file).add(":").addInt(line).add(")");
    reports.add(text.text());
    HostText note;
    note.add("# the plug-in reported a failed check: ").add(text.text()).add("\n");
    hostsys::write(note.text(), note.length());
}

void HostAssertHandler::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostAssertHandler", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorAssertHandlerCB", static_cast<IKorAssertHandlerCB*>(this), KorListing::kInterface},
                   });
}

int32_t HostEngine::engineSlot0() { return unexpected("IScriptEngine slot 0"), 0; }
int32_t HostEngine::engineSlot1() { return unexpected("IScriptEngine slot 1"), 0; }
int32_t HostEngine::engineSlot2() { return unexpected("IScriptEngine slot 2"), 0; }
int32_t HostEngine::engineSlot3() { return unexpected("IScriptEngine slot 3"), 0; }
int32_t HostEngine::engineSlot4() { return unexpected("IScriptEngine slot 4"), 0; }
int32_t HostEngine::engineSlot5() { return unexpected("IScriptEngine slot 5"), 0; }
int32_t HostEngine::engineSlot6() { return unexpected("IScriptEngine slot 6"), 0; }
int32_t HostEngine::engineSlot7() { return unexpected("IScriptEngine slot 7"), 0; }
int32_t HostEngine::engineSlot8() { return unexpected("IScriptEngine slot 8"), 0; }
int32_t HostEngine::engineSlot9() { return unexpected("IScriptEngine slot 9"), 0; }
int32_t HostEngine::engineSlot10() { return unexpected("IScriptEngine slot 10"), 0; }
int32_t HostEngine::engineSlot11() { return unexpected("IScriptEngine slot 11"), 0; }
int32_t HostEngine::engineSlot12() { return unexpected("IScriptEngine slot 12"), 0; }
int32_t HostEngine::engineSlot13() { return unexpected("IScriptEngine slot 13"), 0; }
int32_t HostEngine::engineSlot14() { return unexpected("IScriptEngine slot 14"), 0; }

void HostEngine::reportScriptError(const KorWString& message, int32_t flags) {
    HostText text;
    addWide(text, message).add(" [flags ").addInt(flags).add("]");
    messages.add(text.text());
    HostText note;
    note.add("# script engine: ").addEscaped(text.text()).add("\n");
    hostsys::write(note.text(), note.length());
}

void HostEngine::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostEngine", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IScriptEngine", static_cast<IScriptEngine*>(this), KorListing::kInterface},
                   });
}

HostDirService::HostDirService(const char16_t* exe, const char16_t* macros, const char16_t* temp) {
    exe_ = exe;
    macros_ = macros;
    temp_ = temp;
}

const KorWString& HostDirService::getDirectory(const KorCString& key) {
    keys.add(key.c_str());
    if (key.equals("exe")) return exe_;
    if (key.equals("macros")) return macros_;
    if (key.equals("temp")) return temp_;
    return none_;
}

void HostDirService::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostDirService", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorDirService", static_cast<IKorDirService*>(this), KorListing::kInterface},
                   });
}

void HostDataStore::beginGroup(const char* group) {
    HostText t;
    calls.add(t.add("slot 0 ").add(group).text());
}
void HostDataStore::setIntState(const KorCString& key, int32_t value) {
    HostText t;
    calls.add(t.add("slot 1 ").add(key.c_str()).add(" ").addInt(value).text());
}
void HostDataStore::setStringState(const KorCString& key, const KorWString& value) {
    HostText t;
    t.add("slot 2 ").add(key.c_str()).add(" '");
    calls.add(addWide(t, value).add("'").text());
}
void HostDataStore::registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                                     int32_t flags) {
    HostText t;
    t.add("slot 3 ").add(key.c_str()).add(" ").addInt(defaultValue).add(" ").addInt(minimum).add(" ");
    calls.add(t.addInt(maximum).add(" ").addInt(flags).text());
}
bool HostDataStore::hasState(const KorCString& key) {
    HostText t;
    calls.add(t.add("slot 4 ").add(key.c_str()).text());
    return false;
}
int32_t HostDataStore::stateCount() {
    calls.add("slot 5");
    return 0;
}
void HostDataStore::registerStringState(const KorCString& key, int32_t maxLength, const KorWString& defaultValue,
                                        int32_t flags) {
    HostText t;
    t.add("slot 6 ").add(key.c_str()).add(" ").addInt(maxLength).add(" '");
    calls.add(addWide(t, defaultValue).add("' ").addInt(flags).text());
}
void HostDataStore::removeState(const KorCString& key) {
    HostText t;
    calls.add(t.add("slot 7 ").add(key.c_str()).text());
}
int32_t HostDataStore::changeCount(const KorCString& key) {
    HostText t;
    calls.add(t.add("slot 8 ").add(key.c_str()).text());
    return 0;
}
int32_t HostDataStore::getInt(const KorCString& key, int32_t defaultValue) {
    HostText t;
    calls.add(t.add("slot 9 ").add(key.c_str()).add(" ").addInt(defaultValue).text());
    return defaultValue;
}
bool HostDataStore::isIntState(const KorCString& key) {
    HostText t;
    calls.add(t.add("slot 10 ").add(key.c_str()).text());
    return false;
}
bool HostDataStore::isStringState(const KorCString& key) {
    HostText t;
    calls.add(t.add("slot 11 ").add(key.c_str()).text());
    return false;
}
KorWString HostDataStore::getString(const KorCString& key, int32_t flags) {
    HostText t;
    calls.add(t.add("slot 12 ").add(key.c_str()).add(" ").addInt(flags).text());
    KorWString value("state of ");
    value.append(KorWString(key.c_str()));
    return value;
}
void HostDataStore::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostDataStore", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IDataStore", static_cast<IDataStore*>(this), KorListing::kInterface},
                   });
}

namespace {
KorWChar lowerUnit(KorWChar c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7)) return static_cast<KorWChar>(c + 0x20);
    return c;
}
KorWChar upperUnit(KorWChar c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7)) return static_cast<KorWChar>(c - 0x20);
    return c;
}
}  // namespace

int32_t HostStrSupport::toWideChar(const char* text, KorWChar* out, int32_t capacity) {
    KorWString wide = KorWString::fromUtf8(text);
    int32_t n = 0;
    for (const KorWChar* u = wide.wide(); *u && n + 1 < capacity; ++u) out[n++] = *u;
    if (capacity > 0) out[n] = 0;
    return n;
}

KorCString HostStrSupport::toMultiByte(const KorWChar* text) {
    ++toMultiByteCalls;
    if (!text || !*text) return KorCString();
    char utf8[4096];
    hostUtf8(KorWString(KorWString::Borrow, text), utf8, sizeof utf8);
    return KorCString(utf8);
}

int32_t HostStrSupport::codePage() { return 65001; }

int32_t HostStrSupport::compare(const KorWChar* a, const KorWChar* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b ? 0 : *a < *b ? -1 : 1;
}

int32_t HostStrSupport::compareNoCase(const KorWChar* a, const KorWChar* b) {
    while (*a && lowerUnit(*a) == lowerUnit(*b)) ++a, ++b;
    KorWChar x = lowerUnit(*a);
    KorWChar y = lowerUnit(*b);
    return x == y ? 0 : x < y ? -1 : 1;
}

bool HostStrSupport::isAlpha(KorWChar c) { return lowerUnit(c) != upperUnit(c); }
bool HostStrSupport::isDigit(KorWChar c) { return c >= u'0' && c <= u'9'; }

void HostStrSupport::toUpperInPlace(KorWChar* text) {
    for (; *text; ++text) *text = upperUnit(*text);
}

void HostStrSupport::toLowerInPlace(KorWChar* text) {
    ++toLowerCalls;
    for (; *text; ++text) *text = lowerUnit(*text);
}

void HostStrSupport::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostStrSupport", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorStrSupport", static_cast<IKorStrSupport*>(this), KorListing::kInterface},
                   });
}

// ---------------------------------------------------------------- translation

namespace {

// "<mark>|" + the message widened, %1..%n filled from `args`.
KorWString markedTranslation(const char* mark, const char* message, int n, const KorWString* const* args) {
    KorWString out(mark);
    out.append(KorWString("|"));
    for (const char* p = message; p && *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int k = p[1] - '1';
            if (k < n && args[k]) out.append(*args[k]);
            ++p;
            continue;
        }
        out.append(static_cast<KorWChar>(static_cast<unsigned char>(*p)));
    }
    return out;
}

}  // namespace

KorWString HostTranslator::translateArgs(const char* message, int32_t n, const KorWString* args) {
    ++callsByArity[7];
    const KorWString* list[9] = {};
    for (int32_t i = 0; i < n && i < 9; ++i) list[i] = &args[i];
    return markedTranslation("A", message, n, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                      const KorWString& a3, const KorWString& a4, const KorWString& a5,
                                      const KorWString& a6) {
    ++callsByArity[6];
    const KorWString* list[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    return markedTranslation("6", message, 6, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                      const KorWString& a3, const KorWString& a4, const KorWString& a5) {
    ++callsByArity[5];
    const KorWString* list[] = {&a1, &a2, &a3, &a4, &a5};
    return markedTranslation("5", message, 5, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                      const KorWString& a3, const KorWString& a4) {
    ++callsByArity[4];
    const KorWString* list[] = {&a1, &a2, &a3, &a4};
    return markedTranslation("4", message, 4, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                      const KorWString& a3) {
    ++callsByArity[3];
    const KorWString* list[] = {&a1, &a2, &a3};
    return markedTranslation("3", message, 3, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2) {
    ++callsByArity[2];
    const KorWString* list[] = {&a1, &a2};
    return markedTranslation("2", message, 2, list);
}
KorWString HostTranslator::translateN(const char* message, const KorWString& a1) {
    ++callsByArity[1];
    const KorWString* list[] = {&a1};
    return markedTranslation("1", message, 1, list);
}
KorWString HostTranslator::translateN(const char* message) {
    ++callsByArity[0];
    return markedTranslation("0", message, 0, nullptr);
}
bool HostTranslator::isActive() { return unexpected("IKorTranslator slot 8"), false; }

void HostTranslator::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostTranslator", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorTranslator", static_cast<IKorTranslator*>(this), KorListing::kInterface},
                   });
}

IKorTranslator* HostTranslatorService::defaultTranslator() {
    unexpected("IKorTranslatorService slot 0");
    return nullptr;
}

IKorTranslator* HostTranslatorService::translatorFor(const KorID& componentID) {
    HostText t;
    asked.add(t.addHex(componentID.data1).text());
    return translator_;
}

void HostTranslatorService::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostTranslatorService", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorTranslatorService", static_cast<IKorTranslatorService*>(this), KorListing::kInterface},
                   });
}

// ---------------------------------------------------------------- the rest

int32_t HostErrorService::errorCount() { return unexpected("IKorErrorService slot 0"), 0; }
void HostErrorService::clearErrors() { unexpected("IKorErrorService slot 1"); }
void HostErrorService::reportError(const KorWString& message, const int32_t* level, const KorCString* detail) {
    HostText t;
    addWide(t, message).add(" [level ").addInt(level ? *level : -1).add(", detail '");
    reports.add(t.add(detail ? detail->c_str() : "(null)").add("']").text());
}
void HostErrorService::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostErrorService", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorErrorService", static_cast<IKorErrorService*>(this), KorListing::kInterface},
                   });
}

int32_t HostRenderer::rendererSlot0() { return unexpected("IGfxRenderer slot 0"), 0; }
int32_t HostRenderer::rendererSlot1() { return unexpected("IGfxRenderer slot 1"), 0; }
int32_t HostRenderer::rendererSlot2() { return unexpected("IGfxRenderer slot 2"), 0; }
int32_t HostRenderer::rendererSlot3() { return unexpected("IGfxRenderer slot 3"), 0; }
int32_t HostRenderer::rendererSlot4() { return unexpected("IGfxRenderer slot 4"), 0; }
int32_t HostRenderer::rendererSlot5() { return unexpected("IGfxRenderer slot 5"), 0; }
int32_t HostRenderer::rendererSlot6() { return unexpected("IGfxRenderer slot 6"), 0; }
// Only before and after the out-of-memory notice, which ends the process.
void HostRenderer::beginModalMessage() { unexpected("IGfxRenderer slot 7 (no memory ran out)"); }
void HostRenderer::endModalMessage() { unexpected("IGfxRenderer slot 8 (no memory ran out)"); }
void HostRenderer::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostRenderer", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IGfxRenderer", static_cast<IGfxRenderer*>(this), KorListing::kInterface},
                   });
}

bool HostMemChecker::memoryAvailable() { return unexpected("IMemChecker slot 0 (no memory ran out)"), false; }
int32_t HostMemChecker::memoryFigures(int64_t*, int64_t*, int64_t*, int64_t*, int32_t) {
    return unexpected("IMemChecker slot 1 (no memory ran out)"), 0;
}
void HostMemChecker::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostMemChecker", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IMemChecker", static_cast<IMemChecker*>(this), KorListing::kInterface},
                   });
}

int32_t HostMemoryManager::managerSlot0() { return unexpected("IKorMManager slot 0"), 0; }
int32_t HostMemoryManager::managerSlot1() { return unexpected("IKorMManager slot 1"), 0; }
int32_t HostMemoryManager::managerSlot2() { return unexpected("IKorMManager slot 2"), 0; }
bool HostMemoryManager::releaseMemory() { return unexpected("IKorMManager slot 3 (no memory ran out)"), false; }
int32_t HostMemoryManager::managerSlot4() { return unexpected("IKorMManager slot 4"), 0; }
int32_t HostMemoryManager::managerSlot5() { return unexpected("IKorMManager slot 5"), 0; }
int32_t HostMemoryManager::managerSlot6() { return unexpected("IKorMManager slot 6"), 0; }
int32_t HostMemoryManager::managerSlot7() { return unexpected("IKorMManager slot 7"), 0; }
int32_t HostMemoryManager::managerSlot8() { return unexpected("IKorMManager slot 8"), 0; }
int32_t HostMemoryManager::managerSlot9() { return unexpected("IKorMManager slot 9"), 0; }
int32_t HostMemoryManager::coreLimit() { return unexpected("IKorMManager slot 10 (no memory ran out)"), 0; }
int32_t HostMemoryManager::swapLimit() { return unexpected("IKorMManager slot 11 (no memory ran out)"), 0; }
int32_t HostMemoryManager::swapNow() { return unexpected("IKorMManager slot 12 (no memory ran out)"), 0; }
int32_t HostMemoryManager::managerSlot13() { return unexpected("IKorMManager slot 13"), 0; }
int32_t HostMemoryManager::managerSlot14() { return unexpected("IKorMManager slot 14"), 0; }
int32_t HostMemoryManager::managerSlot15() { return unexpected("IKorMManager slot 15"), 0; }
int32_t HostMemoryManager::managerSlot16() { return unexpected("IKorMManager slot 16"), 0; }
int32_t HostMemoryManager::coreNow() { return unexpected("IKorMManager slot 17 (no memory ran out)"), 0; }
void HostMemoryManager::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostMemoryManager", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorMManager", static_cast<KorMM::IKorMManager*>(this), KorListing::kInterface},
                   });
}

uint32_t HostFileMagic::magicFor(const char* qualifiedName) {
    asked.add(qualifiedName ? qualifiedName : "(null)");
    return 0x4b4f52;
}
void HostFileMagic::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostFileMagic", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IPlxFileMagic", static_cast<IPlxFileMagic*>(this), KorListing::kInterface},
                   });
}

BucketMemoryPool* hostMakePool() { return new BucketMemoryPool(); }
