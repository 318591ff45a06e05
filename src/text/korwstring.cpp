// korwstring.cpp - the UTF-16 string: ownership by capacity, byte widening,
// UTF-8 through the one coder and the narrow form through the host's string
// support.
//
// Every block comes from the small-block allocator at exactly the size the
// text needs; the slack the allocator's size classes leave is what in-place
// appends use.
#include "kor/korwstring.h"
#include "text/text_statics.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "kor/korpool.h"
#include "kor/korptr.h"
#include "kor/korutf8.h"
#include "kor/services/ikorstrsupport.h"

namespace {

constexpr KorWChar kNoUnits[1] = {0};

int32_t unitLength(const KorWChar* units) { return units ? static_cast<int32_t>(korTerminatedUnits(units)) : 0; }

/// A block for `units` units plus the terminator.
KorWChar* allocUnits(int32_t units, int32_t* granted) {
    return static_cast<KorWChar*>(plxPoolAlloc((units + 1) * 2, granted));
}

char* allocBytes(int32_t bytes, int32_t* granted) { return static_cast<char*>(plxPoolAlloc(bytes, granted)); }

/// Releases an owned block and leaves the pair null and 0; a borrowed
/// pointer is only forgotten.
template <typename T>
void releasePair(T*& text, int32_t& capacity) {
    if (capacity > 0 && text) {
        void* block = text;
        plxPoolFree(capacity, &block);
    }
    text = nullptr;
    capacity = 0;
}

void copyUnits(KorWChar* to, const KorWChar* from, int32_t count) {
    if (count > 0) std::memcpy(to, from, static_cast<size_t>(count) * sizeof(KorWChar));
}

}  // namespace

KorWString::KorWString(BorrowTag, const KorWChar* wide, const char* narrow)
    : wide_(const_cast<KorWChar*>(wide)), narrow_(const_cast<char*>(narrow)) {}

KorWString::KorWString(const char* text) {
    if (!text) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    int32_t granted = 0;
    KorWChar* block = allocUnits(n, &granted);
    for (int32_t i = 0; i <= n; ++i) block[i] = bytes[i];  // Latin-1: byte value = unit value
    adoptWide(block, granted);
}

KorWString::KorWString(char c) {
    if (c == '\0') return;
    int32_t granted = 0;
    KorWChar* block = allocUnits(1, &granted);
    block[0] = static_cast<unsigned char>(c);
    block[1] = 0;
    adoptWide(block, granted);
}

KorWString::KorWString(const KorCString& text) : KorWString(text.text()) {}

KorWString KorWString::fromUtf8(const char* utf8) {
    if (!utf8 || !*utf8) return emptyWString();
    const size_t bytes = std::strlen(utf8);
    // Sized exactly by a counting pass, so the block is the result's own: a
    // text that would need more units than counted is ill-formed and fails.
    const size_t units = korUtf16UnitsOf(utf8, bytes);
    int32_t granted = 0;
    KorWChar* out = allocUnits(static_cast<int32_t>(units), &granted);
    // Three-byte forms of surrogate units are taken as they are, so that
    // what utf8() writes for any unit sequence reads back.
    const size_t n = korUtf8ToUtf16Along(korUtfBestPath(), utf8, bytes, out, units, KorUtfPolicy::kLenient);
    if (n == kKorUtfFailed) {
        void* block = out;
        plxPoolFree(granted, &block);
        return emptyWString();
    }
    out[n] = 0;
    KorWString result;
    result.adoptWide(out, granted);
    return result;
}

KorWString::KorWString(const KorWString& other) {
    copyWideFrom(other);
    if (other.narrowCapacity_ == 0 && other.narrow_) narrow_ = other.narrow_;
}

KorWString::KorWString(KorWString&& other) noexcept
    : wide_(std::exchange(other.wide_, nullptr)), wideCapacity_(std::exchange(other.wideCapacity_, 0)) {
    if (other.narrowCapacity_ == 0 && other.narrow_) narrow_ = std::exchange(other.narrow_, nullptr);
}

