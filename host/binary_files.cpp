// binary_files.cpp - raw binary files held in memory, read from and written
// to disk whole.
#include "binary_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

HostBinaryOutFile::HostBinaryOutFile(uint32_t version) { formatVersion = version; }

HostBinaryOutFile::HostBinaryOutFile(const std::string& path, uint32_t version) : path_(path) {
    formatVersion = version;
}

uint64_t HostBinaryOutFile::write(const void* bytes, uint64_t n) {
    if (!open_ || failWrites_) {
        good_ = false;
        if (error_.empty()) error_ = open_ ? "write failed" : "write after close";
        return 0;
    }
    if (n == 0) return 0;
    const uint64_t end = position_ + n;
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, bytes, n);
    position_ = end;
    return n;
}

bool HostBinaryOutFile::seek(uint64_t position, bool fromStart) {
    position_ = fromStart ? position : position_ + position;
    return true;
}

void HostBinaryOutFile::close() {
    if (!open_) return;
    open_ = false;
    if (path_.empty() || !good_) return;
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (!out) {
        good_ = false;
        error_ = std::strerror(errno);
        return;
    }
    const bool written = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), out) == bytes_.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        good_ = false;
        error_ = std::strerror(written ? errno : savedErrno);
    }
}

HostBinaryInFile::HostBinaryInFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    length = bytes_.size();
}

HostBinaryInFile::HostBinaryInFile(const uint8_t* bytes, uint64_t n) : bytes_(bytes, bytes + n) {
    length = n;
}

HostBinaryInFile* HostBinaryInFile::open(const std::string& path, std::string* error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(in) != 0;
    const int savedErrno = errno;
    std::fclose(in);
    if (failed) {
        *error = std::strerror(savedErrno);
        return nullptr;
    }
    return new HostBinaryInFile(std::move(bytes));
}

uint64_t HostBinaryInFile::read(void* bytes, uint64_t n) {
    if (!open_) {
        good_ = false;
        return 0;
    }
    const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const uint64_t got = n < left ? n : left;
    if (got < n) good_ = false;
    if (got > 0) std::memcpy(bytes, bytes_.data() + position_, got);
    position_ += got;
    return got;
}

bool HostBinaryInFile::seek(uint64_t position, bool fromStart) {
    position_ = fromStart ? position : position_ + position;
    return true;
}
