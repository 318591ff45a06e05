// stderr_capture.cpp - descriptor 2 redirected into a temporary file.
#include "testing/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    char pattern[] = "/tmp/kor-stderr-XXXXXX";
    fd_ = mkstemp(pattern);
    if (fd_ < 0) return;
    path_ = pattern;
    saved_ = dup(2);
    dup2(fd_, 2);
}

StderrCapture::~StderrCapture() {
    restore();
    if (!path_.empty()) unlink(path_.c_str());
}

std::string StderrCapture::text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return "<capture lost>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void StderrCapture::restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(fd_);
    saved_ = -1;
}
