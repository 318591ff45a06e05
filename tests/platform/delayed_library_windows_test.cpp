// Binding a library imported on first use: the file beside the importing
// library, by full path, whatever the search path holds; never mixed with
// another of the same name already in the process. Each case runs in a
// process of its own, since a library stays loaded once bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kor/platform/library.h"
#include "testing/fresh_process.h"
#include "testing/scoped_environment.h"
#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The builds of kordelaytest.dll: the probe's own, another one, and one
// without its data export.
const fs::path kOwn = fs::u8path(KOR_DELAY_OWN);
const fs::path kOther = fs::u8path(KOR_DELAY_OTHER);
const fs::path kLacking = fs::u8path(KOR_DELAY_LACKING);
const fs::path kProbe = fs::u8path(KOR_DELAY_PROBE);

struct Outcome {
    std::string kind, path, why, who, value;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts(1);
    for (char c : line) {
        if (c == '|')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

class DelayedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::u8path(kortest::makeScratchFolder("delayed-library"));
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { kortest::removeScratchFolder(dir.u8string()); }

    // A folder NAME holding the probe and, unless `beside` is empty, that
    // build of kordelaytest.dll.
    fs::path folder(const char* name, const fs::path& beside) {
        const fs::path where = dir / name;
        fs::create_directories(where);
        fs::copy_file(kProbe, where / kProbe.filename());
        if (!beside.empty()) fs::copy_file(beside, where / "kordelaytest.dll");
        return where;
    }
    // A folder holding only the other build, for PATH or a first load.
    fs::path otherFolder() {
        const fs::path where = dir / "other";
        fs::create_directories(where);
        fs::copy_file(kOther, where / "kordelaytest.dll");
        return where;
    }
    std::string call(const fs::path& probeFolder, const char* entry) {
        std::string error;
        void* probe = platformLoadLibrary((probeFolder / kProbe.filename()).u8string(), &error);
        EXPECT_NE(probe, nullptr) << error;
        if (!probe) return std::string();
        using Entry = void (*)(char*, size_t);
        auto fn = reinterpret_cast<Entry>(platformLibrarySymbol(probe, entry));
        EXPECT_NE(fn, nullptr) << entry;
        if (!fn) return std::string();
        char out[4096] = {};
        fn(out, sizeof out);
        return out;
    }
    Outcome bind(const fs::path& probeFolder) {
        const std::vector<std::string> p = split(call(probeFolder, "korProbeBind"));
        Outcome o;
        if (p.size() > 0) o.kind = p[0];
        if (p.size() > 1) o.path = p[1];
        if (p.size() > 2) o.why = p[2];
        if (p.size() > 3) o.who = p[3];
        if (p.size() > 4) o.value = p[4];
        return o;
    }
    static bool same(const std::string& a, const fs::path& b) {
        std::error_code error;
        return fs::equivalent(fs::u8path(a), b, error);
    }
    void loadFirst(const fs::path& library) {
        std::string error;
        ASSERT_NE(platformLoadLibrary(library.u8string(), &error), nullptr) << error;
    }

    fs::path dir;
};

KOR_FRESH_TEST_F(DelayedLibrary, TheFileBesideIsBoundEvenWithAnotherOnThePath) {
    const fs::path probe = folder("probe", kOwn);
    const std::string path = otherFolder().u8string() + ";" + std::getenv("PATH");
    kortest::ScopedEnv onPath("PATH", path.c_str());
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "bound");
    EXPECT_TRUE(same(o.path, probe / "kordelaytest.dll")) << o.path;
    EXPECT_EQ(o.who, "1");
    EXPECT_EQ(o.value, "10");  // data imports are bound as well
}

KOR_FRESH_TEST_F(DelayedLibrary, AnotherAlreadyLoadedIsNeverMixedWithTheOwn) {
    const fs::path probe = folder("probe", kOwn);
    const fs::path other = otherFolder() / "kordelaytest.dll";
    loadFirst(other);
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "another is loaded");
    EXPECT_TRUE(same(o.path, other)) << o.path;
    EXPECT_EQ(o.who, "");  // nothing of it was used
}

KOR_FRESH_TEST_F(DelayedLibrary, WithoutAnOwnFileTheOneLoadedIsBound) {
    const fs::path probe = folder("probe", fs::path());
    const fs::path other = otherFolder() / "kordelaytest.dll";
    loadFirst(other);
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "bound");
    EXPECT_TRUE(same(o.path, other)) << o.path;
    EXPECT_EQ(o.who, "2");
    EXPECT_EQ(o.value, "20");
}

KOR_FRESH_TEST_F(DelayedLibrary, WithNeitherNothingIsTakenFromThePath) {
    const fs::path probe = folder("probe", fs::path());
    const std::string path = otherFolder().u8string() + ";" + std::getenv("PATH");
    kortest::ScopedEnv onPath("PATH", path.c_str());
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "missing");
    EXPECT_TRUE(fs::u8path(o.path).filename() == "kordelaytest.dll" &&
                fs::equivalent(fs::u8path(o.path).parent_path(), probe))
        << o.path;
    EXPECT_EQ(platformLoadedLibrary("kordelaytest.dll"), nullptr);
}

KOR_FRESH_TEST_F(DelayedLibrary, AnOwnFileLackingAnImportIsRefusedByName) {
    const fs::path probe = folder("probe", kLacking);
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "failed");
    EXPECT_EQ(o.why, "it lacks korDelayValue");
    // And it was given back.
    EXPECT_EQ(platformLoadedLibrary("kordelaytest.dll"), nullptr);
}

KOR_FRESH_TEST_F(DelayedLibrary, AFirstCallBindsTheSameWay) {
    const fs::path probe = folder("probe", kOwn);
    const std::string path = otherFolder().u8string() + ";" + std::getenv("PATH");
    kortest::ScopedEnv onPath("PATH", path.c_str());
    EXPECT_EQ(call(probe, "korProbeCallFirst"), "1|10");
    // A later bind answers from the first.
    const Outcome o = bind(probe);
    EXPECT_EQ(o.kind, "bound");
    EXPECT_TRUE(same(o.path, probe / "kordelaytest.dll")) << o.path;
}

}  // namespace
