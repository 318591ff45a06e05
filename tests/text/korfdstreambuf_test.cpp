// File streams over descriptors: the open-flag mapping, buffering of single
// characters, direct strings, one direction at a time, seeking, put-back,
// failed opens and failed writes, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kor/korfdstreambuf.h"
#include "kor/platform/capabilities.h"
#include "kor/platform/fileio.h"
#include "testing/test_services.h"
#include "testing/text_support.h"

namespace {

using kortest::readFile;
using kortest::TempFolder;
using kortest::writeFile;
using std::ios_base;
using traits = std::char_traits<char>;

/// Replaces one system call for the length of a scope.
template <typename Call>
class ScopedCall {
public:
    // saved_ takes the current entry of the call table before the body overwrites it, so nested
    // scopes on one slot unwind to what each of them found.
    ScopedCall(Call PlatformFileCalls::*slot, Call replacement) : slot_(slot), saved_(platformFileCalls().*slot) {
        platformFileCalls().*slot = replacement;
    }
    ~ScopedCall() { platformFileCalls().*slot_ = saved_; }
    ScopedCall(const ScopedCall&) = delete;
    ScopedCall& operator=(const ScopedCall&) = delete;

private:
    Call PlatformFileCalls::*slot_;
    Call saved_;
};
using ReadCall = int64_t (*)(int, void*, size_t);
using WriteCall = int64_t (*)(int, const void*, size_t);

int gReads = 0;
// Forwards through platformSystemFileCalls(), not platformFileCalls(): while the replacement
// lasts, the read entry of the latter is this function, and the call would recurse.
int64_t countingRead(int fd, void* buffer, size_t count) {
    ++gReads;
    return platformSystemFileCalls().read(fd, buffer, count);
}
// Reports that no byte was taken, which is a short write; writeFails reports -1, an error. The
// streams have to handle both.
int64_t writeNothing(int, const void*, size_t) { return 0; }
int64_t readFails(int, void*, size_t) { return -1; }
int64_t writeFails(int, const void*, size_t) { return -1; }

// The folder is made with the fixture and removed in its destructor, after the case's body has
// ended. Streams that are locals of a case are therefore closed before their files are deleted.
class FileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // The first use hands the provider to the runtime and offers the assertion recorder,
        // before a case makes a string or a stream.
        kortest::TestServices::instance();
        // A fatal failure in SetUp makes gtest skip the body, so the cases can rely on the folder.
        ASSERT_TRUE(dir.ok());
    }
    TempFolder dir;
};

