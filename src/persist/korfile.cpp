// korfile.cpp - the nested section streams over the raw binary files, and the
// string and ID sections.
#include "kor/korfile.h"

#include <cstdint>
#include <cstring>

#include "kor/korobject.h"
#include "kor/plxalloc.h"
#include "persist/binaryio.h"

namespace {

using korbinary::getOne;
using korbinary::kIDBytes;
using korbinary::kNarrowHeader;
using korbinary::kWideHeader;
using korbinary::placeAtOnce;

const char* const kSource = ".\\korfile";

uint32_t headerWord(uint32_t tag, uint32_t version) { return (tag & 0xFFFFFF) << 8 | (version & 0xFF); }

/// Gives back a stack that moved to guarded allocation; one still held in
/// the stream (`inlineStack`) is left alone.
void releaseStack(uint64_t** stack, uint32_t capacity, const uint64_t* inlineStack) {
    if (*stack && *stack != inlineStack) plxRealloc(stack, static_cast<int32_t>(capacity), 0, 0);
    *stack = nullptr;
}

/// Makes `index` valid: from max(capacity, 1), doubling until it exceeds the
/// index; the entries gained are zero. A stack still held in the stream
/// (`inlineStack`) moves to a block of guarded allocation.
void growStack(uint64_t** stack, uint32_t* capacity, int32_t index, const uint64_t* inlineStack) {
    const uint32_t needed = static_cast<uint32_t>(index);
    if (needed < *capacity) return;
    uint32_t fresh = *capacity < 1 ? 1 : *capacity;
    while (fresh <= needed && fresh != 0xFFFFFFFFu) fresh = fresh > 0x7FFFFFFFu ? 0xFFFFFFFFu : fresh * 2;
    if (fresh == 0xFFFFFFFFu) fresh = needed + 1;
    if (*stack == inlineStack) {
        uint64_t* block = nullptr;
        plxMalloc(&block, static_cast<int32_t>(fresh));
        std::memcpy(block, inlineStack, sizeof(uint64_t) * *capacity);
        std::memset(block + *capacity, 0, sizeof(uint64_t) * (fresh - *capacity));
        *stack = block;
        *capacity = fresh;
        return;
    }
    *capacity = static_cast<uint32_t>(plxRealloc(stack, static_cast<int32_t>(*capacity), static_cast<int32_t>(fresh)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Output

KorBinaryOutStream::KorBinaryOutStream(KorBinaryOutFile* file, bool fileLevel)
    : positions_(inline_), bo_(file), fileLevel_(fileLevel), formatVersion_(file ? file->formatVersion : 0) {}

KorBinaryOutStream::~KorBinaryOutStream() {
    const int32_t keep = fileLevel_ ? 1 : 0;
    while (bo_ && depth_ > keep) endSection();
    if (fileLevel_ && bo_) {
        if (depth_ > 0) endSection();
        bo_->close();
        if (owns_) delete bo_;
        bo_ = nullptr;
    }
    releaseStack(&positions_, capacity_, inline_);
}

uint64_t KorBinaryOutStream::position() const { return bo_->tell() + bo_->pending; }

KorBinaryOutFile* KorBinaryOutStream::file() const {
    if (!bo_) korAssert("bo_", kSource, __LINE__);
    return bo_;
}

bool KorBinaryOutStream::good() const { return good_ && bo_ && bo_->good(); }

void KorBinaryOutStream::beginSection(uint32_t tag, uint32_t version) {
    if (!file()) return;
    const uint64_t start = position();
    const uint32_t word = headerWord(tag, version);
    if (!placeAtOnce(*bo_, word)) bo_->putU32(word);
    ++depth_;
    if (static_cast<uint32_t>(depth_) >= capacity_) growStack(&positions_, &capacity_, depth_, inline_);
    positions_[depth_] = start;
    if (wide()) {
        if (!placeAtOnce(*bo_, uint64_t(0))) bo_->putU64(0);
    } else {
        if (!placeAtOnce(*bo_, uint32_t(0))) bo_->putU32(0);
    }
}

void KorBinaryOutStream::endSection() {
    if (!file()) return;
    // The streams' own callers always pair their sections; an unpaired end
    // has nothing to patch.
    if (depth_ <= 0) {
        korAssert("depth_ > 0", kSource, __LINE__);
        return;
    }
    const uint64_t flushed = bo_->tell();
    const uint64_t current = flushed + bo_->pending;
    const uint64_t size = current - positions_[depth_];
    // A section that began within the buffer still has its size field there
    // (a size below the buffer's length fits either width): it is patched in
    // place, as the write, seek, write and seek back would leave the file.
    // The stream's outermost section still ends with the buffer written, so
    // that a stream with no section open leaves nothing pending, as before.
    const uint64_t field = positions_[depth_] + 4;
    const uint64_t width = wide() ? 8 : 4;
    if (field >= flushed && field + width <= current) {
        uint8_t* at = bo_->buffer + (field - flushed);
        if (wide())
            korbinary::encode(at, size);
        else
            korbinary::encode(at, static_cast<uint32_t>(size));
        --depth_;
        if (depth_ == 0) bo_->flush();
        return;
    }
    bo_->flush();
    bo_->seek(positions_[depth_] + 4, true);
    // Just flushed: the size goes straight into the empty buffer.
    if (wide()) {
        if (!placeAtOnce(*bo_, size)) bo_->putU64(size);
    } else if (size > 0xFFFFFFFFu) {
        bo_->putU32(0xFFFFFFFFu);
        good_ = false;
    } else {
        const uint32_t narrow = static_cast<uint32_t>(size);
        if (!placeAtOnce(*bo_, narrow)) bo_->putU32(narrow);
    }
    bo_->flush();
    bo_->seek(current, true);
    --depth_;
}

KorBinaryOutStream& KorBinaryOutStream::writeString(const char* text) {
    beginSection(kSectionString, 0);
    if (bo_ && text) bo_->putBytes(text, std::strlen(text));
    endSection();
    return *this;
}

KorBinaryOutStream& KorBinaryOutStream::writeID(const KorID& id) {
    beginSection(kSectionID, 0);
    if (bo_) bo_->writeID(id);
    endSection();
    return *this;
}

// ---------------------------------------------------------------------------
// Input

KorBinaryInStream::KorBinaryInStream(KorBinaryInFile* file, bool fileLevel)
    : end_(inline_), bi_(file), fileLevel_(fileLevel) {}

KorBinaryInStream::KorBinaryInStream(Detached) : end_(inline_), bi_(nullptr), good_(false) {}

KorBinaryInStream::~KorBinaryInStream() {
    delete headerID_;
    headerID_ = nullptr;
    if (fileLevel_ && bi_) {
        if (depth_ > 0) endSection();
        bi_->close();
        delete bi_;
        bi_ = nullptr;
        good_ = false;
    }
    releaseStack(&end_, capacity_, inline_);
}

void KorBinaryInStream::attach(KorBinaryInFile* file) {
    delete headerID_;
    headerID_ = nullptr;
    depth_ = 0;
    recordTagKept_ = false;
    bi_ = file;
    good_ = true;
    fileLevel_ = false;
}

KorBinaryInFile* KorBinaryInStream::file() const {
    if (!bi_) korAssert("bi_", kSource, __LINE__);
    return bi_;
}

bool KorBinaryInStream::good() const { return good_ && bi_ && bi_->good(); }

void KorBinaryInStream::ensureIndex(int32_t index) {
    if (static_cast<uint32_t>(index) >= capacity_) growStack(&end_, &capacity_, index, inline_);
}

bool KorBinaryInStream::beginSection() {
    if (!file()) {
        good_ = false;
        return false;
    }
    const uint64_t start = bi_->tell();
    uint32_t word = 0;
    uint64_t size = 0;
    uint32_t header = kNarrowHeader;
    if (bi_->sizeWidth == 32 || bi_->sizeWidth == 64) {
        // The width is known: the header word and the size arrive in one
        // read. A delivery short of the word gives word 0, one short of the
        // size gives size 0, as two reads would at the end of the file.
        header = korbinary::headerBytes(bi_->sizeWidth);
        const uint64_t got = bi_->read(bi_->buffer, header);
        if (got >= 4) word = korbinary::decode<uint32_t>(bi_->buffer);
        if (got >= header)
            size = header == kWideHeader ? korbinary::decode<uint64_t>(bi_->buffer + 4)
                                         : korbinary::decode<uint32_t>(bi_->buffer + 4);
        version_ = word & 0xFF;
        tag_ = word >> 8 & 0xFFFFFF;
    } else {
        if (!getOne(*bi_, &word)) word = 0;
        version_ = word & 0xFF;
        tag_ = word >> 8 & 0xFFFFFF;
        if (tag_ == kSectionFileHeader && bi_->sizeWidth == 0) bi_->sizeWidth = version_ == 0 ? 32 : 64;
        if (bi_->sizeWidth == 64) {
            header = kWideHeader;
            if (!getOne(*bi_, &size)) size = 0;
        } else {
            uint32_t narrow = 0;
            if (getOne(*bi_, &narrow)) size = narrow;
        }
    }
    const uint64_t end = start + size;
    // A section must hold its own header, end within the file and, when a
    // section is open, within that one: a child running past its parent
    // would make the parent's end move the reader backwards.
    bool accepted =
        good_ && bi_->good() && start + header <= end && end <= bi_->length && (depth_ < 1 || end <= end_[depth_]);
    if (accepted && tag_ == kSectionIDHeader) {
        if (end - start - header < kIDBytes) {
            accepted = false;
        } else {
            if (!headerID_) headerID_ = new KorID();
            accepted = bi_->readID(headerID_);
        }
    }
    if (!accepted) {
        bi_->seek(start, true);
        good_ = false;
        return false;
    }
    ++depth_;
    ensureIndex(depth_);
    end_[depth_] = end;
    return true;
}

bool KorBinaryInStream::expectSection(uint32_t tag) {
    const bool begun = beginSection();
    if (begun && tag_ != tag) good_ = false;
    return begun && tag_ == tag;
}

bool KorBinaryInStream::peekSection(uint32_t tag, uint32_t* version) {
    if (version) *version = 0xFFFFFFFFu;
    if (!file()) return false;
    const uint64_t start = bi_->tell();
    uint32_t word = 0;
    if (!getOne(*bi_, &word)) word = 0;
    if (!good_ || !bi_->good()) return false;
    bi_->seek(start, true);
    const bool match = (word >> 8 & 0xFFFFFF) == tag;
    if (match && version) *version = word & 0xFF;
    return match;
}

bool KorBinaryInStream::atSectionEnd() {
    if (!good_) return true;
    if (!file()) return true;
    return static_cast<int64_t>(bi_->tell()) >= static_cast<int64_t>(end_[depth_]);
}

int64_t KorBinaryInStream::remaining() {
    if (!good_ || !file()) return 0;
    return static_cast<int64_t>(end_[depth_]) - static_cast<int64_t>(bi_->tell());
}

void KorBinaryInStream::endSection() {
    if (depth_ <= 0) {
        if (good_) korAssert("end_.size() > 0 || !good_", kSource, __LINE__);
        return;
    }
    if (good_ && bi_) bi_->seek(end_[depth_], true);
    --depth_;
    if (good_) good_ = bi_ && bi_->good();
}

KorBinaryInStream& KorBinaryInStream::readID(KorID* id) {
    if (beginSection() && tag_ != kSectionID) good_ = false;
    if (good_ && bi_ && bi_->good()) {
        // An ID section too short for its ID is damaged; reading on would
        // take the ID from the bytes after it.
        if (remaining() < static_cast<int64_t>(kIDBytes))
            good_ = false;
        else
            bi_->readID(id);
    }
    endSection();
    return *this;
}

// ---------------------------------------------------------------------------
// Strings

namespace {

/// The reader behind readString: made on first use, without a file and not
/// good, destroyed at exit.
KorBinaryInStream& stringReader() {
    static KorBinaryInStream reader{KorBinaryInStream::Detached{}};
    return reader;
}

}  // namespace

bool readString(KorBinaryInFile* file, KorCString* text) {
    KorBinaryInStream& reader = stringReader();
    // Attached afresh on every call: a failure on one file must not carry
    // over to later reads, nor to another file that happens to get the
    // same address.
    reader.attach(file);
    if (!file) {
        korAssert("bi_", kSource, __LINE__);
        reader.good_ = false;
        return false;
    }
    if (reader.beginSection() && reader.tag() != kSectionString) reader.good_ = false;
    if (reader.good()) {
        const int64_t n = reader.remaining();
        if (n < 0 || n >= INT32_MAX) {
            reader.good_ = false;
        } else {
            const int32_t bytes = static_cast<int32_t>(n);
            char* block = text->replaceWithBlock(bytes + 1);
            // One read for the whole text. The section lies within the
            // file, so a short delivery means a failing file: the text then
            // ends after what did arrive.
            uint64_t got = bytes > 0 ? file->read(block, static_cast<uint64_t>(bytes)) : 0;
            if (got > static_cast<uint64_t>(bytes)) got = static_cast<uint64_t>(bytes);
            block[got] = '\0';
        }
    }
    reader.endSection();
    return file->good();
}
