// CharTables: the seven constant 256-entry tables that every answer about a
// single byte comes from. Each is indexed by the unsigned value of a byte.
//
// The letter, case, OEM and collation tables read bytes as code page 1251
// (the OEM side as code page 866); AnsiToUnicodeTable reads them as code
// page 1257. Each table is data of its own: none is derived from another,
// but for the page summary AnsiUnicodePages.
#pragma once

namespace morvalin {

extern const unsigned char AlphaSet[32];  // one bit per byte value
extern const unsigned char UpperTable[256];
extern const unsigned char LowerTable[256];
extern const unsigned char AnsiToOemTable[256];
extern const unsigned char OemToAnsiTable[256];
extern const unsigned short AnsiToUnicodeTable[256];  // UTF-16 code units
extern const unsigned char SortWeightTable[256];

// Derived from AnsiToUnicodeTable at compile time: bit (p % 32) of word
// (p / 32) is set when some entry holds a unit of the 256-unit page p (units
// p * 256 to p * 256 + 255). A clear bit says that no entry holds a unit of
// that page; a set bit says nothing about any one unit.
extern const unsigned AnsiUnicodePages[8];

inline bool MayBeInAnsiUnicodePage(unsigned unit) {
    const unsigned page = unit >> 8;
    return (AnsiUnicodePages[page >> 5] >> (page & 31)) & 1;
}

inline bool IsInAlphaSet(unsigned char c) { return (AlphaSet[c >> 3] >> (c & 7)) & 1; }

}  // namespace morvalin