TEST(FileStreamFlags, OpenModeToRuntimeFlags) {
    struct Row {
        ios_base::openmode mode;
        int32_t flags;
    };
    const ios_base::openmode in = ios_base::in, out = ios_base::out, app = ios_base::app, ate = ios_base::ate,
                             trunc = ios_base::trunc, bin = ios_base::binary;
    // Three rules explain the rows. Binary turns 0x4000 into 0x8000. 0x0100 (create) is set unless
    // in is given without out. 0x0200 (truncate) is set by trunc, or when none of in, app and ate
    // is given, which is why bin alone has it and app alone does not.
    const Row rows[] = {
        {in, 0x4000},  // read-only, text
        {in | bin, 0x8000},
        {out, 0x0001 | 0x0100 | 0x0200 | 0x4000},  // out alone truncates
        {out | trunc, 0x0001 | 0x0100 | 0x0200 | 0x4000},
        {out | app, 0x0001 | 0x0100 | 0x0008 | 0x4000},
        {out | ate, 0x0001 | 0x0100 | 0x4000},  // ate only keeps the truncation away
        {out | trunc | bin, 0x0001 | 0x0100 | 0x0200 | 0x8000},
        {in | out, 0x0002 | 0x0100 | 0x4000},  // in keeps the truncation away too
        {in | out | trunc, 0x0002 | 0x0100 | 0x0200 | 0x4000},
        {in | out | app | bin, 0x0002 | 0x0100 | 0x0008 | 0x8000},
        {in | app, 0x0008 | 0x4000},
        {in | trunc, 0x0200 | 0x4000},
        {app, 0x0100 | 0x0008 | 0x4000},  // neither in nor out: read-only, create
        {bin, 0x0100 | 0x0200 | 0x8000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KorFdStreambuf::openFlags(row.mode), row.flags) << "mode " << static_cast<int>(row.mode);
}

TEST_F(FileStreams, MissingFileCannotBeReadAndIsNotCreated) {
    // path() gives the name in the form the stream takes; native() gives the same file to the
    // standard library's calls. Reading alone carries no create flag, so the open fails.
    KorIfstream in(dir.path("missing.txt"));
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(in.fdbuf()->fd(), -1);
    EXPECT_EQ(in.get(), traits::eof());
    EXPECT_FALSE(std::filesystem::exists(dir.native("missing.txt")));
}

TEST_F(FileStreams, UnopenableFileWritesNothing) {
    KorOfstream out(dir.path("no such folder\\x.log"));
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(out.bad());
    // After the failed open both the formatted and the single-character output must be harmless:
    // there is no descriptor for them to reach.
    out << "text" << 42;
    out.put('c');
    EXPECT_EQ(out.fdbuf()->fd(), -1);
    // The create flag makes a file, not the folders leading to it.
    EXPECT_FALSE(std::filesystem::exists(dir.native("no such folder")));
}

TEST_F(FileStreams, ModesOnRealFiles) {
    // exists is kept apart from before, so a row can tell a file that is absent from one that is
    // empty.
    struct Row {
        const char* what;
        ios_base::openmode mode;
        bool exists;
        const char* before;
        const char* expected;
    };
    const ios_base::openmode in = ios_base::in, out = ios_base::out;
    const Row rows[] = {
        {"out creates", out, false, "", "XY"},
        {"out truncates", out, true, "abcdef", "XY"},
        {"out|trunc truncates", out | ios_base::trunc, true, "abcdef", "XY"},
        {"out|app appends", out | ios_base::app, true, "abc", "abcXY"},
        {"out|ate writes from the start", out | ios_base::ate, true, "abcdef", "XYcdef"},
        {"in|out keeps the rest", in | out, true, "abcdef", "XYcdef"},
        {"in|out creates", in | out, false, "", "XY"},
        {"in|out|trunc truncates", in | out | ios_base::trunc, true, "abcdef", "XY"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Each row gets a name of its own, mode0.txt, mode1.txt and so on, so no row finds the
        // file an earlier one left.
        const std::string name = "mode" + std::to_string(n++) + ".txt";
        if (row.exists) writeFile(dir.native(name), row.before);
        {
            // The inner block closes the stream before the file is read. With out|ate the position
            // starts at 0 and nothing is truncated, so "XY" replaces the first two bytes of
            // "abcdef" and "cdef" stays.
            KorOfstream stream(dir.path(name), row.mode);
            ASSERT_FALSE(stream.fail()) << row.what;
            stream << "XY";
        }
        EXPECT_EQ(readFile(dir.native(name)), row.expected) << row.what;
    }
}

TEST_F(FileStreams, LineEndsAreThePlatformsTextModeOnes) {
    {
        KorOfstream out(dir.path("lines.txt"));
        out << "one\n"
            << "two" << std::endl;
    }
    // The file's raw bytes are compared here, which shows the conversion on the way out; the
    // getline calls below show it undone on the way in, where a CR left over would give "one\r".
    EXPECT_EQ(readFile(dir.native("lines.txt")),
              platformCapabilities().textModeWritesCrLf ? "one\r\ntwo\r\n" : "one\ntwo\n");
    KorIfstream in(dir.path("lines.txt"));
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "one");  // read back as "\n"
    EXPECT_EQ(second, "two");
}

TEST_F(FileStreams, ByteFFIsACharacterNotTheEnd) {
    // The literal is split because 'b' is a hex digit: written in one piece, "\xFFb" would be read
    // as a single escape.
    writeFile(dir.native("ff.bin"), std::string("a\xFF"
                                                "b\xFF",
                                                4));
    // A byte 0xFF held in a signed char is -1, the value of eof(). It has to come back as 255, or
    // the loops below would stop at the second byte.
    const std::vector<int> expected = {'a', 255, 'b', 255};

    // Character by character: taking one fills the get area.
    KorIfstream direct(dir.path("ff.bin"));
    direct >> std::noskipws;
    // Stays in place to the end of the case, so it also counts the reads of the second stream;
    // gReads is set back to 0 before each loop.
    ScopedCall<ReadCall> counted(&PlatformFileCalls::read, countingRead);
    gReads = 0;
    std::vector<int> got;
    for (int c = direct.get(); c != traits::eof(); c = direct.get()) got.push_back(c);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gReads, 2);  // the fill, then the read that finds the end
    EXPECT_TRUE(direct.eof());

    // Through the get area: one read fills it.
    KorIfstream buffered(dir.path("ff.bin"));
    KorFdStreambuf* buf = buffered.fdbuf();
    gReads = 0;
    got.clear();
    // sgetc() looks at the first character without taking it, and snextc() takes one and looks at
    // the next, so none is skipped.
    for (int c = buf->sgetc(); c != traits::eof(); c = buf->snextc()) got.push_back(c);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gReads, 2);  // the fill, then the read that finds the end
}

