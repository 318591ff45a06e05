// ms_ostream.h - the host's std::ostream, an object of the process's
// Microsoft C++ runtime, written only through that runtime's exports.
//
// A host hands the plug-in its own std::ostream (a basic_ostream<char> of
// msvcp140.dll or an older msvcp); our standard library's streams are a
// different class. MsOstreamWriter is one of ours whose bytes go to such a
// stream; msOstreamBehind gives the host's stream back when ours is handed
// on to the host. MsStringStream makes a stream of the runtime whose bytes
// can be read back: what a host object prints (it prints only to a stream
// of its own runtime) becomes text for the plug-in.
//
// Nothing here throws. A failure shows as a bad stream (ours, or the
// target's state) or as ok() false. While the runtime writes, the target's
// exception mask is off, so that its failure cannot raise an exception of
// the runtime through our frames; the mask is put back unless the failure
// would have raised it (putting it back would then raise it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

/// Opaque: a std::basic_ostream<char> of the process's Microsoft C++ runtime.
struct MsOstream;

/// Whether a Microsoft C++ runtime with every export used here is loaded in
/// the process (a host that hands out streams has one).
bool msOstreamAvailable();
/// The runtime's basic_ostream<char>::write of `size` bytes to `target`;
/// false when there is no runtime or target, or the stream is not good
/// afterwards.
bool msOstreamWrite(MsOstream* target, const char* bytes, size_t size);
/// The runtime's basic_ostream<char>::flush; false as for msOstreamWrite.
bool msOstreamFlush(MsOstream* target);
/// Whether `target`'s state is good (no bad, fail or end-of-file bit).
bool msOstreamGood(MsOstream* target);

/// A std::ostream whose bytes go to `target` through the runtime's
/// basic_ostream<char>::write, a buffer's worth at a time (larger pieces at
/// once). flush() writes the buffer and flushes the target; the destructor
/// writes the buffer. Bad from the start without a target or a runtime, and
/// bad once the target fails. The target must outlive the writer.
class MsOstreamWriter : public std::ostream {
public:
    explicit MsOstreamWriter(MsOstream* target);
    ~MsOstreamWriter() override;
    MsOstreamWriter(const MsOstreamWriter&) = delete;
    MsOstreamWriter& operator=(const MsOstreamWriter&) = delete;

    MsOstream* target() const { return buffer_.target(); }

private:
    friend MsOstream* msOstreamBehind(std::ostream& out);

    class Buffer : public std::streambuf {
    public:
        explicit Buffer(MsOstream* target);
        ~Buffer() override;
        MsOstream* target() const { return target_; }
        /// The buffered bytes to the target; false once the target failed.
        bool drain();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* bytes, std::streamsize count) override;
        int sync() override;

    private:
        static constexpr size_t kBytes = 4096;
        MsOstream* target_;
        bool failed_ = false;
        char bytes_[kBytes];
    };

    Buffer buffer_;
};

/// The target when `out` is an MsOstreamWriter, after writing what it holds
/// (so that what the host writes next comes after it), else null: a stream
/// handed back to the host is the host's own object again.
MsOstream* msOstreamBehind(std::ostream& out);

/// A std::basic_ostream<char> of the process's runtime, made through its
/// exports (msvcp140.dll is loaded when no runtime is), over a buffer of
/// ours that keeps every byte. The runtimes export no basic_ostringstream
/// (its code is compiled into each program that uses it), so this stands
/// in for one: to the runtime and to anyone writing to stream() it is a
/// basic_ostream like any other. It keeps at most `capacity` bytes and
/// refuses the rest, as a full device does (the stream goes bad). ok() is
/// false when no runtime can be had or the runtime's objects are not what
/// this module expects.
class MsStringStream {
public:
    explicit MsStringStream(size_t capacity = SIZE_MAX);
    ~MsStringStream();
    MsStringStream(const MsStringStream&) = delete;
    MsStringStream& operator=(const MsStringStream&) = delete;

    bool ok() const { return parts_ != nullptr; }
    /// The stream, or null when !ok().
    MsOstream* stream() const;
    /// The bytes written to the stream so far ("" when !ok(), or when the
    /// copy cannot be made).
    std::string text() const;
    /// How many times the runtime synchronised the buffer (the stream's
    /// flush).
    size_t syncs() const;

    struct Parts;  // the runtime's objects and our buffer, in the source file

private:
    Parts* parts_ = nullptr;
};
