// binary_files.cpp - raw binary files held in memory, read from and written
// to disk whole through the platform's file calls.
#include "binary_files.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "kor/platform/fileio.h"

HostBinaryOutFile::HostBinaryOutFile(uint32_t version) { formatVersion = version; }

HostBinaryOutFile::HostBinaryOutFile(const std::string& path, uint32_t version) : path_(path) {
    formatVersion = version;
}

namespace {

[[gnu::noinline]] void copyLong(uint8_t* to, const uint8_t* from, uint64_t n) { std::memcpy(to, from, n); }

/// Copies n bytes; the short copies that make up most of a model file's
/// writes and reads (sizes, header words, parts of IDs) as a pair of
/// overlapping fixed-size moves instead of a call; inlined into both
/// callers, as a call would cost about as much as the short copies.
[[gnu::always_inline]] inline void copyBytes(uint8_t* to, const uint8_t* from, uint64_t n) {
    if (n > 128) {
        copyLong(to, from, n);
    } else if (n > 64) {
        // A whole record: 64 bytes from each end, overlapping in the middle.
        std::memcpy(to, from, 32);
        std::memcpy(to + 32, from + 32, 32);
        std::memcpy(to + n - 64, from + n - 64, 32);
        std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n > 32) {
        std::memcpy(to, from, 32);
        std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n > 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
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
    if (open_ && !failWrites_ && n > 0 && offset + n <= kBlockBytes && index < blocks_.size() && position_ <= size_) {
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

bool HostBinaryOutFile::patchSectionSize(uint64_t start, bool wide) {
    flush();
    const uint64_t size = position_ - start;
    const bool fits = wide || size <= 0xFFFFFFFFu;
    uint8_t field[8];
    const uint64_t width = wide ? 8 : 4;
    for (uint64_t i = 0; i < width; ++i)
        field[i] = static_cast<uint8_t>((fits ? size : 0xFFFFFFFFu) >> (8 * (width - 1 - i)));
    const uint64_t at = start + 4;
    if (!good_ || start > position_ || at + width > size_) return false;
    // Byte by byte: the field may straddle two blocks.
    for (uint64_t i = 0; i < width; ++i) blocks_[(at + i) / kBlockBytes][(at + i) % kBlockBytes] = field[i];
    return fits;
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

// The bytes go to a file beside the target first, which takes the target's
// name only once all of them are written and closed: a save that fails
// half-way leaves the file that was there before, never a part of the new.
void HostBinaryOutFile::close() {
    if (!open_) return;
    open_ = false;
    if (path_.empty() || !good_) return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Through a link, the file it names is replaced, and the link stays.
    std::string target = path_;
    if (fs::is_symlink(fs::symlink_status(fs::u8path(path_), ignored))) {
        const fs::path named = fs::canonical(fs::u8path(path_), ignored);
        if (!ignored) target = named.u8string();
    }
    const std::string part = target + ".part";
    // The new file is made as the user's programs make files (the umask
    // applies), then takes the mode of the file it replaces, if any.
    { std::ofstream made(fs::u8path(part), std::ios::binary | std::ios::trunc); }
    const fs::file_status before = fs::status(fs::u8path(target), ignored);
    if (fs::is_regular_file(before)) fs::permissions(fs::u8path(part), before.permissions(), ignored);
    const int32_t out =
        platformOpenNative(part.c_str(), kOpenWriteOnly | kOpenCreate | kOpenTruncate | kOpenBinary | kOpenNoInherit,
                           kPermissionRead | kPermissionWrite);
    if (out == -1) {
        good_ = false;
        error_ = std::strerror(errno);
        platformUnlinkNative(part.c_str());
        return;
    }
    bool written = true;
    for (uint64_t at = 0; written && at < size_; at += kBlockBytes) {
        const size_t chunk = static_cast<size_t>(std::min(kBlockBytes, size_ - at));
        written = platformWriteAll(out, blocks_[at / kBlockBytes].get(), chunk);
    }
    const int savedErrno = errno;
    const bool closed = platformClose(out) == 0;
    const bool renamed = written && closed && platformRenameNative(part.c_str(), target.c_str()) == 0;
    if (!renamed) {
        good_ = false;
        error_ = std::strerror(!written ? savedErrno : errno);
        platformUnlinkNative(part.c_str());
    }
}

HostBinaryInFile::HostBinaryInFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { length = bytes_.size(); }

HostBinaryInFile::HostBinaryInFile(const uint8_t* bytes, uint64_t n) : bytes_(bytes, bytes + n) { length = n; }

namespace {

constexpr uint64_t kFileHeaderTag = 0x504C58;  // "PLX"
constexpr uint64_t kWideHeaderBytes = 12;
/// The most read in one piece while a file is taken in.
constexpr uint64_t kPieceBytes = uint64_t(1) << 20;

/// Appends what `in` delivers, up to `wanted` more bytes, in pieces: the
/// vector grows by what arrived, never by what was asked for. False when a
/// read failed.
bool readOn(int32_t in, std::vector<uint8_t>* bytes, uint64_t wanted) {
    while (wanted > 0) {
        const uint64_t piece = std::min(wanted, kPieceBytes);
        const size_t had = bytes->size();
        bytes->resize(had + static_cast<size_t>(piece));
        const int32_t n = platformRead(in, bytes->data() + had, static_cast<uint32_t>(piece));
        bytes->resize(had + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) return n == 0;
        wanted -= static_cast<uint64_t>(n);
    }
    return true;
}

/// Counts the bytes `in` still delivers, dropping them; false when a read
/// failed.
bool countRest(int32_t in, uint64_t* count) {
    uint8_t chunk[65536];
    for (;;) {
        const int32_t n = platformRead(in, chunk, sizeof chunk);
        if (n <= 0) return n == 0;
        *count += static_cast<uint64_t>(n);
    }
}

}  // namespace

HostBinaryInFile* HostBinaryInFile::open(const std::string& path, std::string* error) {
    const int32_t in = platformOpenNative(path.c_str(), kOpenReadOnly | kOpenBinary | kOpenNoInherit, 0);
    if (in == -1) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // The header first: a file that does not start with a file header
    // section is read no further (its first word is all a reader looks
    // at), and one that does is held up to the end its header declares,
    // with one header's worth more so that a section starting there is
    // seen whole. What follows is counted, not held. Memory thus follows
    // what the file's sections declare and what the file actually holds,
    // not the file's size; a device that never ends (/dev/zero) is refused
    // at its first word.
    std::vector<uint8_t> bytes;
    uint64_t rest = 0;
    bool failed = false;
    try {
        failed = !readOn(in, &bytes, kWideHeaderBytes);
        const bool model = !failed && bytes.size() >= 8 &&
                           (uint64_t(bytes[0]) << 16 | uint64_t(bytes[1]) << 8 | bytes[2]) == kFileHeaderTag;
        if (model) {
            const uint64_t header = bytes[3] != 0 ? kWideHeaderBytes : 8;
            uint64_t declared = 0;
            for (uint64_t i = 4; i < header && i < bytes.size(); ++i) declared = declared << 8 | bytes[i];
            const uint64_t held = declared > UINT64_MAX - kWideHeaderBytes ? UINT64_MAX : declared + kWideHeaderBytes;
            // A regular file tells its size; anything else is read on. The
            // size also bounds the room made at once for what is held, so
            // that the bytes are read in place, never moved as they grow.
            std::error_code statusError, sizeError;
            const bool regular = std::filesystem::is_regular_file(std::filesystem::status(path, statusError));
            const uintmax_t size = regular && !statusError ? std::filesystem::file_size(path, sizeError) : 0;
            const bool sized = regular && !statusError && !sizeError;
            if (sized && held > bytes.size()) bytes.reserve(static_cast<size_t>(std::min<uint64_t>(held, size)));
            if (held > bytes.size()) failed = !readOn(in, &bytes, held - bytes.size());
            if (!failed && bytes.size() >= held) {
                if (sized)
                    rest = size > bytes.size() ? size - bytes.size() : 0;
                else
                    failed = !countRest(in, &rest);
            }
        }
    } catch (const std::bad_alloc&) {
        platformClose(in);
        *error = "the file does not fit in memory";
        return nullptr;
    }
    const int savedErrno = errno;
    platformClose(in);
    if (failed) {
        *error = std::strerror(savedErrno);
        return nullptr;
    }
    HostBinaryInFile* file = new HostBinaryInFile(std::move(bytes));
    file->length += rest;
    return file;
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