// The area takes 1023 characters, and the next one is written together with them. The file size is
// checked while the stream is open, since it shows what has really reached the descriptor.
TEST_F(FileStreams, SingleCharactersAreWrittenATimeOf1024) {
    KorOfstream out(dir.path("chars.txt"));
    const std::string name = dir.native("chars.txt");
    for (int i = 0; i < 1023; ++i) out.put('x');
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    out.put('y');  // finds the area full: all 1024 go at once
    EXPECT_EQ(std::filesystem::file_size(name), 1024u);
    out.put('z');
    EXPECT_EQ(std::filesystem::file_size(name), 1024u);
    out.flush();
    EXPECT_EQ(std::filesystem::file_size(name), 1025u);
    out.put('w');
    // close() writes what is pending too. The file ends with 1023 + 3 = 1026 characters: the 'x'
    // run, then 'y' from the full area, 'z' from the flush and 'w' from here.
    out.fdbuf()->close();
    const std::string text = readFile(name);
    EXPECT_EQ(text, std::string(1023, 'x') + "yzw");
}

TEST_F(FileStreams, StringsGoStraightToTheFileAfterPendingCharacters) {
    KorOfstream out(dir.path("mixed.txt"));
    out.put('a').put('b').put('c');
    // The pending "abc" has to go out first: a string written past the buffer without that would
    // land before the characters put earlier.
    out << "defgh";
    EXPECT_EQ(readFile(dir.native("mixed.txt")), "abcdefgh");  // without a flush
    out.put('i');
    // 'i' waits in the area again, so a direct write does not turn buffering off for the
    // characters that follow.
    EXPECT_EQ(readFile(dir.native("mixed.txt")), "abcdefgh");
}

TEST_F(FileStreams, OneDirectionAtATime) {
    KorFdStreambuf buf;
    // Both directions are allowed by the mode, yet the buffer serves one at a time; a seek between
    // them ends the current direction and lets the other begin.
    ASSERT_NE(buf.open(dir.path("both.txt"), ios_base::in | ios_base::out | ios_base::trunc), nullptr);
    buf.sputc('a');
    buf.sputc('b');
    EXPECT_EQ(buf.sgetc(), traits::eof());  // writing has begun: reading refuses
    EXPECT_EQ(buf.pubseekpos(0), 0);        // the seek writes the pending bytes
    EXPECT_EQ(readFile(dir.native("both.txt")), "ab");
    EXPECT_EQ(buf.sgetc(), 'a');
    EXPECT_EQ(buf.sputc('z'), traits::eof());  // reading has begun: writing refuses
    // The end is at 2 because the refused 'z' left nothing behind. Seeking there also makes
    // writing possible again, and 'c' follows "ab".
    EXPECT_EQ(buf.pubseekoff(0, ios_base::end), 2);
    EXPECT_EQ(buf.sputc('c'), 'c');
    buf.close();
    EXPECT_EQ(readFile(dir.native("both.txt")), "abc");
}