KorWString& KorWString::operator=(const KorWString& other) {
    if (this == &other) return *this;
    // Build the copy before releasing: `other` may borrow this string's block.
    KorWString copy;
    copy.copyWideFrom(other);
    releaseWide();
    wide_ = std::exchange(copy.wide_, nullptr);
    wideCapacity_ = std::exchange(copy.wideCapacity_, 0);
    return *this;
}

KorWString& KorWString::operator=(KorWString&& other) noexcept {
    if (this == &other) return *this;
    releaseWide();
    wide_ = std::exchange(other.wide_, nullptr);
    wideCapacity_ = std::exchange(other.wideCapacity_, 0);
    return *this;
}

KorWString& KorWString::operator=(const KorWChar* units) {
    if (!units) {
        releaseWide();
        return *this;
    }
    // Copy first: `units` may point into the block being replaced.
    const int32_t n = unitLength(units);
    int32_t granted = 0;
    KorWChar* block = allocUnits(n, &granted);
    copyUnits(block, units, n + 1);
    adoptWide(block, granted);
    return *this;
}

void KorWString::clear() {
    releasePair(narrow_, narrowCapacity_);
    releasePair(utf8_, utf8Capacity_);
    releasePair(wide_, wideCapacity_);
}

void KorWString::releaseWide() {
    releasePair(wide_, wideCapacity_);
    forgetNarrow();
}

// A borrowed narrow text stands for the wide text it came with; once the
// wide text changes it stands for nothing. An owned one is rebuilt by every
// narrow() anyway and stays valid until then, as promised.
void KorWString::forgetNarrow() {
    if (narrowCapacity_ == 0) narrow_ = nullptr;
}

void KorWString::copyWideFrom(const KorWString& other) {
    if (other.wideCapacity_ > 0 && other.wide_) {
        const int32_t n = unitLength(other.wide_);
        int32_t granted = 0;
        KorWChar* block = allocUnits(n, &granted);
        copyUnits(block, other.wide_, n + 1);
        adoptWide(block, granted);
    } else {
        releaseWide();
        wide_ = other.wide_;
    }
}

void KorWString::adoptWide(KorWChar* block, int32_t capacity) {
    releaseWide();
    wide_ = block;
    wideCapacity_ = capacity;
}

KorWChar* KorWString::replaceWithBlock(int32_t units) {
    int32_t granted = 0;
    KorWChar* block = allocUnits(units, &granted);
    block[0] = 0;
    clear();
    adoptWide(block, granted);
    return block;
}

void KorWString::makeOwned() {
    if (wideCapacity_ > 0 || !wide_) return;
    *this = static_cast<const KorWChar*>(wide_);
}

KorWChar* KorWString::writableUnits() {
    makeOwned();
    forgetNarrow();
    return wide_;
}

int32_t KorWString::length() const { return unitLength(wide_); }

const KorWChar* KorWString::wide() const { return wide_ ? wide_ : kNoUnits; }

bool KorWString::equals(const KorWString& other) const {
    const int32_t n = length();
    if (n != other.length()) return false;
    return n == 0 || std::memcmp(wide_, other.wide_, static_cast<size_t>(n) * sizeof(KorWChar)) == 0;
}

int32_t KorWString::find(const KorWString& needle, int32_t start) const {
    const int32_t n = needle.length();
    const int32_t len = length();
    if (n > len) return -1;
    if (n == 0) return 0;
    if (start < 0 || start >= len || start > len - n) return -1;
    const KorWChar first = needle.wide_[0];
    for (int32_t p = start; p <= len - n; ++p)
        if (wide_[p] == first &&
            std::memcmp(wide_ + p + 1, needle.wide_ + 1, static_cast<size_t>(n - 1) * sizeof(KorWChar)) == 0)
            return p;
    return -1;
}

const char* KorWString::narrow() const {
    if (narrow_ && narrowCapacity_ == 0) return narrow_;
    SPtr<IKorStrSupport> support;
    support.acquire();
    if (support) {
        KorCString converted = support->toMultiByte(isEmpty() ? nullptr : wide_);
        releasePair(narrow_, narrowCapacity_);
        const int32_t n = converted.length();
        narrow_ = allocBytes(n + 1, &narrowCapacity_);
        if (n > 0) std::memcpy(narrow_, converted.text(), static_cast<size_t>(n));
        narrow_[n] = '\0';
        converted.clear();  // its block may be the host's; the release path knows its owner
        return narrow_;
    }
    // Without the host's code page only ASCII is certain; other units are dropped.
    releasePair(narrow_, narrowCapacity_);
    const int32_t units = length();
    narrow_ = allocBytes(units + 1, &narrowCapacity_);
    int32_t n = 0;
    for (int32_t i = 0; i < units; ++i)
        if (wide_[i] < 0x80) narrow_[n++] = static_cast<char>(wide_[i]);
    narrow_[n] = '\0';
    return narrow_;
}

