// fileio.cpp - the file calls both sides share: the checks of flags and
// origins, the 32-bit clamps, the path conversion and its buffer on the
// stack, and the bodies of the descriptor calls. The system calls behind
// them are the side's call table (fileio_posix.cpp, fileio_windows.cpp);
// what differs between the sides beyond the calls is in fileio_side.h.
#include "kor/platform/fileio.h"

#include <cerrno>
#include <climits>

#include "kor/korutf8.h"
#include "platform/fileio_side.h"

namespace {

constexpr int32_t kKnownOpenFlags = 0x3 | kOpenAppend | kOpenRandom | kOpenSequential | kOpenTemporary |
                                    kOpenNoInherit | kOpenCreate | kOpenTruncate | kOpenExclusive | kOpenShortLived |
                                    kOpenText | kOpenBinary;

int failWith(int error) {
    errno = error;
    return -1;
}

bool knownOrigin(int32_t origin) { return origin == kSeekBegin || origin == kSeekCurrent || origin == kSeekEnd; }

void useNativeSeparator(char* bytes, size_t count) {
    if (!platformNativePathUsesSlash()) return;
    // A backslash is one byte of its own in UTF-8, never part of a sequence.
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] == '\\') bytes[i] = '/';
}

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
                useNativeSeparator(stack_, n);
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
    char stack_[6144];
    std::string heap_;
    const char* text_ = "";
};

}  // namespace

std::string nativePath(const KorWChar* path) {
    if (!path) return std::string();
    std::string out = korUtf8Of(path, std::char_traits<KorWChar>::length(path), KorUtfPolicy::kLenient);
    useNativeSeparator(&out[0], out.size());
    return out;
}

int32_t platformOpenNative(const char* path, int32_t flags, int32_t permission) {
    if (!path || (flags & ~kKnownOpenFlags) != 0 || (flags & 0x3) == 0x3) return failWith(EINVAL);
    // Without create the exclusive flag means nothing, on either side.
    if (!(flags & kOpenCreate)) flags &= ~kOpenExclusive;
    const PlatformNativeOpen native = platformNativeOpen(flags, permission);
    PlatformFileCalls& calls = platformFileCalls();
    const int fd = calls.open(path, native.flags, native.mode);
    if (fd == -1) return -1;
    // A temporary file loses its name at once; its data lives until the last
    // descriptor is closed, and nothing is left behind if the process dies.
    if (native.unlinkAfterOpen) calls.unlink(path);
    return fd;
}

int32_t platformWOpen(const KorWChar* path, int32_t flags, int32_t permission) {
    const NativePathBuffer native(path);
    return platformOpenNative(native.c_str(), flags, permission);
}

int32_t platformRead(int32_t fd, void* buffer, uint32_t count) {
    if (count > INT_MAX) return failWith(EINVAL);
    return static_cast<int32_t>(platformFileCalls().read(fd, buffer, count));
}

int32_t platformWrite(int32_t fd, const void* buffer, uint32_t count) {
    if (count > INT_MAX) return failWith(EINVAL);
    return static_cast<int32_t>(platformFileCalls().write(fd, buffer, count));
}

bool platformWriteAll(int32_t fd, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    PlatformFileCalls& calls = platformFileCalls();
    while (count > 0) {
        const size_t piece = count < static_cast<size_t>(INT_MAX) ? count : static_cast<size_t>(INT_MAX);
        const int64_t n = calls.write(fd, at, piece);
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        at += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

int32_t platformLseek(int32_t fd, int32_t offset, int32_t origin) {
    if (!knownOrigin(origin)) return failWith(EINVAL);
    PlatformFileCalls& calls = platformFileCalls();
    const int64_t before = calls.seek(fd, 0, kSeekCurrent);
    if (before == -1) return -1;
    const int64_t after = calls.seek(fd, offset, origin);
    if (after == -1) return -1;
    if (after > INT32_MAX) {
        calls.seek(fd, before, kSeekBegin);
        return failWith(EINVAL);
    }
    return static_cast<int32_t>(after);
}

int64_t platformLseeki64(int32_t fd, int64_t offset, int32_t origin) {
    if (!knownOrigin(origin)) return failWith(EINVAL);
    return platformFileCalls().seek(fd, offset, origin);
}

int32_t platformClose(int32_t fd) { return platformFileCalls().close(fd); }

int32_t platformDup(int32_t fd) { return platformFileCalls().dup(fd); }

int32_t platformDup2(int32_t fd, int32_t target) { return platformFileCalls().dup2(fd, target) == -1 ? -1 : 0; }

int32_t platformWUnlink(const KorWChar* path) {
    const NativePathBuffer native(path);
    return platformFileCalls().unlink(native.c_str());
}

int32_t platformUnlinkNative(const char* path) {
    if (!path) return failWith(EINVAL);
    return platformFileCalls().unlink(path);
}

int32_t platformRenameNative(const char* from, const char* to) {
    if (!from || !to) return failWith(EINVAL);
    return platformFileCalls().rename(from, to);
}