// Offsets are checked against a file of ten digits in which each digit is its own position. The
// last seek goes to 5 * 2^30 = 5368709120, past what 32 bits can hold, and far past the end of the
// file, which is allowed.
TEST_F(FileStreams, SeekingFromEachOrigin) {
    writeFile(dir.native("digits.txt"), "0123456789");
    KorFdStreambuf buf;
    ASSERT_NE(buf.open(dir.path("digits.txt"), ios_base::in), nullptr);
    EXPECT_EQ(buf.pubseekoff(3, ios_base::beg), 3);
    EXPECT_EQ(buf.sbumpc(), '3');                    // fills the get area: the descriptor is at 10
    EXPECT_EQ(buf.pubseekoff(1, ios_base::cur), 5);  // from the reader's position, 4
    EXPECT_EQ(buf.sgetc(), '5');                     // fills the get area up to the end of the file
    // The current position is the reader's, not the descriptor's.
    EXPECT_EQ(buf.pubseekoff(0, ios_base::cur), 5);
    // Ten bytes less two gives 8. The digits buffered from position 5 must be dropped, or the next
    // look would still show '5'.
    EXPECT_EQ(buf.pubseekoff(-2, ios_base::end), 8);
    EXPECT_EQ(buf.sgetc(), '8');
    EXPECT_EQ(buf.pubseekpos(1), 1);
    EXPECT_EQ(buf.sgetc(), '1');
    // A target before the start of the file is refused, and -1 is returned in place of a position.
    EXPECT_EQ(buf.pubseekoff(-1, ios_base::beg), -1);
    // Beyond 32 bits: the 64-bit seek is used.
    EXPECT_EQ(buf.pubseekoff(int64_t(5) << 30, ios_base::beg), int64_t(5) << 30);
}

TEST_F(FileStreams, ClosedBufferCannotSeek) {
    KorFdStreambuf buf;
    // A buffer that was never opened answers -1, not position 0, which would look like success.
    EXPECT_EQ(buf.pubseekoff(0, ios_base::beg), -1);
}

TEST_F(FileStreams, PutBack) {
    writeFile(dir.native("abc.txt"), "abc");
    {
        KorIfstream in(dir.path("abc.txt"));
        in >> std::noskipws;
        EXPECT_EQ(in.get(), 'a');
        EXPECT_EQ(in.get(), 'b');
        in.unget();  // within the get area
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.get(), 'b');
        EXPECT_EQ(in.get(), 'c');
        EXPECT_EQ(in.get(), traits::eof());
    }
    {
        KorIfstream in(dir.path("abc.txt"));
        EXPECT_EQ(in.get(), 'a');
        // The character before the position is 'a', so 'x' cannot be put back: the stream reads a
        // file and does not alter what it holds.
        in.putback('x');  // not the character that was there
        EXPECT_TRUE(in.bad());
    }
    {
        KorIfstream in(dir.path("abc.txt"));
        KorFdStreambuf* buf = in.fdbuf();
        EXPECT_EQ(buf->sgetc(), 'a');  // fills the get area
        EXPECT_EQ(buf->sbumpc(), 'a');
        // sputbackc() steps back by exactly one: the following calls give 'a' again and then 'b'.
        EXPECT_EQ(buf->sputbackc('a'), 'a');  // inside the area
        EXPECT_EQ(buf->sbumpc(), 'a');
        EXPECT_EQ(buf->sbumpc(), 'b');
    }
    {
        KorIfstream in(dir.path("abc.txt"));
        // Nothing has been read and the position is 0, so there is no character to step back to.
        in.unget();  // before the start of the file
        EXPECT_TRUE(in.bad());
    }
}

