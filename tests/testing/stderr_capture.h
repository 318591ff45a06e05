// stderr_capture.h - collects what is written to the process's standard
// error (file descriptor 2), for tests of what reaches the real console.
#pragma once

#include <string>

class StderrCapture {
public:
    /// Starts collecting: descriptor 2 points into a temporary file.
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Puts descriptor 2 back and returns what was written meanwhile.
    std::string text();

private:
    void restore();

    int fd_ = -1;
    int saved_ = -1;
    std::string folder_;
    std::string path_;
};
