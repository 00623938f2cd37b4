// ANSI <-> UTF-16: MultiByteToWideChar and WideCharToMultiByte, one element
// for one element, for code page 0 and the ANSI code page that the locale
// strings name; and UnicodeReverseMap, which the second of them searches.
#include <stdint.h>
#include <atomic>

#include "data/char_tables.h"
#include "data/locale_strings.h"
#include "kernels/dispatch.h"
#include "kernels/overlap.h"
#include "kernels/unit_index.h"
#include "kernels/unit_search.h"
#include "platform/platform.h"
#include "services/reverse_map.h"
#include "services/services.h"

using namespace morvalin;

namespace {

// ---- UnicodeReverseMap ---------------------------------------------------

enum MapState : int { kMapEmpty, kMapBuilding, kMapBuilt };

// Constant-initialised: no constructor runs at load.
std::atomic<int> g_mapState{kMapEmpty};
WCHAR *g_map = nullptr;  // written only by the builder, before kMapBuilt is published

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
        if (cchWideChar == 0) return n;
        int i = 0;
        // Four bytes at a time, their units stored in pairs: half the stores;
        // long calls sixteen at a time with SSE2. Either reads bytes before it
        // writes the units of the bytes before them, so units laid over the
        // source take the loop below, one byte at a time.
        if (!Overlap(src, static_cast<size_t>(n), lpWideCharStr, static_cast<size_t>(n) * sizeof(WCHAR)))
            i = WidenCounted(src, lpWideCharStr, n);
        for (; i < n; ++i) lpWideCharStr[i] = static_cast<WCHAR>(AnsiToUnicodeTable[src[i]]);
        return n;
    }

    // cbMultiByte is -1: up to and including the terminator, one byte at a
    // time (a fast path here must look for overlap as the counted one does).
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
            const WCHAR *src = lpWideCharStr;
            unsigned char *dst = reinterpret_cast<unsigned char *>(lpMultiByteStr);
            const bool toTerminator = cchWideChar == -1;
            // A terminated source ends at its terminator or at the destination's end.
            const int n = toTerminator ? cbMultiByte : CountedElements(cchWideChar, cbMultiByte);
            // Short calls, and the first stretch of a terminated source, which
            // may be far shorter than its destination, search the map as it
            // is; the rest builds the index first (kernels/unit_index.h). A
            // long counted call is all rest.
            UnitsDone done{0, false, false};
            if (toTerminator || n < kLongCall)
                done =
                    UnitsToBytes(map, nullptr, src, dst, 0, n < kLongCall ? n : kLongCall, toTerminator, lpDefaultChar);
            if (!done.ended && done.end < n) {
                UnitIndex index;
                BuildUnitIndex(map, index);
                const bool usedBefore = done.usedDefault;
                done = NarrowIndexed(map, index, src, dst, done.end, n, toTerminator, lpDefaultChar);
                done.usedDefault = done.usedDefault || usedBefore;
            }
            i = done.end;
            usedDefault = done.usedDefault;
        }
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? -1 : 0;
    return i;
}

}  // extern "C"
