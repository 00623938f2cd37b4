// locale_report: every entry of the Estonian locale, by the constant name that
// <windows.h> gives its selector, with its value as UTF-8.
//
// The values are code page 1257 bytes, shown through the system's kernel32
// conversion; a value that holds a byte outside printable ASCII also shows
// its bytes.

#include <cstdio>
#include <string>

#include "host_support.h"

namespace {

// One row of the report: the selector passed to GetLocaleInfoA, and the constant's spelling to
// print beside it.
struct Entry {
    LCTYPE type;
    const char *name;
};

// The # operator takes its argument before macro expansion, so ENTRY(LOCALE_SLIST) gives the
// selector's number and the text "LOCALE_SLIST" from a single spelling.
#define ENTRY(name) \
    { name, #name }
// Rows are printed in this order. The table's length is also the total that main compares with its
// count of answers, so a selector added here that gets no answer makes the exit code 1.
const Entry kEntries[] = {
    ENTRY(LOCALE_ILANGUAGE),
    ENTRY(LOCALE_SLANGUAGE),
    ENTRY(LOCALE_SABBREVLANGNAME),
    ENTRY(LOCALE_SNATIVELANGNAME),
    ENTRY(LOCALE_ICOUNTRY),
    ENTRY(LOCALE_SCOUNTRY),
    ENTRY(LOCALE_SABBREVCTRYNAME),
    ENTRY(LOCALE_SNATIVECTRYNAME),
    ENTRY(LOCALE_IDEFAULTLANGUAGE),
    ENTRY(LOCALE_IDEFAULTCOUNTRY),
    ENTRY(LOCALE_IDEFAULTCODEPAGE),
    ENTRY(LOCALE_SLIST),
    ENTRY(LOCALE_IMEASURE),
    ENTRY(LOCALE_SDECIMAL),
    ENTRY(LOCALE_STHOUSAND),
    ENTRY(LOCALE_SGROUPING),
    ENTRY(LOCALE_IDIGITS),
    ENTRY(LOCALE_ILZERO),
    ENTRY(LOCALE_SNATIVEDIGITS),
    ENTRY(LOCALE_SCURRENCY),
    ENTRY(LOCALE_SINTLSYMBOL),
    ENTRY(LOCALE_SMONDECIMALSEP),
    ENTRY(LOCALE_SMONTHOUSANDSEP),
    ENTRY(LOCALE_SMONGROUPING),
    ENTRY(LOCALE_ICURRDIGITS),
    ENTRY(LOCALE_IINTLCURRDIGITS),
    ENTRY(LOCALE_ICURRENCY),
    ENTRY(LOCALE_INEGCURR),
    ENTRY(LOCALE_SDATE),
    ENTRY(LOCALE_STIME),
    ENTRY(LOCALE_SSHORTDATE),
    ENTRY(LOCALE_SLONGDATE),
    ENTRY(LOCALE_IDATE),
    ENTRY(LOCALE_ILDATE),
    ENTRY(LOCALE_ITIME),
    ENTRY(LOCALE_ICENTURY),
    ENTRY(LOCALE_ITLZERO),
    ENTRY(LOCALE_IDAYLZERO),
    ENTRY(LOCALE_IMONLZERO),
    ENTRY(LOCALE_S1159),
    ENTRY(LOCALE_S2359),
    ENTRY(LOCALE_SDAYNAME1),
    ENTRY(LOCALE_SDAYNAME2),
    ENTRY(LOCALE_SDAYNAME3),
    ENTRY(LOCALE_SDAYNAME4),
    ENTRY(LOCALE_SDAYNAME5),
    ENTRY(LOCALE_SDAYNAME6),
    ENTRY(LOCALE_SDAYNAME7),
    ENTRY(LOCALE_SABBREVDAYNAME1),
    ENTRY(LOCALE_SABBREVDAYNAME2),
    ENTRY(LOCALE_SABBREVDAYNAME3),
    ENTRY(LOCALE_SABBREVDAYNAME4),
    ENTRY(LOCALE_SABBREVDAYNAME5),
    ENTRY(LOCALE_SABBREVDAYNAME6),
    ENTRY(LOCALE_SABBREVDAYNAME7),
    ENTRY(LOCALE_SMONTHNAME1),
    ENTRY(LOCALE_SMONTHNAME2),
    ENTRY(LOCALE_SMONTHNAME3),
    ENTRY(LOCALE_SMONTHNAME4),
    ENTRY(LOCALE_SMONTHNAME5),
    ENTRY(LOCALE_SMONTHNAME6),
    ENTRY(LOCALE_SMONTHNAME7),
    ENTRY(LOCALE_SMONTHNAME8),
    ENTRY(LOCALE_SMONTHNAME9),
    ENTRY(LOCALE_SMONTHNAME10),
    ENTRY(LOCALE_SMONTHNAME11),
    ENTRY(LOCALE_SMONTHNAME12),
    ENTRY(LOCALE_SABBREVMONTHNAME1),
    ENTRY(LOCALE_SABBREVMONTHNAME2),
    ENTRY(LOCALE_SABBREVMONTHNAME3),
    ENTRY(LOCALE_SABBREVMONTHNAME4),
    ENTRY(LOCALE_SABBREVMONTHNAME5),
    ENTRY(LOCALE_SABBREVMONTHNAME6),
    ENTRY(LOCALE_SABBREVMONTHNAME7),
    ENTRY(LOCALE_SABBREVMONTHNAME8),
    ENTRY(LOCALE_SABBREVMONTHNAME9),
    ENTRY(LOCALE_SABBREVMONTHNAME10),
    ENTRY(LOCALE_SABBREVMONTHNAME11),
    ENTRY(LOCALE_SABBREVMONTHNAME12),
    ENTRY(LOCALE_SPOSITIVESIGN),
    ENTRY(LOCALE_SNEGATIVESIGN),
    ENTRY(LOCALE_IPOSSIGNPOSN),
    ENTRY(LOCALE_INEGSIGNPOSN),
    ENTRY(LOCALE_IPOSSYMPRECEDES),
    ENTRY(LOCALE_IPOSSEPBYSPACE),
    ENTRY(LOCALE_INEGSYMPRECEDES),
    ENTRY(LOCALE_INEGSEPBYSPACE),
    ENTRY(LOCALE_FONTSIGNATURE),
    ENTRY(LOCALE_SISO639LANGNAME),
    ENTRY(LOCALE_SISO3166CTRYNAME),
    ENTRY(LOCALE_SENGLANGUAGE),
    ENTRY(LOCALE_SENGCOUNTRY),
    ENTRY(LOCALE_STIMEFORMAT),
    ENTRY(LOCALE_IDEFAULTANSICODEPAGE),
    ENTRY(LOCALE_ITIMEMARKPOSN),
    ENTRY(LOCALE_SYEARMONTH),
    ENTRY(LOCALE_SENGCURRNAME),
    ENTRY(LOCALE_SNATIVECURRNAME),
    ENTRY(LOCALE_ICALENDARTYPE),
    ENTRY(LOCALE_IPAPERSIZE),
    ENTRY(LOCALE_IOPTIONALCALENDAR),
    ENTRY(LOCALE_IFIRSTDAYOFWEEK),
    ENTRY(LOCALE_IFIRSTWEEKOFYEAR),
    ENTRY(LOCALE_SMONTHNAME13),
    ENTRY(LOCALE_SABBREVMONTHNAME13),
    ENTRY(LOCALE_INEGNUMBER),
    ENTRY(LOCALE_IDEFAULTMACCODEPAGE),
    ENTRY(LOCALE_IDEFAULTEBCDICCODEPAGE),
    ENTRY(LOCALE_SSORTNAME),
    ENTRY(LOCALE_IDIGITSUBSTITUTION),
};
#undef ENTRY

// True when every byte lies in 0x20 to 0x7E, and for an empty value too. The loop variable is
// unsigned so that bytes from 0x80 up do not compare as negative numbers.
bool Printable(const std::string &bytes) {
    for (unsigned char b : bytes)
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}

// The value as text to show: UTF-8, with a control character written as \xNN.
std::string Shown(const std::string &bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(b));
            out += escape;
        } else {
            // Converting one byte at a time works because code page 1257 is single-byte: F5 alone
            // becomes õ, which is C3 B5 in UTF-8. A multi-byte code page would have its characters
            // split here.
            out += example::BytesToUtf8(std::string(1, static_cast<char>(b)), 1257);
        }
    }
    return out;
}

}  // namespace

