// kortranslate.h - message translation: the current translator, the trivial
// translator used when the host offers none, and the two entry points every
// user-visible message passes through.
//
// Messages are 8-bit literals; results are new KorWString values with their
// %1-style placeholders filled. The current translator is process-wide and
// not locked: the module is used by one calling thread at a time.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korwstring.h"
#include "kor/services/ikortranslator.h"

/// Widens each message unchanged and fills its placeholders. Derived
/// translators replace lookup() and keep the placeholder filling.
class KorTrivialTranslator : public virtual IKorTranslator {
public:
    /// Replaces %1, %2, ... %n in turn, each the first occurrence in the
    /// current text, so a placeholder brought in by one argument is filled by
    /// a later one.
    KorWString translateArgs(const char* message, int32_t n, const KorWString* args) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4, const KorWString& a5, const KorWString& a6) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4, const KorWString& a5) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2, const KorWString& a3,
                          const KorWString& a4) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2,
                          const KorWString& a3) override;
    KorWString translateN(const char* message, const KorWString& a1, const KorWString& a2) override;
    KorWString translateN(const char* message, const KorWString& a1) override;
    KorWString translateN(const char* message) override;
    bool isActive() override { return false; }

    /// Fills `out` with the text for `message`: here its byte widening.
    virtual bool lookup(const char* message, KorWString& out);

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "KorTrivialTranslator"; }

private:
    KorWString fill(const char* message, const KorWString* const* args, int32_t count);
};

/// The current translator, asking the host while it has not answered yet;
/// never null.
IKorTranslator* getTranslator();
/// Asks the host's translator service for this component's translator, and
/// failing that for a translator offered as a service of its own.
void refreshTranslator();

/// The message translated, without arguments.
KorWString translate(const char* message);
/// The message translated, with %1 filled from `argument`.
KorWString translate(const char* message, const KorWString& argument);

/// Writes an argument of at most `maxUnits` units at `to`, without a
/// terminator; the units written, or -1 when the argument cannot be made.
using KorArgumentWriter = int32_t (*)(KorWChar* to, int32_t maxUnits, void* context);
/// translate(message, argument) for an argument too long to exist twice:
/// when the current translator is the library's own trivial one, whose
/// filling is known, the argument is written straight into the translated
/// text and `*out` is what translate would give. False, with nothing done,
/// for any other translator (or when `write` fails): the caller then makes
/// the argument and calls translate.
bool translateWritten(const char* message, int32_t maxUnits, KorArgumentWriter write, void* context, KorWString* out);

/// The identifier the translator service is asked with (null: all zero). The
/// pointee must outlive every translation.
void korSetTranslatorComponentID(const KorID* componentID);
/// Creates the current-translator holder; a load step, so that the holder is
/// destroyed (and the translator released) in the reverse load order.
void korInitTranslatorHolder();
/// Drops the current translator and forgets that the host was asked, as at
/// unload.
void korReleaseTranslator();
