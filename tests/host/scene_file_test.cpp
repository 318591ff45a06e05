// Scenes saved as model files and loaded back, directly and through the
// saveScene and loadScene commands; damaged files never change the scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binary_files.h"
#include "host_ids.h"
#include "korhost.h"
#include "scene_file.h"
#include "script_model.h"
#include "testing/korhost_process.h"
#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Saves lists of boxes as model files and loads them back, by direct calls, through the korhost
// program and through the script commands. The SceneFile fixture gives each test a scratch folder,
// sampleScene supplies the boxes and sameBoxes decides whether a list came back unchanged. The
// damage tests save a good file, alter or shorten its bytes and load the result, expecting a
// refusal to leave the caller's list alone. In-place access and section-by-section access are held
// to the same bytes and the same answers. SceneCommands adds a script model and command table to
// the fixture, so that commands run without a separate process.
std::vector<HostBox> sampleScene() {
    return {
        {"base", {4, 0.5, 4}, {0, 0, 0}, hostNewID()},
        {"t\xC3\xA9", {1, 6, 1}, {0.1, -2.5e300, 1e-300}, hostNewID()},
        {"roof", {2.5, 0.25, 2.5}, {0.5, 6.25, 0.5}, hostNewID()},
    };
}

// Order matters, and numbers are compared as bytes, so a double must come back bit for bit. With
// == a position of -0.0 that came back as 0.0 would pass; here it fails. The size check comes
// first because the loop indexes both lists by the length of a.
bool sameBoxes(const std::vector<HostBox>& a, const std::vector<HostBox>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || !(a[i].id == b[i].id)) return false;
        if (std::memcmp(a[i].size, b[i].size, sizeof a[i].size) != 0) return false;
        if (std::memcmp(a[i].position, b[i].position, sizeof a[i].position) != 0) return false;
    }
    return true;
}

std::vector<uint8_t> readAll(const fs::path& path) { return kortest::readBytes(path.u8string()); }

// Truncation lets a test write the same name again and again without a longer earlier file showing
// through. The stream closes on return, so the bytes are in the file before the next load opens
// it.
void writeAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SceneFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The result is dropped: the call is made for its effect, ahead of anything the test saves
        // or loads.
        HostApplication::instance();
        // A folder of this process's own: the suite also runs the whole binary
        // beside the single cases, and two runs must not share their files.
        const std::string made = kortest::makeScratchFolder(
            "korhost-scene-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes its
        // files with an empty folder path.
        ASSERT_FALSE(made.empty());
        folder = fs::u8path(made);
    }
    void TearDown() override { fs::remove_all(folder); }
    // The generic form uses '/' on Windows too, so a path can be pasted into a Python string
    // literal without its backslashes being read as escapes.
    std::string path(const char* name) { return (folder / name).generic_u8string(); }

    fs::path folder;
};

TEST_F(SceneFile, SavedSceneLoadsBackEqualInBothWidths) {
    const std::vector<HostBox> scene = sampleScene();
    // Version 2 must give a file header whose fourth byte is 0, while 0 and 12 must give 1, so the
    // loop covers both header kinds.
    for (uint32_t formatVersion : {2u, 0u, 12u}) {
        SCOPED_TRACE(testing::Message() << "formatVersion " << formatVersion);
        std::string error;
        ASSERT_TRUE(hostSaveScene(scene, path("scene.kor"), &error, formatVersion)) << error;
        const std::vector<uint8_t> bytes = readAll(path("scene.kor"));
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[3], formatVersion == 2 ? 0 : 1) << "file header version";
        std::vector<HostBox> loaded;
        ASSERT_TRUE(hostLoadScene(path("scene.kor"), &loaded, &error)) << error;
        EXPECT_TRUE(sameBoxes(loaded, scene));
    }
    // More boxes than the ID list's first capacity, in an order of their own.
    std::vector<HostBox> many;
    // 7919 and 300 share no factor, so the names are box0 to box299 once each in a shuffled order:
    // box0, box119, box238, box57 and so on. They must be distinct, because a load refuses two
    // boxes with one name. The first box also has a y of -0.0, which sameBoxes tells from 0.0.
    for (int i = 0; i < 300; ++i)
        many.push_back({"box" + std::to_string((i * 7919) % 300), {1.0 + i, 2, 3}, {0, -1.0 * i, 0}, hostNewID()});
    std::string error;
    ASSERT_TRUE(hostSaveScene(many, path("many.kor"), &error)) << error;
    std::vector<HostBox> loadedMany;
    ASSERT_TRUE(hostLoadScene(path("many.kor"), &loadedMany, &error)) << error;
    EXPECT_TRUE(sameBoxes(loadedMany, many));

    ASSERT_TRUE(hostSaveScene({}, path("empty.kor"), &error)) << error;
    // The list starts with three boxes, so finding it empty afterwards proves that the load
    // replaced it and did not merely add nothing.
    std::vector<HostBox> loaded = scene;
    ASSERT_TRUE(hostLoadScene(path("empty.kor"), &loaded, &error)) << error;
    EXPECT_TRUE(loaded.empty());
}

