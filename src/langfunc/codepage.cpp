// ANSI <-> UTF-16: MultiByteToWideChar and WideCharToMultiByte, one element
// for one element, for code page 0 and the ANSI code page that the locale
// strings name; and UnicodeReverseMap, which the second of them searches.
#include <stdint.h>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/char_tables.h"
#include "data/locale_strings.h"
#include "langfunc/langfunc.h"
#include "langfunc/reverse_map.h"
#include "platform/platform.h"

using namespace morvalin;

namespace {

// ---- UnicodeReverseMap ---------------------------------------------------

enum MapState : int { kMapEmpty, kMapBuilding, kMapBuilt };

// Constant-initialised: no constructor runs at load.
std::atomic<int> g_mapState{kMapEmpty};
WCHAR *g_map = nullptr;  // written only by the builder, before kMapBuilt is published

// The byte whose map entry holds unit, if any. The entries are all different,
// so wherever a match is found it is the first one. Most text is ASCII, which
// maps to itself, so the entry at the unit's own index is tried first; the
// letters of code page 1257 sit in its upper half, so the rest is searched
// from the top down.
inline bool FindByte(const WCHAR *map, WCHAR unit, unsigned char &byte) {
    if (unit < 256 && map[unit] == unit) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
#if defined(__SSE2__)
    // 32 entries at a time, top down: compare all of them with the unit and
    // take the position of the one that matched.
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (int base = 224; base >= 0; base -= 32) {
        const __m128i *entries = reinterpret_cast<const __m128i *>(map + base);
        const __m128i e0 = _mm_cmpeq_epi16(_mm_loadu_si128(entries), wanted);
        const __m128i e1 = _mm_cmpeq_epi16(_mm_loadu_si128(entries + 1), wanted);
        const __m128i e2 = _mm_cmpeq_epi16(_mm_loadu_si128(entries + 2), wanted);
        const __m128i e3 = _mm_cmpeq_epi16(_mm_loadu_si128(entries + 3), wanted);
        const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e0, e1))) |
                              static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e2, e3))) << 16;
        if (hits != 0) {
            byte = static_cast<unsigned char>(base + __builtin_ctz(hits));
            return true;
        }
    }
#else
    for (int b = 255; b >= 0; --b) {
        if (map[b] == unit) {
            byte = static_cast<unsigned char>(b);
            return true;
        }
    }
#endif
    return false;
}

#if defined(__SSE2__)
// For each byte value, the places of its set bits, lowest first, one per
// byte of a 64-bit word, and their number: a mask becomes a list of places
// without a branch per bit.
struct BitPlaceTable {
    uint64_t places[256];
    unsigned char count[256];
};

constexpr BitPlaceTable MakeBitPlaceTable() {
    BitPlaceTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned count = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1) == 0) continue;
            table.places[mask] |= static_cast<uint64_t>(bit) << (8 * count);
            ++count;
        }
        table.count[mask] = static_cast<unsigned char>(count);
    }
    return table;
}

constexpr BitPlaceTable kBitPlaces = MakeBitPlaceTable();

// Writes the places of the set bits of an 8-bit mask, each plus the byte
// values of first, to list (always 8 bytes), and returns how many there are.
inline uint32_t ListPlaces(uint32_t mask, __m128i first, unsigned char *list) {
    const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&kBitPlaces.places[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(list), _mm_add_epi8(places, first));
    return kBitPlaces.count[mask];
}

// Stores the low bytes of 16 units at dst, and returns one bit per unit that
// is not ASCII (bit k for unit k).
inline uint32_t NarrowSixteen(const WCHAR *src, unsigned char *dst) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(a, b));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i asciiA = _mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128());
    const __m128i asciiB = _mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(asciiA, asciiB))) ^ 0xFFFFu;
}
#endif

// The byte for a unit that the map does not hold. Only the first byte of
// lpDefaultChar counts, and it is read only when it is needed.
inline unsigned char DefaultByte(LPCSTR lpDefaultChar) {
    return lpDefaultChar != nullptr && *lpDefaultChar != 0 ? static_cast<unsigned char>(*lpDefaultChar) : 0x3F;
}

// Two units as the 32-bit word that holds first at the lower address.
inline uint32_t UnitPair(uint32_t first, uint32_t second) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return first << 16 | second;
#else
    return first | second << 16;
#endif
}

// ---- the code page check ---------------------------------------------------

// The decimal value of the LOCALE_IDEFAULTANSICODEPAGE string, read afresh
// each time so that the conversions accept exactly what GetLocaleInfoA reports.
UINT AnsiCodePage() {
    UINT value = 0;
    for (LPCSTR p = LookupLocaleString(kLocaleIdefaultAnsiCodePage); *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<UINT>(*p - '0');
    return value;
}

inline bool Accepted(UINT CodePage) { return CodePage == 0 || CodePage == AnsiCodePage(); }

// ---- the shared loop --------------------------------------------------------

// A source length of -1 runs to the terminator, 0 or less than -1 handles
// nothing; a destination size of 0 asks for the size, a negative one handles
// nothing.
inline bool NothingToDo(int sourceLength, int destinationSize) {
    return sourceLength == 0 || sourceLength < -1 || destinationSize < 0;
}

// The elements that a positive source length covers: all of them for a size
// query, else no more than the destination holds.
inline int CountedElements(int sourceLength, int destinationSize) {
    return destinationSize == 0 || sourceLength < destinationSize ? sourceLength : destinationSize;
}

}  // namespace

