// binary_files.cpp - raw binary files held in memory, read from and written
// to disk whole.
#include "binary_files.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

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
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    const uint64_t end = position_ + n;
    while (blocks_.size() * kBlockBytes < end) blocks_.emplace_back(new uint8_t[kBlockBytes]());
    // A size patch: four or eight bytes inside one block.
    const uint64_t offset = position_ % kBlockBytes;
    if (n <= 8 && offset + n <= kBlockBytes) {
        uint8_t* to = blocks_[position_ / kBlockBytes].get() + offset;
        for (uint64_t i = 0; i < n; ++i) to[i] = from[i];
        position_ = end;
        if (end > size_) size_ = end;
        return n;
    }
    uint64_t at = position_;
    while (at < end) {
        const uint64_t offset = at % kBlockBytes;
        const uint64_t chunk = std::min(end - at, kBlockBytes - offset);
        std::memcpy(blocks_[at / kBlockBytes].get() + offset, from, chunk);
        from += chunk;
        at += chunk;
    }
    position_ = end;
    if (end > size_) size_ = end;
    return n;
}

std::vector<uint8_t> HostBinaryOutFile::bytes() const {
    std::vector<uint8_t> out;
    out.reserve(size_);
    for (uint64_t at = 0; at < size_; at += kBlockBytes) {
        const uint8_t* block = blocks_[at / kBlockBytes].get();
        out.insert(out.end(), block, block + std::min(kBlockBytes, size_ - at));
    }
    return out;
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
    bool written = true;
    for (uint64_t at = 0; written && at < size_; at += kBlockBytes) {
        const size_t chunk = static_cast<size_t>(std::min(kBlockBytes, size_ - at));
        written = std::fwrite(blocks_[at / kBlockBytes].get(), 1, chunk, out) == chunk;
    }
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
    // The size on disk first, so that the bytes arrive in one read; a file
    // that grows meanwhile is read on to its end.
    std::vector<uint8_t> bytes;
    std::error_code sizeError;
    const uintmax_t size = std::filesystem::file_size(path, sizeError);
    // The whole file is held in memory: one that cannot be (a huge file, a
    // device that never ends) is a file that cannot be read.
    try {
        if (!sizeError && size > 0) bytes.resize(static_cast<size_t>(size));
        size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in);
        bytes.resize(got);
        uint8_t chunk[65536];
        while (!std::ferror(in) && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
    } catch (const std::bad_alloc&) {
        std::fclose(in);
        *error = "the file does not fit in memory";
        return nullptr;
    }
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
    const uint8_t* from = bytes_.data() + position_;
    // Most reads are a header word or a part of an ID: copied in place.
    if (got <= 8) {
        for (uint64_t i = 0; i < got; ++i) static_cast<uint8_t*>(bytes)[i] = from[i];
    } else {
        std::memcpy(bytes, from, got);
    }
    position_ += got;
    return got;
}

bool HostBinaryInFile::seek(uint64_t position, bool fromStart) {
    position_ = fromStart ? position : position_ + position;
    return true;
}
