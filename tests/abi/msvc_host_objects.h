// msvc_host_objects.h - the host's side of the boundary: its service
// provider and services, written against include/kor as a host compiled by
// Microsoft's compiler writes them. Every service records what the plug-in
// asked of it, for the checks; a slot the plug-in never calls records that
// it was called.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korid.h"
#include "kor/korobject.h"
#include "kor/korpool.h"
#include "kor/korserviceprovider.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/igfxrenderer.h"
#include "kor/services/ikorasserthandlercb.h"
#include "kor/services/ikordirservice.h"
#include "kor/services/ikorerrorservice.h"
#include "kor/services/ikormmanager.h"
#include "kor/services/ikorstrsupport.h"
#include "kor/services/ikortranslator.h"
#include "kor/services/ikortranslatorservice.h"
#include "kor/services/imemchecker.h"
#include "kor/services/iplxfilemagic.h"
#include "kor/services/iscriptengine.h"

/// A growing log of lines (copies), for what the plug-in handed over.
class HostLog {
public:
    void add(const char* line);
    int count() const { return count_; }
    const char* at(int i) const { return i >= 0 && i < count_ ? lines_[i] : ""; }
    /// Index of the first line that holds `part`, or -1.
    int find(const char* part) const;
    void clear();

private:
    static constexpr int kMax = 256;
    char* lines_[kMax] = {};
    int count_ = 0;
};

/// Slots the plug-in must never call, as they were called.
HostLog& hostUnexpectedCalls();
/// Copies wide text into a byte line (UTF-8).
void hostUtf8(const KorWString& text, char* out, int capacity);

class HostProvider : public IKorServiceProvider {
public:
    static constexpr int kMaxServices = 24;

    /// Offers `service` under `name`; `iface` is that interface part of it.
    /// Takes a reference, given back by withdrawAll.
    void offer(const char* name, IKorUnknown* service, void* iface);
    void withdrawAll();
    /// The service offered under `name`, or null.
    IKorUnknown* offered(const char* name) const;
    int serviceCount() const { return count_; }
    IKorUnknown* serviceAt(int i) const { return services_[i].object; }
    const char* nameAt(int i) const { return services_[i].name; }

    int32_t reservedSlot0() override;
    int32_t reservedSlot1() override;
    int32_t reservedSlot2() override;
    int32_t reservedSlot3() override;
    int32_t reservedSlot4() override;
    int32_t reservedSlot5() override;
    int32_t getService(const KorCString& name, void** out) override;
    int32_t reservedSlot7() override;
    int32_t reservedSlot8() override;
    char testQuery() override;
    void incRef(int32_t* count) override;
    bool decRef(int32_t* count) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostProvider"; }

    // What the counting saw: calls, and the address of the last count.
    int64_t incRefCalls = 0;
    int64_t decRefCalls = 0;
    int64_t testQueryCalls = 0;
    const int32_t* lastIncRef = nullptr;
    const int32_t* lastDecRef = nullptr;
    bool lastDecRefReachedZero = false;
    /// Names the plug-in asked for, in order (each once).
    HostLog asked;

private:
    struct Entry {
        const char* name;
        IKorUnknown* object;
        void* iface;
    };
    Entry services_[kMaxServices] = {};
    int count_ = 0;
};

class HostAssertHandler : public IKorAssertHandlerCB {
public:
    void onAssert(const char* expression, const char* file, int32_t line) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostAssertHandler"; }
    HostLog reports;
};

class HostEngine : public IScriptEngine {
public:
    int32_t engineSlot0() override;
    int32_t engineSlot1() override;
    int32_t engineSlot2() override;
    int32_t engineSlot3() override;
    int32_t engineSlot4() override;
    int32_t engineSlot5() override;
    int32_t engineSlot6() override;
    int32_t engineSlot7() override;
    int32_t engineSlot8() override;
    int32_t engineSlot9() override;
    int32_t engineSlot10() override;
    int32_t engineSlot11() override;
    int32_t engineSlot12() override;
    int32_t engineSlot13() override;
    int32_t engineSlot14() override;
    void reportScriptError(const KorWString& message, int32_t flags) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostEngine"; }
    /// The messages (UTF-8), with their flags appended as " [flags N]".
    HostLog messages;
};

class HostDirService : public IKorDirService {
public:
    HostDirService(const char16_t* exe, const char16_t* macros, const char16_t* temp);
    const KorWString& getDirectory(const KorCString& key) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostDirService"; }
    HostLog keys;

private:
    KorWString exe_;
    KorWString macros_;
    KorWString temp_;
    KorWString none_;
};