namespace morvalin {

const WCHAR *AcquireUnicodeReverseMap() {
    for (;;) {
        int state = g_mapState.load(std::memory_order_acquire);
        if (state == kMapBuilt) return g_map;
        if (state == kMapEmpty && g_mapState.compare_exchange_strong(state, kMapBuilding, std::memory_order_acquire)) {
            WCHAR *map = static_cast<WCHAR *>(AllocateMapStorage(256 * sizeof(WCHAR)));
            if (map == nullptr) {
                g_mapState.store(kMapEmpty, std::memory_order_release);
                return nullptr;
            }
            for (int b = 0; b < 256; ++b) map[b] = static_cast<WCHAR>(AnsiToUnicodeTable[b]);
            g_map = map;
            g_mapState.store(kMapBuilt, std::memory_order_release);
            return map;
        }
        YieldThread();  // another thread is building it
    }
}

void ReleaseUnicodeReverseMap() {
    if (g_mapState.load(std::memory_order_acquire) != kMapBuilt) return;
    FreeMapStorage(g_map);
    g_map = nullptr;
    g_mapState.store(kMapEmpty, std::memory_order_release);
}

}  // namespace morvalin

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                               int cchWideChar) {
    if (!Accepted(CodePage)) return 0;
    if (NothingToDo(cbMultiByte, cchWideChar)) return 0;
    // Null where elements are to be read or written: convert nothing.
    if (lpMultiByteStr == nullptr || (lpWideCharStr == nullptr && cchWideChar > 0)) return 0;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(lpMultiByteStr);

    if (cbMultiByte > 0) {
        const int n = CountedElements(cbMultiByte, cchWideChar);
        if (cchWideChar != 0) {
            int i = 0;
            // Four bytes at a time, their units stored in pairs: half the stores.
            for (; n - i >= 4; i += 4) {
                const unsigned char b0 = src[i], b1 = src[i + 1], b2 = src[i + 2], b3 = src[i + 3];
                const uint32_t p0 = UnitPair(AnsiToUnicodeTable[b0], AnsiToUnicodeTable[b1]);
                const uint32_t p1 = UnitPair(AnsiToUnicodeTable[b2], AnsiToUnicodeTable[b3]);
                __builtin_memcpy(lpWideCharStr + i, &p0, 4);
                __builtin_memcpy(lpWideCharStr + i + 2, &p1, 4);
            }
            for (; i < n; ++i) lpWideCharStr[i] = static_cast<WCHAR>(AnsiToUnicodeTable[src[i]]);
        }
        return n;
    }

    // cbMultiByte is -1: up to and including the terminator.
    int i = 0;
    if (cchWideChar == 0) {
        while (src[i] != 0) ++i;
        return i + 1;
    }
    while (i < cchWideChar) {
        const unsigned char b = src[i];
        lpWideCharStr[i++] = static_cast<WCHAR>(AnsiToUnicodeTable[b]);
        if (b == 0) break;
    }
    return i;
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!Accepted(CodePage)) return 0;
    // The map is built on the first accepted call, whatever the counts. Without
    // storage for it nothing is converted, as when there is nothing to convert.
    const WCHAR *map = AcquireUnicodeReverseMap();

    bool usedDefault = false;
    int i = 0;
    if (map != nullptr && !NothingToDo(cchWideChar, cbMultiByte) &&
        // Null where elements are to be read or written: convert nothing.
        lpWideCharStr != nullptr && (lpMultiByteStr != nullptr || cbMultiByte == 0)) {
        if (cbMultiByte == 0) {
            // A size query counts; it looks nothing up.
            if (cchWideChar > 0) {
                i = cchWideChar;
            } else {
                while (lpWideCharStr[i] != 0) ++i;
                ++i;
            }
        } else {
            unsigned char *dst = reinterpret_cast<unsigned char *>(lpMultiByteStr);
            const int n = cchWideChar > 0 ? CountedElements(cchWideChar, cbMultiByte) : cbMultiByte;
#if defined(__SSE2__)
            // A counted source is read 256 units at a time (a terminated one
            // may not be read past its terminator). Every unit is narrowed to
            // its low byte, which is its byte when it is ASCII, and the places
            // of the others are listed; then each listed unit gets its byte
            // from the map. One loop over the list, rather than a branch per
            // group of units, keeps text with a letter in every few words from
            // mispredicting all along. Narrowing is right for ASCII because
            // the map, a copy of AnsiToUnicodeTable, holds units 0 to 127 at
            // bytes 0 to 127.
            if (cchWideChar > 0 && n >= 256) {
                unsigned char places[256 + 8];
                const __m128i eight = _mm_set1_epi8(8);
                for (; n - i >= 256; i += 256) {
                    const WCHAR *s = lpWideCharStr + i;
                    unsigned char *d = dst + i;
                    uint32_t listed = 0;
                    __m128i first = _mm_setzero_si128();
                    for (int g = 0; g < 256; g += 16) {
                        const uint32_t notAscii = NarrowSixteen(s + g, d + g);
                        listed += ListPlaces(notAscii & 0xFF, first, places + listed);
                        first = _mm_add_epi8(first, eight);
                        listed += ListPlaces(notAscii >> 8, first, places + listed);
                        first = _mm_add_epi8(first, eight);
                    }
                    for (uint32_t j = 0; j < listed; ++j) {
                        const unsigned k = places[j];
                        if (!FindByte(map, s[k], d[k])) {
                            d[k] = DefaultByte(lpDefaultChar);
                            usedDefault = true;
                        }
                    }
                }
            }
#endif
            for (; i < n;) {
                const WCHAR unit = lpWideCharStr[i];
                unsigned char byte;
                if (!FindByte(map, unit, byte)) {
                    byte = DefaultByte(lpDefaultChar);
                    usedDefault = true;
                }
                dst[i++] = byte;
                if (cchWideChar == -1 && unit == 0) break;
            }
        }
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? -1 : 0;
    return i;
}

}  // extern "C"
