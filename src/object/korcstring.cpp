// plxcstring.cpp - the 8-bit string; every block comes from the small-block
// allocator at exactly the size needed.
#include "kor/korcstring.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "kor/korobject.h"
#include "kor/korpool.h"

namespace {

int32_t textLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

char* allocText(int32_t bytes, int32_t* capacity) { return static_cast<char*>(plxPoolAlloc(bytes, capacity)); }

}  // namespace

// Multiplies by 33 and adds each byte sign-extended, so bytes above 127 subtract modulo 2^32. Null
// gives 0, an empty text 5381, and "a" gives 5381 * 33 + 97 = 177670.
uint32_t KorCString::HashFunc::hash(const char* text) {
    if (!text) return 0;
    uint32_t h = 5381;
    for (const char* p = text; *p; ++p)
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

KorCString::KorCString(const char* text) { copyFrom(text); }

// A capacity above 0 marks a pool block this string owns; below 1 the text is only borrowed.
// Copying a borrowed string shares the pointer, so that text must outlive the copies too.
KorCString::KorCString(const KorCString& other) {
    if (other.capacity_ < 1)
        text_ = other.text_;
    else if (other.text_)
        copyFrom(other.text_);
}

KorCString::KorCString(KorCString&& other) noexcept
    : text_(std::exchange(other.text_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

KorCString& KorCString::operator=(const char* text) {
    if (text == text_) return *this;
    // Copy before releasing: `text` may point into the block being replaced.
    KorCString copy(text);
    *this = std::move(copy);
    return *this;
}

KorCString& KorCString::operator=(const KorCString& other) {
    if (this == &other) return *this;
    clear();
    if (other.capacity_ > 0 && other.text_)
        copyFrom(other.text_);
    else
        text_ = other.text_;
    return *this;
}

KorCString& KorCString::operator=(KorCString&& other) noexcept {
    if (this == &other) return *this;
    clear();
    text_ = std::exchange(other.text_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

// Only an owned block goes back to the pool; borrowed text is merely forgotten.
void KorCString::clear() {
    if (capacity_ > 0 && text_) {
        void* block = text_;
        plxPoolFree(capacity_, &block);
    }
    text_ = nullptr;
    capacity_ = 0;
}

// The old text is gone afterwards and the new block is not filled here, so the caller must write
// the text and its terminator.
char* KorCString::replaceWithBlock(int32_t bytes) {
    int32_t capacity = 0;
    char* block = allocText(bytes, &capacity);
    clear();
    adopt(block, capacity);
    return block;
}

// Overwrites the fields without releasing anything, so the string must hold no block on entry.
void KorCString::copyFrom(const char* text) {
    if (!text) return;
    const int32_t bytes = textLength(text) + 1;
    int32_t granted = 0;
    char* block = allocText(bytes, &granted);
    std::memcpy(block, text, static_cast<size_t>(bytes));
    text_ = block;
    // The granted capacity is kept, not the bytes requested, because plxPoolFree later files the
    // block by it.
    capacity_ = granted;
}

// Takes ownership of block, which must not be the block already held, as that one is released
// first.
void KorCString::adopt(char* block, int32_t capacity) {
    clear();
    text_ = block;
    capacity_ = capacity;
}

int32_t KorCString::length() const { return textLength(text_); }

// Null equals only null; a null string and an empty one differ.
bool KorCString::equals(const char* other) const {
    if (!text_ || !other) return !text_ && !other;
    return std::strcmp(text_, other) == 0;
}

int32_t KorCString::find(const char* needle, int32_t start) const {
    const int32_t n = textLength(needle);
    const int32_t len = textLength(text_);
    if (n > len) return -1;
    if (n == 0) return 0;
    if (start < 0) {
        korAssert("start >= 0", ".\\plxcstring", 532);
        return -1;
    }
    if (start >= len || start > len - n) return -1;
    for (int32_t p = start; p <= len - n; ++p)
        if (text_[p] == needle[0] && std::memcmp(text_ + p, needle, static_cast<size_t>(n)) == 0) return p;
    return -1;
}

void KorCString::append(const char* text) {
    const int32_t n = textLength(text);
    if (n < 1) return;
    const int32_t len = length();
    const int32_t need = len + n + 1;
    // A borrowed string has capacity 0, so it never passes this test and its text is not written
    // to.
    if (capacity_ >= need) {
        // memmove: `text` may be this string's own text.
        std::memmove(text_ + len, text, static_cast<size_t>(n) + 1);
        return;
    }
    int32_t granted = 0;
    char* block = allocText(need, &granted);
    if (len > 0) std::memcpy(block, text_, static_cast<size_t>(len));
    std::memcpy(block + len, text, static_cast<size_t>(n) + 1);
    // Adopting comes last because text may point into the old block, which is released here.
    adopt(block, granted);
}

void KorCString::replace(int32_t start, int32_t count, const char* text) {
    const int32_t len = length();
    const int32_t n = textLength(text);
    // With equal lengths the terminator stays where it is, so an owned block can be overwritten in
    // place.
    if (capacity_ > 0 && text_ && text && n == count) {
        std::memmove(text_ + start, text, static_cast<size_t>(n));
        return;
    }
    // Replacing 3 characters at 2 in "abcdef" with "X" gives 6 - 3 + 1 = 4: "ab", "X" and a tail
    // of 1, "f". A null text just removes the range.
    const int32_t newLen = len - count + n;
    int32_t granted = 0;
    char* block = allocText(newLen + 1, &granted);
    if (start > 0) std::memcpy(block, text_, static_cast<size_t>(start));
    if (n > 0) std::memcpy(block + start, text, static_cast<size_t>(n));
    const int32_t tail = len - start - count;
    if (tail > 0) std::memcpy(block + start + n, text_ + start + count, static_cast<size_t>(tail));
    block[newLen] = '\0';
    adopt(block, granted);
}

void KorCString::replaceAll(const char* from, const char* to) {
    if (!from || !to || std::strcmp(from, to) == 0 || length() < 1) return;
    const int32_t fromLen = textLength(from);
    // An empty search text would match everywhere without advancing.
    if (fromLen == 0) return;
    const int32_t toLen = textLength(to);
    int32_t pos = 0;
    do {
        const int32_t p = find(from, pos);
        if (p == -1) break;
        replace(p, fromLen, to);
        // Continues behind the inserted text, so replacing "a" with "aa" does not match its own
        // output and the loop ends.
        pos = p + toLen;
    } while (pos < length());
}

std::ostream& operator<<(std::ostream& out, const KorCString& s) {
    // Streaming a null char pointer is not allowed, so a null string writes nothing.
    if (s.text()) out << s.text();
    return out;
}

const KorCString& korEmptyDetailString() {
    // Borrowed, so that it takes no block at load: nothing may allocate from
    // the pool before the host has had the chance to offer its own.
    static KorCString detail(KorCString::Borrow, "");
    return detail;
}
