// show_morvalin: loads morvalin.dll, binds its exports by name, and shows what
// each service answers, next to the system's own answer where that helps.
//
// Bytes are shown as text of the code page they are meant in, converted to
// UTF-8 by the system's kernel32 (under Wine, Wine's), never by the library.

#include <cstdio>
#include <string>
#include <vector>

#include "host_support.h"

using example::BytesToUtf8;
using example::Glyph;
using example::Heading;
using example::Hex;
using example::Pad;
using example::Utf16ToUtf8;
using example::Utf8ToBytes;

namespace {

// Shows each service of the DLL by calling it on fixed samples and printing the answers as tables.
// main loads the library once and hands the bound exports by const reference to one Show function
// per topic; these share no other state and could run in any order. Sample text is UTF-8 in the
// source, becomes bytes of a chosen code page, goes through the library, and is turned back with
// the code page its bytes are meant in. The console must be set to UTF-8 before the first line is
// printed, and the library may be freed only after the last call.
constexpr UINT kBaltic = 1257;    // the locale's ANSI code page
constexpr UINT kCyrillic = 1251;  // what the letter, case and sort tables read
constexpr UINT kDosCyrillic = 866;
constexpr LCID kEstonian = 0x0425;

// A sample text: UTF-8 in this source, handed to the library as bytes of
// `codePage`.
struct Sample {
    const char *utf8;
    // Used twice: to encode the sample, and to show the library's result again. The library itself
    // is never told it.
    UINT codePage;
};

// Meant for the two sample code pages only: any value but kBaltic is labelled cp1251.
const char *CodePageName(UINT codePage) { return codePage == kBaltic ? "cp1257" : "cp1251"; }

// Checks the exact value, not just truth: a TRUE of 1 would print as "?", because -1 is the only
// non-zero answer expected here.
const char *YesNo(BOOL b) { return b == -1 ? "yes (-1)" : b == 0 ? "no (0)" : "?"; }

void ShowIdentifiers(const example::Morvalin &m) {
    Heading("Identifiers: GetUserDefaultLangID, GetSystemDefaultLangID, GetANSICharset");
    std::printf("  %s%s%s\n", Pad("", 26).c_str(), Pad("morvalin.dll", 16).c_str(), "system (kernel32)");
    // The leading :: picks the system's function of the same name. The six characters of 0xNNNN
    // and ten spaces fill the 16-column library field of the line above.
    std::printf("  %s0x%04X          0x%04X\n", Pad("GetUserDefaultLangID", 26).c_str(),
                static_cast<unsigned>(m.GetUserDefaultLangID()), static_cast<unsigned>(::GetUserDefaultLangID()));
    std::printf("  %s0x%04X          0x%04X\n", Pad("GetSystemDefaultLangID", 26).c_str(),
                static_cast<unsigned>(m.GetSystemDefaultLangID()), static_cast<unsigned>(::GetSystemDefaultLangID()));
    std::printf("  %s%d (BALTIC_CHARSET)  (the library's own export)\n", Pad("GetANSICharset", 26).c_str(),
                m.GetANSICharset());
}

void ShowLocaleInfo(const example::Morvalin &m) {
    Heading("Locale information: GetLocaleInfoA (values are code page 1257 bytes)");
    struct Query {
        LCTYPE type;
        const char *name;
    };
    const Query queries[] = {
        {LOCALE_SLANGUAGE, "LOCALE_SLANGUAGE"},
        {LOCALE_SNATIVELANGNAME, "LOCALE_SNATIVELANGNAME"},
        {LOCALE_SABBREVLANGNAME, "LOCALE_SABBREVLANGNAME"},
        {LOCALE_SDAYNAME7, "LOCALE_SDAYNAME7"},
        {LOCALE_SMONTHNAME3, "LOCALE_SMONTHNAME3"},
        {LOCALE_SLONGDATE, "LOCALE_SLONGDATE"},
        {LOCALE_IDEFAULTANSICODEPAGE, "LOCALE_IDEFAULTANSICODEPAGE"},
        {LOCALE_IDEFAULTCODEPAGE, "LOCALE_IDEFAULTCODEPAGE"},
    };
    for (const Query &q : queries) {
        char value[64] = {};
        const int n = m.GetLocaleInfoA(kEstonian, q.type, value, sizeof value);
        // The count returned includes the terminating NUL, so a result of 6 means five characters
        // of text. A failed call returns 0 and gives an empty string instead of a length of -1.
        const std::string bytes(value, n > 0 ? static_cast<size_t>(n - 1) : 0);
        std::printf("  %s\"%s\"\n", Pad(q.name, 30).c_str(), BytesToUtf8(bytes, kBaltic).c_str());
    }
    // With a null buffer and size 0 nothing is written, so only the return value is of interest.
    std::printf("  Only Estonian (primary language 0x25) is answered: locale 0x0409 gives %d.\n",
                m.GetLocaleInfoA(0x0409, LOCALE_SLANGUAGE, nullptr, 0));
    std::printf("  The full list: locale_report.exe.\n");
}

void ShowCase(const example::Morvalin &m) {
    Heading("Case mapping: CharUpperA, CharLowerA");
    std::printf(
        "  The letter and case tables read bytes as code page 1251 (Cyrillic). Cyrillic\n"
        "  samples go in as cp1251 bytes and are shown as cp1251; Estonian ones go in as\n"
        "  cp1257 bytes (the locale's ANSI code page) and are shown as cp1257. Both are\n"
        "  rendered to UTF-8 by the system.\n\n");
    const Sample samples[] = {
        {"Москва", kCyrillic},        {"Ёжик в тумане", kCyrillic}, {"Їжак і ґанок", kCyrillic},
        {"Ђорђе, Љиљана", kCyrillic}, {"pühapäev", kBaltic},        {"Šokolaad ja žürii", kBaltic},
        {"Õun ja ööbik", kBaltic},    {"Straße", kBaltic},
    };
    std::printf("  %s%s%s%s\n", Pad("sample", 20).c_str(), Pad("bytes", 8).c_str(), Pad("CharUpperA", 20).c_str(),
                "CharLowerA");
    for (const Sample &s : samples) {
        std::string upper = Utf8ToBytes(s.utf8, s.codePage);
        // Both calls rewrite their string in place, so the lower-case copy is taken before
        // CharUpperA runs. Mapping is byte for byte and the length stays the same.
        std::string lower = upper;
        m.CharUpperA(&upper[0]);
        m.CharLowerA(&lower[0]);
        // The result is read in the sample's own code page although the tables take it for cp1251.
        // This works for ä: 0xE4 less 0x20 is 0xC4, which is Ä in cp1257.
        std::printf("  %s%s%s%s\n", Pad(s.utf8, 20).c_str(), Pad(CodePageName(s.codePage), 8).c_str(),
                    Pad(BytesToUtf8(upper, s.codePage), 20).c_str(), BytesToUtf8(lower, s.codePage).c_str());
    }
    // CharUpperA leaves 0xDF as it is, since the byte lies in no run of kUpperRuns.
    std::printf("\n  cp1257 \"ß\" is 0xDF, which the tables take for Я: it lowers to 0xFF, \"˙\" in cp1257.\n");

    // A value below 256 is a character, not an address.
    const auto asChar = [](unsigned value) { return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(value)); };
    const unsigned up = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(m.CharUpperA(asChar(0xE4))));
    // Unlike 0xE4 above, which is shifted by 0x20, 0xA8 lies in the look-up run 0x80 to 0xBF, so
    // this answer comes from the table entry itself.
    const unsigned down = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(m.CharLowerA(asChar(0xA8))));
    std::printf("  CharUpperA((LPSTR)0xE4) = 0x%02X   (cp1251 д -> %s, cp1257 ä -> %s)\n", up,
                Glyph(static_cast<unsigned char>(up), kCyrillic).c_str(),
                Glyph(static_cast<unsigned char>(up), kBaltic).c_str());
    std::printf("  CharLowerA((LPSTR)0xA8) = 0x%02X   (cp1251 Ё -> %s)\n", down,
                Glyph(static_cast<unsigned char>(down), kCyrillic).c_str());
    // Written as single characters so that no terminator is added and sizeof is exactly 5.
    char buffer[] = {'a', 'b', '\0', 'c', 'd'};
    const DWORD count = m.CharUpperBuffA(buffer, sizeof buffer);
    // The string is built with an explicit length, or it would end at the NUL and hide the last
    // two bytes. With all four letters raised the bytes are 41 42 00 43 44.
    std::printf("  CharUpperBuffA(\"ab\\0cd\", 5) = %lu, buffer %s   (the count, not the NUL, ends it)\n",
                static_cast<unsigned long>(count), Hex(std::string(buffer, sizeof buffer)).c_str());
}

