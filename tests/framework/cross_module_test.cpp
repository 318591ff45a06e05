// Blocks made by one module and freed by the other. Each module has its own
// copy of the runtime layer; a block goes back into whichever pool is current
// in the freeing module, or, with none, through the allocator address in its
// header.
#include <gtest/gtest.h>

#include <cstring>

#include "kor/korcstring.h"
#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "testing/fresh_process.h"
#include "testing/plugin_fixture.h"

namespace kortest {
namespace {

void* headerOf(const void* payload) {
    void* owner = nullptr;
    std::memcpy(&owner, static_cast<const char*>(payload) - 8, sizeof owner);
    return owner;
}

KOR_FRESH_TEST_F(LoadedPlugin, PluginBlocksFreedByTheHostThroughTheirHeader) {
    ASSERT_EQ(plxCurrentPool(), nullptr);  // the host module has not allocated yet
    {
        KorInterfaceList list;
        host.component()->clcBinary()->queryInterface(nullptr, reinterpret_cast<void**>(&list));
        ASSERT_EQ(list.entries->count(), 2);
        const KorCString& name = list.entries->at(1).name;
        EXPECT_TRUE(name.equals("KorClcBinary"));
        ASSERT_GT(name.capacity(), 0);
        // Made by the plug-in's pool: its header names the plug-in's allocator.
        EXPECT_NE(headerOf(name.text()), plxBlockOwner());
    }
    // The list's strings went back through the plug-in's allocator: the host
    // module still has no pool of its own.
    EXPECT_EQ(plxCurrentPool(), nullptr);
}

TEST_F(LoadedPlugin, HostBlockFreedByThePluginIntoItsPool) {
    KorInterfaceList list;
    // A host-made 13-byte name in entry slot 1, as if left from an earlier use.
    list.entries->append(KorInterfaceEntry());
    list.entries->at(1).name = "XXXXXXXXXXXX";
    const char* hostBlock = list.entries->at(1).name.text();
    ASSERT_EQ(headerOf(hostBlock), plxBlockOwner());
    list.entries->setCount(0);

    // The plug-in's append assigns over slot 1: it frees the host's block into
    // its own pool and, asking for the same size class, gets it straight back.
    host.component()->clcBinary()->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    ASSERT_EQ(list.entries->count(), 2);
    EXPECT_TRUE(list.entries->at(1).name.equals("KorClcBinary"));
    EXPECT_EQ(list.entries->at(1).name.text(), hostBlock);
    // The header still names the host's allocator, so the block can be freed
    // by the host's pool or, later, through its header by anyone.
    EXPECT_EQ(headerOf(list.entries->at(1).name.text()), plxBlockOwner());
}

// A host pool that counts what it serves.
class CountingPool : public BucketMemoryPool {
public:
    void* allocate(int32_t size, int32_t* capacity) override {
        ++allocations;
        return BucketMemoryPool::allocate(size, capacity);
    }
    int allocations = 0;
};

// The plug-in allocates nothing from a pool before the host has handed over
// its service provider, so a host that offers its pool serves the plug-in's
// very first block, rather than after the plug-in's own pool has served 600.
KOR_FRESH_TEST(HostPoolOffered, ServesThePluginFromItsFirstBlock) {
    HostApplication& host = HostApplication::instance();
    auto* pool = new CountingPool();
    pool->addRef();
    host.provider().offer("IBucketMemoryPool", pool);
    std::string error;
    ASSERT_TRUE(host.load(KOR_PLUGIN_PATH, &error)) << error;
    EXPECT_EQ(pool->allocations, 0);  // nothing in the plug-in has allocated yet

    KorInterfaceList list;
    host.component()->clcBinary()->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    ASSERT_EQ(list.entries->count(), 2);
    EXPECT_GT(pool->allocations, 0);
    // The host's pool made the plug-in's name: its header names the host's allocator.
    const KorCString& name = list.entries->at(1).name;
    ASSERT_GT(name.capacity(), 0);
    EXPECT_EQ(headerOf(name.text()), plxBlockOwner());
}

}  // namespace
}  // namespace kortest
