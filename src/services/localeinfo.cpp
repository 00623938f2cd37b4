// Locale strings and identifiers: GetLocaleInfoA, GetUserDefaultLangID,
// GetSystemDefaultLangID and GetANSICharset, all for the one Estonian locale.
#include "data/locale_strings.h"
#include "services/services.h"

using namespace morvalin;

namespace {

constexpr LANGID kLanguageId = 0x0425;  // LANG_ESTONIAN, SUBLANG_DEFAULT
constexpr LCID kPrimaryLanguageMask = 0x3FF;
constexpr LCID kLangEstonian = 0x25;
constexpr LCTYPE kNoUserOverride = 0x80000000;  // the only flag bit that is tolerated
constexpr int kBalticCharset = 186;

// The bytes before the NUL.
int Length(LPCSTR s) {
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

extern "C" {

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    if ((Locale & kPrimaryLanguageMask) != kLangEstonian) return 0;
    const LPCSTR value = LookupLocaleString(LCType & ~kNoUserOverride);
    if (value == nullptr) return 0;
    const int size = Length(value) + 1;
    if (cchData <= 0) return size;  // a size query: nothing is written
    if (lpLCData == nullptr) return 0;
    // A buffer that is too small is filled, without a NUL, and reported as filled.
    const int count = cchData < size ? cchData : size;
    for (int i = 0; i < count; ++i) lpLCData[i] = value[i];
    return count;
}

LANGID WINAPI GetUserDefaultLangID(void) { return kLanguageId; }

LANGID WINAPI GetSystemDefaultLangID(void) { return GetUserDefaultLangID(); }

int WINAPI GetANSICharset(void) { return kBalticCharset; }

}  // extern "C"
