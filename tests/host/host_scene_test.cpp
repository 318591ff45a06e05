// The scene's index through growth, deletions and the compactions they set
// off: every box stays findable, the order stays the order of creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_scene.h"

namespace {

std::vector<std::string> namesOf(const HostScene& scene) {
    std::vector<std::string> names;
    scene.forEach([&](const std::string& name, const HostSceneBox&) { names.push_back(name); });
    return names;
}

TEST(HostScene, FindsEveryBoxInOrderThroughGrowthAndCompaction) {
    HostScene scene;
    std::vector<std::string> expected;
    const double size[3] = {1, 2, 3};
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "box" + std::to_string(i);
        HostSceneBox* box = scene.add(name, size, KorID());
        ASSERT_NE(box, nullptr) << name;
        box->position[0] = i;
        expected.push_back(name);
    }
    EXPECT_EQ(scene.add("box7", size, KorID()), nullptr) << "a name is taken once";
    // Deleting three in four sets off compactions on the way.
    std::vector<std::string> kept;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "box" + std::to_string(i);
        if (i % 4 == 1) {
            kept.push_back(name);
        } else {
            ASSERT_TRUE(scene.remove(name)) << name;
            EXPECT_FALSE(scene.remove(name)) << name;
        }
    }
    EXPECT_EQ(scene.count(), 250u);
    EXPECT_EQ(namesOf(scene), kept);
    for (int i = 1; i < 1000; i += 4) {
        HostSceneBox* box = scene.find("box" + std::to_string(i));
        ASSERT_NE(box, nullptr) << i;
        EXPECT_EQ(box->position[0], i) << "each box keeps its own figures";
        EXPECT_EQ(box->size[2], 3);
    }
    EXPECT_EQ(scene.find("box0"), nullptr);
    // A deleted name can be taken again and goes to the end.
    ASSERT_NE(scene.add("box0", size, KorID()), nullptr);
    EXPECT_EQ(namesOf(scene).back(), "box0");
    EXPECT_EQ(scene.find("box0")->position[0], 0) << "a new box starts at the origin";
}

// Sizes on both sides of the storage's block edges (16, 48, 112, ... boxes)
// and of the index's growth; each scene is then thinned and refilled, so
// that the index grows both with holes in the array and without.
TEST(HostScene, EveryBoxKeepsItsPlaceAcrossBlocksAndIndexGrowth) {
    const double size[3] = {1, 2, 3};
    for (int count : {1, 15, 16, 17, 47, 48, 49, 111, 112, 113, 5000}) {
        SCOPED_TRACE(count);
        HostScene scene;
        std::vector<std::string> expected;
        std::vector<HostSceneBox*> made;
        for (int i = 0; i < count; ++i) {
            const std::string name = "b" + std::to_string(i);
            HostSceneBox* box = scene.add(name, size, KorID(static_cast<uint32_t>(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
            ASSERT_NE(box, nullptr) << name;
            box->position[1] = i;
            expected.push_back(name);
            made.push_back(box);
        }
        ASSERT_EQ(namesOf(scene), expected);
        for (int i = 0; i < count; ++i) {
            HostSceneBox* box = scene.find("b" + std::to_string(i));
            ASSERT_EQ(box, made[static_cast<size_t>(i)]) << "adding moves no box";
            EXPECT_EQ(box->position[1], i);
            EXPECT_EQ(box->id.data1, static_cast<uint32_t>(i));
        }
        // Every other box goes, then as many new ones come as there were.
        std::vector<std::string> now;
        for (int i = 0; i < count; ++i) {
            const std::string name = "b" + std::to_string(i);
            if (i % 2) {
                ASSERT_TRUE(scene.remove(name)) << name;
            } else {
                now.push_back(name);
            }
        }
        for (int i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(i);
            ASSERT_NE(scene.add(name, size, KorID()), nullptr) << name;
            now.push_back(name);
        }
        EXPECT_EQ(scene.count(), now.size());
        EXPECT_EQ(namesOf(scene), now);
        for (const std::string& name : now) EXPECT_NE(scene.find(name), nullptr) << name;
        for (int i = 1; i < count; i += 2) EXPECT_EQ(scene.find("b" + std::to_string(i)), nullptr) << i;
        for (int i = 0; i < count; i += 2) EXPECT_EQ(scene.find("b" + std::to_string(i))->position[1], i);
    }
}

TEST(HostScene, SwapTradesEveryBox) {
    const double size[3] = {1, 1, 1};
    HostScene small, large;
    ASSERT_NE(small.add("only", size, KorID()), nullptr);
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back("m" + std::to_string(i));
        ASSERT_NE(large.add(many.back(), size, KorID()), nullptr);
    }
    small.swap(large);
    EXPECT_EQ(namesOf(small), many);
    EXPECT_EQ(namesOf(large), std::vector<std::string>{"only"});
    EXPECT_EQ(small.find("only"), nullptr);
    EXPECT_NE(large.find("only"), nullptr);
    // Both go on growing from what they hold.
    ASSERT_NE(large.add("m0", size, KorID()), nullptr);
    EXPECT_EQ(small.add("m0", size, KorID()), nullptr);
    EXPECT_EQ(large.count(), 2u);
    EXPECT_EQ(small.count(), 300u);
}

TEST(HostScene, EmptyAndOddNames) {
    HostScene scene;
    EXPECT_EQ(scene.find("x"), nullptr);
    EXPECT_FALSE(scene.remove("x"));
    const double size[3] = {1, 1, 1};
    // Names that differ only late, or only by a byte that is not ASCII.
    for (const char* name : {"same prefix a", "same prefix b", "caf\xC3\xA9", "caf\xC3\xA8", ""})
        EXPECT_NE(scene.add(name, size, KorID()), nullptr) << name;
    EXPECT_EQ(scene.count(), 5u);
    EXPECT_NE(scene.find("caf\xC3\xA8"), scene.find("caf\xC3\xA9"));
    EXPECT_TRUE(scene.remove("same prefix a"));
    EXPECT_NE(scene.find("same prefix b"), nullptr);
}

}  // namespace
