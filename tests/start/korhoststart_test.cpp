// The host start-up call: the host's copy of the runtime readied as the
// plug-in's load readies its own, and the pool a host offers to the plug-in.
// Each case runs in a process of its own, where nothing of the runtime has
// been started or allocated yet.
#include <gtest/gtest.h>

#include <string>

#include "kor/kit/korkitprovider.h"
#include "kor/korhoststart.h"
#include "kor/korptr.h"
#include "kor/params/korparameterclasses.h"
#include "memory/plxpressure.h"
#include "memory/report/plxmemory.h"
#include "object/plxpool_module.h"
#include "testing/fresh_process.h"

namespace {

/// The kit's provider, counting how often the runtime asks it for a pool.
class CountingProvider : public KorKitServiceProvider {
public:
    // Counts the request before passing it on, so lookups that find nothing count too and the
    // answer stays the base class's own.
    int32_t getService(const KorCString& name, void** out) override {
        if (std::string(name.c_str()) == "IBucketMemoryPool") ++poolLookups;
        return KorKitServiceProvider::getService(name, out);
    }
    int poolLookups = 0;
};

KOR_FRESH_TEST(HostStart, TheRuntimeCountsThroughTheProviderAndReportsExhaustedMemory) {
    // Both checks before the start are fatal: if a provider or another handler were already set,
    // the comparisons after the start would prove nothing.
    ASSERT_EQ(korServiceProvider(), nullptr);
    ASSERT_EQ(plxPressureHandlers().memoryReport, plxDefaultPressureHandlers().memoryReport);
    CountingProvider provider;
    korStartHostRuntime(&provider);
    EXPECT_EQ(korServiceProvider(), &provider);
    const PlxPressureHandlers& handlers = plxPressureHandlers();
    EXPECT_EQ(handlers.memoryReport, &plxMemoryReport);
    EXPECT_EQ(handlers.outOfMemory, &plxOutOfMemory);
    // For this handler and the next only a change from the default is checked, not which function
    // took its place.
    EXPECT_NE(handlers.memoryManager, plxDefaultPressureHandlers().memoryManager);
    EXPECT_NE(handlers.swapFileName, plxDefaultPressureHandlers().swapFileName);
    EXPECT_TRUE(plxReserveHeld());
    // The provider is a local object whose address the runtime holds, so it is taken back before
    // it goes out of scope.
    korSetServiceProvider(nullptr);
}

KOR_FRESH_TEST(HostStart, TheIDParametersAreMadeByTheirQualifiedNames) {
    ASSERT_EQ(korCreateParameter("PLXModelFeature::KorIDPar"), nullptr) << "registered before the start";
    CountingProvider provider;
    korStartHostRuntime(&provider);
    // A null className marks a name that must not create anything. So "PLXModelFeature::KorIDPar"
    // gives an object whose class name is "KorIDPar", while the bare "KorIDPar" gives null.
    struct Row {
        const char* name;
        const char* className;
    } rows[] = {{"PLXModelFeature::KorIDPar", "KorIDPar"},
                {"PLXModelFeature::KorIDsPar", "KorIDsPar"},
                {"PLXModelFeature::Parameter", nullptr},
                {"KorIDPar", nullptr}};
    for (const Row& row : rows) {
        PLXModelFeature::Parameter* made = korCreateParameter(row.name);
        if (!row.className) {
            EXPECT_EQ(made, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(made, nullptr) << row.name;
        // Holds the object while the checks below go on using the raw pointer.
        IPtr<IKorParameter> held(made);
        EXPECT_STREQ(made->className(), row.className);
        EXPECT_STREQ(made->qualifiedName().c_str(), row.name);
    }
    korSetServiceProvider(nullptr);
}

KOR_FRESH_TEST(HostStart, ThePoolIsMadeAtTheFirstAskAfterTheHostWasAskedForOne) {
    CountingProvider provider;
    korStartHostRuntime(&provider);
    // The start may itself ask for a pool, so later counts are compared with this value and not
    // with zero.
    const int before = provider.poolLookups;
    // Starting the runtime alone makes no pool; the korHostPool() call below does.
    ASSERT_EQ(plxCurrentPool(), nullptr);
    IBucketMemoryPool* pool = korHostPool();
    ASSERT_NE(pool, nullptr);
    // Compared as interface pointers, because a cast to a base class can change the address.
    EXPECT_EQ(pool, static_cast<IBucketMemoryPool*>(plxCurrentPool()));
    EXPECT_EQ(provider.poolLookups, before + 1);
    EXPECT_EQ(korHostPool(), pool) << "a second pool was made";
    // Still one more than before: the second call returned the existing pool without another
    // lookup.
    EXPECT_EQ(provider.poolLookups, before + 1);

    // Offered, the pool is what the plug-in finds under its name.
    provider.offer<IBucketMemoryPool>(pool);
    void* found = nullptr;
    // This call goes through the counting override as well, so it comes after the checks on the
    // count.
    EXPECT_EQ(provider.getService(KorCString(KorCString::Borrow, "IBucketMemoryPool"), &found), 1);
    EXPECT_EQ(found, static_cast<void*>(pool));
    provider.clear();
    korSetServiceProvider(nullptr);
}

KOR_FRESH_TEST(HostStart, AnExistingPoolIsTheOneGiven) {
    CountingProvider provider;
    korStartHostRuntime(&provider);
    int32_t capacity = 0;
    // An allocation brings the pool into being without korHostPool().
    void* block = plxPoolAlloc(24, &capacity);
    BucketMemoryPool* current = plxCurrentPool();
    ASSERT_NE(current, nullptr);
    // Taken after the allocation, so that lookups it caused are left out.
    const int lookups = provider.poolLookups;
    EXPECT_EQ(korHostPool(), static_cast<IBucketMemoryPool*>(current));
    EXPECT_EQ(provider.poolLookups, lookups) << "the host was asked again";
    // Frees with the capacity the allocation reported, not with the 24 bytes asked for.
    plxPoolFree(capacity, &block);
    korSetServiceProvider(nullptr);
}

}  // namespace