void ShowClassification(const example::Morvalin &m) {
    Heading("Classification: IsCharAlphaA, IsCharUpperA, IsCharLowerA");
    std::printf("  %s%s%s%s%s%s\n", Pad("byte", 7).c_str(), Pad("cp1251", 14).c_str(), Pad("cp1257", 14).c_str(),
                Pad("alpha", 10).c_str(), Pad("upper", 10).c_str(), "lower");
    const unsigned char bytes[] = {0x41, 0x61, 0x35, 0xC0, 0xE0, 0xD7, 0xF7, 0xB8, 0xB5, 0xA0, 0x98};
    for (unsigned char b : bytes) {
        // CHAR is signed on this platform, so 0xC0 is passed as -64; the byte's bits are
        // unchanged.
        const CHAR c = static_cast<CHAR>(b);
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(b));
        // Both glyph columns show the same byte, but the three answers follow the cp1251 reading:
        // 0xB8 is ё there and ø in cp1257.
        std::printf("  %s%s%s%s%s%s\n", Pad(hex, 7).c_str(), Pad(Glyph(b, kCyrillic), 14).c_str(),
                    Pad(Glyph(b, kBaltic), 14).c_str(), Pad(YesNo(m.IsCharAlphaA(c)), 10).c_str(),
                    Pad(YesNo(m.IsCharUpperA(c)), 10).c_str(), YesNo(m.IsCharLowerA(c)));
    }
    std::printf("  0xD7 and 0xF7 are Ч and ч to these tables, though cp1257 has × and ÷ there.\n");
}

