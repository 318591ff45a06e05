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

namespace {

[[gnu::noinline]] void copyLong(uint8_t* to, const uint8_t* from, uint64_t n) { std::memcpy(to, from, n); }

/// Copies n bytes; the short copies that make up most of a model file's
/// writes and reads (sizes, header words, parts of IDs) as a pair of
/// overlapping fixed-size moves instead of a call.
inline void copyBytes(uint8_t* to, const uint8_t* from, uint64_t n) {
    if (n > 16) {
        copyLong(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

}  // namespace

uint64_t HostBinaryOutFile::write(const void* bytes, uint64_t n) {
    const uint64_t offset = position_ % kBlockBytes;
    const uint64_t index = position_ / kBlockBytes;
    // The usual write, a buffer's worth or a size patch, lands in a block
    // that is already there.
    if (open_ && !failWrites_ && n > 0 && offset + n <= kBlockBytes && index < blocks_.size() &&
        position_ <= size_) {
        copyBytes(blocks_[index].get() + offset, static_cast<const uint8_t*>(bytes), n);
        position_ += n;
        if (position_ > size_) size_ = position_;
        return n;
    }
    return writeAcross(static_cast<const uint8_t*>(bytes), n);
}

uint64_t HostBinaryOutFile::writeAcross(const uint8_t* from, uint64_t n) {
    if (!open_ || failWrites_) {
        good_ = false;
        if (error_.empty()) error_ = open_ ? "write failed" : "write after close";
        return 0;
    }
    if (n == 0) return 0;
    const uint64_t end = position_ + n;
    // Blocks come unfilled: every byte below the size has been written,
    // or is a gap left by a seek beyond the end, which reads as zeros.
    while (blocks_.size() * kBlockBytes < end) blocks_.emplace_back(new uint8_t[kBlockBytes]);
    for (uint64_t gap = size_; gap < position_;) {
        const uint64_t within = gap % kBlockBytes;
        const uint64_t chunk = std::min(position_ - gap, kBlockBytes - within);
        std::memset(blocks_[gap / kBlockBytes].get() + within, 0, chunk);
        gap += chunk;
    }
    uint64_t at = position_;
    while (at < end) {
        const uint64_t within = at % kBlockBytes;
        const uint64_t chunk = std::min(end - at, kBlockBytes - within);
        std::memcpy(blocks_[at / kBlockBytes].get() + within, from, chunk);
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
    const uint64_t size = bytes_.size();
    const uint64_t left = position_ < size ? size - position_ : 0;
    uint64_t got = n;
    if (got > left) {
        got = left;
        good_ = false;
    }
    copyBytes(static_cast<uint8_t*>(bytes), bytes_.data() + position_, got);
    position_ += got;
    return got;
}

bool HostBinaryInFile::seek(uint64_t position, bool fromStart) {
    position_ = fromStart ? position : position_ + position;
    return true;
}
