// abi_streams.cpp - a GNU stream handed on to another module's slot.
#include "abi/abi_support.h"
#include "abi/ms_ostream.h"

namespace korabi {

MsOstreamTarget::MsOstreamTarget(std::ostream& out) : out_(out) {
    stream_ = msOstreamBehind(out);
    if (stream_) return;
    // A stream of this module: the other side writes into a string stream of
    // the host's runtime, whose text is copied over afterwards.
    auto* own = new MsStringStream();
    if (!own->ok()) {
        delete own;
        return;
    }
    own_ = own;
    stream_ = own->stream();
}

MsOstreamTarget::~MsOstreamTarget() { delete static_cast<MsStringStream*>(own_); }

void MsOstreamTarget::finish() {
    if (!own_) return;
    const std::string text = static_cast<MsStringStream*>(own_)->text();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace korabi
