// tables_dump: what morvalin.dll answers for each of the 256 bytes, as JSON
// for docs/tools/tables.py, which draws docs/tables.md from it.
//
// The DLL is loaded and bound by name as a host binds it, and only its
// exports are asked: the letter and case tables through IsCharAlphaA,
// IsCharUpperA, IsCharLowerA, CharUpperA and CharLowerA; the OEM tables
// through CharToOemBuffA and OemToCharBuffA; the Unicode map through
// MultiByteToWideChar; the collation through CompareStringA, whose order of
// the single bytes gives each byte's place, 0 to 255.
//
//   tables_dump FILE
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "../../tests/common/exports.h"

namespace {

exports::Exports g_dll;

void WriteArray(FILE *f, const char *name, const int (&values)[256], bool last = false) {
    fprintf(f, "  \"%s\": [", name);
    for (int b = 0; b < 256; ++b) fprintf(f, "%s%s%d", b == 0 ? "" : ",", b % 16 == 0 ? "\n    " : " ", values[b]);
    fprintf(f, "\n  ]%s\n", last ? "" : ",");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tables_dump FILE\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA("morvalin.dll");
    if (dll == nullptr || !exports::Bind(dll, g_dll, [](HMODULE, const char *name) {
            fprintf(stderr, "tables_dump: morvalin.dll has no export %s\n", name);
        })) {
        fprintf(stderr, "tables_dump: cannot load and bind morvalin.dll\n");
        return 1;
    }

    int alpha[256], upper[256], lower[256], toUpper[256], toLower[256], toOem[256], toAnsi[256], unit[256];
    int place[256];
    for (int b = 0; b < 256; ++b) {
        const CHAR ch = static_cast<CHAR>(b);
        alpha[b] = g_dll.IsCharAlphaA(ch);
        upper[b] = g_dll.IsCharUpperA(ch);
        lower[b] = g_dll.IsCharLowerA(ch);
        // A value below 256 is taken as the character itself.
        toUpper[b] = static_cast<int>(reinterpret_cast<uintptr_t>(g_dll.CharUpperA(reinterpret_cast<LPSTR>(b))));
        toLower[b] = static_cast<int>(reinterpret_cast<uintptr_t>(g_dll.CharLowerA(reinterpret_cast<LPSTR>(b))));
        char out = 0;
        g_dll.CharToOemBuffA(&ch, &out, 1);
        toOem[b] = static_cast<unsigned char>(out);
        g_dll.OemToCharBuffA(&ch, &out, 1);
        toAnsi[b] = static_cast<unsigned char>(out);
        WCHAR u = 0;
        unit[b] = g_dll.MultiByteToWideChar(1257, 0, &ch, 1, &u, 1) == 1 ? u : -1;
    }
    // Each byte's place: how many bytes order before it, string sort, each
    // byte a string of one counted byte. Two different bytes that compare
    // equal would share a place, and tables.py refuses that.
    for (int b = 0; b < 256; ++b) {
        const CHAR s = static_cast<CHAR>(b);
        place[b] = 0;
        for (int c = 0; c < 256; ++c) {
            const CHAR t = static_cast<CHAR>(c);
            if (g_dll.CompareStringA(0x0425, SORT_STRINGSORT, &t, 1, &s, 1) == CSTR_LESS_THAN) ++place[b];
        }
    }

    FILE *f = fopen(argv[1], "w");
    if (f == nullptr) {
        fprintf(stderr, "tables_dump: cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(f, "{\n");
    WriteArray(f, "IsCharAlphaA", alpha);
    WriteArray(f, "IsCharUpperA", upper);
    WriteArray(f, "IsCharLowerA", lower);
    WriteArray(f, "CharUpperA", toUpper);
    WriteArray(f, "CharLowerA", toLower);
    WriteArray(f, "CharToOemBuffA", toOem);
    WriteArray(f, "OemToCharBuffA", toAnsi);
    WriteArray(f, "MultiByteToWideChar", unit);
    WriteArray(f, "CompareStringA", place, true);
    fprintf(f, "}\n");
    if (fclose(f) != 0) {
        fprintf(stderr, "tables_dump: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("tables_dump: the answers for 256 bytes are in %s\n", argv[1]);
    // The last line, which the tests' runner requires: the run came to its end.
    printf("tables_dump: done\n");
    return 0;
}