TEST_F(FileStreams, ReadsAndPositionsCountTheBytesAlreadyBuffered) {
    // The offsets used below: line two starts at 11, "rest" at 14, "last" at 19, and the file ends
    // at 23.
    writeFile(dir.native("lines.txt"), "first line\n42 rest\nlast");
    const KorWString path = dir.path("lines.txt");
    char block[16] = {};
    {
        KorIfstream in(path);
        EXPECT_EQ(in.peek(), 'f');  // fills the get area with the whole file
        // The descriptor is already at the end of the file after the peek, so these five bytes can
        // come only from the get area, and so can the next five.
        in.read(block, 5);
        EXPECT_EQ(in.gcount(), 5);
        EXPECT_EQ(std::string(block, 5), "first");
        EXPECT_EQ(in.fdbuf()->readSized(block, 5, 16), 5);
        EXPECT_EQ(std::string(block, 5), " line");
    }
    {
        KorIfstream in(path);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "first line");
        // Ten characters and the line end have been taken: 11, although the descriptor has read
        // further ahead.
        EXPECT_EQ(static_cast<int64_t>(in.tellg()), 11);
        int number = 0;
        in >> number;
        EXPECT_EQ(number, 42);
        // Extracting the number looks at the space after "42" but leaves it, so the position is 11
        // + 2 = 13.
        EXPECT_EQ(static_cast<int64_t>(in.tellg()), 13);
        EXPECT_EQ(in.peek(), ' ');
        EXPECT_EQ(static_cast<int64_t>(in.tellg()), 13);
        // From the reader's 13 to 14, past the space. Counted from the descriptor's position, the
        // seek would leave the file's text behind.
        in.seekg(1, ios_base::cur);
        std::getline(in, line);
        EXPECT_EQ(line, "rest");
        // The line end after "rest" has been taken, so the position is 19, and five back is 14,
        // the start of "rest" again.
        in.seekg(-5, ios_base::cur);
        std::getline(in, line);
        EXPECT_EQ(line, "rest");
        std::getline(in, line);
        EXPECT_EQ(line, "last");
    }
    {
        // Put-backs right after a fill, with nothing taken from the area yet.
        KorIfstream in(path);
        in >> std::noskipws;
        in.seekg(6);
        EXPECT_EQ(in.peek(), 'l');
        // The area was filled from offset 6, so it holds nothing before 'l'. Stepping back must
        // reach offset 5 in the file, the space.
        in.unget();
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.get(), ' ');
        EXPECT_EQ(in.get(), 'l');
        in.seekg(3);
        EXPECT_EQ(in.peek(), 's');
        // The same step back with a given character: offset 2 of "first" holds 'r', so it matches
        // and the stream stays good.
        in.putback('r');
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.get(), 'r');
        EXPECT_EQ(in.get(), 's');
    }
}

TEST_F(FileStreams, ReadingByCharactersCostsOneReadPerBuffer) {
    const std::string text(3000, 'z');
    writeFile(dir.native("long.txt"), text);
    KorIfstream in(dir.path("long.txt"));
    in >> std::noskipws;
    ScopedCall<ReadCall> counted(&PlatformFileCalls::read, countingRead);
    gReads = 0;
    std::string got;
    // The loop ends when get() fails, so the read that finds the end belongs to the count. Without
    // buffering there would be 3001 reads.
    for (char c; in.get(c);) got += c;
    EXPECT_EQ(got, text);
    EXPECT_EQ(gReads, 4);  // 1024, 1024, 952, and the end
}

TEST_F(FileStreams, BytesAvailable) {
    writeFile(dir.native("avail.txt"), "abcd");
    KorIfstream in(dir.path("avail.txt"));
    KorFdStreambuf* buf = in.fdbuf();
    EXPECT_EQ(buf->in_avail(), -1);  // reading has not begun
    EXPECT_EQ(buf->sgetc(), 'a');
    EXPECT_EQ(buf->in_avail(), 4);
    for (int i = 0; i < 4; ++i) buf->sbumpc();
    // Now 0, not the -1 of the start: reading has begun, and the area has simply been used up.
    EXPECT_EQ(buf->in_avail(), 0);
}

TEST_F(FileStreams, BlockReadsGoStraightToTheDescriptorAfterTheBufferedBytes) {
    writeFile(dir.native("block.txt"), "0123456789");
    KorIfstream in(dir.path("block.txt"));
    char block[8] = {};
    in.read(block, 6);
    EXPECT_EQ(std::string(block, 6), "012345");
    // The second argument is the wanted count, the third the size of the block. Here 3 fits into
    // 8, so three bytes are read.
    EXPECT_EQ(in.fdbuf()->readSized(block, 3, 8), 3);  // bounded by the buffer's size
    EXPECT_EQ(std::string(block, 3), "678");
    // Nine of the ten bytes are gone. A request for four gets the '9' alone; gcount() tells how
    // much of the block is valid.
    in.read(block, 4);  // only one byte left
    EXPECT_EQ(in.gcount(), 1);
    EXPECT_TRUE(in.eof());
}

