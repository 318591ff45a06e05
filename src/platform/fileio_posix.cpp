// fileio_posix.cpp - the file calls on a POSIX system.
//
// The Windows runtime's flags are translated one by one; text mode is the
// platform's, so a line end stays "\n" on disk. Paths arrive as UTF-16 with
// backslashes and leave as UTF-8 with slashes.
#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kor/korutf8.h"
#include "platform/fileio_mode.h"

namespace {

int systemOpen(const char* path, int flags, int mode) {
    int fd;
    do fd = ::open(path, flags, static_cast<mode_t>(mode));
    while (fd == -1 && errno == EINTR);
    return fd;
}

int64_t systemRead(int fd, void* buffer, size_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n == -1 && errno == EINTR);
    return n;
}

int64_t systemWrite(int fd, const void* buffer, size_t count) {
    ssize_t n;
    do n = ::write(fd, buffer, count);
    while (n == -1 && errno == EINTR);
    return n;
}

int64_t systemSeek(int fd, int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

// A close interrupted by a signal has still released the descriptor on
// Linux, so it is never repeated.
int systemClose(int fd) { return ::close(fd); }

int systemUnlink(const char* path) { return ::unlink(path); }

constexpr PlatformFileCalls kSystemCalls = {systemOpen, systemRead, systemWrite,
                                            systemSeek, systemClose, systemUnlink};

PlatformFileCalls gCalls = kSystemCalls;

constexpr int32_t kKnownOpenFlags = 0x3 | kOpenAppend | kOpenRandom | kOpenSequential |
                                    kOpenTemporary | kOpenNoInherit | kOpenCreate |
                                    kOpenTruncate | kOpenExclusive | kOpenShortLived |
                                    kOpenText | kOpenBinary;

int failWith(int error) {
    errno = error;
    return -1;
}

int whenceOf(int32_t origin) {
    switch (origin) {
        case kSeekBegin: return SEEK_SET;
        case kSeekCurrent: return SEEK_CUR;
        case kSeekEnd: return SEEK_END;
        default: return -1;
    }
}

}  // namespace

PlatformFileCalls& platformFileCalls() { return gCalls; }
const PlatformFileCalls& platformSystemFileCalls() { return kSystemCalls; }

std::string nativePath(const KorWChar* path) {
    if (!path) return std::string();
    std::string out = korUtf8Of(path, std::char_traits<KorWChar>::length(path), KorUtfPolicy::kLenient);
    // A backslash is one byte of its own in UTF-8, never part of a sequence.
    for (char& byte : out)
        if (byte == '\\') byte = '/';
    return out;
}

namespace {

// nativePath() on the stack for the paths of everyday length, so that
// opening or deleting a file takes no heap block: the memory report and the
// swap file are opened when the heap may have nothing left.
class NativePathBuffer {
public:
    explicit NativePathBuffer(const KorWChar* path) {
        const size_t units = path ? std::char_traits<KorWChar>::length(path) : 0;
        if (korUtf8Capacity(units) < sizeof stack_) {
            const size_t n = korUtf16ToUtf8(path, units, stack_, KorUtfPolicy::kLenient);
            if (n != kKorUtfFailed) {
                for (size_t i = 0; i < n; ++i)
                    if (stack_[i] == '\\') stack_[i] = '/';
                stack_[n] = '\0';
                text_ = stack_;
                return;
            }
        }
        heap_ = nativePath(path);
        text_ = heap_.c_str();
    }
    NativePathBuffer(const NativePathBuffer&) = delete;
    NativePathBuffer& operator=(const NativePathBuffer&) = delete;

    const char* c_str() const { return text_; }

private:
    char stack_[4096];
    std::string heap_;
    const char* text_ = "";
};

}  // namespace


int32_t platformWOpen(const KorWChar* path, int32_t flags, int32_t permission) {
    if ((flags & ~kKnownOpenFlags) != 0 || (flags & 0x3) == 0x3) return failWith(EINVAL);
    int native = (flags & 0x3) == kOpenWriteOnly   ? O_WRONLY
                 : (flags & 0x3) == kOpenReadWrite ? O_RDWR
                                                   : O_RDONLY;
    if (flags & kOpenAppend) native |= O_APPEND;
    if (flags & kOpenCreate) native |= O_CREAT;
    if (flags & kOpenTruncate) native |= O_TRUNC;
    // Without create the exclusive flag means nothing, as on Windows.
    if ((flags & kOpenExclusive) && (flags & kOpenCreate)) native |= O_EXCL;
    if (flags & kOpenNoInherit) native |= O_CLOEXEC;
    // The Windows permission bits are the owner's read and write bits here;
    // write permission implies read there, so it does here.
    int mode = 0;
    if (permission & kPermissionRead) mode |= S_IRUSR;
    if (permission & kPermissionWrite) mode |= S_IRUSR | S_IWUSR;

    const NativePathBuffer native_path(path);
    const int fd = gCalls.open(native_path.c_str(), native, mode);
    if (fd == -1) return -1;
    // A temporary file loses its name at once; its data lives until the last
    // descriptor is closed, and nothing is left behind if the process dies.
    if (flags & kOpenTemporary) gCalls.unlink(native_path.c_str());
    return fd;
}

int32_t platformRead(int32_t fd, void* buffer, uint32_t count) {
    if (count > INT_MAX) return failWith(EINVAL);
    return static_cast<int32_t>(gCalls.read(fd, buffer, count));
}

int32_t platformWrite(int32_t fd, const void* buffer, uint32_t count) {
    if (count > INT_MAX) return failWith(EINVAL);
    return static_cast<int32_t>(gCalls.write(fd, buffer, count));
}

