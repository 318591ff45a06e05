// korwstring.h - the UTF-16 string of the runtime layer, with cached narrow
// and UTF-8 forms.
//
// Three pointer-and-capacity pairs, each managed like a KorCString: capacity
// 0 means borrowed (never written through, never released), a positive
// capacity is the byte size of an owned block from the small-block allocator.
// Units are UTF-16 code units; lengths are never stored. The pointers handed
// out by narrow() and utf8() stay valid until the next call of the same
// operation on the same string, or until it is released.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kor/korcstring.h"
#include "kor/kortypes.h"

class KorWString {
public:
    /// Tag for the borrowing constructor, so that borrowing is always explicit.
    enum BorrowTag { Borrow };
    /// Number of argument slots of substitute: %1 to %9 and %:.
    static constexpr int kArgumentSlots = 10;

    KorWString() = default;
    /// Borrows `wide` (and optionally a narrow text standing for the same
    /// characters); nothing is copied.
    KorWString(BorrowTag, const KorWChar* wide, const char* narrow = nullptr);
    /// Byte widening: every byte becomes the unit of the same value.
    explicit KorWString(const char* text);
    /// One widened character; NUL gives an empty string.
    explicit KorWString(char c);
    explicit KorWString(const KorCString& text);
    /// Decodes UTF-8, taking the three-byte form of a surrogate as that unit;
    /// invalid input gives an empty string, never a partial one.
    static KorWString fromUtf8(const char* utf8);

    KorWString(const KorWString& other);
    KorWString(KorWString&& other) noexcept;
    ~KorWString() { clear(); }

    KorWString& operator=(const KorWString& other);
    KorWString& operator=(KorWString&& other) noexcept;
    /// Copies the units into a fresh owned block; null leaves it empty.
    KorWString& operator=(const KorWChar* units);

    /// Releases the owned narrow cache, UTF-8 cache and wide text.
    void clear();

    int32_t length() const;
    bool isEmpty() const { return !wide_ || wide_[0] == 0; }
    /// The units; never null (an empty text for a null string).
    const KorWChar* wide() const;
    /// The stored pointer itself, which may be null.
    const KorWChar* rawWide() const { return wide_; }
    int32_t wideCapacity() const { return wideCapacity_; }
    int32_t narrowCapacity() const { return narrowCapacity_; }
    int32_t utf8Capacity() const { return utf8Capacity_; }

    /// Same length and units; null and empty are equal.
    bool equals(const KorWString& other) const;
    bool operator==(const KorWString& other) const { return equals(other); }
    bool operator!=(const KorWString& other) const { return !equals(other); }
    /// Position of `needle` at or after `start`, or -1 (no assertion).
    int32_t find(const KorWString& needle, int32_t start = 0) const;

    /// The host's multibyte form (units below 128 only, without the host's
    /// string support).
    const char* narrow() const;
    /// The UTF-8 form: a surrogate pair is one four-byte character, a lone
    /// surrogate keeps its three-byte form (which fromUtf8 reads back).
    const char* utf8() const;

    /// Units [0, start), then `insertion`, then units from `end` on.
    KorWString replace(int32_t start, int32_t end, const KorWString& insertion) const;
    KorWString left(int32_t n) const;
    KorWString mid(int32_t start, int32_t count) const;
    /// Lowered by the host's string support; unchanged without it.
    KorWString lowerCopy() const;

    void append(const KorWString& other);
    void append(KorWChar unit);
    /// Replaces every occurrence of `from`, left to right, by `to`.
    void replaceAll(const KorWString& from, const KorWString& to);
    /// Fills the placeholders %1 to %9 and %: from `args` (null slots and
    /// slots past the list remove their placeholder).
    void substitute(const KorWString* const args[kArgumentSlots]);
    /// The units for a change in place that keeps or shortens the text: a
    /// borrowed text first becomes a private copy. Null for a null string.
    KorWChar* writableUnits();
    /// Releases the text and makes it a fresh owned block with room for
    /// `units` units and a terminator, which the caller fills (the text ends
    /// at the first zero unit); the block is returned.
    KorWChar* replaceWithBlock(int32_t units);

private:
    void releaseWide();
    void forgetNarrow();
    void copyWideFrom(const KorWString& other);
    void adoptWide(KorWChar* block, int32_t capacity);
    void makeOwned();

    KorWChar* wide_ = nullptr;
    int32_t wideCapacity_ = 0;
    mutable char* narrow_ = nullptr;
    mutable int32_t narrowCapacity_ = 0;
    mutable char* utf8_ = nullptr;
    mutable int32_t utf8Capacity_ = 0;
};

/// The module's shared empty string; created on first use, kept until the
/// module is unloaded.
const KorWString& emptyWString();

/// Writes the narrow form.
std::ostream& operator<<(std::ostream& out, const KorWString& s);
