// memory_fixture.h - the test services set up for the paths of exhausted
// memory: a data store with the log and temp folders in a fresh folder, the
// memory services at hand, and heap, file and system calls that a test may
// replace and that are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kor/kit/korkitmemoryservices.h"
#include "kor/kit/korkitservices.h"
#include "kor/korptr.h"
#include "memory/plxheap.h"
#include "memory_report/plxmemory.h"
#include "kor/platform/fileio.h"
#include "system/process.h"
#include "platform/system.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"
#include "testing/test_services.h"
#include "testing/text_support.h"

namespace kortest {

/// The notice as the user reads it (the trivial translator keeps it).
inline const char* outOfMemoryMessage() {
    return "While running this function, you have run out of memory.\n"
           "The application will close. After restarting, please read\n"
           "the online help about \"Memory Optimization\".";
}

/// The names of the files in a native folder, sorted.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A fresh folder for one test case, shared with the processes its death
/// tests start: those run the case again from its beginning, and find the
/// folder through the environment instead of making another.
class CaseFolder {
public:
    CaseFolder() {
        const std::string shared = platformEnvironment(kVariable);
        if (!shared.empty()) {
            native_ = shared;
            return;
        }
        native_ = kortest::makeScratchFolder("kortest");
        if (native_.empty()) return;
        owner_ = true;
        platformSetEnvironment(kVariable, native_.c_str(), true);
    }
    ~CaseFolder() {
        if (!owner_) return;
        platformUnsetEnvironment(kVariable);
        std::error_code ignored;
        std::filesystem::remove_all(native_, ignored);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    bool ok() const { return !native_.empty(); }
    std::string native(const std::string& name) const { return native_ + "/" + name; }

private:
    static constexpr const char* kVariable = "KOR_MEMORY_TEST_FOLDER";
    std::string native_;
    bool owner_ = false;
};

class MemoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        std::error_code error;
        std::filesystem::create_directory(logs(), error);
        std::filesystem::create_directory(temp(), error);
        plxInstallPressureHandlers();
        plxReleaseMemoryStatics();
        korReleasePathStatics();
        setText("Directories/Logs Directory", logs());
        setText("Directories/Temp Directory", temp());
        provider().offer("IDataStore", store.get());
    }

    void TearDown() override {
        plxHeap() = plxDefaultHeap();
        platformFileCalls() = platformSystemFileCalls();
        platformSystemCalls() = platformDefaultSystemCalls();
        provider().withdraw("IDataStore");
        for (const char* name : {"IKorMManager", "IMemChecker", "IKorErrorService", "IGfxRenderer"})
            provider().withdraw(name);
        plxReleaseMemoryStatics();
        korReleasePathStatics();
    }

    static KorKitCountingProvider& provider() { return TestServices::instance().provider(); }

    void setText(const char* key, const std::string& utf8) {
        store->setStringState(KorCString(key), KorWString::fromUtf8(utf8.c_str()));
    }
    void setInt(const char* key, int32_t value) { store->setIntState(KorCString(key), value); }

    void offerManager() { provider().offer("IKorMManager", manager.get()); }
    void offerChecker() { provider().offer("IMemChecker", checker.get()); }
    void offerErrorService() { provider().offer("IKorErrorService", errors.get()); }
    void offerRenderer() { provider().offer("IGfxRenderer", renderer.get()); }

    /// Figures that make the system's part of the report predictable.
    void offerCheckerKiB(int64_t free, int64_t total, int64_t swapFree, int64_t swapTotal) {
        checker->setFigures({free * 1024, total * 1024, swapFree * 1024, swapTotal * 1024});
        offerChecker();
    }

    std::string logs() const { return folder.native("logs"); }
    std::string temp() const { return folder.native("temp"); }
    /// The report as written, its text-mode line ends read back as "\n".
    std::string memoryLog() const { return kortest::asWritten(readFile(logs() + "/memory.log")); }

    CaseFolder folder;
    IPtr<KorKitDataStore> store{new KorKitDataStore()};
    IPtr<KorKitMemoryManager> manager{new KorKitMemoryManager()};
    IPtr<KorKitMemChecker> checker{new KorKitMemChecker()};
    IPtr<KorKitErrorService> errors{new KorKitErrorService()};
    IPtr<KorKitRenderer> renderer{new KorKitRenderer()};
};

}  // namespace kortest
