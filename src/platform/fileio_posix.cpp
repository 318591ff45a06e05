// fileio_posix.cpp - the POSIX side of the file calls: the system calls of
// the call table, the translation of the Windows runtime's flags (one by
// one; text mode is the platform's, so a line end stays "\n" on disk), and
// the wide text reader over the table's calls. Native paths are UTF-8 with
// slashes. The portable rest is fileio.cpp.
#include "kor/platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "kor/korutf8.h"
#include "platform/fileio_mode.h"
#include "platform/fileio_side.h"
#include "platform/retry_posix.h"

static_assert(SEEK_SET == kSeekBegin && SEEK_CUR == kSeekCurrent && SEEK_END == kSeekEnd,
              "the seek origins are the system's");

namespace {

int systemOpen(const char* path, int flags, int mode) {
    return platformRetryInterrupted([&] { return ::open(path, flags, static_cast<mode_t>(mode)); });
}

int64_t systemRead(int fd, void* buffer, size_t count) {
    return platformRetryInterrupted([&] { return static_cast<int64_t>(::read(fd, buffer, count)); });
}

int64_t systemWrite(int fd, const void* buffer, size_t count) {
    return platformRetryInterrupted([&] { return static_cast<int64_t>(::write(fd, buffer, count)); });
}

int64_t systemSeek(int fd, int64_t offset, int origin) { return ::lseek(fd, static_cast<off_t>(offset), origin); }

// A close interrupted by a signal has still released the descriptor on
// Linux, so it is never repeated.
int systemClose(int fd) { return ::close(fd); }

int systemUnlink(const char* path) { return ::unlink(path); }

int systemRename(const char* from, const char* to) { return ::rename(from, to); }

int systemDup(int fd) { return ::dup(fd); }

int systemDup2(int fd, int target) {
    return platformRetryInterrupted([&] { return ::dup2(fd, target); });
}

constexpr PlatformFileCalls kSystemCalls = {systemOpen,   systemRead,   systemWrite, systemSeek, systemClose,
                                            systemUnlink, systemRename, systemDup,   systemDup2};

PlatformFileCalls gCalls = kSystemCalls;

}  // namespace

PlatformFileCalls& platformFileCalls() { return gCalls; }
const PlatformFileCalls& platformSystemFileCalls() { return kSystemCalls; }

bool platformNativePathUsesSlash() { return true; }

PlatformNativeOpen platformNativeOpen(int32_t flags, int32_t permission) {
    PlatformNativeOpen native;
    native.flags = (flags & 0x3) == kOpenWriteOnly ? O_WRONLY : (flags & 0x3) == kOpenReadWrite ? O_RDWR : O_RDONLY;
    if (flags & kOpenAppend) native.flags |= O_APPEND;
    if (flags & kOpenCreate) native.flags |= O_CREAT;
    if (flags & kOpenTruncate) native.flags |= O_TRUNC;
    if (flags & kOpenExclusive) native.flags |= O_EXCL;
    if (flags & kOpenNoInherit) native.flags |= O_CLOEXEC;
    // The Windows permission bits are the owner's read and write bits here;
    // write permission implies read there, so it does here.
    if (permission & kPermissionRead) native.mode |= S_IRUSR;
    if (permission & kPermissionWrite) native.mode |= S_IRUSR | S_IWUSR;
    native.unlinkAfterOpen = (flags & kOpenTemporary) != 0;
    return native;
}

int32_t platformKeepFromChildren(int32_t fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags == -1) return -1;
    return ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Wide text files.

struct PlatformWFile {
    enum class Encoding { kUtf8, kUtf16le };

    int fd = -1;
    Encoding encoding = Encoding::kUtf8;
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
            encoding = Encoding::kUtf16le;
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
            const int32_t c = encoding == Encoding::kUtf8 ? decodeUtf8() : decodeUtf16le();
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
    if (!file) {
        errno = EINVAL;
        return -1;
    }
    const int result = gCalls.close(file->fd);
    delete file;
    return result == 0 ? 0 : -1;
}
