// kortranslate.cpp - the current translator and the trivial translator.
#include "kor/kortranslate.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "kor/korptr.h"
#include "kor/services/ikortranslatorservice.h"

namespace {

// Hands out the translator in use and turns messages into text with their numbered placeholders
// filled. getTranslator() has refreshTranslator() ask the host's service and, while that yields
// nothing, installs a translator made here that gives back the message itself, widened.
// translate() goes through whichever translator is current, while translateWritten() is a shortcut
// that works only while the one made here is current. They share one state object, which
// korReleaseTranslator() empties so that the next request starts over.
struct TranslatorState {
    IPtr<IKorTranslator> current;
    // The trivial translator this library made, while it is current.
    IKorTranslator* ownTrivial = nullptr;
    // True once the host's translator service has answered; until then every
    // getTranslator() asks again, so a service that appears later wins.
    bool consulted = false;
};

TranslatorState& translatorState() {
    static TranslatorState state;
    return state;
}

// Only the pointer is kept, so the ID a caller sets must stay alive as long as the service may be
// asked.
const KorID*& componentIDSlot() {
    static const KorID* id = nullptr;
    return id;
}

const KorID& componentID() {
    // Allocated once and never deleted, so the reference handed out stays valid even during exit.
    static const KorID* const zero = new KorID();
    const KorID* id = componentIDSlot();
    return id ? *id : *zero;
}

/// Replaces the first '%' followed by the decimal digits of `number`.
void replaceNumbered(KorWString& text, int32_t number, const KorWString& argument) {
    KorWChar placeholder[16];
    KorWChar digits[12];
    int32_t n = 0;
    // The n == 0 test gives zero its one digit. Digits come out lowest first: 12 is stored as '2',
    // '1' and reversed below into "%12".
    for (uint32_t v = static_cast<uint32_t>(number); n == 0 || v != 0; v /= 10)
        digits[n++] = static_cast<KorWChar>(u'0' + v % 10);
    int32_t length = 0;
    placeholder[length++] = u'%';
    while (n > 0) placeholder[length++] = digits[--n];
    placeholder[length] = 0;
    // The needle borrows the stack array, so it must not outlive this function.
    const KorWString needle(KorWString::Borrow, placeholder);
    const int32_t at = text.find(needle, 0);
    // The end index is exclusive: in "a %1 b" the match is at 2 with length 2, so units 2 and 3
    // go.
    if (at != -1) text = text.replace(at, at + length, argument);
}

}  // namespace

// Slots past `count` stay null, and substitute() fills those placeholders with nothing. It scans
// only the message, so a "%2" inside an argument stays as text.
KorWString KorTrivialTranslator::fill(const char* message, const KorWString* const* args, int32_t count) {
    const KorWString* slots[KorWString::kArgumentSlots] = {};
    for (int32_t i = 0; i < count && i < KorWString::kArgumentSlots; ++i) slots[i] = args[i];
    KorWString result;
    lookup(message, result);
    result.substitute(slots);
    return result;
}

// Unlike fill(), this replaces only the first match for each number and leaves numbers above n
// standing. Null args return the message as it is.
KorWString KorTrivialTranslator::translateArgs(const char* message, int32_t n, const KorWString* args) {
    KorWString result;
    lookup(message, result);
    if (!args) return result;
    for (int32_t i = 1; i <= n; ++i) replaceNumbered(result, i, args[i - 1]);
    return result;
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                            const KorWString& a3, const KorWString& a4, const KorWString& a5,
                                            const KorWString& a6) {
    const KorWString* args[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    return fill(message, args, 6);
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                            const KorWString& a3, const KorWString& a4, const KorWString& a5) {
    const KorWString* args[] = {&a1, &a2, &a3, &a4, &a5};
    return fill(message, args, 5);
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                            const KorWString& a3, const KorWString& a4) {
    const KorWString* args[] = {&a1, &a2, &a3, &a4};
    return fill(message, args, 4);
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2,
                                            const KorWString& a3) {
    const KorWString* args[] = {&a1, &a2, &a3};
    return fill(message, args, 3);
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1, const KorWString& a2) {
    const KorWString* args[] = {&a1, &a2};
    return fill(message, args, 2);
}

KorWString KorTrivialTranslator::translateN(const char* message, const KorWString& a1) {
    const KorWString* args[] = {&a1};
    return fill(message, args, 1);
}

// Without arguments fill() is bypassed, so a "%1" in the message survives instead of being
// emptied.
KorWString KorTrivialTranslator::translateN(const char* message) {
    KorWString result;
    lookup(message, result);
    return result;
}

// Each byte becomes one unit, with no UTF-8 decoding; a null message gives an empty string.
bool KorTrivialTranslator::lookup(const char* message, KorWString& out) {
    out = KorWString(message);
    return true;
}

void KorTrivialTranslator::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"KorTrivialTranslator", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kInterface},
                       {"IKorTranslator", static_cast<IKorTranslator*>(this), KorListing::kInterface},
                   });
}

