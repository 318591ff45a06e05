// fileio.h - the platform's file calls: descriptors opened from UTF-16 paths
// with the Windows runtime's flag values, wide text files read as UTF-8, and
// the conversion of a path to the form the file system wants.
//
// The rest of the system keeps paths in Windows form and never includes the
// platform's own file headers; everything that reaches the file system goes
// through here. Failures are returned as -1 (or an errno value, for the text
// file opener) with errno set, as the Windows runtime does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kor/kortypes.h"

/// Open flags, numbered as the Windows runtime numbers them.
enum PlatformOpenFlag : int32_t {
    kOpenReadOnly = 0x0000,
    kOpenWriteOnly = 0x0001,
    kOpenReadWrite = 0x0002,
    kOpenAppend = 0x0008,
    kOpenRandom = 0x0010,      // access hint, ignored
    kOpenSequential = 0x0020,  // access hint, ignored
    kOpenTemporary = 0x0040,   // the file goes when the descriptor is closed
    kOpenNoInherit = 0x0080,
    kOpenCreate = 0x0100,
    kOpenTruncate = 0x0200,
    kOpenExclusive = 0x0400,
    kOpenShortLived = 0x1000,  // caching hint, ignored
    kOpenText = 0x4000,        // line ends stay the platform's: no translation here
    kOpenBinary = 0x8000,
};

/// Permission of a created file, as the Windows runtime numbers it; both
/// apply to the owner only.
enum PlatformPermission : int32_t {
    kPermissionRead = 0x0100,
    kPermissionWrite = 0x0080,
};

enum PlatformSeekOrigin : int32_t {
    kSeekBegin = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,
};

/// The descriptor for `path`, or -1. Unknown flags, wide-character text modes
/// and an access mode of 3 fail with EINVAL.
int32_t platformWOpen(const KorWChar* path, int32_t flags, int32_t permission);
/// Bytes read (0 at the end of the file), or -1.
int32_t platformRead(int32_t fd, void* buffer, uint32_t count);
/// Bytes written, or -1.
int32_t platformWrite(int32_t fd, const void* buffer, uint32_t count);
/// The new position, or -1 (also when it does not fit 32 bits; the position
/// is then left where it was).
int32_t platformLseek(int32_t fd, int32_t offset, int32_t origin);
int64_t platformLseeki64(int32_t fd, int64_t offset, int32_t origin);
int32_t platformClose(int32_t fd);
/// A second descriptor for the file of `fd`, or -1.
int32_t platformDup(int32_t fd);
/// Makes `target` a descriptor for the file of `fd` (closing what `target`
/// was); 0, or -1.
int32_t platformDup2(int32_t fd, int32_t target);
/// Keeps the file of `fd` from the programs this process starts (Windows:
/// its handle is no longer inherited, also by a child that inherits
/// handles; POSIX: `fd` closes on exec); 0, or -1 with errno set.
int32_t platformKeepFromChildren(int32_t fd);
int32_t platformWUnlink(const KorWChar* path);

/// The calls above for a path that is native already (UTF-8, as
/// nativePath() gives it), for callers that hold such paths, the reference
/// host's files among them. Same flags, permissions and answers.
int32_t platformOpenNative(const char* path, int32_t flags, int32_t permission);
int32_t platformUnlinkNative(const char* path);
/// Gives the file `from` the name `to`, replacing a file of that name in one
/// step; 0, or -1 with errno set.
int32_t platformRenameNative(const char* from, const char* to);

/// Writes all `count` bytes, a piece at a time as the system takes them;
/// false with errno set (ENOSPC for a write that takes nothing) when a
/// write fails. Takes no heap block.
bool platformWriteAll(int32_t fd, const void* bytes, size_t count);

/// `path` as the file system wants it: '\' becomes '/', UTF-16 becomes UTF-8
/// (a surrogate pair one four-byte character; a lone surrogate keeps its
/// three-byte form so that distinct names stay distinct). Null gives "".
std::string nativePath(const KorWChar* path);

/// A text file opened for reading wide characters.
struct PlatformWFile;

/// Opens `path` for reading wide text; `mode` is "r" or "rt", optionally
/// followed by ", ccs=UTF-8". The bytes are decoded as UTF-8, or as UTF-16LE
/// when the file starts with that byte-order mark; a byte-order mark is
/// dropped, CR LF and a lone CR arrive as LF, and bytes that are not UTF-8
/// arrive as U+FFFD. Returns 0 and sets `*file`, or an errno value and null.
int32_t platformWFOpenS(PlatformWFile** file, const KorWChar* path, const char* mode);
/// Reads at most count - 1 units, up to and including a line feed, and
/// terminates them. Null when nothing was read (end of file or error).
/// `length`, when given, receives the number of units read (0 for null): a
/// NUL read from the file is stored like any other unit, so only the length
/// tells where the piece ends.
KorWChar* platformFGetWs(KorWChar* buffer, int32_t count, PlatformWFile* file, int32_t* length = nullptr);
/// Closes the file and frees it; 0, or -1 for a null file or a failed close.
int32_t platformFClose(PlatformWFile* file);

/// The system calls behind the functions above and the platform layer's
/// other file calls, with native paths and the system's own open flags, so
/// that tests can make a chosen call fail. The seek takes the origins of
/// PlatformSeekOrigin. The answers follow the system calls: -1 with errno
/// set on failure. A call a signal interrupts is made again inside the
/// entry (a close excepted, which has released the descriptor already), so
/// no caller repeats one.
struct PlatformFileCalls {
    int (*open)(const char* path, int flags, int mode);
    int64_t (*read)(int fd, void* buffer, size_t count);
    int64_t (*write)(int fd, const void* buffer, size_t count);
    int64_t (*seek)(int fd, int64_t offset, int origin);
    int (*close)(int fd);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*dup)(int fd);
    int (*dup2)(int fd, int target);
};

/// The table in use; entries may be replaced and must be put back.
PlatformFileCalls& platformFileCalls();
/// The table of the real system calls.
const PlatformFileCalls& platformSystemFileCalls();