int32_t platformLseek(int32_t fd, int32_t offset, int32_t origin) {
    const int whence = whenceOf(origin);
    if (whence == -1) return failWith(EINVAL);
    const int64_t before = gCalls.seek(fd, 0, SEEK_CUR);
    if (before == -1) return -1;
    const int64_t after = gCalls.seek(fd, offset, whence);
    if (after == -1) return -1;
    if (after > INT32_MAX) {
        gCalls.seek(fd, before, SEEK_SET);
        return failWith(EINVAL);
    }
    return static_cast<int32_t>(after);
}

int64_t platformLseeki64(int32_t fd, int64_t offset, int32_t origin) {
    const int whence = whenceOf(origin);
    if (whence == -1) return failWith(EINVAL);
    return gCalls.seek(fd, offset, whence);
}

int32_t platformClose(int32_t fd) { return gCalls.close(fd); }

int32_t platformDup(int32_t fd) { return ::dup(fd); }

int32_t platformKeepFromChildren(int32_t fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags == -1) return -1;
    return ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1 ? -1 : 0;
}

int32_t platformDup2(int32_t fd, int32_t target) {
    int result;
    do result = ::dup2(fd, target);
    while (result == -1 && errno == EINTR);
    return result == -1 ? -1 : 0;
}

int32_t platformWUnlink(const KorWChar* path) {
    const NativePathBuffer native(path);
    return gCalls.unlink(native.c_str());
}

// ---------------------------------------------------------------------------
// Wide text files.

struct PlatformWFile {
    enum class Encoding { Utf8, Utf16le };

    int fd = -1;
    Encoding encoding = Encoding::Utf8;
    unsigned char bytes[4096];
    int32_t have = 0;  // bytes in the buffer
    int32_t at = 0;    // next byte to decode
    bool ended = false;
    // A CR has been handed out as LF; an LF right after it is part of it.
    bool afterCR = false;
    // Units decoded but not handed out yet (the second half of a pair).
    KorWChar queue[2];
    int32_t queued = 0;

    /// Makes at least `want` bytes available unless the file ends first.
    bool fill(int32_t want) {
        if (at > 0 && at == have) at = have = 0;
        while (have - at < want && !ended) {
            if (at > 0) {
                std::memmove(bytes, bytes + at, static_cast<size_t>(have - at));
                have -= at;
                at = 0;
            }
            const int64_t n = gCalls.read(fd, bytes + have, sizeof bytes - static_cast<size_t>(have));
            if (n <= 0)
                ended = true;  // a read error ends the text like the end of the file
            else
                have += static_cast<int32_t>(n);
        }
        return have - at >= want;
    }

    int peek() { return fill(1) ? bytes[at] : -1; }

    void takeByteOrderMark() {
        fill(3);
        if (have - at >= 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBB && bytes[at + 2] == 0xBF) {
            at += 3;
        } else if (have - at >= 2 && bytes[at] == 0xFF && bytes[at + 1] == 0xFE) {
            at += 2;
            encoding = Encoding::Utf16le;
        }
    }

    void skip() { ++at; }

    int32_t decodeUtf8() {
        const int32_t c = korNextUtf8(*this, false);
        return c == kKorUtf8IllFormed ? static_cast<int32_t>(kKorReplacementCharacter) : c;
    }

    int32_t decodeUtf16le() {
        if (!fill(2)) {
            if (have - at == 1) {
                ++at;
                return 0xFFFD;  // half a unit at the end
            }
            return -1;
        }
        const int32_t unit = bytes[at] | (bytes[at + 1] << 8);
        at += 2;
        return unit;
    }

    /// The next unit with line ends turned into LF, or -1 at the end.
    int32_t nextUnit() {
        for (;;) {
            if (queued > 0) {
                const KorWChar unit = queue[0];
                queue[0] = queue[1];
                --queued;
                return unit;
            }
            const int32_t c = encoding == Encoding::Utf8 ? decodeUtf8() : decodeUtf16le();
            if (c < 0) return -1;
            const bool wasAfterCR = afterCR;
            afterCR = c == u'\r';
            if (c == u'\r') return u'\n';
            if (c == u'\n' && wasAfterCR) continue;
            KorWChar units[2];
            if (korPutUtf16(static_cast<uint32_t>(c), units) == 2) {
                queue[0] = units[1];
                queued = 1;
            }
            return units[0];
        }
    }
};

int32_t platformWFOpenS(PlatformWFile** file, const KorWChar* path, const char* mode) {
    if (!file) return EINVAL;
    *file = nullptr;
    if (!path || !platformIsUtf8ReadMode(mode)) return EINVAL;
    const int fd = gCalls.open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd == -1) return errno;
    PlatformWFile* opened = new (std::nothrow) PlatformWFile();
    if (!opened) {
        gCalls.close(fd);
        return ENOMEM;
    }
    opened->fd = fd;
    opened->takeByteOrderMark();
    *file = opened;
    return 0;
}

KorWChar* platformFGetWs(KorWChar* buffer, int32_t count, PlatformWFile* file, int32_t* length) {
    if (length) *length = 0;
    if (!buffer || !file || count < 1) {
        errno = EINVAL;
        return nullptr;
    }
    int32_t n = 0;
    while (n < count - 1) {
        const int32_t unit = file->nextUnit();
        if (unit < 0) break;
        buffer[n++] = static_cast<KorWChar>(unit);
        if (unit == u'\n') break;
    }
    if (n == 0 && count > 1) return nullptr;
    buffer[n] = 0;
    if (length) *length = n;
    return buffer;
}

int32_t platformFClose(PlatformWFile* file) {
    if (!file) return failWith(EINVAL);
    const int result = gCalls.close(file->fd);
    delete file;
    return result == 0 ? 0 : -1;
}
