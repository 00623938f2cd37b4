// Locale queries: GetLocaleInfoA, GetUserDefaultLangID,
// GetSystemDefaultLangID, GetANSICharset.
//
// Input: a selector, the locale, the selector value, the buffer size, a fill
// byte.
#include "fuzz_support.h"

using fuzz::Guarded;

namespace {

constexpr LCID kEstonian = 0x0425;

bool HasEntry(LCTYPE t) {
    t &= 0x7FFFFFFF;  // LOCALE_NOUSEROVERRIDE makes no difference
    return (t >= 1 && t <= 90) || (t >= 0x1001 && t <= 0x1014);
}

LCID PickLocale(fuzz::Input &in) {
    const uint32_t w = in.Word();
    switch (in.Byte() % 4) {
        case 0: return kEstonian;
        case 1: return (w & ~0x3FFu) | 0x25;  // Estonian, whatever the other bits say
        case 2: return w & 0xFFFF;
        default: return w;
    }
}

LCTYPE PickType(fuzz::Input &in) {
    const uint32_t w = in.Word();
    const uint8_t pick = in.Byte();
    const LCTYPE high = (pick & 0x80) != 0 ? 0x80000000u : 0;
    switch (pick % 4) {
        case 0: return high | (w % 92);           // the first block and both of its neighbours
        case 1: return high | (0x1000 + w % 22);  // the second block and both of its neighbours
        case 2: return high | (w & 0x7FFFFFFF);
        default: return w;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    const LCID locale = PickLocale(in);
    const LCTYPE type = PickType(in);
    const int32_t bufferSize = in.Count(300);
    const uint8_t fill = in.Byte();

    FUZZ_CHECK(GetUserDefaultLangID() == 0x0425);
    FUZZ_CHECK(GetSystemDefaultLangID() == 0x0425);
    FUZZ_CHECK(GetANSICharset() == 186);

    const bool valid = (locale & 0x3FF) == 0x25 && HasEntry(type);

    // The whole value, from a size query and a buffer that holds it.
    const int needed = GetLocaleInfoA(locale, type, nullptr, 0);
    FUZZ_CHECK(needed == GetLocaleInfoA(locale, type, nullptr, -1));
    FUZZ_CHECK(needed == GetLocaleInfoA(locale, type, nullptr, static_cast<int>(0x80000000u | in.Word())));
    if (!valid) {
        FUZZ_CHECK(needed == 0);
    } else {
        FUZZ_CHECK(needed >= 1);
        // Only the primary language of the locale and bit 31 aside, the value
        // is that of the plain request.
        FUZZ_CHECK(needed == GetLocaleInfoA(kEstonian, type & 0x7FFFFFFF, nullptr, 0));
    }
    std::vector<uint8_t> whole;
    if (needed > 0) {
        Guarded<uint8_t> full(static_cast<size_t>(needed), fill);
        FUZZ_CHECK(GetLocaleInfoA(locale, type, fuzz::Chars(full.data()), needed) == needed);
        FUZZ_CHECK(full.UntouchedFrom(static_cast<size_t>(needed)));
        whole.assign(full.data(), full.data() + needed);
        // A NUL ends the value and nothing before it: its length is what a
        // count of bytes before the first NUL gives.
        FUZZ_CHECK(whole[static_cast<size_t>(needed) - 1] == 0);
        FUZZ_CHECK(strlen(reinterpret_cast<const char *>(whole.data())) == static_cast<size_t>(needed) - 1);
    }

    // The request itself, into a buffer of exactly its size between canaries.
    const size_t room = bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0;
    Guarded<uint8_t> buf(room, fill);
    LPSTR ptr = bufferSize <= 0 && (op & 1) != 0 ? nullptr : fuzz::Chars(buf.data());
    const int r = GetLocaleInfoA(locale, type, ptr, bufferSize);
    if (!valid) {
        FUZZ_CHECK(r == 0);
        FUZZ_CHECK(buf.UntouchedFrom(0));
    } else if (bufferSize <= 0) {
        FUZZ_CHECK(r == needed);  // a size query writes nothing
        FUZZ_CHECK(buf.UntouchedFrom(0));
    } else {
        // Filled to its size when too small, never refused.
        FUZZ_CHECK(r == (bufferSize < needed ? bufferSize : needed));
        FUZZ_CHECK(r <= bufferSize);
        for (size_t i = 0; i < static_cast<size_t>(r); ++i) FUZZ_CHECK(buf[i] == whole[i]);
        FUZZ_CHECK(buf.UntouchedFrom(static_cast<size_t>(r)));
    }
    return 0;
}