const char* KorWString::utf8() const {
    releasePair(utf8_, utf8Capacity_);
    const size_t units = static_cast<size_t>(length());
    // Four bytes a unit, as this string has always asked for, is more than
    // the coder can need (three). Sizing the block exactly would take a
    // counting pass over the units, which costs more than the pages of the
    // block that are never written.
    const size_t room = units * 4;
    utf8_ = allocBytes(static_cast<int32_t>(room + 1), &utf8Capacity_);
    // A surrogate pair becomes its four-byte character; a lone surrogate
    // keeps its three-byte form, which fromUtf8 reads back.
    const size_t n = korUtf16ToUtf8Along(korUtfBestPath(), wide_, units, utf8_, room, KorUtfPolicy::kLenient);
    utf8_[n] = '\0';
    return utf8_;
}

KorWString KorWString::replace(int32_t start, int32_t end, const KorWString& insertion) const {
    const int32_t len = length();
    const int32_t n = insertion.length();
    const int32_t newLen = n + start - end + len;
    int32_t granted = 0;
    KorWChar* block = allocUnits(newLen, &granted);
    copyUnits(block, wide_, start);
    copyUnits(block + start, insertion.wide_, n);
    copyUnits(block + start + n, wide_ + end, len - end);
    block[newLen] = 0;
    KorWString result;
    result.adoptWide(block, granted);
    return result;
}

KorWString KorWString::left(int32_t n) const {
    if (n < 0) n = 0;
    KorWString result(*this);
    if (length() > n) {
        result.makeOwned();
        result.wide_[n] = 0;
    }
    return result;
}

KorWString KorWString::mid(int32_t start, int32_t count) const {
    const int32_t len = length();
    if (start < 0 || start > len) return emptyWString();
    if (static_cast<int64_t>(start) + count > len) count = len - start;
    if (count < 1) return emptyWString();
    int32_t granted = 0;
    KorWChar* block = allocUnits(count, &granted);
    copyUnits(block, wide_ + start, count);
    block[count] = 0;
    KorWString result;
    result.adoptWide(block, granted);
    return result;
}

KorWString KorWString::lowerCopy() const {
    if (!wide_) return KorWString();
    SPtr<IKorStrSupport> support;
    const int32_t status = support.acquire();
    if (status != 0 && support) {
        KorWString copy;
        copy = static_cast<const KorWChar*>(wide_);
        support->toLowerInPlace(copy.wide_);
        return copy;
    }
    return *this;
}

void KorWString::append(const KorWString& other) {
    const int32_t n = other.length();
    if (n == 0) return;
    const int32_t len = length();
    const int32_t need = (len + n + 1) * 2;
    if (wideCapacity_ >= need) {
        // memmove: `other` may be this very string.
        std::memmove(wide_ + len, other.wide_, static_cast<size_t>(n) * sizeof(KorWChar));
        wide_[len + n] = 0;
        forgetNarrow();
        return;
    }
    int32_t granted = 0;
    KorWChar* block = allocUnits(len + n, &granted);
    copyUnits(block, wide_, len);
    copyUnits(block + len, other.wide_, n);
    block[len + n] = 0;
    adoptWide(block, granted);
}

void KorWString::append(KorWChar unit) {
    const int32_t len = length();
    if (wideCapacity_ >= (len + 2) * 2) {
        wide_[len] = unit;
        wide_[len + 1] = 0;
        forgetNarrow();
        return;
    }
    int32_t granted = 0;
    KorWChar* block = allocUnits(len + 1, &granted);
    copyUnits(block, wide_, len);
    block[len] = unit;
    block[len + 1] = 0;
    adoptWide(block, granted);
}

