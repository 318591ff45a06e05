// ikortranslator.h - message translation with %1-style placeholders.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class KorWString;

/// Results are new strings, the caller's; arguments are lent for the call.
class IKorTranslator : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorTranslator";
    /// Slot 0: translates and replaces %1..%n by the n arguments.
    virtual KorWString translateArgs(const char* message, int32_t n, const KorWString* args) = 0;
    // Slots 1..7: the six-argument form first, the message alone last.
    // Microsoft's compiler gives a group of overloaded virtual functions
    // their slots in the reverse of the order they are declared in, so for
    // it the group is declared backwards; every compiler then gives the
    // same slots.
#if defined(_MSC_VER)
    virtual KorWString translateN(const char* message) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                  const KorWString& a3) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4, const KorWString& a5) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4, const KorWString& a5, const KorWString& a6) = 0;
#else
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4, const KorWString& a5, const KorWString& a6) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4, const KorWString& a5) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                                  const KorWString& a4) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                  const KorWString& a3) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2) = 0;
    virtual KorWString translateN(const char* message, const KorWString& a1) = 0;
    virtual KorWString translateN(const char* message) = 0;
#endif
    /// Slot 8: a query whose meaning is the host's.
    virtual bool isActive() = 0;
};
