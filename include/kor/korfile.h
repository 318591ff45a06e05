// korfile.h - big-endian binary files made of nested, length-prefixed sections.
//
// The host owns the raw file objects (KorBinaryOutFile, KorBinaryInFile): it
// derives from them, supplies the virtual operations and hands the library
// section streams over them. A section is a u32 header word (24-bit tag x 256
// + 8-bit version), a size counting the whole section from its first header
// byte, and its content; the size field is 32 bits wide or 64 bits wide for a
// whole file. The member order of these classes is part of the contract with
// the host.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korid.h"

/// Tags with a fixed meaning in every binary file.
enum KorSectionTag : uint32_t {
    kSectionFileHeader = 0x504C58,  // "PLX": its version byte sets the size width
    kSectionIDHeader = 0xB0002,     // starts with a KorID kept in headerID()
    kSectionString = 0x10003,       // the string's bytes, no terminator
    kSectionID = 0x10008,           // one KorID in its 16-byte form
};

/// The raw output file: a 1024-byte buffer the library's put operations fill,
/// written through the host's virtual operations.
class KorBinaryOutFile {
public:
    static constexpr uint32_t kBufferSize = 1024;

    virtual ~KorBinaryOutFile() = default;
    virtual void close() = 0;
    /// Not called by the library: whether the file is open.
    virtual bool isOpen() const = 0;
    /// Writes n bytes; the number written, 0 on failure.
    virtual uint64_t write(const void* bytes, uint64_t n) = 0;
    /// Not called by the library: the file's length so far (buffer not counted).
    virtual uint64_t size() const = 0;
    /// Position of the next byte the file itself writes; buffered bytes not counted.
    virtual uint64_t tell() = 0;
    virtual bool seek(uint64_t position, bool fromStart) = 0;
    /// No error so far.
    virtual bool good() = 0;

    // Buffered big-endian writing; each is true on success.
    bool flush();
    bool putBytes(const void* bytes, uint64_t n);
    bool putU8(uint8_t v);
    bool putU16(uint16_t v);
    bool putU32(uint32_t v);
    bool putU32s(const uint32_t* values, uint64_t count);
    bool putU64(uint64_t v);
    /// The 16-byte form of `id`; the result is good().
    bool writeID(const KorID& id);

    uint8_t buffer[kBufferSize] = {};
    /// Bytes at the start of the buffer not yet written.
    uint64_t pending = 0;
    /// 1 to 9: 32-bit section sizes; any other value: 64-bit sizes.
    uint32_t formatVersion = 0;
};

/// The raw input file: reads land in the 1024-byte buffer and are decoded
/// from there; nothing is read ahead.
class KorBinaryInFile {
public:
    static constexpr uint32_t kBufferSize = 1024;

    virtual ~KorBinaryInFile() = default;
    /// Reads up to n bytes; the number read, 0 at the end of the file or on error.
    virtual uint64_t read(void* bytes, uint64_t n) = 0;
    virtual uint64_t tell() = 0;
    virtual bool seek(uint64_t position, bool fromStart) = 0;
    virtual bool good() = 0;
    virtual void close() = 0;

    // Big-endian reading; each is true on success.
    bool getBytes(void* bytes, uint64_t n);
    bool getU16(uint16_t* v);
    bool getU32(uint32_t* v);
    bool getU32s(uint32_t* values, uint64_t count);
    bool getU64(uint64_t* v);
    /// Assigns `*id` only when all 16 bytes arrived; the result is good().
    bool readID(KorID* id);

    uint8_t buffer[kBufferSize] = {};
    /// Total length of the file; no section may end beyond it.
    uint64_t length = 0;
    /// 0 (not yet known), 32 or 64; set by the first file header section read.
    uint32_t sizeWidth = 0;
};

/// Writes nested sections. Every beginSection is paired with an endSection,
/// which patches the section's size through a seek; destruction ends what is
/// still open.
class KorBinaryOutStream {
public:
    /// A file-level stream's outermost section spans the whole file, and
    /// destroying it closes the file.
    KorBinaryOutStream(KorBinaryOutFile* file, bool fileLevel);
    KorBinaryOutStream(const KorBinaryOutStream&) = delete;
    KorBinaryOutStream& operator=(const KorBinaryOutStream&) = delete;
    ~KorBinaryOutStream();

    void beginSection(uint32_t tag, uint32_t version);
    void endSection();
    bool good() const;
    /// The raw file; a missing one is reported as an assertion.
    KorBinaryOutFile* file() const;
    /// A string section holding the text's bytes (none for an absent text).
    KorBinaryOutStream& writeString(const char* text);
    KorBinaryOutStream& writeString(const KorCString& text) { return writeString(text.text()); }
    /// An ID section holding `id`.
    KorBinaryOutStream& writeID(const KorID& id);