TEST_F(SceneFile, EveryCutAndEveryFlippedByteIsRefusedOrHarmless) {
    const std::vector<HostBox> scene = sampleScene();
    std::string error;
    ASSERT_TRUE(hostSaveScene(scene, path("scene.kor"), &error)) << error;
    const std::vector<uint8_t> bytes = readAll(path("scene.kor"));
    // This box is unlike any in the saved scene, so even a partly finished load that touched the
    // list would show up in sameBoxes.
    const std::vector<HostBox> current = {{"kept", {1, 1, 1}, {2, 2, 2}, hostNewID()}};

    // The cuts run from no bytes at all to all but the last, so the whole file is never among them
    // and each one must be refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        writeAll(path("cut.kor"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        std::vector<HostBox> loaded = current;
        // Cleared on each pass, or the text of the previous refusal would satisfy the check that
        // this one gave a reason.
        error.clear();
        EXPECT_FALSE(hostLoadScene(path("cut.kor"), &loaded, &error)) << "cut at " << cut;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(sameBoxes(loaded, current)) << "cut at " << cut;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        // Inverts all eight bits, so the byte is certain to differ from the saved one.
        flipped[at] ^= 0xFF;
        writeAll(path("flipped.kor"), flipped);
        std::vector<HostBox> loaded = current;
        // Either outcome is accepted, each with its own condition: a refusal must leave the list
        // as it was, and a successful load must still give the saved number of boxes.
        if (!hostLoadScene(path("flipped.kor"), &loaded, &error)) {
            EXPECT_TRUE(sameBoxes(loaded, current)) << "flipped at " << at;
        } else {
            // Only bytes inside a name, a number or an ID can change.
            EXPECT_EQ(loaded.size(), scene.size()) << "flipped at " << at;
        }
    }
}

// Boxes written in one piece and written section by section give the same
// bytes: both widths, names up to and beyond what goes in one piece, a name
// with a NUL in it, and enough boxes that sizes are patched across the
// output file's 1 MiB blocks.
TEST_F(SceneFile, BoxesInOnePieceAreTheSameBytesAsSectionBySection) {
    std::vector<HostBox> many;
    for (int i = 0; i < 7000; ++i)
        many.push_back({"b" + std::to_string(i), {1.0 + i, 2, 3}, {0, -1.0 * i, 1e300}, hostNewID()});
    std::vector<HostBox> names = sampleScene();
    for (size_t length : {150u, 171u, 172u, 173u, 180u, 200u, 5000u})
        names.push_back({std::string(length, 'n'), {1, 1, 1}, {0, 0, 0}, hostNewID()});
    // The length is passed because a string built from the literal alone would end at the NUL and
    // hold just "nul". The nine characters are three, the NUL and five more.
    names.push_back({std::string("nul\0after", 9), {1, 1, 1}, {0, 0, 0}, hostNewID()});
    const struct {
        const char* what;
        // A reference, so the 7000 boxes are not copied; the lists it names are declared earlier
        // in the test and outlive the array.
        const std::vector<HostBox>& boxes;
    } scenes[] = {{"sample", names}, {"many", many}};
    for (const auto& scene : scenes) {
        for (uint32_t formatVersion : {2u, 0u}) {
            SCOPED_TRACE(testing::Message() << scene.what << ", formatVersion " << formatVersion);
            std::string error;
            ASSERT_TRUE(hostSaveScene(scene.boxes, path("one.kor"), &error, formatVersion)) << error;
            // The very same list is saved both times. IDs are part of the bytes, so a second list
            // from sampleScene, with new IDs, could not match the first file.
            ASSERT_TRUE(hostSaveScene(scene.boxes, path("sections.kor"), &error, formatVersion,
                                      HostSceneAccess::kSectionBySection))
                << error;
            const std::vector<uint8_t> one = readAll(path("one.kor"));
            // Keeps two empty or nearly empty files from passing as equal: the 7000 boxes must
            // take more than 700,000 bytes.
            EXPECT_GT(one.size(), 100u * scene.boxes.size());
            EXPECT_TRUE(one == readAll(path("sections.kor")));
        }
    }
}

