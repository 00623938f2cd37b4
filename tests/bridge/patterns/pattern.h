/* What the pattern programs share: how a program binds the names, and how
 * it prints what it got.
 *
 * A pattern program is what a user writes: it calls the system's names as
 * <windows.h> declares them. The tests build each one several ways, and the
 * way decides where the names lead: linked with the system's libraries only;
 * against morvalin-bridge's import library; against morvalin's (bound
 * directly); or, with PATTERN_AT_RUN_TIME, taking each of the bridge's names
 * from morvalin-bridge.dll by GetProcAddress. API(name) is the name as the
 * build binds it.
 *
 * Every line printed is "TAG what = answer", and the tag says what the
 * answer must be in the builds that talk to the bridge (check_patterns.py):
 *   sys  the system's: the same line as in the build linked to the system
 *   lib  morvalin.dll's: the same line as in the build bound directly
 *   fix  the fixed locale's, as the pattern's .expected file has it
 * Before each call the last error is set to 0xE0E0, and the answer shows it
 * after the call, so that a call that sets none shows 57568. */
#ifndef PATTERN_H
#define PATTERN_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define PATTERN_NO_ERROR 0xE0E0

#ifdef PATTERN_AT_RUN_TIME
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) static __typeof__(&name) bound_##name;
#include "../../../bridge/exports.inc"
#define API(name) bound_##name
static void BindNames(void) {
    HMODULE bridge = LoadLibraryA("morvalin-bridge.dll");
    if (bridge == NULL) {
        printf("LoadLibrary(morvalin-bridge.dll) failed: %lu\n", GetLastError());
        exit(1);
    }
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer)                    \
    bound_##name = (__typeof__(&name))(void (*)(void))GetProcAddress(bridge, #name); \
    if (bound_##name == NULL) {                                                      \
        printf("morvalin-bridge.dll has no %s\n", #name);                            \
        exit(1);                                                                     \
    }
#include "../../../bridge/exports.inc"
}
#else
#define API(name) name
static void BindNames(void) {}
#endif

static inline void Clear(void) { SetLastError(PATTERN_NO_ERROR); }

/* "TAG what = answer; last error N" */
static void Say(const char *tag, const char *what, const char *format, ...) {
    const DWORD error = GetLastError();
    char answer[2048];
    va_list list;
    va_start(list, format);
    vsnprintf(answer, sizeof answer, format, list);
    va_end(list);
    printf("%s %s = %s; last error %lu\n", tag, what, answer, error);
}

/* Bytes and units in hex, for the answers; each call has a buffer of its
 * own among the last four. */
static inline char *Text(void) {
    static char texts[4][1600];
    static int next;
    return texts[next++ % 4];
}

static inline const char *Bytes(const char *bytes, int count) {
    char *text = Text();
    int at = 0;
    for (int i = 0; i < count && at < 1600 - 3; ++i) at += sprintf(text + at, "%02x", (unsigned char)bytes[i]);
    text[at] = 0;
    return text;
}

static inline const char *Units(const WCHAR *units, int count) {
    char *text = Text();
    int at = 0;
    for (int i = 0; i < count && at < 1600 - 6; ++i) at += sprintf(text + at, "%s%04x", i ? " " : "", units[i]);
    text[at] = 0;
    return text;
}

#endif
