// binary_files.h - the reference host's raw binary files.
//
// Both keep the file's bytes in memory: a model file's section sizes are
// patched with seeks, and a seek or tell must not cost a system call. The
// output file holds its bytes in blocks of 1 MiB, so that growth never moves
// what was written, and writes them to disk in one go when it is closed. The
// input file opened from a path holds the bytes its file header section
// declares (a file that does not start with one, only its first bytes) and
// counts the rest: its length is the file's size, its memory what the
// file's sections declare and the file actually holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kor/korfile.h"

class HostBinaryOutFile : public KorBinaryOutFile {
public:
    /// An in-memory file: close() keeps the bytes.
    explicit HostBinaryOutFile(uint32_t formatVersion);
    /// A file written to `path` when it is closed.
    HostBinaryOutFile(const std::string& path, uint32_t formatVersion);

    void close() override;
    bool isOpen() const override { return open_; }
    uint64_t write(const void* bytes, uint64_t n) override;
    uint64_t size() const override { return size_; }
    uint64_t tell() override { return position_; }
    bool seek(uint64_t position, bool fromStart) override;
    bool good() override { return good_; }

    /// A copy of the bytes written so far (buffered bytes not counted).
    std::vector<uint8_t> bytes() const;
    /// Why the file failed, when it did.
    const std::string& error() const { return error_; }
    /// Makes every later write fail, as a full disk would.
    void failWrites() { failWrites_ = true; }
    /// Ends the section that starts at `start` where the file has come to,
    /// as a section stream's end does: the buffer written, then the
    /// section's size put into its size field (64 bits wide when `wide`),
    /// here straight into the bytes, not through a seek and a write. False
    /// when the file failed, or when the size does not fit 32 bits (the
    /// field then holds all ones).
    bool patchSectionSize(uint64_t start, bool wide);

private:
    static constexpr uint64_t kBlockBytes = uint64_t(1) << 20;

    /// The rest of write(): failures, and writes that need a new block or
    /// cross into the next one.
    uint64_t writeAcross(const uint8_t* from, uint64_t n);

    std::string path_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool open_ = true;
    bool good_ = true;
    bool failWrites_ = false;
    std::string error_;
};

class HostBinaryInFile : public KorBinaryInFile {
public:
    /// A file over a copy of `bytes`.
    explicit HostBinaryInFile(std::vector<uint8_t> bytes);
    HostBinaryInFile(const uint8_t* bytes, uint64_t n);
    /// Reads the file at `path` as above, in bounded pieces; null with the
    /// reason in `*error` when it cannot be read. Reading beyond the bytes
    /// held fails as reading beyond the end does.
    static HostBinaryInFile* open(const std::string& path, std::string* error);

    /// Reading past the end delivers what is left and makes the file not
    /// good, as a read of a stream beyond its end does.
    uint64_t read(void* bytes, uint64_t n) override;
    uint64_t tell() override { return position_; }
    bool seek(uint64_t position, bool fromStart) override;
    bool good() override { return good_; }
    void close() override { open_ = false; }

    bool isOpen() const { return open_; }
    /// The bytes held, from the start of the file; `length` may count more.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
    bool open_ = true;
    bool good_ = true;
};