/// What loading `bytes` gives one way.
struct SceneLoad {
    // The list starts empty, so when both ways refuse a file the comparison of boxes also checks
    // that neither left a partial result behind.
    bool ok;
    std::vector<HostBox> boxes;
    std::string error;
};

// Boxes read from the bytes held and read section by section give the
// same boxes or the same refusal, with its offset, for every cut, every
// byte set to a few values, in both widths.
TEST_F(SceneFile, BoxesReadInPlaceGiveTheSameAnswersAsSectionBySection) {
    std::vector<HostBox> scene = sampleScene();
    scene.push_back({std::string("nul\0after", 9), {1, 2, 3}, {4, 5, 6}, hostNewID()});
    const std::string file = path("variant.kor");
    // Writes one variant and loads it both ways from the same file, then compares the outcome, the
    // error text and the boxes. It returns whether the in-place load succeeded, which the caller
    // adds up as 0 or 1.
    auto loadBoth = [&](const std::vector<uint8_t>& bytes) {
        writeAll(file, bytes);
        SceneLoad loads[2];
        for (int way = 0; way < 2; ++way) {
            SceneLoad& load = loads[way];
            load.ok = hostLoadScene(file, &load.boxes, &load.error,
                                    way == 0 ? HostSceneAccess::kInPlace : HostSceneAccess::kSectionBySection);
        }
        EXPECT_EQ(loads[0].ok, loads[1].ok);
        EXPECT_EQ(loads[0].error, loads[1].error);
        EXPECT_TRUE(sameBoxes(loads[0].boxes, loads[1].boxes));
        return loads[0].ok;
    };
    for (uint32_t formatVersion : {2u, 0u}) {
        SCOPED_TRACE(testing::Message() << "formatVersion " << formatVersion);
        std::string error;
        ASSERT_TRUE(hostSaveScene(scene, file, &error, formatVersion)) << error;
        const std::vector<uint8_t> bytes = readAll(file);
        int loaded = 0, variants = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            // The last value flips bit 0x20, which changes the case of an ASCII letter: the 'b' of
            // "base" becomes 'B', a change that leaves a well-formed name. The other values are
            // the extremes and a small number.
            for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0xFF), uint8_t(bytes[at] ^ 0x20)}) {
                // An unchanged byte would be the intact file, which must load and would raise the
                // count of loaded variants. A byte of 0 thus gets three changed values, 1, 0xFF
                // and 0x20, plus the cut at its offset.
                if (value == bytes[at]) continue;
                std::vector<uint8_t> changed = bytes;
                changed[at] = value;
                SCOPED_TRACE(testing::Message() << "byte " << at << " set to " << int(value));
                loaded += loadBoth(changed);
                ++variants;
            }
            SCOPED_TRACE(testing::Message() << "cut at " << at);
            loaded += loadBoth(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(at)));
            ++variants;
        }
        // Run after the variants, this shows that the unaltered bytes do load, so the refusals
        // come from the changes.
        EXPECT_TRUE(loadBoth(bytes));
        // Names, numbers, IDs and versions of a few sections may change and
        // still load; most changes are refused.
        EXPECT_GT(loaded, 10);
        // Guards the test itself: a loader that accepted nearly everything the same way in both
        // modes would pass the comparisons but fail here, as one that refused everything fails the
        // line above.
        EXPECT_LT(loaded, variants / 2);
    }
}

