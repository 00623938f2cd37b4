// CharTables: the seven constant 256-entry tables that every answer about a
// single byte comes from. Each is indexed by the unsigned value of a byte.
//
// The letter, case, OEM and collation tables read bytes as code page 1251
// (the OEM side as code page 866); AnsiToUnicodeTable reads them as code
// page 1257. Each table is data of its own: none is derived from another,
// but for the summaries AnsiUnicodeSpans, AnsiUnicodeHighBytes and
// CaseBlindSortWeights, which the compiler derives.
#pragma once

namespace morvalin {

extern const unsigned char AlphaSet[32];  // one bit per byte value
extern const unsigned char UpperTable[256];
extern const unsigned char LowerTable[256];
extern const unsigned char AnsiToOemTable[256];
extern const unsigned char OemToAnsiTable[256];
extern const unsigned short AnsiToUnicodeTable[256];  // UTF-16 code units
extern const unsigned char SortWeightTable[256];

// Derived from AnsiToUnicodeTable at compile time: three spans of units,
// first to last, that cover the units of entries 128 to 255 (the spans
// between them are the two widest gaps among those units). No entry holds a
// unit of 0x80 or more outside them; a unit inside says nothing.
struct UnitSpan {
    unsigned short first, last;
};
constexpr int kAnsiUnicodeSpans = 3;
extern const UnitSpan AnsiUnicodeSpans[kAnsiUnicodeSpans];

inline bool MayBeInAnsiUnicodeSpans(unsigned unit) {
    bool in = false;
    for (const UnitSpan &span : AnsiUnicodeSpans)
        in = in || unit - span.first <= static_cast<unsigned>(span.last - span.first);
    return in;
}

// Derived from AnsiToUnicodeTable at compile time: 0x00, then the other
// high bytes that the units of entries 128 to 255 have, each once. There are
// few enough that a nibble names one (kHighBytesFitANibble), which
// MultiByteToWideChar's AVX2 kernel takes for its table of high bytes.
constexpr int kMaxAnsiHighBytes = 16;
struct UnitHighBytes {
    unsigned char value[kMaxAnsiHighBytes];
    int count;
};
extern const UnitHighBytes AnsiUnicodeHighBytes;

// Derived from SortWeightTable and UpperTable at compile time: the weight
// that CompareStringA gives each byte when it ignores case,
// SortWeightTable[UpperTable[b]].
struct CaseBlindWeights {
    unsigned char weight[256];
};
extern const CaseBlindWeights CaseBlindSortWeights;

inline bool IsInAlphaSet(unsigned char c) { return (AlphaSet[c >> 3] >> (c & 7)) & 1; }

}  // namespace morvalin
