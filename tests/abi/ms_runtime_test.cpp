// Finding the Microsoft C++ runtime: among the loaded libraries, else by
// loading msvcp140.dll for a string stream; never a runtime that lacks an
// export; and what the streams do when there is none. Each case runs in a
// process of its own, as a runtime once found is kept.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "abi/ms_ostream.h"
#include "abi/ms_runtime.h"
#include "kor/platform/library.h"
#include "testing/fresh_process.h"

namespace {

// Puts the real library calls back when a case ends.
class CallsSwap {
public:
    CallsSwap() = default;
    ~CallsSwap() { msRuntimeCalls() = msDefaultRuntimeCalls(); }
    CallsSwap(const CallsSwap&) = delete;
    CallsSwap& operator=(const CallsSwap&) = delete;
};

void* nothingLoaded(const std::string&) { return nullptr; }
void* nothingLoadable(const std::string&, std::string* error) {
    *error = "refused by the test";
    return nullptr;
}

// A string stream through which a byte string makes the round trip.
void expectRoundTrip() {
    MsStringStream target;
    ASSERT_TRUE(target.ok());
    const std::string bytes("round\0trip", 10);
    {
        MsOstreamWriter writer(target.stream());
        writer << bytes;
        EXPECT_TRUE(writer.good());
    }
    EXPECT_EQ(target.text(), bytes);
}

KOR_FRESH_TEST(MsRuntime, WithoutARuntimeEveryStreamFails) {
    CallsSwap swap;
    msRuntimeCalls().loadedLibrary = nothingLoaded;
    msRuntimeCalls().loadLibrary = nothingLoadable;

    EXPECT_FALSE(msOstreamAvailable());
    EXPECT_EQ(msRuntime(MsRuntimeSearch::kLoadIfAbsent), nullptr);
    MsStringStream target;
    EXPECT_FALSE(target.ok());
    EXPECT_EQ(target.stream(), nullptr);
    EXPECT_EQ(target.text(), "");
    // A stream from elsewhere cannot be written without the runtime either;
    // it is not touched.
    alignas(16) unsigned char notAStream[256] = {};
    MsOstream* stream = reinterpret_cast<MsOstream*>(notAStream);
    EXPECT_FALSE(msOstreamWrite(stream, "x", 1));
    EXPECT_FALSE(msOstreamFlush(stream));
    EXPECT_FALSE(msOstreamGood(stream));
    MsOstreamWriter writer(stream);
    EXPECT_TRUE(writer.bad());
    writer << "lost";
    EXPECT_EQ(msOstreamBehind(writer), stream);
    for (unsigned char byte : notAStream) ASSERT_EQ(byte, 0);
}

KOR_FRESH_TEST(MsRuntime, AStringStreamLoadsMsvcp140WhenNoRuntimeIsLoaded) {
    CallsSwap swap;
    msRuntimeCalls().loadedLibrary = nothingLoaded;

    EXPECT_FALSE(msOstreamAvailable());
    EXPECT_EQ(msRuntime(MsRuntimeSearch::kLoadedOnly), nullptr);
    const MsRuntime* runtime = msRuntime(MsRuntimeSearch::kLoadIfAbsent);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->name, "msvcp140.dll");
    // Kept: found without searching again.
    EXPECT_TRUE(msOstreamAvailable());
    expectRoundTrip();
}

// Every name a search asks for, hidden in turn: no runtime is used without
// all of them. A failed search keeps nothing, so one process serves all.
std::set<std::string>* gAsked = nullptr;
std::string gHidden;
void* askedOrHidden(void* library, const char* name) {
    if (gAsked) gAsked->insert(name);
    if (gHidden == name) return nullptr;
    return msDefaultRuntimeCalls().symbol(library, name);
}

KOR_FRESH_TEST(MsRuntime, ARuntimeLackingAnyExportIsNotUsed) {
    CallsSwap swap;
    msRuntimeCalls().symbol = askedOrHidden;

    std::set<std::string> asked;
    gAsked = &asked;
    gHidden = kMsStreambufXsputn;
    EXPECT_EQ(msRuntime(MsRuntimeSearch::kLoadIfAbsent), nullptr);
    gAsked = nullptr;
    // The stream's, the ios_base's and the stream buffer's functions and
    // fourteen slots.
    EXPECT_GE(asked.size(), 23u);

    for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        gHidden = name;
        EXPECT_EQ(msRuntime(MsRuntimeSearch::kLoadIfAbsent), nullptr);
        EXPECT_FALSE(MsStringStream().ok());
    }
    gHidden.clear();
    ASSERT_NE(msRuntime(MsRuntimeSearch::kLoadIfAbsent), nullptr);
    expectRoundTrip();
}

// Each older runtime, as a host built by an older compiler has it loaded:
// the stream buffer's slots differ between them.
void expectRoundTripThrough(const char* file) {
    CallsSwap swap;
    static std::string wanted;
    static void* loaded = nullptr;
    wanted = file;
    std::string error;
    loaded = platformLoadLibrary(file, &error);
    ASSERT_NE(loaded, nullptr) << error;
    msRuntimeCalls().loadedLibrary = [](const std::string& name) { return name == wanted ? loaded : nullptr; };
    msRuntimeCalls().loadLibrary = nothingLoadable;

    const MsRuntime* runtime = msRuntime();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->name, file);
    expectRoundTrip();
}

KOR_FRESH_TEST(MsRuntime, Msvcp120) { expectRoundTripThrough("msvcp120.dll"); }
KOR_FRESH_TEST(MsRuntime, Msvcp110) { expectRoundTripThrough("msvcp110.dll"); }
KOR_FRESH_TEST(MsRuntime, Msvcp100) { expectRoundTripThrough("msvcp100.dll"); }
KOR_FRESH_TEST(MsRuntime, Msvcp90) { expectRoundTripThrough("msvcp90.dll"); }

}  // namespace
