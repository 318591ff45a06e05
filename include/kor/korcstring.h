// korcstring.h - the 8-bit, NUL-terminated string of the runtime layer.
//
// A KorCString is a text pointer and a signed capacity. Capacity 0 means the
// text is borrowed (a literal or somebody else's buffer): it is never written
// through and never released, and copying it borrows again. A positive
// capacity means the string owns a block from the small-block allocator of
// exactly that many bytes. There is no stored length.
#pragma once

#include <cstdint>
#include <iosfwd>

class KorCString {
public:
    /// Hash functor for hash tables keyed by strings (djb2 over signed bytes).
    struct HashFunc {
        uint32_t operator()(const KorCString& s) const { return hash(s.text_); }
        static uint32_t hash(const char* text);
    };

    /// Tag for the borrowing constructor, so that borrowing is always explicit.
    enum BorrowTag { Borrow };

    KorCString() = default;
    /// Borrows `text`; nothing is copied.
    KorCString(BorrowTag, const char* text) : text_(const_cast<char*>(text)) {}
    /// Copies `text` (null gives an empty string).
    KorCString(const char* text);
    KorCString(const KorCString& other);
    KorCString(KorCString&& other) noexcept;
    // A borrowed text, the form of most names handed to lookups, owns
    // nothing to free: its end costs no call.
    ~KorCString() {
        if (capacity_ > 0) clear();
    }

    KorCString& operator=(const char* text);
    KorCString& operator=(const KorCString& other);
    KorCString& operator=(KorCString&& other) noexcept;

    /// Releases an owned block; the string is then empty (null, capacity 0).
    void clear();
    /// Replaces the text by a new owned block of `bytes` bytes from the
    /// small-block allocator, not yet filled, and returns it for the caller
    /// to fill and terminate.
    char* replaceWithBlock(int32_t bytes);

    const char* text() const { return text_; }
    /// Never null: an empty text for a null string.
    const char* c_str() const { return text_ ? text_ : ""; }
    int32_t capacity() const { return capacity_; }
    bool isOwned() const { return capacity_ > 0; }

    int32_t length() const;
    bool isEmpty() const { return text_ == nullptr || text_[0] == '\0'; }
    /// Both null: true; exactly one null: false; else byte-wise comparison.
    bool equals(const char* other) const;
    bool operator==(const KorCString& other) const { return equals(other.text_); }
    bool operator!=(const KorCString& other) const { return !equals(other.text_); }
    /// Position of `needle` at or after `start`, or -1.
    int32_t find(const char* needle, int32_t start = 0) const;

    void append(const char* text);
    /// Replaces `count` bytes at `start` by `text` (null counts as empty).
    void replace(int32_t start, int32_t count, const char* text);
    /// Replaces every occurrence of `from`, left to right, by `to`.
    void replaceAll(const char* from, const char* to);

private:
    void adopt(char* block, int32_t capacity);
    void copyFrom(const char* text);

    char* text_ = nullptr;
    int32_t capacity_ = 0;
};

/// Writes the text; a null text writes nothing.
std::ostream& operator<<(std::ostream& out, const KorCString& s);

/// The empty detail text every error-service report carries; created at load
/// (or on first use) and kept until unload.
const KorCString& korEmptyDetailString();
