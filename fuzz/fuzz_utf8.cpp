// fuzz_utf8.cpp - libFuzzer target for the UTF-8 coder, through the wide
// string and directly under each policy.
//
// The input is used twice: as 8-bit text for fromUtf8, checked against an
// independent oracle (decode loosely, re-encode canonically, compare), and
// as UTF-16LE units for utf8, which must read back through fromUtf8 unit for
// unit. Both ways, every vector path of the coder must give the scalar
// path's answer under every policy, in an output block sized exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kor/korutf8.h"
#include "kor/korwstring.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void appendCanonical(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// The units the accepted text stands for, or false when it must be
/// rejected: every sequence must be the canonical form of its value, at most
/// U+10FFFF. Three-byte forms of surrogates are accepted as units.
bool oracle(const std::string& text, std::u16string* units) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t j = 1; j < length; ++j) value = (value << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        std::string canonical;
        appendCanonical(canonical, value);
        if (value > 0x10FFFF || canonical != text.substr(i, length)) return false;
        if (value >= 0x10000) {
            units->push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            units->push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            units->push_back(static_cast<char16_t>(value));
        }
        i += length;
    }
    return true;
}

constexpr KorUtfPolicy kPolicies[] = {KorUtfPolicy::kStrict, KorUtfPolicy::kLenient, KorUtfPolicy::kReplace};
constexpr KorUtfPath kVectorPaths[] = {KorUtfPath::kSse2, KorUtfPath::kAvx2};
constexpr size_t kGuard = 32;

/// Every available vector path against the scalar one on `bytes`, each
/// writing into exactly the room the caller would give, with guard units
/// after it that must stay untouched.
void comparePathsDecoding(const std::string& bytes) {
    for (KorUtfPolicy policy : kPolicies) {
        const size_t room =
            policy == KorUtfPolicy::kReplace ? bytes.size() : korUtf16UnitsOf(bytes.data(), bytes.size());
        std::vector<char16_t> reference(room + kGuard, u'\u2222');
        const size_t n =
            korUtf8ToUtf16Along(KorUtfPath::kScalar, bytes.data(), bytes.size(), reference.data(), room, policy);
        for (KorUtfPath path : kVectorPaths) {
            if (!korUtfPathAvailable(path)) continue;
            std::vector<char16_t> out(room + kGuard, u'\u2222');
            const size_t m = korUtf8ToUtf16Along(path, bytes.data(), bytes.size(), out.data(), room, policy);
            check(m == n);
            if (n != kKorUtfFailed) check(std::memcmp(out.data(), reference.data(), n * sizeof(char16_t)) == 0);
            for (size_t i = room; i < out.size(); ++i) check(out[i] == u'\u2222');
        }
    }
}

void comparePathsEncoding(const std::vector<KorWChar>& units) {
    for (KorUtfPolicy policy : kPolicies) {
        const size_t room =
            policy == KorUtfPolicy::kStrict ? korUtf8Capacity(units.size()) : korUtf8Length(units.data(), units.size());
        std::vector<char> reference(room + kGuard, '\x5A');
        const size_t n =
            korUtf16ToUtf8Along(KorUtfPath::kScalar, units.data(), units.size(), reference.data(), room, policy);
        for (KorUtfPath path : kVectorPaths) {
            if (!korUtfPathAvailable(path)) continue;
            std::vector<char> out(room + kGuard, '\x5A');
            const size_t m = korUtf16ToUtf8Along(path, units.data(), units.size(), out.data(), room, policy);
            check(m == n);
            if (n != kKorUtfFailed) check(std::memcmp(out.data(), reference.data(), n) == 0);
            for (size_t i = room; i < out.size(); ++i) check(out[i] == '\x5A');
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As 8-bit text: up to the first zero byte, in a buffer that ends there,
    // so a read past the terminator is an out-of-bounds read.
    size_t textLength = 0;
    while (textLength < size && data[textLength] != 0) ++textLength;
    std::vector<char> text(data, data + textLength);
    text.push_back('\0');
    const KorWString decoded = KorWString::fromUtf8(text.data());
    std::u16string expected;
    const std::string bytes(text.data(), textLength);
    if (textLength > 0 && oracle(bytes, &expected)) {
        check(decoded.rawWide() != nullptr);
        check(std::u16string(decoded.wide()) == expected);
    } else {
        check(decoded.rawWide() == nullptr);  // rejected whole, never partial
    }

    // The other policies on the same bytes: strict accepts exactly what the
    // lenient decoder accepts without surrogate units; replacing never
    // fails and yields at most one unit per byte.
    bool strictOk = false;
    const std::u16string strict = korUtf16Of(bytes.data(), bytes.size(), KorUtfPolicy::kStrict, &strictOk);
    // In accepted text 0xED is a lead byte; with 0xA0..0xBF after it, the
    // three-byte form of a surrogate.
    bool surrogateForm = false;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        surrogateForm = surrogateForm || (static_cast<unsigned char>(bytes[i]) == 0xED &&
                                          static_cast<unsigned char>(bytes[i + 1]) >= 0xA0);
    const bool lenientOk = textLength == 0 || decoded.rawWide() != nullptr;
    check(strictOk == (lenientOk && !surrogateForm));
    if (strictOk) check(strict == expected);
    bool replacedOk = false;
    const std::u16string replaced = korUtf16Of(bytes.data(), bytes.size(), KorUtfPolicy::kReplace, &replacedOk);
    check(replacedOk && replaced.size() <= bytes.size());
    if (strictOk) check(replaced == expected);
    // All the input's bytes, zeros included, through every path.
    comparePathsDecoding(std::string(reinterpret_cast<const char*>(data), size));

    // As UTF-16LE units up to the first zero unit: any such sequence must
    // round-trip.
    std::vector<KorWChar> units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const KorWChar unit = static_cast<KorWChar>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    comparePathsEncoding(units);
    units.push_back(0);
    KorWString wide;
    wide = units.data();
    const char* utf8 = wide.utf8();
    check(std::strlen(utf8) <= 3 * (units.size() - 1));
    const KorWString back = KorWString::fromUtf8(utf8);
    check(back.equals(wide));
    check(back.length() == static_cast<int32_t>(units.size() - 1));
    return 0;
}
