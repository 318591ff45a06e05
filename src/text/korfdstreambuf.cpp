// korfdstreambuf.cpp - the descriptor stream buffer and its file streams.
#include "kor/korfdstreambuf.h"

#include <climits>
#include <cstdlib>

#include "kor/korobject.h"
#include "kor/plxalloc.h"
#include "kor/platform/fileio.h"

namespace {

using traits = std::char_traits<char>;

// One descriptor call moves at most this many bytes.
constexpr std::streamsize kMaxTransfer = INT_MAX;

std::streamsize clampTransfer(std::streamsize n) { return n < kMaxTransfer ? n : kMaxTransfer; }

bool has(std::ios_base::openmode mode, std::ios_base::openmode flag) { return (mode & flag) != 0; }

}  // namespace

KorFdStreambuf::~KorFdStreambuf() {
    close();
    releaseBuffer();
}

int32_t KorFdStreambuf::openFlags(std::ios_base::openmode mode) {
    const bool in = has(mode, std::ios_base::in);
    const bool out = has(mode, std::ios_base::out);
    int32_t flags;
    if (in && out)
        flags = kOpenReadWrite | kOpenCreate;
    else if (in)
        flags = kOpenReadOnly;
    else if (out)
        flags = kOpenWriteOnly | kOpenCreate;
    else
        flags = kOpenReadOnly | kOpenCreate;
    flags |= has(mode, std::ios_base::binary) ? kOpenBinary : kOpenText;
    // Out alone truncates; ate only keeps the truncation away and does not
    // move the position to the end.
    if (has(mode, std::ios_base::trunc) || !has(mode, std::ios_base::in | std::ios_base::ate | std::ios_base::app))
        flags |= kOpenTruncate;
    if (has(mode, std::ios_base::app)) flags |= kOpenAppend;
    return flags;
}

KorFdStreambuf* KorFdStreambuf::open(const KorWString& path, std::ios_base::openmode mode) {
    if (fd_ != -1) return nullptr;
    const bool in = has(mode, std::ios_base::in);
    const bool out = has(mode, std::ios_base::out);
    if (!in && !out) korAssert("0", ".\\korfdstreambuf", 391);
    fd_ = platformWOpen(path.wide(), openFlags(mode), kPermissionRead | kPermissionWrite);
    if (fd_ == -1) return nullptr;
    if (!ownsBuffer_ && !buffer_) {
        plxMalloc(&buffer_, static_cast<int32_t>(kOwnBufferSize));
        bufferSize_ = kOwnBufferSize;
        ownsBuffer_ = true;
    }
    state_ = (in ? kReadable : 0u) | (out ? kWritable : 0u);
    resetAreas();
    return this;
}

void KorFdStreambuf::close() {
    if (fd_ == -1) return;
    if ((state_ & kWriting) && !(state_ & kReading)) overflow(traits::eof());
    platformClose(fd_);
    fd_ = -1;
    // A closed buffer neither reads nor writes until it is opened again.
    state_ = 0;
    resetAreas();
}

void KorFdStreambuf::resetAreas() {
    setg(buffer_, buffer_, buffer_);
    setp(nullptr, nullptr);
}

void KorFdStreambuf::releaseBuffer() {
    if (ownsBuffer_ && buffer_) plxFree(buffer_);
    ownsBuffer_ = false;
    buffer_ = nullptr;
    bufferSize_ = 0;
}

KorFdStreambuf* KorFdStreambuf::setBuffer(char* buffer, int64_t size) {
    releaseBuffer();
    buffer_ = buffer;
    bufferSize_ = buffer ? size : 0;
    state_ &= ~(kReading | kWriting);
    resetAreas();
    return this;
}

bool KorFdStreambuf::flushPut() {
    const std::streamsize pending = pptr() - pbase();
    if (pending == 0) return true;
    const int32_t written = platformWrite(fd_, pbase(), static_cast<uint32_t>(pending));
    if (written < pending) return false;  // the area stays as it was
    setp(pbase(), epptr());
    return true;
}

KorFdStreambuf::int_type KorFdStreambuf::overflow(int_type c) {
    if (!(state_ & kWritable) || (state_ & kReading)) return traits::eof();
    state_ |= kWriting;
    if (traits::eq_int_type(c, traits::eof())) {
        flushPut();
        return traits::eof();
    }
    if (pbase() && pptr() > pbase()) {
        // The area is full: c takes the byte kept free for it, and all goes out.
        *pptr() = traits::to_char_type(c);
        pbump(1);
        return flushPut() ? c : traits::eof();
    }
    if (!pbase() && bufferSize_ > 1) {
        // The last byte stays free for the character that finds the area full;
        // the area never exceeds what one descriptor write can take.
        const int64_t room = bufferSize_ - 1 < kMaxTransfer ? bufferSize_ - 1 : kMaxTransfer;
        setp(buffer_, buffer_ + room);
        setg(buffer_, buffer_, buffer_);
    }
    if (pbase()) {
        *pptr() = traits::to_char_type(c);
        pbump(1);
        return c;
    }
    const char byte = traits::to_char_type(c);
    return platformWrite(fd_, &byte, 1) == 1 ? c : traits::eof();
}

