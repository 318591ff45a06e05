// host_system_posix.cpp - the reference host's own system calls (POSIX).
#include "system/host_system.h"

#include "kor/platform/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The registered folder, its output file and its owner mark, as fixed
// buffers: a signal handler may neither allocate nor lock.
char gFolder[4096];
char gOutputFile[4096 + 256];
char gOwnerMarkFile[4096 + 256];

void onBrokenPipe(int) {
    const int saved = errno;
    struct pollfd out = {1, POLLOUT, 0};
    const bool outputGone = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
    if (!outputGone) {
        errno = saved;  // another pipe: the write that raised this sees EPIPE
        return;
    }
    platformRemoveRegisteredFolderNow();
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

}  // namespace

bool platformEnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

std::string platformMakePrivateFolder(const std::string& parent, const PlatformPrivateFolderNames& names,
                                      std::string* reason) {
    std::string pattern = parent + "/" + names.prefix + "XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        *reason = "cannot make a folder in " + parent + ": " + platformErrorText(errno);
        return "";
    }
    return pattern;
}

namespace {

// Kept open for the life of the process: its lock is the mark.
int gOwnerMark = -1;

bool isFolderName(const char* name, const PlatformPrivateFolderNames& names) {
    const size_t prefix = std::strlen(names.prefix);
    if (std::strncmp(name, names.prefix, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
    return true;
}

// The folder `name` in the open parent `parentFd`, when it is abandoned:
// its descriptor, else -1.
int abandonedFolder(int parentFd, const char* name, const char* ownerMark) {
    const int folder = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return -1;
    struct stat info;
    if (fstat(folder, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        close(folder);
        return -1;
    }
    const int mark = openat(folder, ownerMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool gone = mark >= 0 && flock(mark, LOCK_EX | LOCK_NB) == 0;
    if (mark >= 0) close(mark);
    if (!gone) {
        close(folder);
        return -1;
    }
    return folder;
}

// Unlinks the entries directly in `folder` that are not folders.
void emptyFolder(int folder) {
    const int listing = dup(folder);
    if (listing < 0) return;
    DIR* entries = fdopendir(listing);
    if (!entries) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unlinkat(folder, entry->d_name, 0);  // fails on a folder, which then keeps its parent
    }
    closedir(entries);
}

}  // namespace

bool platformClaimPrivateFolder(const std::string& folder, const PlatformPrivateFolderNames& names) {
    const std::string mark = folder + "/" + names.ownerMark;
    const int fd = open(mark.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    if (gOwnerMark >= 0) close(gOwnerMark);
    gOwnerMark = fd;
    return true;
}

void platformReleasePrivateFolderClaim() {
    if (gOwnerMark < 0) return;
    close(gOwnerMark);
    gOwnerMark = -1;
}

int platformRemoveAbandonedFolders(const std::string& parent, const PlatformPrivateFolderNames& names) {
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return 0;
    DIR* entries = fdopendir(dup(parentFd));
    int removed = 0;
    std::vector<std::string> found;
    if (entries) {
        while (const dirent* entry = readdir(entries))
            if (isFolderName(entry->d_name, names)) found.push_back(entry->d_name);
        closedir(entries);
    }
    for (const std::string& name : found) {
        const int folder = abandonedFolder(parentFd, name.c_str(), names.ownerMark);
        if (folder < 0) continue;
        emptyFolder(folder);
        close(folder);
        if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    close(parentFd);
    return removed;
}

bool platformIsOwnPrivateFolder(const std::string& folder, std::string* reason) {
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0) {
        *reason = folder + ": " + platformErrorText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *reason = folder + " is not a folder";
        return false;
    }
    if (info.st_uid != geteuid()) {
        *reason = folder + " belongs to another user";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *reason = folder + " may be written by other users";
        return false;
    }
    return true;
}

bool platformIsWorldWritable(const std::string& folder) {
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0;
}

std::string platformErrorText(int error) { return std::strerror(error); }

PlatformOutputFile::~PlatformOutputFile() {
    if (fd_ >= 0) platformFileCalls().close(fd_);
}

bool PlatformOutputFile::open(const std::string& path, std::string* reason) {
    fd_ = platformFileCalls().open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        *reason = platformErrorText(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        *reason = "is a folder";
        return false;
    }
    return true;
}

bool PlatformOutputFile::replaceWith(const std::string& text, std::string* reason) {
    struct stat info;
    bool ok = fstat(fd_, &info) == 0;
    // Devices and pipes have no content to replace.
    if (ok && S_ISREG(info.st_mode)) ok = ftruncate(fd_, 0) == 0;
    if (ok) ok = platformWriteAll(fd_, text.data(), text.size());
    if (!ok) *reason = platformErrorText(errno);
    const int fd = fd_;
    fd_ = -1;
    if (platformFileCalls().close(fd) != 0 && ok) {
        *reason = platformErrorText(errno);
        ok = false;
    }
    return ok;
}

void platformRegisterFolderToRemove(const std::string& folder, const PlatformPrivateFolderNames& names) {
    const std::string outputFile = folder + "/" + names.outputFile;
    const std::string markFile = folder + "/" + names.ownerMark;
    if (folder.empty() || folder.size() >= sizeof gFolder || outputFile.size() >= sizeof gOutputFile ||
        markFile.size() >= sizeof gOwnerMarkFile) {
        gFolder[0] = '\0';
        gOutputFile[0] = '\0';
        gOwnerMarkFile[0] = '\0';
        return;
    }
    std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
    std::memcpy(gOutputFile, outputFile.c_str(), outputFile.size() + 1);
    std::memcpy(gOwnerMarkFile, markFile.c_str(), markFile.size() + 1);
}

void platformRemoveRegisteredFolderNow() {
    if (!gFolder[0]) return;
    unlink(gOutputFile);
    unlink(gOwnerMarkFile);
    rmdir(gFolder);
}

void platformEndQuietlyOnClosedOutput() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}
