// parameterrecord.h - saving and loading the record every parameter writes;
// its layout is kor/params/korparameterrecord.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kor/korfile.h"
#include "kor/params/korparameter.h"
#include "kor/params/korparameterrecord.h"

namespace PLXModelFeature {

/// A callable borrowed for the length of one call: its address and a function
/// that calls it. The record functions take their value readers and writers
/// this way, so that a record costs no copy or call through std::function.
template <typename Signature>
class RecordCallback;

template <typename R, typename... Args>
class RecordCallback<R(Args...)> {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RecordCallback>>>
    RecordCallback(F&& f)  // NOLINT: taken implicitly, as a lambda is passed
        : object_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(args...);
          }) {}
    R operator()(Args... args) const { return call_(object_, args...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

/// The record tag the host gives for parameters, kept in `stream` after the
/// first ask: any tag within a section's 24 bits is the host's choice, 0
/// included. False when the host offers no tag service or gives a wider
/// tag, which no section could carry.
bool parameterRecordTag(KorBinaryOutStream& stream, uint32_t* tag);
bool parameterRecordTag(KorBinaryInStream& stream, uint32_t* tag);

/// Writes `parameter`'s record into the stream's current section:
/// `writeValue` adds the value sections after the name and type. True when
/// the whole record, its size included, was written. The record tag is
/// asked of the host's tag service by the stream's first record and kept in
/// the stream for the others.
bool saveParameterRecord(const Parameter& parameter, KorBinaryOutStream& stream,
                         RecordCallback<void(KorBinaryOutStream&)> writeValue);

/// Reads one record at the stream's position. `readValue` is called for
/// every inner section that is neither name nor type, with the section
/// begun; it reads what it knows and leaves the rest, which is skipped.
/// True when the record's tag and version are accepted, its name is
/// `parameter`'s and everything was read. The tag is kept in `stream` as on
/// saving.
bool loadParameterRecord(const Parameter& parameter, KorBinaryInStream& stream,
                         RecordCallback<void(KorBinaryInStream&, uint32_t tag)> readValue);

}  // namespace PLXModelFeature