class HostDataStore : public IDataStore {
public:
    void beginGroup(const char* group) override;
    void setIntState(const KorCString& key, int32_t value) override;
    void setStringState(const KorCString& key, const KorWString& value) override;
    void registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                          int32_t flags) override;
    bool hasState(const KorCString& key) override;
    int32_t stateCount() override;
    void registerStringState(const KorCString& key, int32_t maxLength, const KorWString& defaultValue,
                             int32_t flags) override;
    void removeState(const KorCString& key) override;
    int32_t changeCount(const KorCString& key) override;
    int32_t getInt(const KorCString& key, int32_t defaultValue) override;
    bool isIntState(const KorCString& key) override;
    bool isStringState(const KorCString& key) override;
    KorWString getString(const KorCString& key, int32_t flags) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostDataStore"; }
    /// One line per call: "slot N" and the arguments.
    HostLog calls;
};

/// The host's text service: UTF-8 is its multibyte form; case for ASCII and
/// Latin-1.
class HostStrSupport : public IKorStrSupport {
public:
    int32_t toWideChar(const char* text, KorWChar* out, int32_t capacity) override;
    KorCString toMultiByte(const KorWChar* text) override;
    int32_t codePage() override;
    int32_t compare(const KorWChar* a, const KorWChar* b) override;
    int32_t compareNoCase(const KorWChar* a, const KorWChar* b) override;
    bool isAlpha(KorWChar c) override;
    bool isDigit(KorWChar c) override;
    void toUpperInPlace(KorWChar* text) override;
    void toLowerInPlace(KorWChar* text) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostStrSupport"; }
    int64_t toMultiByteCalls = 0;
    int64_t toLowerCalls = 0;
};

/// Translates by marking: the text is "<n>|" + the message with its
/// placeholders filled, n being the number of arguments of the slot that
/// answered (0 to 6; "A" for translateArgs), so the checks see which
/// overload the plug-in reached.
class HostTranslator : public IKorTranslator {
public:
    KorWString translateArgs(const char* message, int32_t n, const KorWString* args) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4, const KorWString& a5, const KorWString& a6) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4, const KorWString& a5) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2,
                          const KorWString& a3) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2) override;
    KorWString translateN(const char* message, const KorWString& a1) override;
    KorWString translateN(const char* message) override;
    bool isActive() override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostTranslator"; }
    /// Calls by number of arguments (index 0 to 6), translateArgs at 7.
    int64_t callsByArity[8] = {};
};

class HostTranslatorService : public IKorTranslatorService {
public:
    explicit HostTranslatorService(HostTranslator* translator) : translator_(translator) {}
    IKorTranslator* defaultTranslator() override;
    IKorTranslator* translatorFor(const KorID& componentID) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostTranslatorService"; }
    /// The IDs the plug-in asked for, as "data1" in hexadecimal.
    HostLog asked;

private:
    HostTranslator* translator_;
};

class HostErrorService : public IKorErrorService {
public:
    int32_t errorCount() override;
    void clearErrors() override;
    void reportError(const KorWString& message, const int32_t* level, const KorCString* detail) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostErrorService"; }
    HostLog reports;
};

class HostRenderer : public IGfxRenderer {
public:
    int32_t rendererSlot0() override;
    int32_t rendererSlot1() override;
    int32_t rendererSlot2() override;
    int32_t rendererSlot3() override;
    int32_t rendererSlot4() override;
    int32_t rendererSlot5() override;
    int32_t rendererSlot6() override;
    void beginModalMessage() override;
    void endModalMessage() override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostRenderer"; }
};

class HostMemChecker : public IMemChecker {
public:
    bool memoryAvailable() override;
    int32_t memoryFigures(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal,
                          int32_t divisor) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostMemChecker"; }
};

class HostMemoryManager : public KorMM::IKorMManager {
public:
    int32_t managerSlot0() override;
    int32_t managerSlot1() override;
    int32_t managerSlot2() override;
    bool releaseMemory() override;
    int32_t managerSlot4() override;
    int32_t managerSlot5() override;
    int32_t managerSlot6() override;
    int32_t managerSlot7() override;
    int32_t managerSlot8() override;
    int32_t managerSlot9() override;
    int32_t coreLimit() override;
    int32_t swapLimit() override;
    int32_t swapNow() override;
    int32_t managerSlot13() override;
    int32_t managerSlot14() override;
    int32_t managerSlot15() override;
    int32_t managerSlot16() override;
    int32_t coreNow() override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostMemoryManager"; }
};

class HostFileMagic : public IPlxFileMagic {
public:
    uint32_t magicFor(const char* qualifiedName) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostFileMagic"; }
    HostLog asked;
};

/// The host's pool as the plug-in finds it: a BucketMemoryPool of the
/// host's own runtime, offered as "IBucketMemoryPool".
BucketMemoryPool* hostMakePool();
