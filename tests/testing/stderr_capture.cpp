// stderr_capture.cpp - descriptor 2 redirected into a temporary file, through
// the platform's descriptor calls.
#include "testing/stderr_capture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kor/platform/fileio.h"
#include "testing/scratch_folder.h"

// Points descriptor 2 at a file in a scratch folder, so what is written to standard error can be
// read back. text() and the destructor go through restore(), which reconnects the saved descriptor
// before the file is read or the folder removed. saved_ is -1 before the redirection and after its
// undoing, so a second restore() does nothing.
StderrCapture::StderrCapture() {
    std::fflush(stderr);
    folder_ = kortest::makeScratchFolder("kor-stderr");
    if (folder_.empty()) return;
    path_ = folder_ + "/stderr";
    const std::u16string wide = std::filesystem::u8path(path_).u16string();
    fd_ = platformWOpen(wide.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive | kOpenBinary,
                        kPermissionRead | kPermissionWrite);
    if (fd_ < 0) return;
    saved_ = platformDup(2);
    platformDup2(fd_, 2);
}

StderrCapture::~StderrCapture() {
    restore();
    if (!folder_.empty()) kortest::removeScratchFolder(folder_);
}

std::string StderrCapture::text() {
    restore();
    std::ifstream in(std::filesystem::u8path(path_), std::ios::binary);
    if (!in) return "<capture lost>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void StderrCapture::restore() {
    if (saved_ < 0) return;
    // Flushed while descriptor 2 still leads to the file, so buffered text ends up in the capture.
    std::fflush(stderr);
    platformDup2(saved_, 2);
    platformClose(saved_);
    platformClose(fd_);
    saved_ = -1;
}
