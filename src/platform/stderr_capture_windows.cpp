// stderr_capture_windows.cpp - descriptor 2 redirected into a temporary file.
#include "platform/stderr_capture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Points descriptor 2 at a new file in the TEMP folder and keeps a duplicate of the old target in
// saved_. Both text() and the destructor call restore() first, so capturing ends before the file
// is read or deleted.
PlatformStderrCapture::PlatformStderrCapture() {
    std::fflush(stderr);
    char pattern[] = "kor-stderr-XXXXXX";
    if (_mktemp_s(pattern, sizeof pattern) != 0) return;
    const char* temp = std::getenv("TEMP");
    path_ = std::string(temp && *temp ? temp : ".") + "\\" + pattern;
    fd_ = _open(path_.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        path_.clear();
        return;
    }
    saved_ = _dup(2);
    _dup2(fd_, 2);
}

PlatformStderrCapture::~PlatformStderrCapture() {
    restore();
    if (!path_.empty()) _unlink(path_.c_str());
}

std::string PlatformStderrCapture::text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return "<capture lost>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void PlatformStderrCapture::restore() {
    if (saved_ < 0) return;
    // Text still buffered belongs to the capture and must leave before descriptor 2 is switched
    // back.
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    _close(fd_);
    // Marks the work as done, so a second call closes nothing twice.
    saved_ = -1;
}