    /// A file-level stream deletes a file it owns when it is destroyed.
    void setOwnsFile(bool owns) { owns_ = owns; }
    int32_t depth() const { return depth_; }

    /// The tag of the parameter records saved through this stream, as the
    /// host's tag service gave it to the first of them: the service is asked
    /// once per stream, not once per record. False while none was kept.
    bool keptRecordTag(uint32_t* tag) const {
        if (recordTagKept_) *tag = recordTag_;
        return recordTagKept_;
    }
    void keepRecordTag(uint32_t tag) {
        recordTag_ = tag;
        recordTagKept_ = true;
    }

private:
    /// Entries of the position stack held in the stream itself.
    static constexpr uint32_t kInlineDepth = 4;

    bool wide() const { return formatVersion_ < 1 || formatVersion_ > 9; }
    uint64_t position() const;

    uint32_t capacity_ = kInlineDepth;
    uint64_t* positions_ = nullptr;
    int32_t depth_ = 0;
    KorBinaryOutFile* bo_;
    bool owns_ = false;
    bool good_ = true;
    bool fileLevel_;
    uint32_t formatVersion_;
    // The first entries of the position stack, so that the short-lived
    // streams of every record save allocate nothing; deeper nesting moves
    // the stack to guarded allocation.
    uint64_t inline_[kInlineDepth] = {};
    uint32_t recordTag_ = 0;
    bool recordTagKept_ = false;
};

/// Reads nested sections. A rejected section leaves the file at its first
/// byte and the stream not good for good: later sections are rejected,
/// atSectionEnd answers true and endSection only counts down.
class KorBinaryInStream {
public:
    /// A file-level stream closes and deletes its file when destroyed.
    explicit KorBinaryInStream(KorBinaryInFile* file, bool fileLevel = false);
    KorBinaryInStream(const KorBinaryInStream&) = delete;
    KorBinaryInStream& operator=(const KorBinaryInStream&) = delete;
    ~KorBinaryInStream();

    /// Reads a section header and opens the section; false when it is rejected.
    bool beginSection();
    /// beginSection, true only when the section's tag is `tag`; a wrong tag
    /// leaves the section open and the stream not good.
    bool expectSection(uint32_t tag);
    /// Whether the next header has tag `tag`, leaving the position where it
    /// was; `*version` (when given) receives its version, or all ones.
    bool peekSection(uint32_t tag, uint32_t* version = nullptr);
    bool atSectionEnd();
    /// Moves to the end of the innermost section and closes it.
    void endSection();

    /// Header fields of the last beginSection, also of a rejected one.
    uint32_t tag() const { return tag_; }
    uint32_t version() const { return version_; }
    /// Bytes left in the innermost section; 0 when the stream is not good.
    int64_t remaining();
    bool good() const;
    /// The raw file; a missing one is reported as an assertion.
    KorBinaryInFile* file() const;
    /// Reads an ID section into `*id`, which changes only when the whole ID
    /// was read.
    KorBinaryInStream& readID(KorID* id);

    /// The ID of the last ID-header section begun, or null.
    const KorID* headerID() const { return headerID_; }
    int32_t depth() const { return depth_; }
    /// End position of the innermost open section (0 at depth 0).
    uint64_t sectionEnd() const { return end_[depth_]; }

    /// The tag of the parameter records loaded through this stream, as for
    /// the output stream: asked of the host by the first record.
    bool keptRecordTag(uint32_t* tag) const {
        if (recordTagKept_) *tag = recordTag_;
        return recordTagKept_;
    }
    void keepRecordTag(uint32_t tag) {
        recordTag_ = tag;
        recordTagKept_ = true;
    }

    /// Points the stream at `file` afresh: no section open, no header ID, no
    /// record tag kept, good.
    void attach(KorBinaryInFile* file);
    /// A stream without a file that is not good, as the string reader starts.
    struct Detached {};
    explicit KorBinaryInStream(Detached);

private:
    static constexpr uint32_t kInlineDepth = 4;

    friend bool readString(KorBinaryInFile* file, KorCString* text);
    void ensureIndex(int32_t index);

    uint32_t capacity_ = kInlineDepth;
    uint64_t* end_ = nullptr;
    int32_t depth_ = 0;
    KorBinaryInFile* bi_;
    uint32_t tag_ = 0;
    uint32_t version_ = 0;
    KorID* headerID_ = nullptr;
    bool good_ = true;
    bool fileLevel_ = false;
    // The first entries of the end stack, as in the output stream.
    uint64_t inline_[kInlineDepth] = {};
    uint32_t recordTag_ = 0;
    bool recordTagKept_ = false;
};

/// Reads one string section from `file` into `*text` through the
/// process-wide string reader; the result is the file's good().
bool readString(KorBinaryInFile* file, KorCString* text);