TEST_F(FileStreams, NonAsciiNamesAndBytes) {
    // The stream creates only the file, so its folder has to exist. u8path() is needed because the
    // name is UTF-8, which a narrow path on Windows is not taken to be.
    std::filesystem::create_directory(std::filesystem::u8path(dir.native("dossier-\xC3\xA9t\xC3\xA9")));
    const std::string name = "dossier-\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80.log";
    const KorWString path = dir.path(name);
    // Checks the UTF-16 form: the '/' has become a backslash, and the last character, four bytes
    // in UTF-8, is a surrogate pair here.
    EXPECT_NE(path.find(KorWString(KorWString::Borrow, u"\\\u65E5\u672C-\U0001F600.log")), -1);
    // The length is given because the bytes include a NUL, where a plain C string would end.
    // Together with 0xFF it shows that no byte value ends the text early.
    const std::string bytes("caf\xC3\xA9 \xFF\x00 end", 11);
    {
        KorOfstream out(path);
        ASSERT_FALSE(out.fail());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(dir.native(name))));
    EXPECT_EQ(readFile(dir.native(name)), bytes);
    KorIfstream in(path);
    in >> std::noskipws;
    std::string back;
    for (int c = in.get(); c != traits::eof(); c = in.get()) back += static_cast<char>(c);
    EXPECT_EQ(back, bytes);
}

TEST_F(FileStreams, ShortWriteKeepsThePendingBytes) {
    KorOfstream out(dir.path("short.txt"));
    out.put('a').put('b').put('c');
    {
        // The block limits the replacement to the first pubsync(), so the second one, after it,
        // reaches the real write.
        ScopedCall<WriteCall> full(&PlatformFileCalls::write, writeNothing);
        EXPECT_EQ(out.fdbuf()->pubsync(), -1);
    }
    // Nothing was accepted, so nothing may be in the file, and the three bytes must still be
    // pending for another try.
    EXPECT_EQ(readFile(dir.native("short.txt")), "");
    EXPECT_EQ(out.fdbuf()->pubsync(), 0);  // the same three bytes, once
    EXPECT_EQ(readFile(dir.native("short.txt")), "abc");
}

TEST_F(FileStreams, FailedDirectWriteMarksTheStream) {
    KorOfstream out(dir.path("fail.txt"));
    // Declared after the stream and so destroyed before it: by the time out closes, the real write
    // is back in the table.
    ScopedCall<WriteCall> broken(&PlatformFileCalls::write, writeFails);
    // A string goes straight to the descriptor, so the error shows at once, without a flush.
    out << "text";
    EXPECT_TRUE(out.bad());
}

// A failed descriptor read is no count of characters: the stream got none,
// whether it reads a block or takes a character.
TEST_F(FileStreams, FailedReadGivesNoCharacters) {
    {
        KorOfstream out(dir.path("some.txt"));
        out << "some text";
    }
    KorIfstream in(dir.path("some.txt"), std::ios_base::in | std::ios_base::binary);
    ASSERT_TRUE(in.good());
    ScopedCall<ReadCall> broken(&PlatformFileCalls::read, readFails);
    char bytes[16] = {};
    in.read(bytes, sizeof bytes);
    // The -1 of the failed read must not get into the count; a caller that trusts gcount() would
    // take it for a length.
    EXPECT_EQ(in.gcount(), 0);
    EXPECT_TRUE(in.fail());
    // A second stream is needed: the first has already failed and would refuse get() without
    // trying to read.
    KorIfstream again(dir.path("some.txt"), std::ios_base::in | std::ios_base::binary);
    EXPECT_EQ(again.get(), std::char_traits<char>::eof());
}