// Insertion sort: the order is CompareStringA's alone.
std::vector<std::string> SortedBy(const example::Morvalin &m, std::vector<std::string> words, DWORD flags) {
    // Before each round the first i words are already in order. An empty list or a single word
    // skips the loop.
    for (size_t i = 1; i < words.size(); ++i) {
        for (size_t j = i; j > 0; --j) {
            const std::string &a = words[j - 1];
            const std::string &b = words[j];
            // b is the word being moved forward. Only CSTR_LESS_THAN (1) moves it on: a tie (2)
            // stops it, so equal words keep their input order, and a failed call (0) stops it too.
            if (m.CompareStringA(kEstonian, flags, b.data(), static_cast<int>(b.size()), a.data(),
                                 static_cast<int>(a.size())) != CSTR_LESS_THAN)
                break;
            std::swap(words[j - 1], words[j]);
        }
    }
    return words;
}

void ShowSortedList(const example::Morvalin &m, const std::vector<const char *> &utf8Words, UINT codePage) {
    std::vector<std::string> words;
    for (const char *w : utf8Words) words.push_back(Utf8ToBytes(w, codePage));
    // SortedBy takes the list by value, so both sorts start from the same input order and words
    // stays unsorted.
    const std::vector<std::string> wordSort = SortedBy(m, words, 0);
    const std::vector<std::string> stringSort = SortedBy(m, words, SORT_STRINGSORT);
    std::printf("  %s%s\n", Pad("word sort (flags 0)", 26).c_str(), "string sort (SORT_STRINGSORT)");
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string left = BytesToUtf8(wordSort[i], codePage);
        const std::string right = BytesToUtf8(stringSort[i], codePage);
        // The number takes four columns and the word 22, which together match the 26 of the
        // heading.
        std::printf("  %2zu. %s%2zu. %s\n", i + 1, Pad(left, 22).c_str(), i + 1, right.c_str());
    }
}