KorFdStreambuf::int_type KorFdStreambuf::underflow() {
    if (!(state_ & kReadable) || (state_ & kWriting)) return traits::eof();
    state_ |= kReading;
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    const std::streamsize got = xsgetn(buffer_, bufferSize_);
    if (got < 1) return traits::eof();
    setg(buffer_, buffer_, buffer_ + got);
    setp(nullptr, nullptr);
    return traits::to_int_type(*gptr());
}

// Taking a character fills the buffer, as peeking does: reading a file
// character by character costs one descriptor read per buffer.
KorFdStreambuf::int_type KorFdStreambuf::uflow() {
    const int_type c = underflow();
    if (!traits::eq_int_type(c, traits::eof())) gbump(1);
    return c;
}

KorFdStreambuf::int_type KorFdStreambuf::pbackfail(int_type c) {
    if (!(state_ & (kReadable | kReading))) return traits::eof();
    int_type taken;
    if (gptr() > eback()) {
        gbump(-1);
        taken = traits::to_int_type(*gptr());
    } else {
        if (seekoff(-1, std::ios_base::cur, std::ios_base::in) == pos_type(off_type(-1))) return traits::eof();
        taken = underflow();
    }
    if (!traits::eq_int_type(c, traits::eof()) && !traits::eq_int_type(c, taken)) return traits::eof();
    return taken;
}

std::streamsize KorFdStreambuf::showmanyc() {
    if (!(state_ & kReading)) return -1;
    return egptr() - gptr();
}

// The bytes of the get area come before the descriptor's: a fill (by a
// peek, a getline or a character taken) has read them already.
std::streamsize KorFdStreambuf::readAfterGetArea(char_type* s, std::streamsize n) {
    if (n <= 0) return 0;
    std::streamsize buffered = egptr() - gptr();
    if (buffered > n) buffered = n;
    if (buffered > 0) {
        traits::copy(s, gptr(), static_cast<size_t>(buffered));
        gbump(static_cast<int>(buffered));
        if (buffered == n) return n;
    }
    const int32_t got = platformRead(fd_, s + buffered, static_cast<uint32_t>(clampTransfer(n - buffered)));
    if (got < 0) return buffered > 0 ? buffered : got;
    return buffered + got;
}

// A stream buffer answers how many characters it got, never less than 0: a
// failed descriptor read counts as none (the stream then stops at its end).
std::streamsize KorFdStreambuf::xsgetn(char_type* s, std::streamsize n) {
    const std::streamsize got = readAfterGetArea(s, n);
    return got < 0 ? 0 : got;
}

std::streamsize KorFdStreambuf::readSized(char* buffer, std::streamsize size, std::streamsize count) {
    return readAfterGetArea(buffer, size < count ? size : count);
}

std::streamsize KorFdStreambuf::xsputn(const char_type* s, std::streamsize n) {
    flushPut();
    return platformWrite(fd_, s, static_cast<uint32_t>(clampTransfer(n)));
}

KorFdStreambuf::pos_type KorFdStreambuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode) {
    if (fd_ == -1) return pos_type(off_type(-1));
    if (state_ & kWriting) flushPut();
    // The descriptor is ahead of the reader by the unread bytes of the get
    // area, which are dropped: a seek from the current position counts them.
    if (direction == std::ios_base::cur && (state_ & kReading)) offset -= egptr() - gptr();
    state_ &= ~(kReading | kWriting);
    resetAreas();
    int32_t origin;
    if (direction == std::ios_base::beg)
        origin = kSeekBegin;
    else if (direction == std::ios_base::cur)
        origin = kSeekCurrent;
    else if (direction == std::ios_base::end)
        origin = kSeekEnd;
    else
        std::abort();
    return pos_type(off_type(platformLseeki64(fd_, offset, origin)));
}

KorFdStreambuf::pos_type KorFdStreambuf::seekpos(pos_type position, std::ios_base::openmode) {
    return seekoff(off_type(position), std::ios_base::beg, std::ios_base::in | std::ios_base::out);
}

int KorFdStreambuf::sync() { return flushPut() ? 0 : -1; }

KorIfstream::KorIfstream(const KorWString& path, std::ios_base::openmode mode) : std::istream(nullptr) {
    init(&buffer_);
    if (!buffer_.open(path, mode)) setstate(std::ios_base::failbit | std::ios_base::badbit);
}

KorIfstream::~KorIfstream() { buffer_.close(); }

KorOfstream::KorOfstream(const KorWString& path, std::ios_base::openmode mode) : std::ostream(nullptr) {
    init(&buffer_);
    if (!buffer_.open(path, mode)) setstate(std::ios_base::failbit | std::ios_base::badbit);
}

KorOfstream::~KorOfstream() { buffer_.close(); }
