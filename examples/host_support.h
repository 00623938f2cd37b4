// What the example hosts share: loading morvalin.dll and binding its exports
// by name, and showing bytes of a code page as UTF-8 on the console.
//
// The text shown is converted with the system's own kernel32 (under Wine,
// Wine's), never with morvalin.dll: the examples display what the library
// answers through an independent converter.
#pragma once

#include <windows.h>

#include <string>

#include "langfunc.h"

namespace example {

// morvalin.dll's eighteen exports, each typed as its declaration: one
// member for each row of the DLL's export list.
struct Morvalin {
    HMODULE module;
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) decltype(&::name) name;
#include "../src/exports.inc"
};

// Loads morvalin.dll (the program's own folder comes first in the search) and
// binds every export by name; exits with a message if anything is missing.
Morvalin LoadMorvalin();

// Sends UTF-8 to the console as it is, with "\n" line ends.
void UseUtf8Console();

// Bytes of code page `codePage` as UTF-8, by the system's conversion.
std::string BytesToUtf8(const std::string &bytes, UINT codePage);
// UTF-8 text as bytes of code page `codePage`, by the system's conversion.
std::string Utf8ToBytes(const std::string &utf8, UINT codePage);
std::string Utf16ToUtf8(const std::wstring &units);

// One byte as something legible: the character it is in `codePage`, or a
// name for a control, a no-break space or an unassigned byte.
std::string Glyph(unsigned char byte, UINT codePage);

// Bytes as "4D F5 ..".
std::string Hex(const std::string &bytes);

// `utf8` padded with spaces to `width` characters (code points).
std::string Pad(const std::string &utf8, size_t width);

// A section heading, underlined to the same width.
void Heading(const char *title);

}  // namespace example