void refreshTranslator() {
    TranslatorState& state = translatorState();
    SPtr<IKorTranslatorService> service;
    service.acquire();
    // Without a service `consulted` stays false and the current translator is kept, so the next
    // getTranslator() tries again.
    if (!service) return;
    IKorTranslator* answer = service->translatorFor(componentID());
    if (answer != state.current.get()) state.current.reset(answer);
    // The service may answer null; a translator registered directly is then the second choice.
    if (!state.current) {
        SPtr<IKorTranslator> direct;
        direct.acquire();
        state.current.reset(direct.get());
    }
    // ownTrivial is a bare pointer. Left standing, its address could later match another object
    // and wrongly open the shortcut in translateWritten().
    if (state.current.get() != state.ownTrivial) state.ownTrivial = nullptr;
    state.consulted = true;
}

// The result is never null, but a later call may replace the translator, so fetch it anew rather
// than keep it.
IKorTranslator* getTranslator() {
    TranslatorState& state = translatorState();
    if (!state.current || !state.consulted) {
        refreshTranslator();
        if (!state.current) {
            state.ownTrivial = new KorTrivialTranslator();
            state.current.reset(state.ownTrivial);
        }
    }
    if (state.current.get() != state.ownTrivial) state.ownTrivial = nullptr;
    return state.current.get();
}

KorWString translate(const char* message) { return getTranslator()->translateN(message); }

KorWString translate(const char* message, const KorWString& argument) {
    return getTranslator()->translateN(message, argument);
}

// Returns false with *out untouched when the shortcut does not apply or the writer's count is out
// of range; the writer may have run by then.
bool translateWritten(const char* message, int32_t maxUnits, KorArgumentWriter write, void* context, KorWString* out) {
    TranslatorState& state = translatorState();
    // This must come before the comparison with ownTrivial, since it can replace the translator
    // and clear that field.
    IKorTranslator* translator = getTranslator();
    if (!translator || translator != state.ownTrivial || maxUnits < 0) return false;
    // What the trivial translator's one-argument slot does: the message
    // widened, then every placeholder filled, %1 with the argument and the
    // others (absent) with nothing; the unit after each '%' is consumed.
    const KorWString format(message);
    const KorWChar* units = format.wide();
    const int32_t len = format.length();
    // ':' follows '9' in the character set, so "%:" is the tenth placeholder.
    auto isPlaceholder = [](KorWChar unit) { return unit >= u'1' && unit <= u':'; };
    int64_t room = len;
    bool found = false;
    for (int32_t i = 0; i + 1 < len; ++i) {
        if (units[i] != u'%') continue;
        const KorWChar unit = units[++i];
        if (!isPlaceholder(unit)) continue;
        found = true;
        // An upper bound: "a%1b%1" with maxUnits 5 gives 6 + 3 + 3 = 12. The sum is 64-bit so that
        // the limit check below sees its true value.
        room += (unit == u'1' ? maxUnits : 0) - 2;
    }
    if (!found) {
        *out = format;
        return true;
    }
    if (room > INT32_MAX - 1) return false;

    KorWString result;
    KorWChar* block = result.replaceWithBlock(static_cast<int32_t>(room));
    int32_t target = 0;
    int32_t source = 0;
    int32_t argumentAt = -1;  // where the argument was written first
    int32_t argumentUnits = 0;
    for (int32_t i = 0; i + 1 < len; ++i) {
        if (units[i] != u'%') continue;
        const int32_t at = i;
        const KorWChar unit = units[++i];
        if (!isPlaceholder(unit)) continue;
        std::copy(units + source, units + at, block + target);
        target += at - source;
        if (unit == u'1') {
            if (argumentAt < 0) {
                // The writer runs at most once, straight into the result; later "%1"s copy what it
                // wrote.
                argumentUnits = write(block + target, maxUnits, context);
                if (argumentUnits < 0 || argumentUnits > maxUnits) return false;
                argumentAt = target;
            } else {
                std::copy(block + argumentAt, block + argumentAt + argumentUnits, block + target);
            }
            target += argumentUnits;
        }
        // Skips the '%' and its digit, so the next copy starts with the literal text after them.
        source = at + 2;
    }
    std::copy(units + source, units + len, block + target);
    target += len - source;
    // The text may end short of `room`: with "XY" as the argument, "aXYbXY" ends at 6 of 12.
    // length() looks for this terminator.
    block[target] = 0;
    *out = std::move(result);
    return true;
}

// A translator already obtained from the service is not asked for again, so set the ID before the
// first request.
void korSetTranslatorComponentID(const KorID* id) { componentIDSlot() = id; }

// Constructs the state now; function-local statics are destroyed in reverse order of construction,
// so the moment of this call fixes its place at exit.
void korInitTranslatorHolder() { translatorState(); }

void korReleaseTranslator() {
    TranslatorState& state = translatorState();
    state.ownTrivial = nullptr;
    state.current.reset();
    // Makes the next getTranslator() consult the service again; the component ID is kept.
    state.consulted = false;
}
