// korfdstreambuf.h - an 8-bit stream buffer over a runtime-library file
// descriptor opened from a wide path, and the text file streams that own one.
//
// One buffer serves one direction at a time: single characters collect in it
// and are written 1024 at a time, while whole strings written by the stream
// go straight to the descriptor after whatever is pending. Reading fills the
// buffer, one descriptor read per buffer; sized reads take what the buffer
// holds first and read the rest directly, and positions count what it holds
// unread. Reading after writing (or writing after buffered reading) needs a
// seek in between.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>

#include "kor/korwstring.h"

class KorFdStreambuf : public std::streambuf {
public:
    /// Bits of state().
    enum StateFlag : uint32_t {
        kReadable = 1,
        kWritable = 2,
        kReading = 4,  // the get area is in use
        kWriting = 8,  // the put area is in use
    };
    static constexpr int64_t kOwnBufferSize = 1024;

    KorFdStreambuf() = default;
    ~KorFdStreambuf() override;
    KorFdStreambuf(const KorFdStreambuf&) = delete;
    KorFdStreambuf& operator=(const KorFdStreambuf&) = delete;

    /// This buffer on success; null when it is open already or the file
    /// cannot be opened. A mode with neither in nor out is reported as a
    /// failed assertion and opens read-only, creating the file.
    KorFdStreambuf* open(const KorWString& path, std::ios_base::openmode mode);
    /// Writes pending output, then closes the descriptor.
    void close();
    bool isOpen() const { return fd_ != -1; }

    /// Uses `buffer` of `size` bytes from now on (not owned); pending output
    /// is dropped.
    virtual KorFdStreambuf* setBuffer(char* buffer, int64_t size);
    /// Up to min(size, count) bytes into `buffer`: the unread bytes of the
    /// get area, then at most one descriptor read for the rest. The bytes
    /// taken, 0 at the end of the file, or -1 when the read failed at once.
    virtual std::streamsize readSized(char* buffer, std::streamsize size, std::streamsize count);

    /// The runtime-library open flags for `mode`, as open() passes them.
    static int32_t openFlags(std::ios_base::openmode mode);

    int32_t fd() const { return fd_; }
    uint32_t state() const { return state_; }
    int64_t bufferSize() const { return bufferSize_; }

protected:
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    std::streamsize showmanyc() override;
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    int sync() override;

private:
    bool flushPut();
    std::streamsize readAfterGetArea(char_type* s, std::streamsize n);
    void resetAreas();
    void releaseBuffer();

    bool ownsBuffer_ = false;
    int32_t fd_ = -1;
    uint32_t state_ = 0;
    int64_t bufferSize_ = 0;
    char* buffer_ = nullptr;
};

/// An input text stream over a KorFdStreambuf; a file that cannot be opened
/// leaves failbit and badbit set.
class KorIfstream : public std::istream {
public:
    explicit KorIfstream(const KorWString& path, std::ios_base::openmode mode = std::ios_base::in);
    ~KorIfstream() override;

    KorFdStreambuf* fdbuf() { return &buffer_; }

private:
    KorFdStreambuf buffer_;
};

/// An output text stream over a KorFdStreambuf; a file that cannot be opened
/// leaves failbit and badbit set.
class KorOfstream : public std::ostream {
public:
    explicit KorOfstream(const KorWString& path,
                         std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc);
    ~KorOfstream() override;

    KorFdStreambuf* fdbuf() { return &buffer_; }

private:
    KorFdStreambuf buffer_;
};
