// fileio_windows.cpp - the Windows side of the file calls: the runtime's
// own descriptor calls (_wopen, _read, _write, _lseeki64, _close, _wunlink),
// whose flag and permission values are the ones the system uses everywhere,
// as the call table's entries, and its wide text files (_wfopen_s with
// "r, ccs=UTF-8" and fgetws). Paths keep their form; text mode is the
// runtime's, so a line end written as "\n" reaches the file as CR LF. The
// portable rest is fileio.cpp.
#include "kor/platform/fileio.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "kor/korutf8.h"
#include "platform/fileio_mode.h"
#include "platform/fileio_side.h"

static_assert(sizeof(wchar_t) == sizeof(KorWChar), "the runtime's wide characters are UTF-16");
static_assert(_O_RDONLY == kOpenReadOnly && _O_WRONLY == kOpenWriteOnly && _O_RDWR == kOpenReadWrite &&
                  _O_APPEND == kOpenAppend && _O_RANDOM == kOpenRandom && _O_SEQUENTIAL == kOpenSequential &&
                  _O_TEMPORARY == kOpenTemporary && _O_NOINHERIT == kOpenNoInherit && _O_CREAT == kOpenCreate &&
                  _O_TRUNC == kOpenTruncate && _O_EXCL == kOpenExclusive && _O_SHORT_LIVED == kOpenShortLived &&
                  _O_TEXT == kOpenText && _O_BINARY == kOpenBinary,
              "the open flags are the runtime's");
static_assert(_S_IREAD == kPermissionRead && _S_IWRITE == kPermissionWrite, "the permissions are the runtime's");
static_assert(SEEK_SET == kSeekBegin && SEEK_CUR == kSeekCurrent && SEEK_END == kSeekEnd,
              "the seek origins are the runtime's");

namespace {

const wchar_t* asWide(const KorWChar* text) { return reinterpret_cast<const wchar_t*>(text); }

// The UTF-16 of a native path (UTF-8, lone surrogates in their three-byte
// form), on the stack for the paths of everyday length: the memory report
// and the swap file are opened when the heap may have nothing left.
class WidePathBuffer {
public:
    explicit WidePathBuffer(const char* path) {
        const size_t bytes = path ? std::strlen(path) : 0;
        if (bytes < sizeof stack_ / sizeof stack_[0]) {
            const size_t n = korUtf8ToUtf16(path, bytes, stack_, KorUtfPolicy::kLenient);
            if (n != kKorUtfFailed) {
                stack_[n] = 0;
                text_ = reinterpret_cast<const wchar_t*>(stack_);
                return;
            }
        }
        heap_ = korUtf16Of(path, bytes, KorUtfPolicy::kReplace);
        text_ = reinterpret_cast<const wchar_t*>(heap_.c_str());
    }
    WidePathBuffer(const WidePathBuffer&) = delete;
    WidePathBuffer& operator=(const WidePathBuffer&) = delete;

    const wchar_t* c_str() const { return text_; }

private:
    char16_t stack_[2048];
    std::u16string heap_;
    const wchar_t* text_ = L"";
};

int systemOpen(const char* path, int flags, int mode) {
    const WidePathBuffer wide(path);
    return ::_wopen(wide.c_str(), flags, mode);
}

int64_t systemRead(int fd, void* buffer, size_t count) { return ::_read(fd, buffer, static_cast<unsigned>(count)); }

int64_t systemWrite(int fd, const void* buffer, size_t count) {
    return ::_write(fd, buffer, static_cast<unsigned>(count));
}

int64_t systemSeek(int fd, int64_t offset, int origin) { return ::_lseeki64(fd, offset, origin); }

int systemClose(int fd) { return ::_close(fd); }

int systemUnlink(const char* path) {
    const WidePathBuffer wide(path);
    return ::_wunlink(wide.c_str());
}

// The runtime's _wrename refuses an existing target; the system call
// replaces it, as rename does on the other side.
int systemRename(const char* from, const char* to) {
    const WidePathBuffer wideFrom(from);
    const WidePathBuffer wideTo(to);
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return -1;
}

int systemDup(int fd) { return ::_dup(fd); }

int systemDup2(int fd, int target) { return ::_dup2(fd, target); }

constexpr PlatformFileCalls kSystemCalls = {systemOpen,   systemRead,   systemWrite, systemSeek, systemClose,
                                            systemUnlink, systemRename, systemDup,   systemDup2};

PlatformFileCalls gCalls = kSystemCalls;

}  // namespace

PlatformFileCalls& platformFileCalls() { return gCalls; }
const PlatformFileCalls& platformSystemFileCalls() { return kSystemCalls; }

bool platformNativePathUsesSlash() { return false; }

// The runtime's flag values are the ones of the table already.
PlatformNativeOpen platformNativeOpen(int32_t flags, int32_t permission) {
    PlatformNativeOpen native;
    native.flags = flags;
    native.mode = permission & (kPermissionRead | kPermissionWrite);
    return native;
}

int32_t platformKeepFromChildren(int32_t fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1) return -1;  // errno is EBADF
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Wide text files: the runtime decodes, honours a byte-order mark (UTF-8 or
// UTF-16LE) and turns CR LF into LF.

struct PlatformWFile {
    FILE* stream = nullptr;
};

int32_t platformWFOpenS(PlatformWFile** file, const KorWChar* path, const char* mode) {
    if (!file) return EINVAL;
    *file = nullptr;
    if (!path || !platformIsUtf8ReadMode(mode)) return EINVAL;
    FILE* stream = nullptr;
    const errno_t error = ::_wfopen_s(&stream, asWide(path), L"r, ccs=UTF-8");
    if (error != 0 || !stream) return error != 0 ? error : EINVAL;
    PlatformWFile* opened = new (std::nothrow) PlatformWFile();
    if (!opened) {
        std::fclose(stream);
        return ENOMEM;
    }
    opened->stream = stream;
    *file = opened;
    return 0;
}

namespace {

// fgetws stores a NUL of the file like any other character and says
// nothing of how many it stored. The buffer is filled with line feeds first:
// a piece holds no line feed but its last unit, so the first line feed
// found is either that last unit (a terminator follows it) or the first
// unit fgetws left alone (right after the terminator); none at all means
// the piece took the whole buffer.
int32_t pieceLength(const wchar_t* wide, int32_t count) {
    const wchar_t* end = wide + count;
    const wchar_t* feed = std::find(wide, end, L'\n');
    if (feed == end) return count - 1;
    const int32_t at = static_cast<int32_t>(feed - wide);
    return at + 1 < count && feed[1] == L'\0' ? at + 1 : at - 1;
}

}  // namespace

KorWChar* platformFGetWs(KorWChar* buffer, int32_t count, PlatformWFile* file, int32_t* length) {
    if (length) *length = 0;
    if (!buffer || !file || count < 1) {
        errno = EINVAL;
        return nullptr;
    }
    if (count == 1) {
        buffer[0] = 0;
        return buffer;
    }
    wchar_t* wide = reinterpret_cast<wchar_t*>(buffer);
    if (length) std::fill(wide, wide + count, L'\n');
    if (!std::fgetws(wide, count, file->stream)) return nullptr;
    if (length) *length = pieceLength(wide, count);
    return buffer;
}

int32_t platformFClose(PlatformWFile* file) {
    if (!file) {
        errno = EINVAL;
        return -1;
    }
    const int result = std::fclose(file->stream);
    delete file;
    return result == 0 ? 0 : -1;
}
