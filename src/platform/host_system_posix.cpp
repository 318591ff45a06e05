// host_system_posix.cpp - the reference host's own system calls (POSIX).
#include "platform/host_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The registered folder and its error file, as fixed buffers: a signal
// handler may neither allocate nor lock.
char gFolder[4096];
// The suffix adds 25 characters and the terminator one more, so the longest accepted folder, 4095
// bytes, needs 4121 of these 4128.
char gErrorFile[4096 + 32];

// Polls standard output with no wait, since the signal does not say which descriptor broke. Only
// when that reader is gone does the process clean up and die.
void onBrokenPipe(int) {
    const int saved = errno;
    struct pollfd out = {1, POLLOUT, 0};
    const bool outputGone = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
    if (!outputGone) {
        errno = saved;  // another pipe: the write that raised this sees EPIPE
        return;
    }
    platformRemoveRegisteredFolderNow();
    // The signal stays blocked while its own handler runs, so the raised one takes its default
    // action once the handler returns. The folder must therefore be removed before this.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

}  // namespace

// Fills closed slots among 0 to 2, so that a file opened later cannot become standard output and
// receive printed text. Going upwards matters: when 0 and 2 are closed, the first open yields 0
// and the next 2.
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

std::string platformMakePrivateFolder(const std::string& parent, std::string* reason) {
    std::string pattern = parent + "/korhost-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern then holds the real
    // path.
    if (!mkdtemp(&pattern[0])) {
        *reason = "cannot make a folder in " + parent + ": " + platformErrorText(errno);
        return "";
    }
    return pattern;
}

bool platformIsOwnPrivateFolder(const std::string& folder, std::string* reason) {
    struct stat info;
    // lstat does not follow a link, so a symbolic link to a folder fails the next test.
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
    // Only write bits count: mode 0755 passes, 0775 does not.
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
    if (fd_ >= 0) close(fd_);
}

bool PlatformOutputFile::open(const std::string& path, std::string* reason) {
    // Without O_TRUNC an existing file keeps its content until replaceWith is called.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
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
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t written = write(fd_, text.data() + done, text.size() - done);
        // Interrupted before any byte was written: done is unchanged, so the same piece is tried
        // again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the reason below.
            if (written == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    if (!ok) *reason = platformErrorText(errno);
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close a number that may by then belong to
    // another file.
    fd_ = -1;
    // A delayed write error may surface only here; an earlier failure keeps its own reason.
    if (close(fd) != 0 && ok) {
        *reason = platformErrorText(errno);
        ok = false;
    }
    return ok;
}

void platformRegisterFolderToRemove(const std::string& folder) {
    // An empty or too long name also cancels the folder registered before.
    if (folder.empty() || folder.size() >= sizeof gFolder) {
        gFolder[0] = '\0';
        gErrorFile[0] = '\0';
        return;
    }
    std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
    const std::string errorFile = folder + "/python_script_errors.log";
    std::memcpy(gErrorFile, errorFile.c_str(), errorFile.size() + 1);
}

void platformRemoveRegisteredFolderNow() {
    if (!gFolder[0]) return;
    // rmdir takes only an empty folder, so the error file goes first; with anything else inside,
    // the folder stays.
    unlink(gErrorFile);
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
