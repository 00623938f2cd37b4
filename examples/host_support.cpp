/*
 * Binds the exports of morvalin.dll into one struct of typed pointers, and turns code page bytes
 * into text for a UTF-8 console. Conversions meet in UTF-16: ToUtf16 decodes with one code page,
 * FromUtf16 encodes with another, and the public converters chain them. A failed load or lookup
 * ends the process, so a caller of LoadMorvalin never sees a partly filled struct.
 */
#include "host_support.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace example {

namespace {

// F is deduced from the slot, so each pointer takes the type of the member it fills.
template <class F>
void Bind(HMODULE module, const char *name, F &slot) {
    FARPROC proc = GetProcAddress(module, name);
    if (proc == nullptr) {
        std::fprintf(stderr, "morvalin.dll has no export %s\n", name);
        std::exit(1);
    }
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(proc));
}

}  // namespace

Morvalin LoadMorvalin() {
    Morvalin m{};
    m.module = LoadLibraryA("morvalin.dll");
    if (m.module == nullptr) {
        std::fprintf(stderr, "cannot load morvalin.dll (error %lu)\n", GetLastError());
        std::exit(1);
    }
// Each row of the export list becomes one Bind call. The same list declares the members of
// Morvalin, so a new row is declared and bound together.
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) Bind(m.module, #name, m.name);
#include "../src/exports.inc"
    return m;
}

void UseUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
    // Text already buffered must go out before the translation mode changes under it.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// Both directions through the system's converter, sized by a first call.
std::wstring ToUtf16(const std::string &bytes, UINT codePage) {
    // The converter treats a length of 0 as an error, so empty input returns before it is called.
    if (bytes.empty()) return {};
    const int n = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
    std::wstring units(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), n, &units[0], size);
    return units;
}

std::string FromUtf16(const std::wstring &units, UINT codePage) {
    if (units.empty()) return {};
    const int n = static_cast<int>(units.size());
    const int size = ::WideCharToMultiByte(codePage, 0, units.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, units.data(), n, &out[0], size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf16ToUtf8(const std::wstring &units) { return FromUtf16(units, CP_UTF8); }

std::string BytesToUtf8(const std::string &bytes, UINT codePage) {
    // For example, byte C0 in code page 1257 becomes U+0104, then C4 84 in UTF-8.
    return FromUtf16(ToUtf16(bytes, codePage), CP_UTF8);
}

std::string Utf8ToBytes(const std::string &utf8, UINT codePage) { return FromUtf16(ToUtf16(utf8, CP_UTF8), codePage); }

std::string Glyph(unsigned char byte, UINT codePage) {
    const char c = static_cast<char>(byte);
    WCHAR unit = 0;
    // MB_ERR_INVALID_CHARS: an unassigned byte fails instead of becoming a
    // substitute that looks like a character.
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &c, 1, &unit, 1) != 1) return "(unassigned)";
    char name[16];
    // Control characters would disturb the console, so they are shown by number: 0x0A gives
    // "U+000A".
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(unit));
        return name;
    }
    if (unit == 0xA0) return "NBSP";
    return Utf16ToUtf8(std::wstring(1, unit));
}

std::string Hex(const std::string &bytes) {
    std::string out;
    char two[4];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(b));
        if (!out.empty()) out += ' ';
        out += two;
    }
    return out;
}

std::string Pad(const std::string &utf8, size_t width) {
    size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts code points, so
    // C3 B5 is one. Text already at the width or beyond it is returned uncut.
    for (unsigned char b : utf8)
        if ((b & 0xC0) != 0x80) ++chars;
    std::string out = utf8;
    if (chars < width) out.append(width - chars, ' ');
    return out;
}

void Heading(const char *title) {
    std::printf("\n%s\n", title);
    std::string rule;
    for (const char *p = title; *p != '\0'; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) rule += '-';
    std::printf("%s\n", rule.c_str());
}

}  // namespace example
