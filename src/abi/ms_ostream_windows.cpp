// ms_ostream_windows.cpp - writing to a stream of the Microsoft C++
// runtime, and our stream that writes to one.
#include "abi/ms_ostream.h"

#include <cstring>

#include "abi/ms_runtime.h"

namespace {

// The runtime's ios_base::iostate bits.
constexpr int kMsGoodbit = 0;

// The target's exception mask, off for the length of one call into the
// runtime (see the header).
class MaskOff {
public:
    MaskOff(const MsRuntime& runtime, MsOstream* target)
        : runtime_(runtime), ios_(msIosOf(target)), mask_(runtime.exceptions(ios_)) {
        // With a mask of 0 no state bit can raise, so this call is harmless even on a stream that
        // is already bad.
        if (mask_ != 0) runtime_.setExceptions(ios_, 0);
    }
    ~MaskOff() {
        // The test covers bits set before the call too. With mask 4, state 2 shares no bit and the
        // mask returns; state 6 does, so the mask stays 0 and later calls find nothing to restore.
        if (mask_ != 0 && (runtime_.rdstate(ios_) & mask_) == 0) runtime_.setExceptions(ios_, mask_);
    }
    MaskOff(const MaskOff&) = delete;
    MaskOff& operator=(const MaskOff&) = delete;
    bool good() const { return runtime_.rdstate(ios_) == kMsGoodbit; }

private:
    const MsRuntime& runtime_;
    // Must stay declared before mask_, whose initialiser reads through it.
    void* ios_;
    int mask_;
};

}  // namespace

bool msOstreamAvailable() { return msRuntime() != nullptr; }

bool msOstreamWrite(MsOstream* target, const char* bytes, size_t size) {
    const MsRuntime* runtime = msRuntime();
    if (!runtime || !target) return false;
    MaskOff quiet(*runtime, target);
    runtime->write(target, bytes, static_cast<int64_t>(size));
    // Evaluated before quiet is destroyed, so the state is read while the mask is still off.
    return quiet.good();
}

bool msOstreamFlush(MsOstream* target) {
    const MsRuntime* runtime = msRuntime();
    if (!runtime || !target) return false;
    MaskOff quiet(*runtime, target);
    runtime->flush(target);
    return quiet.good();
}

bool msOstreamGood(MsOstream* target) {
    const MsRuntime* runtime = msRuntime();
    return runtime && target && runtime->rdstate(msIosOf(target)) == kMsGoodbit;
}

MsOstreamWriter::Buffer::Buffer(MsOstream* target) : target_(target) { setp(bytes_, bytes_ + kBytes); }

MsOstreamWriter::Buffer::~Buffer() { drain(); }

bool MsOstreamWriter::Buffer::drain() {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // Only the pointers move; the bytes stay for the write below. Resetting first means bytes that
    // fail are dropped, not sent again.
    setp(bytes_, bytes_ + kBytes);
    if (failed_) return false;
    if (pending > 0 && !msOstreamWrite(target_, bytes_, pending)) failed_ = true;
    return !failed_;
}

MsOstreamWriter::Buffer::int_type MsOstreamWriter::Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // An eof argument asks only for the drain; not_eof turns it into a value that does not read as
    // failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize MsOstreamWriter::Buffer::xsputn(const char* bytes, std::streamsize count) {
    if (count <= 0) return 0;
    const size_t size = static_cast<size_t>(count);
    // With 4000 bytes held, 96 more fit exactly; 97 cause a drain and are then buffered alone.
    if (size <= static_cast<size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), bytes, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // Earlier bytes must go first, or a direct write below would overtake them.
    if (!drain()) return 0;
    if (size < kBytes) {
        std::memcpy(pptr(), bytes, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // A piece larger than the buffer goes in one call.
    if (!msOstreamWrite(target_, bytes, size)) {
        failed_ = true;
        return 0;
    }
    return count;
}

int MsOstreamWriter::Buffer::sync() {
    // The -1 makes std::ostream::flush set badbit on our stream.
    if (!drain()) return -1;
    if (!msOstreamFlush(target_)) {
        failed_ = true;
        return -1;
    }
    return 0;
}

MsOstreamWriter::MsOstreamWriter(MsOstream* target) : std::ostream(nullptr), buffer_(target) {
    // The base is built before buffer_, hence the null above. rdbuf also clears the state, so
    // badbit can be set only afterwards.
    rdbuf(&buffer_);
    if (!target || !msOstreamAvailable()) setstate(std::ios_base::badbit);
}

// The buffer, a member, writes what it holds when it goes.
MsOstreamWriter::~MsOstreamWriter() = default;

MsOstream* msOstreamBehind(std::ostream& out) {
    auto* writer = dynamic_cast<MsOstreamWriter*>(&out);
    if (!writer) return nullptr;
    if (!writer->buffer_.drain()) writer->setstate(std::ios_base::badbit);
    // Returned even after a failed drain; null also for a writer made without a target.
    return writer->target();
}