TEST_F(FileStreams, ModeWithoutDirectionIsReportedAndOpensReadOnly) {
    kortest::AssertRecorder& asserts = kortest::TestServices::instance().asserts();
    // The recorder is shared by the whole process, so reports of earlier cases are dropped first;
    // the clear at the end does the same for later ones.
    asserts.clear();
    KorFdStreambuf buf;
    ASSERT_NE(buf.open(dir.path("neither.txt"), ios_base::binary), nullptr);
    // Fatal on a mismatch, because the checks below index the first report.
    ASSERT_EQ(asserts.reports().size(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, "0");
    EXPECT_EQ(asserts.reports()[0].file, ".\\korfdstreambuf");
    EXPECT_EQ(asserts.reports()[0].line, 391);
    EXPECT_TRUE(std::filesystem::exists(dir.native("neither.txt")));  // created
    // Neither readable nor writable is set, which is why the sputc() that follows is refused
    // although the descriptor is open.
    EXPECT_EQ(buf.state(), 0u);
    EXPECT_EQ(buf.sputc('x'), traits::eof());
    asserts.clear();
}

TEST_F(FileStreams, OpenTwiceFailsAndKeepsTheFirst) {
    KorFdStreambuf buf;
    ASSERT_NE(buf.open(dir.path("twice.txt"), ios_base::out), nullptr);
    const int32_t fd = buf.fd();
    // The refusal comes before the file system is touched: mode out would otherwise have created
    // other.txt.
    EXPECT_EQ(buf.open(dir.path("other.txt"), ios_base::out), nullptr);
    EXPECT_EQ(buf.fd(), fd);
    EXPECT_FALSE(std::filesystem::exists(dir.native("other.txt")));
}

TEST_F(FileStreams, OwnBufferOutlivesClose) {
    KorFdStreambuf buf;
    EXPECT_EQ(buf.bufferSize(), 0);
    ASSERT_NE(buf.open(dir.path("own.txt"), ios_base::out), nullptr);
    // The first open provides the buffer, whose size is 0 until then. close() gives up the
    // descriptor but not the buffer.
    EXPECT_EQ(buf.bufferSize(), 1024);
    EXPECT_EQ(buf.state(), static_cast<uint32_t>(KorFdStreambuf::kWritable));
    buf.sputn("kept", 4);
    buf.close();
    EXPECT_EQ(buf.fd(), -1);
    EXPECT_EQ(buf.bufferSize(), 1024);
    ASSERT_NE(buf.open(dir.path("own.txt"), ios_base::in), nullptr);
    // The state follows the new mode alone; the writable state of the first open must not survive.
    EXPECT_EQ(buf.state(), static_cast<uint32_t>(KorFdStreambuf::kReadable));
    EXPECT_EQ(buf.sgetc(), 'k');
}

TEST_F(FileStreams, OneByteBufferWritesEachCharacterAtOnce) {
    // Declared before the stream buffer, so it is destroyed after it: the buffer uses this storage
    // until its own end.
    char one[1];
    KorFdStreambuf buf;
    buf.setBuffer(one, 1);
    ASSERT_NE(buf.open(dir.path("one.txt"), ios_base::out), nullptr);
    EXPECT_EQ(buf.bufferSize(), 1);  // a given buffer is kept
    // One place of the buffer is kept for the character that finds the area full. With a size of 1
    // no room is left, so each character goes out at once, just as the 1024th does with the usual
    // size.
    buf.sputc('a');
    EXPECT_EQ(readFile(dir.native("one.txt")), "a");
    buf.sputc('b');
    EXPECT_EQ(readFile(dir.native("one.txt")), "ab");
}

TEST_F(FileStreams, SetBufferDropsPendingOutput) {
    char mine[16];
    KorFdStreambuf buf;
    ASSERT_NE(buf.open(dir.path("drop.txt"), ios_base::out), nullptr);
    buf.sputc('a');
    // Changing the buffer does not write what the old one holds: 'a' is lost, and 'b' becomes the
    // first byte of the file. Code that wants to keep pending output has to sync before this call.
    buf.setBuffer(mine, sizeof mine);
    buf.sputc('b');
    buf.close();
    EXPECT_EQ(readFile(dir.native("drop.txt")), "b");
}

TEST_F(FileStreams, DestructionWritesThePendingCharacters) {
    {
        // Nothing flushes or closes the stream here. The end of the block is what writes "ok", so
        // the file is read after it.
        KorOfstream out(dir.path("end.txt"));
        out.put('o').put('k');
    }
    EXPECT_EQ(readFile(dir.native("end.txt")), "ok");
}

TEST_F(FileStreams, UnknownSeekDirectionEndsTheProcess) {
    // In this style the child process runs the case again from its start, so it makes its own
    // folder, file and buffer before it reaches the seek.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeFile(dir.native("abort.txt"), "x");
    KorFdStreambuf buf;
    ASSERT_NE(buf.open(dir.path("abort.txt"), ios_base::in), nullptr);
    // 42 is none of beg, cur and end. The call runs in the child, so the buffer in this process is
    // not affected by the failed seek.
    EXPECT_DEATH(buf.pubseekoff(0, static_cast<ios_base::seekdir>(42)), "");
}

}  // namespace