void KorWString::replaceAll(const KorWString& from, const KorWString& to) {
    if (!from.wide_ || from.equals(to) || length() < 1) return;
    const int32_t fromLen = from.length();
    // An empty search text would match everywhere without advancing.
    if (fromLen == 0) return;
    // One left-to-right scan that resumes after each match, as a find and
    // replace loop would, but built in a single block.
    const int32_t len = length();
    const int32_t toLen = to.length();
    const KorWChar first = from.wide_[0];
    const size_t restBytes = static_cast<size_t>(fromLen - 1) * sizeof(KorWChar);
    auto matchesAt = [&](int32_t p) {
        return wide_[p] == first && std::memcmp(wide_ + p + 1, from.wide_ + 1, restBytes) == 0;
    };
    int32_t count = 0;
    for (int32_t p = 0; p <= len - fromLen;) {
        if (matchesAt(p)) {
            ++count;
            p += fromLen;
        } else {
            ++p;
        }
    }
    if (count == 0) return;
    const int32_t newLen = len + count * (toLen - fromLen);
    int32_t granted = 0;
    KorWChar* block = allocUnits(newLen, &granted);
    int32_t source = 0;
    int32_t target = 0;
    for (int32_t p = 0; p <= len - fromLen;) {
        if (!matchesAt(p)) {
            ++p;
            continue;
        }
        copyUnits(block + target, wide_ + source, p - source);
        target += p - source;
        copyUnits(block + target, to.wide_, toLen);
        target += toLen;
        p += fromLen;
        source = p;
    }
    copyUnits(block + target, wide_ + source, len - source);
    block[newLen] = 0;
    adoptWide(block, granted);
}

void KorWString::substitute(const KorWString* const args[kArgumentSlots]) {
    const int32_t len = length();
    auto argument = [args](KorWChar unit) -> const KorWString* {
        const KorWString* a = args ? args[unit - u'1'] : nullptr;
        return a && a->wide_ ? a : nullptr;
    };
    auto isPlaceholder = [](KorWChar unit) { return unit >= u'1' && unit <= u':'; };
    // Each argument's length, measured once however often it is used (a
    // long report would otherwise be scanned once per pass).
    int32_t lengths[kArgumentSlots];
    for (int32_t& n : lengths) n = -1;
    auto lengthOf = [&](KorWChar unit) {
        int32_t& n = lengths[unit - u'1'];
        if (n < 0) {
            const KorWString* a = argument(unit);
            n = a ? a->length() : 0;
        }
        return n;
    };

    // First pass: the length of the filled text. The unit after every '%' is
    // consumed, so "%%1" holds no placeholder.
    int64_t newLen = len;
    bool found = false;
    for (int32_t i = 0; i + 1 < len; ++i) {
        if (wide_[i] != u'%') continue;
        const KorWChar unit = wide_[++i];
        if (!isPlaceholder(unit)) continue;
        found = true;
        newLen += lengthOf(unit) - 2;
    }
    if (!found) return;

    int32_t granted = 0;
    KorWChar* block = allocUnits(static_cast<int32_t>(newLen), &granted);
    int32_t target = 0;
    int32_t source = 0;
    for (int32_t i = 0; i + 1 < len; ++i) {
        if (wide_[i] != u'%') continue;
        const int32_t at = i;
        const KorWChar unit = wide_[++i];
        if (!isPlaceholder(unit)) continue;
        copyUnits(block + target, wide_ + source, at - source);
        target += at - source;
        if (const KorWString* a = argument(unit)) {
            const int32_t n = lengthOf(unit);
            copyUnits(block + target, a->wide_, n);
            target += n;
        }
        source = at + 2;
    }
    copyUnits(block + target, wide_ + source, len - source);
    block[newLen] = 0;
    adoptWide(block, granted);
}

namespace {
const KorWString* gEmptyWString = nullptr;
}  // namespace

const KorWString& emptyWString() {
    if (!gEmptyWString) gEmptyWString = new KorWString();
    return *gEmptyWString;
}

void korFreeEmptyWString() {
    delete gEmptyWString;
    gEmptyWString = nullptr;
}

std::ostream& operator<<(std::ostream& out, const KorWString& s) {
    out << s.narrow();
    return out;
}
