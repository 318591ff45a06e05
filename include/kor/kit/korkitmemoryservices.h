// korkitmemoryservices.h - the host kit's services that the runtime calls
// when memory runs short or an error is reported: the memory manager
// ("IKorMManager"), the memory checker ("IMemChecker"), the error service
// ("IKorErrorService") and the renderer's modal-message slots
// ("IGfxRenderer"), with figures and answers a host or a test chooses.
//
//   IPtr<KorKitMemoryManager> manager(new KorKitMemoryManager());
//   manager->setReleases(2);      // releaseMemory() answers true twice, then false
//   manager->setFigures({100, 200, 300, 400});
//   provider.offer("IKorMManager", manager.get());
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korutf8.h"
#include "kor/korwstring.h"
#include "kor/services/igfxrenderer.h"
#include "kor/services/ikorerrorservice.h"
#include "kor/services/ikormmanager.h"
#include "kor/services/imemchecker.h"

class KorKitMemoryManager final : public KorKitObject<KorKitMemoryManager, KorMM::IKorMManager> {
public:
    static constexpr const char* kClassName = "KorKitMemoryManager";

    /// The four counts, in the manager's units of 24 KiB.
    struct Figures {
        int32_t coreNow = 0;
        int32_t coreLimit = 0;
        int32_t swapNow = 0;
        int32_t swapLimit = 0;
    };

    /// releaseMemory() answers true this many more times, then false.
    void setReleases(int32_t releases) { releasesLeft_ = releases; }
    /// Called on every releaseMemory(), before it answers (a test can note
    /// the order of events, or free memory of its own).
    void setReleaseHook(std::function<void()> hook) { releaseHook_ = std::move(hook); }
    void setFigures(const Figures& figures) { figures_ = figures; }
    /// How often releaseMemory() was called.
    int32_t releaseCalls() const { return releaseCalls_; }

    int32_t managerSlot0() override { return 0; }
    int32_t managerSlot1() override { return 0; }
    int32_t managerSlot2() override { return 0; }
    bool releaseMemory() override {
        ++releaseCalls_;
        if (releaseHook_) releaseHook_();
        if (releasesLeft_ <= 0) return false;
        --releasesLeft_;
        return true;
    }
    int32_t managerSlot4() override { return 0; }
    int32_t managerSlot5() override { return 0; }
    int32_t managerSlot6() override { return 0; }
    int32_t managerSlot7() override { return 0; }
    int32_t managerSlot8() override { return 0; }
    int32_t managerSlot9() override { return 0; }
    int32_t coreLimit() override { return figures_.coreLimit; }
    int32_t swapLimit() override { return figures_.swapLimit; }
    int32_t swapNow() override { return figures_.swapNow; }
    int32_t managerSlot13() override { return 0; }
    int32_t managerSlot14() override { return 0; }
    int32_t managerSlot15() override { return 0; }
    int32_t managerSlot16() override { return 0; }
    int32_t coreNow() override { return figures_.coreNow; }

private:
    int32_t releasesLeft_ = 0;
    int32_t releaseCalls_ = 0;
    std::function<void()> releaseHook_;
    Figures figures_;
};

class KorKitMemChecker final : public KorKitObject<KorKitMemChecker, IMemChecker> {
public:
    static constexpr const char* kClassName = "KorKitMemChecker";

    /// The figures in bytes; memoryFigures() divides them by its divisor.
    struct Figures {
        int64_t free = 0;
        int64_t total = 0;
        int64_t swapFree = 0;
        int64_t swapTotal = 0;
    };

    /// Whether memoryAvailable() answers true (it does by default).
    void setAvailable(bool available) { available_ = available; }
    void setFigures(const Figures& figures) { figures_ = figures; }
    void setStatus(int32_t status) { status_ = status; }
    /// The divisor of the last memoryFigures() call, 0 before the first.
    int32_t lastDivisor() const { return lastDivisor_; }

    bool memoryAvailable() override { return available_; }
    int32_t memoryFigures(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal,
                          int32_t divisor) override {
        lastDivisor_ = divisor;
        const int64_t by = divisor > 0 ? divisor : 1;
        *free = figures_.free / by;
        *total = figures_.total / by;
        *swapFree = figures_.swapFree / by;
        *swapTotal = figures_.swapTotal / by;
        return status_;
    }

private:
    bool available_ = true;
    int32_t status_ = 0;
    int32_t lastDivisor_ = 0;
    Figures figures_;
};

struct KorKitErrorReport {
    std::string message;  // UTF-8
    int32_t level;
    std::string detail;
};

/// Keeps every report and hands each to an optional listener.
class KorKitErrorService final : public KorKitObject<KorKitErrorService, IKorErrorService> {
public:
    static constexpr const char* kClassName = "KorKitErrorService";
    using Listener = std::function<void(const KorKitErrorReport& report)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    const std::vector<KorKitErrorReport>& reports() const { return reports_; }

    int32_t errorCount() override { return static_cast<int32_t>(reports_.size()); }
    void clearErrors() override { reports_.clear(); }
    /// A null level counts as 0, a null detail as empty. The message is kept
    /// in UTF-8 with U+FFFD for a lone surrogate.
    void reportError(const KorWString& message, const int32_t* level, const KorCString* detail) override {
        // Nothing the listener throws may reach the plug-in that reported.
        try {
            reports_.push_back(
                {korUtf8Of(message.wide(), static_cast<size_t>(message.length()), KorUtfPolicy::kReplace),
                 level ? *level : 0, detail && detail->c_str() ? detail->c_str() : ""});
            if (listener_) listener_(reports_.back());
        } catch (...) {
        }
    }

private:
    std::vector<KorKitErrorReport> reports_;
    Listener listener_;
};

/// The renderer as far as plug-ins call it: every call of the modal-message
/// slots 7 and 8 is noted, in order.
class KorKitRenderer final : public KorKitObject<KorKitRenderer, IGfxRenderer> {
public:
    static constexpr const char* kClassName = "KorKitRenderer";

    /// The slots called so far, one character each: '7' or '8'.
    const std::string& calls() const { return calls_; }
    int32_t beginCalls() const { return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '7')); }
    int32_t endCalls() const { return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '8')); }
    /// Slot 7 throws (after noting the call), as a faulty host might.
    void setBeginThrows(bool throws) { beginThrows_ = throws; }

    int32_t rendererSlot0() override { return 0; }
    int32_t rendererSlot1() override { return 0; }
    int32_t rendererSlot2() override { return 0; }
    int32_t rendererSlot3() override { return 0; }
    int32_t rendererSlot4() override { return 0; }
    int32_t rendererSlot5() override { return 0; }
    int32_t rendererSlot6() override { return 0; }
    void beginModalMessage() override {
        calls_ += '7';
        if (beginThrows_) throw std::runtime_error("renderer: no modal state");
    }
    void endModalMessage() override { calls_ += '8'; }

private:
    std::string calls_;
    bool beginThrows_ = false;
};