void ShowSorting(const example::Morvalin &m) {
    Heading("Sorting: CompareStringA");
    std::printf(
        "  Word sort passes over ' and - and lets them decide only a tie; string sort weighs\n"
        "  them, below every letter and digit. A small letter sorts just below its capital.\n");
    std::printf(
        "\n  Estonian words (cp1257 bytes). The weights read cp1251, so õ ä ö ü š ž fall\n"
        "  among the Cyrillic letters, after z:\n");
    // "te'e" and "tee" have the same letters, so word sort sees a tie that the apostrophe must
    // settle, while string sort already separates them at the third character.
    ShowSortedList(m, {"tee", "Tee", "teed", "tee-ema", "te'e", "ema", "e-post", "zoo", "tänav", "õun", "öö", "šokk"},
                   kBaltic);
    std::printf("\n  Cyrillic words (cp1251 bytes):\n");
    ShowSortedList(m, {"мир", "Мир", "мирный", "мир-труд", "еж", "ёж", "ель", "жук", "яблоко", "Ёлка", "ґанок"},
                   kCyrillic);
    const char a[] = "ABC";
    const char b[] = "abc";
    // A length of -1 means the string runs to its NUL. As a small letter sorts just below its
    // capital, "ABC" is greater (3) with flags 0 and equal (2) once case is ignored.
    std::printf("\n  \"ABC\" vs \"abc\": %d with flags 0, %d with NORM_IGNORECASE (1 less, 2 equal, 3 greater)\n",
                m.CompareStringA(kEstonian, 0, a, -1, b, -1),
                m.CompareStringA(kEstonian, NORM_IGNORECASE, a, -1, b, -1));
}

void ShowOem(const example::Morvalin &m) {
    Heading("OEM conversion: CharToOemA, OemToCharA");
    std::printf(
        "  The OEM tables translate between cp1251 and cp866 (DOS Cyrillic), although the\n"
        "  locale names 775 as its OEM code page.\n\n");
    const std::string ansi = Utf8ToBytes("Привет, мир! — «ёж» № 5", kCyrillic);
    // CharToOemA takes no size, so the buffer must already be long enough. One byte gives one
    // byte, and the NUL lands on the string's own terminator.
    std::string oem(ansi.size(), '\0');
    m.CharToOemA(ansi.c_str(), &oem[0]);
    std::string back(oem.size(), '\0');
    m.OemToCharA(oem.c_str(), &back[0]);
    std::printf("  %s%s\n", Pad("ANSI, cp1251", 22).c_str(), BytesToUtf8(ansi, kCyrillic).c_str());
    std::printf("  %s%s\n", Pad("", 22).c_str(), Hex(ansi).c_str());
    // Only this row is decoded as cp866. The first two letters, Пр, go from CF F0 to 8F E0: the
    // first block moves down by 0x40, the second by 0x10.
    std::printf("  %s%s\n", Pad("CharToOemA, cp866", 22).c_str(), BytesToUtf8(oem, kDosCyrillic).c_str());
    std::printf("  %s%s\n", Pad("", 22).c_str(), Hex(oem).c_str());
    std::printf("  %s%s\n", Pad("OemToCharA, cp1251", 22).c_str(), BytesToUtf8(back, kCyrillic).c_str());
    std::printf("  cp866 has no — « »: they go to - < > and stay so on the way back.\n");
}