TEST_F(SceneFile, RefusalsSayWhy) {
    std::string error;
    std::vector<HostBox> loaded;
    EXPECT_FALSE(hostLoadScene(path("missing.kor"), &loaded, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    writeAll(path("text.kor"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    EXPECT_FALSE(hostLoadScene(path("text.kor"), &loaded, &error));
    EXPECT_NE(error.find("is not a model file"), std::string::npos) << error;

    // Two boxes under one name.
    std::vector<HostBox> twins = sampleScene();
    // Saving accepts two boxes with one name and the refusal comes on loading, so this file can be
    // made with hostSaveScene itself. The same holds for the repeated ID below.
    twins[1].name = twins[0].name;
    ASSERT_TRUE(hostSaveScene(twins, path("twins.kor"), &error)) << error;
    EXPECT_FALSE(hostLoadScene(path("twins.kor"), &loaded, &error));
    EXPECT_NE(error.find("two boxes called 'base'"), std::string::npos) << error;

    // Two boxes with one ID.
    std::vector<HostBox> sameID = sampleScene();
    sameID[2].id = sameID[0].id;
    ASSERT_TRUE(hostSaveScene(sameID, path("same-id.kor"), &error)) << error;
    EXPECT_FALSE(hostLoadScene(path("same-id.kor"), &loaded, &error));
    EXPECT_NE(error.find("two boxes with the ID " + hostFormatID(sameID[0].id)), std::string::npos) << error;

    // The parent folder does not exist, and a save is expected to fail on that and not to create
    // it.
    EXPECT_FALSE(hostSaveScene(sampleScene(), (folder / "no-such-folder" / "x.kor").string(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;

    // An empty path names no file: nothing is written, and the caller hears so.
    error.clear();
    EXPECT_FALSE(hostSaveScene(sampleScene(), "", &error));
    EXPECT_NE(error.find("cannot write '': the path is empty"), std::string::npos) << error;
}

TEST_F(SceneFile, ASaveKeepsTheFilesModeAndReplacesWhatALinkNames) {
    namespace fs = std::filesystem;
    const std::string file = path("kept.kor");
    std::string error;
    ASSERT_TRUE(hostSaveScene(sampleScene(), file, &error)) << error;
    // Mode 0640: the owner reads and writes, the group reads.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(fs::u8path(file), mode);
    // The mode is read back before it is relied on, since a file system may accept the call and
    // store something else; the test is then skipped, link part included.
    if (fs::status(fs::u8path(file)).permissions() != mode) GTEST_SKIP() << "the system keeps no such modes";
    ASSERT_TRUE(hostSaveScene(sampleScene(), file, &error)) << error;
    EXPECT_EQ(fs::status(fs::u8path(file)).permissions(), mode);

    const std::string link = path("link.kor");
    std::error_code made;
    // The overload with an error code reports a refusal in made instead of throwing, so a system
    // without symbolic links skips the rest.
    fs::create_symlink(fs::u8path(file), fs::u8path(link), made);
    if (made) GTEST_SKIP() << "no symbolic links here: " << made.message();
    fs::remove(fs::u8path(file));
    // The target now holds three bytes that are no scene. If the save replaced the link and not
    // the file it names, these bytes would stay and the size comparison below would fail.
    writeAll(fs::u8path(file), {1, 2, 3});
    ASSERT_TRUE(hostSaveScene(sampleScene(), link, &error)) << error;
    // symlink_status looks at the link itself; status would follow it and report the regular file
    // behind it.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs::u8path(link))));
    ASSERT_TRUE(hostSaveScene(sampleScene(), path("plain.kor"), &error)) << error;
    // The scene went to the file the link names (a scene's IDs are new at
    // every save: the two files agree in size and header, not byte for byte).
    const std::vector<uint8_t> throughLink = readAll(fs::u8path(file));
    const std::vector<uint8_t> plain = readAll(fs::u8path(path("plain.kor")));
    EXPECT_EQ(throughLink.size(), plain.size());
    EXPECT_TRUE(throughLink.size() >= 8 && std::equal(plain.begin(), plain.begin() + 8, throughLink.begin()));
    // No file with the added ".part" may be left beside the link's target once the save has
    // succeeded.
    EXPECT_FALSE(fs::exists(fs::u8path(file + ".part")));
}

TEST_F(SceneFile, NewIDsAreVersion4AndDistinct) {
    const KorID a = hostNewID();
    const KorID b = hostNewID();
    EXPECT_FALSE(a == b);
    // The top four bits of data3 hold the version and the top two bits of data4[0] must be binary
    // 10. In the fixed ID below, 0x451C >> 12 is 4 and 0xB8 & 0xC0 is 0x80.
    EXPECT_EQ(a.data3 >> 12, 4);
    EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
    EXPECT_EQ(hostFormatID(KorID(0xF79633B9, 0xA026, 0x451C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0)),
              "F79633B9-A026-451C-B89F-2FF917DCD0A0");
}

}  // namespace

namespace {

KorhostProcess korhost(const std::vector<std::string>& arguments) { return runKorhost(arguments); }

TEST_F(SceneFile, ExampleSavesClearsAndLoadsBack) {
    const std::string file = path("example.kor");
    const KorhostProcess run = korhost({"run", std::string(KOR_SOURCE_DIR) + "/examples/scene_file.py", file});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string scene =
        "base, tower, roof\n"
        "  base   at (0, 0, 0)\n"
        "  tower  at (0, 0.5, 0)\n"
        "  roof   at (0.5, 6.5, 0.5)\n";
    // The whole output is compared, so any extra line fails. The same scene text must appear
    // before the save and after the load, which ties the loaded scene to the built one.
    EXPECT_EQ(run.out, "built: " + scene + "saved to " + file + "\ncleared: (empty)\nloaded: " + scene);

    const KorhostProcess dump = korhost({"dump", file});
    EXPECT_EQ(dump.exitCode, 0) << dump.out;
    EXPECT_NE(dump.out.find("string \"tower\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("parameter KorIDsPar "), std::string::npos) << dump.out;
}

TEST_F(SceneFile, LoadSceneCommandKeepsTheSceneOnADamagedFile) {
    const std::string good = path("good.kor");
    const std::string cut = path("cut.kor");
    std::string error;
    ASSERT_TRUE(hostSaveScene(sampleScene(), good, &error)) << error;
    const std::vector<uint8_t> bytes = readAll(good);
    // Only the last byte is missing, so nearly all of the scene could be read before the damage
    // shows; the command must still not have changed anything.
    writeAll(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    // One script covers both outcomes: the damaged load leaves 'mine' alone and lets the script go
    // on, then the good load replaces it. The final count is therefore 3, the sample's boxes, and
    // not 4.
    const KorhostProcess run =
        korhost({"exec", "kor.createBox('mine', 1, 1, 1)\nkor.loadScene('" + cut +
                             "')\nprint kor.objects()\nkor.loadScene('" + good + "')\nprint len(kor.objects())"});
    EXPECT_NE(run.out.find("loadScene: '" + cut + "' is damaged at offset "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("['mine']\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3\n"), std::string::npos) << run.out;
}

}  // namespace

namespace {

/// The saveScene and loadScene commands as the interpreter calls them.
class SceneCommands : public SceneFile {
protected:
    SceneCommands() { table.setRecording(true); }

    HostScriptModel model;
    // Declared after model because it is built from it: members are constructed in order of
    // declaration and destroyed in reverse.
    HostCommandTable table{model};

    // Builds the argument list, looks the command up by name and returns whether it ran
    // successfully. An unknown name fails the test but does not end it, so the pointer is tested
    // again before execute. The result starts null so that it has a defined value even when no
    // command ran.
    bool call(const char* name, std::vector<IScriptValue*> values) {
        IPtr<IScriptActualArgList> args(model.factory().createArgList(false));
        for (IScriptValue* value : values) args->add(value);
        IScriptCommand* command = model.commands().findCommand(KorCString(name));
        EXPECT_NE(command, nullptr) << name;
        IScriptValue* result = nullptr;
        const bool ok = command && command->execute(args.get(), &result);
        korDispose(result);
        return ok;
    }
    IScriptValue* text(const std::string& s) { return model.factory().createString(KorCString(s.c_str())); }
    IScriptValue* number(double v) { return model.factory().createDouble(v); }
};

TEST_F(SceneCommands, SaveAndLoadThroughTheCommands) {
    ASSERT_TRUE(call("createBox", {text("a"), number(1), number(2), number(3)}));
    ASSERT_TRUE(call("createBox", {text("b"), number(4), number(5), number(6)}));
    ASSERT_TRUE(call("moveTo", {text("b"), number(-1), number(0), number(2.5)}));
    // A copy, so it keeps the boxes, their order and their IDs while the commands below change the
    // table.
    const std::vector<HostBox> built = table.boxes();
    EXPECT_FALSE(built[0].id == built[1].id) << "every box gets an ID of its own";
    ASSERT_TRUE(call("saveScene", {text(path("s.kor"))}));
    // Makes the scene differ from the saved file, so the load has something to bring back.
    ASSERT_TRUE(call("deleteObject", {text("a")}));
    const uint32_t recordedBefore = table.recorded()->count();
    ASSERT_TRUE(call("loadScene", {text(path("s.kor"))}));
    EXPECT_TRUE(sameBoxes(table.boxes(), built));
    ASSERT_EQ(table.recorded()->count(), recordedBefore + 1) << "a load is a scene change";
    // Indexes count from 0, so the count taken before the load is the index of the one command
    // recorded since.
    EXPECT_STREQ(table.recorded()->command(recordedBefore)->name().c_str(), "loadScene");

    // A file that is not there: the command fails, says so, and the scene stays.
    model.engine().clearMessages();
    EXPECT_FALSE(call("loadScene", {text(path("missing.kor"))}));
    EXPECT_TRUE(sameBoxes(table.boxes(), built));
    ASSERT_FALSE(model.engine().messages().empty());
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(model.engine().messages().back().rfind("loadScene: cannot read '", 0), 0u)
        << model.engine().messages().back();
    EXPECT_FALSE(call("saveScene", {number(1)})) << "the path must be a string";
    EXPECT_FALSE(call("loadScene", {}));
}

}  // namespace