int main() {
    // The output mode is set before the first line is printed, so the whole report has the same
    // encoding and line ends.
    example::UseUtf8Console();
    const example::Morvalin m = example::LoadMorvalin();
    constexpr LCID kEstonian = 0x0425;

    std::printf("Locale 0x%04X as morvalin.dll reports it: GetLocaleInfoA for every selector\n",
                static_cast<unsigned>(kEstonian));
    std::printf("(values are code page 1257 bytes, shown as UTF-8; NBSP is the no-break space)\n\n");
    // The widths 8, 32 and 6 are repeated in the rows printed below; change them together or the
    // columns no longer line up.
    std::printf("  %s%s%s%s\n", example::Pad("LCTYPE", 8).c_str(), example::Pad("constant", 32).c_str(),
                example::Pad("size", 6).c_str(), "value");

    int answered = 0;
    for (const Entry &e : kEntries) {
        // A size query first, as a host that allocates would do.
        const int size = m.GetLocaleInfoA(kEstonian, e.type, nullptr, 0);
        // The fetch offers 64 bytes, terminator included, whatever size the query returned.
        char value[64] = {};
        const int n = m.GetLocaleInfoA(kEstonian, e.type, value, sizeof value);
        char type[16];
        std::snprintf(type, sizeof type, "0x%04lX", static_cast<unsigned long>(e.type));
        // An answer counts only if the fetch succeeds and returns the same size as the query. A
        // query of 4 followed by a fetch of 4 passes; 4 followed by 0 is listed as no answer, and
        // the loop goes on to the next selector.
        if (n <= 0 || n != size) {
            std::printf("  %s%sno answer (%d, size %d)\n", example::Pad(type, 8).c_str(),
                        example::Pad(e.name, 32).c_str(), n, size);
            continue;
        }
        ++answered;
        // The returned size includes the terminating zero: "ETI" gives 4, and 3 bytes are kept.
        // The check above ensures n is at least 1, so the subtraction cannot wrap, and n equal to
        // 1 gives an empty value. Taking the length from n rather than from strlen also keeps any
        // zero byte inside the value.
        const std::string bytes(value, static_cast<size_t>(n - 1));
        // A lone no-break space would look like an ordinary space between quotes, so it is named
        // instead. Inside a longer value it is converted like any other byte, and the hex that
        // follows reveals it.
        std::string shown = bytes == "\xA0" ? std::string("NBSP") : "\"" + Shown(bytes) + "\"";
        // The raw bytes follow when the text alone may not identify them; a lone no-break space is
        // shown as NBSP [A0].
        if (!Printable(bytes)) shown += "  [" + example::Hex(bytes) + "]";
        std::printf("  %s%s%s%s\n", example::Pad(type, 8).c_str(), example::Pad(e.name, 32).c_str(),
                    example::Pad(std::to_string(n), 6).c_str(), shown.c_str());
    }
    std::printf("\n%d of %zu selectors answered.\n", answered, sizeof kEntries / sizeof kEntries[0]);
    // The pointers in m lead into the DLL, so none of them may be called after this.
    FreeLibrary(m.module);
    // The exit code is 0 only when every row of the table was answered, so a script can use the
    // report as a check.
    return answered == static_cast<int>(sizeof kEntries / sizeof kEntries[0]) ? 0 : 1;
}