void ShowCodePage(const example::Morvalin &m) {
    Heading("Code page conversion: MultiByteToWideChar, WideCharToMultiByte");
    std::printf("  Code page 0 (CP_ACP) and 1257 are accepted; every other is refused with 0.\n\n");
    const std::string sentence = Utf8ToBytes("Öösel sõitis žürii Pärnust šokolaadi järele.", kBaltic);
    std::printf("  %s%s\n", Pad("cp1257 bytes", 30).c_str(), Hex(sentence.substr(0, 16)).c_str());
    // substr throws when its start lies past the end, so a replacement sentence needs at least 16
    // bytes.
    std::printf("  %s%s ... (%zu bytes)\n", Pad("", 30).c_str(), Hex(sentence.substr(16, 16)).c_str(), sentence.size());

    // Each cp1257 byte becomes one UTF-16 unit, so the byte count plus one for the NUL is enough.
    std::wstring units(sentence.size() + 1, L'\0');
    const int nUnits =
        m.MultiByteToWideChar(CP_ACP, 0, sentence.c_str(), -1, &units[0], static_cast<int>(units.size()));
    // With a source length of -1 the NUL is counted, so it is taken off here; a failure (0) leaves
    // the string empty.
    units.resize(nUnits > 0 ? static_cast<size_t>(nUnits - 1) : 0);
    std::printf("  %s%s  (%d units with the NUL)\n", Pad("MultiByteToWideChar(0, -1)", 30).c_str(),
                Utf16ToUtf8(units).c_str(), nUnits);

    std::string bytes(units.size() + 1, '\0');
    // 7 is neither TRUE nor FALSE, so a printed 7 would show that the call never wrote the flag.
    BOOL usedDefault = 7;
    const int nBytes = m.WideCharToMultiByte(CP_ACP, 0, units.c_str(), -1, &bytes[0], static_cast<int>(bytes.size()),
                                             nullptr, &usedDefault);
    bytes.resize(nBytes > 0 ? static_cast<size_t>(nBytes - 1) : 0);
    std::printf("  %s%d bytes, %s the original; used default %d\n", Pad("WideCharToMultiByte(0, -1)", 30).c_str(),
                nBytes, bytes == sentence ? "the same as" : "NOT the same as", usedDefault);

    // Жук, ñ and ☺ have no byte in code page 1257; € is 0x80.
    const std::wstring foreign = L"\u0416\u0443\u043A \u00F1 \u263A \u20AC";
    // The cast gives both list elements the type const char *; with a bare nullptr the list's type
    // could not be deduced.
    for (const char *defaultChar : {static_cast<const char *>(nullptr), "*"}) {
        std::string out(foreign.size(), '\0');
        // Set again in each round, or the first round's answer could pass for the second's.
        usedDefault = 7;
        const int n = m.WideCharToMultiByte(1257, 0, foreign.data(), static_cast<int>(foreign.size()), &out[0],
                                            static_cast<int>(out.size()), defaultChar, &usedDefault);
        // The source length was given explicitly and covers no NUL, so here the count is the text
        // length and nothing is taken off.
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        const std::string label = std::string("unmapped, default ") + (defaultChar ? "\"*\"" : "null");
        std::printf("  %s\"%s\" -> \"%s\"  (%s)  used default %d\n", Pad(label, 30).c_str(),
                    Utf16ToUtf8(foreign).c_str(), BytesToUtf8(out, kBaltic).c_str(), Hex(out).c_str(), usedDefault);
    }
    // Four units hold "abc" and its NUL, so a result of 0 cannot come from a short buffer.
    WCHAR dummy[4];
    std::printf("  %s%d\n", Pad("MultiByteToWideChar(1252, ...)", 32).c_str(),
                m.MultiByteToWideChar(1252, 0, "abc", -1, dummy, 4));
}

}  // namespace

int main() {
    example::UseUtf8Console();
    const example::Morvalin m = example::LoadMorvalin();
    char path[MAX_PATH] = {};
    // Asks for the file behind the loaded handle, so the path printed is that of the DLL actually
    // in use. The buffer starts zeroed, so a failure prints an empty path.
    GetModuleFileNameA(m.module, path, MAX_PATH);
    std::printf("morvalin.dll: a fixed Estonian locale, whatever the system is set to\n");
    std::printf("loaded from %s; every export bound by name with GetProcAddress.\n", path);
    std::printf("Text is shown as UTF-8, converted by the system's kernel32, not by the library.\n");

    ShowIdentifiers(m);
    ShowLocaleInfo(m);
    ShowCase(m);
    ShowClassification(m);
    ShowSorting(m);
    ShowOem(m);
    ShowCodePage(m);
    std::printf("\n");
    // After this the function pointers in m lead nowhere. An unload of this kind reaches DllMain
    // with a null lpvReserved, the one case in which it releases the reverse map.
    FreeLibrary(m.module);
    return 0;
}
