// host_system_windows.cpp - the reference host's own system calls (Windows).
#include "system/host_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "system/text_windows.h"

namespace {

// The registered folder and its output file, as fixed buffers, as on the
// POSIX side: removing them must not allocate.
wchar_t gFolder[4096];
wchar_t gOutputFile[4096 + 256];

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(systemWideFromUtf8(path).c_str());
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

std::string platformMakePrivateFolder(const std::string& parent, const PlatformPrivateFolderNames& names,
                                      std::string* reason) {
    // CreateDirectoryW fails on an existing name, so a taken name is never
    // reused; the folder inherits the user's own temporary folder's rights.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = parent + "\\" + names.prefix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        if (CreateDirectoryW(systemWideFromUtf8(name).c_str(), nullptr)) return name;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            *reason = "cannot make a folder in " + parent + ": " + systemMessageText(code);
            return "";
        }
    }
    *reason = "cannot make a folder in " + parent + ": every name tried is taken";
    return "";
}

namespace {

// The owner mark of the claimed folder, which its process keeps open,
// shared with nobody, for as long as it lives.
HANDLE gOwnerMark = INVALID_HANDLE_VALUE;

bool isFolderName(const wchar_t* name, const std::wstring& prefix) {
    if (std::wcsncmp(name, prefix.c_str(), prefix.size()) != 0 || std::wcslen(name) != prefix.size() + 6) return false;
    for (const wchar_t* c = name + prefix.size(); *c; ++c)
        if (!((*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z') || (*c >= L'0' && *c <= L'9'))) return false;
    return true;
}

// Whether the mark in `folder` is there and nobody holds it.
bool markIsFree(const std::wstring& folder, const std::wstring& ownerMark) {
    const std::wstring mark = folder + L"\\" + ownerMark;
    HANDLE probe = CreateFileW(mark.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;  // held (a sharing violation), or no mark
    CloseHandle(probe);
    return true;
}

// Deletes the entries directly in `folder` that are not folders (a link as
// the link itself).
void emptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileW(path.c_str());
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

}  // namespace

bool platformClaimPrivateFolder(const std::string& folder, const PlatformPrivateFolderNames& names) {
    const std::wstring mark = systemWideFromUtf8(folder) + L"\\" + systemWideFromUtf8(names.ownerMark);
    // Shared with nobody: not even a deleter, whose success would only leave
    // the file pending deletion (and a remove_all of the folder going round
    // it) until the process ends.
    HANDLE held =
        CreateFileW(mark.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (held == INVALID_HANDLE_VALUE) return false;
    // Not inherited: a child that outlives this process must not keep it alive.
    SetHandleInformation(held, HANDLE_FLAG_INHERIT, 0);
    if (gOwnerMark != INVALID_HANDLE_VALUE) CloseHandle(gOwnerMark);
    gOwnerMark = held;
    return true;
}

void platformReleasePrivateFolderClaim() {
    if (gOwnerMark == INVALID_HANDLE_VALUE) return;
    CloseHandle(gOwnerMark);
    gOwnerMark = INVALID_HANDLE_VALUE;
}

int platformRemoveAbandonedFolders(const std::string& parent, const PlatformPrivateFolderNames& names) {
    const std::wstring wideParent = systemWideFromUtf8(parent);
    const std::wstring prefix = systemWideFromUtf8(names.prefix);
    const std::wstring ownerMark = systemWideFromUtf8(names.ownerMark);
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((wideParent + L"\\" + prefix + L"*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        // A real folder only: a junction or link is never followed.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isFolderName(entry.cFileName, prefix))
            continue;
        const std::wstring folder = wideParent + L"\\" + entry.cFileName;
        if (!markIsFree(folder, ownerMark)) continue;
        emptyFolder(folder);
        if (RemoveDirectoryW(folder.c_str())) ++removed;
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return removed;
}

bool platformIsOwnPrivateFolder(const std::string& folder, std::string* reason) {
    const DWORD attributes = GetFileAttributesW(systemWideFromUtf8(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = folder + ": " + systemMessageText(GetLastError());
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
    fd_ =
        _wopen(systemWideFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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

void platformRegisterFolderToRemove(const std::string& folder, const PlatformPrivateFolderNames& names) {
    const std::wstring wide = systemWideFromUtf8(folder);
    const std::wstring outputFile = wide + L"\\" + systemWideFromUtf8(names.outputFile);
    if (folder.empty() || wide.size() >= sizeof gFolder / sizeof gFolder[0] ||
        outputFile.size() >= sizeof gOutputFile / sizeof gOutputFile[0]) {
        gFolder[0] = L'\0';
        gOutputFile[0] = L'\0';
        return;
    }
    std::wmemcpy(gFolder, wide.c_str(), wide.size() + 1);
    std::wmemcpy(gOutputFile, outputFile.c_str(), outputFile.size() + 1);
}

void platformRemoveRegisteredFolderNow() {
    if (!gFolder[0]) return;
    DeleteFileW(gOutputFile);
    RemoveDirectoryW(gFolder);
}

void platformEndQuietlyOnClosedOutput() {
    // Windows raises no signal for a closed pipe: the write fails with
    // EPIPE/EINVAL and the caller reports it. Nothing to set up.
}
