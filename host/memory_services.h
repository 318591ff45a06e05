// memory_services.h - the host's memory manager ("IKorMManager") and memory
// checker ("IMemChecker"), with figures a test or korhost chooses.
//
//   IPtr<HostMemoryManager> manager(new HostMemoryManager());
//   manager->setReleases(2);      // releaseMemory() answers true twice, then false
//   manager->setFigures({100, 200, 300, 400});
//   host.provider().offer("IKorMManager", manager.get());
#pragma once

#include <cstdint>
#include <functional>

#include "kor/kit/korkitobject.h"
#include "kor/services/ikormmanager.h"
#include "kor/services/imemchecker.h"

class HostMemoryManager final : public KorKitObject<HostMemoryManager, KorMM::IKorMManager> {
public:
    static constexpr const char* kClassName = "HostMemoryManager";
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
    bool releaseMemory() override;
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

class HostMemChecker final : public KorKitObject<HostMemChecker, IMemChecker> {
public:
    static constexpr const char* kClassName = "HostMemChecker";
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
                          int32_t divisor) override;

private:
    bool available_ = true;
    int32_t status_ = 0;
    int32_t lastDivisor_ = 0;
    Figures figures_;
};
