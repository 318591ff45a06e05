// host_system_windows.cpp - the reference host's own system calls (Windows).
#include "platform/host_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "platform/text_windows.h"

namespace {

// The registered folder and its error file, as fixed buffers, as on the
// POSIX side: removing them must not allocate.
wchar_t gFolder[4096];
wchar_t gErrorFile[4096 + 32];

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(platformWideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool platformEnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) continue;
        // The lowest free descriptor is the closed one.
        const int opened = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) _close(opened);
            return false;
        }
    }
    return true;
}

std::string platformMakePrivateFolder(const std::string& parent, std::string* reason) {
    // CreateDirectoryW fails on an existing name, so a taken name is never
    // reused; the folder inherits the user's own temporary folder's rights.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = parent + "\\korhost-";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        if (CreateDirectoryW(platformWideFromUtf8(name).c_str(), nullptr)) return name;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            *reason = "cannot make a folder in " + parent + ": " + platformSystemMessage(code);
            return "";
        }
    }
    *reason = "cannot make a folder in " + parent + ": every name tried is taken";
    return "";
}

bool platformIsOwnPrivateFolder(const std::string& folder, std::string* reason) {
    const DWORD attributes = GetFileAttributesW(platformWideFromUtf8(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = folder + ": " + platformSystemMessage(GetLastError());
        return false;
    }
    // A link may point anywhere; the folder itself must be a real one.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *reason = folder + " is not a folder";
        return false;
    }
    // Owner and access rights are the folder's access list, which a folder
    // under the user's profile keeps to that user; it is not inspected here.
    return true;
}

bool platformIsWorldWritable(const std::string&) {
    // Windows has no shared sticky folder like /tmp: the temporary folder is
    // the user's own, and who may write is in its access list.
    return false;
}

std::string platformErrorText(int error) { return std::strerror(error); }

PlatformOutputFile::~PlatformOutputFile() {
    if (fd_ >= 0) _close(fd_);
}

bool PlatformOutputFile::open(const std::string& path, std::string* reason) {
    fd_ = _wopen(platformWideFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        *reason = errno == EACCES && isFolder(path) ? "is a folder" : platformErrorText(errno);
        return false;
    }
    return true;
}

bool PlatformOutputFile::replaceWith(const std::string& text, std::string* reason) {
    // Devices and pipes have no content to replace.
    bool ok = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) != FILE_TYPE_DISK || _chsize_s(fd_, 0) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const size_t chunk = text.size() - done > 0x40000000u ? 0x40000000u : text.size() - done;
        const int written = _write(fd_, text.data() + done, static_cast<unsigned>(chunk));
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    if (!ok) *reason = platformErrorText(errno);
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0 && ok) {
        *reason = platformErrorText(errno);
        ok = false;
    }
    return ok;
}

void platformRegisterFolderToRemove(const std::string& folder) {
    const std::wstring wide = platformWideFromUtf8(folder);
    const std::wstring errorFile = wide + L"\\python_script_errors.log";
    if (folder.empty() || errorFile.size() >= sizeof gErrorFile / sizeof gErrorFile[0]) {
        gFolder[0] = L'\0';
        gErrorFile[0] = L'\0';
        return;
    }
    std::wmemcpy(gFolder, wide.c_str(), wide.size() + 1);
    std::wmemcpy(gErrorFile, errorFile.c_str(), errorFile.size() + 1);
}

void platformRemoveRegisteredFolderNow() {
    if (!gFolder[0]) return;
    DeleteFileW(gErrorFile);
    RemoveDirectoryW(gFolder);
}

void platformEndQuietlyOnClosedOutput() {
    // Windows raises no signal for a closed pipe: the write fails with
    // EPIPE/EINVAL and the caller reports it. Nothing to set up.
}
